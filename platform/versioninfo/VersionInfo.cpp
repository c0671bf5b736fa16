/*
 * Answers each query by reading and unpacking the file's section afresh; nothing is kept between
 * calls, so asking for the size and then the data reads the file twice.
 */
#include "platform/versioninfo/VersionInfo.h"

#include "platform/versioninfo/ElfSection.h"
#include "platform/versioninfo/ResourceSection.h"

namespace {

std::optional<ResourceSection> ReadSection(const std::string& Path) {
    auto bytes = ReadElfSection(Path, VersionSectionName, MaxResourceSectionSize);
    if (!bytes) return std::nullopt;
    return ResourceSection::Unpack(*bytes);
}

} // namespace

std::uint32_t FileVersionInfoSize(const std::string& Path) {
    auto section = ReadSection(Path);
    return section && section->VersionData ? std::uint32_t(section->VersionData->size()) : 0;
}

std::optional<VersionData> ReadFileVersionInfo(const std::string& Path) {
    auto section = ReadSection(Path);
    // Empty data counts as none, in step with FileVersionInfoSize, which reports 0 for both.
    if (!section || !section->VersionData || section->VersionData->empty()) return std::nullopt;
    return VersionData(std::move(*section->VersionData));
}

std::optional<std::vector<std::uint8_t>> ExtractFileIcon(const std::string& Path,
                                                         std::size_t Index) {
    auto section = ReadSection(Path);
    if (!section || Index >= section->Icons.size() || section->Icons[Index].empty())
        return std::nullopt;
    // The section is local to this call, so its icon can be moved out instead of copied.
    return std::move(section->Icons[Index]);
}
