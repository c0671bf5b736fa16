/*
 * Finds a named section through libelf and returns a copy of its raw bytes. The path is opened and
 * checked as a regular file before libelf sees it, and the section's range is checked against the
 * file size before its data is requested.
 */
#include "platform/versioninfo/ElfSection.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FdCloser {
    int Fd;
    ~FdCloser() { ::close(Fd); }
};

struct ElfEnd {
    void operator()(Elf* e) const { elf_end(e); }
};

} // namespace

std::optional<std::vector<std::uint8_t>>
ReadElfSection(const std::string& Path, std::string_view Name, std::size_t MaxSize) {
    // libelf requires this call before its other functions; the static makes it run once.
    static const bool libelfReady = elf_version(EV_CURRENT) != EV_NONE;
    if (!libelfReady) return std::nullopt;

    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // Declared before elf, so it is destroyed after it: elf_end runs while the descriptor is still
    // open.
    FdCloser closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    std::unique_ptr<Elf, ElfEnd> elf(elf_begin(fd, ELF_C_READ, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) return std::nullopt;
    std::size_t names = 0;
    if (elf_getshdrstrndx(elf.get(), &names) != 0) return std::nullopt;

    for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(elf.get(), scn)) != nullptr;) {
        GElf_Shdr header;
        if (gelf_getshdr(scn, &header) == nullptr) continue;
        const char* name = elf_strptr(elf.get(), names, header.sh_name);
        if (name == nullptr || Name != name) continue;
        // SHT_NOBITS sections occupy no file bytes. Subtracting avoids an overflowing sum: in a
        // 1000-byte file, offset 900 allows at most 100 bytes.
        if (header.sh_type == SHT_NOBITS || header.sh_size == 0 || header.sh_size > MaxSize ||
            header.sh_offset > fileSize || header.sh_size > fileSize - header.sh_offset)
            return std::nullopt;
        Elf_Data* data = elf_rawdata(scn, nullptr);
        if (data == nullptr || data->d_buf == nullptr || data->d_size != header.sh_size)
            return std::nullopt;
        const auto* bytes = static_cast<const std::uint8_t*>(data->d_buf);
        // Copied because elf_end releases libelf's buffer.
        return std::vector<std::uint8_t>(bytes, bytes + data->d_size);
    }
    return std::nullopt;
}
