/*
 * Loads a hexadecimal key from a small regular file and reports failures by path and reason only.
 * Both readers fetch the text through ReadSmallFile and leave its decoding to the signature code.
 */
#include "tools/release/KeyFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// At most Limit bytes of a regular file; the buffer is wiped by the caller.
bool ReadSmallFile(const std::string& Path, std::string& Text, std::string& Error) {
    constexpr std::size_t Limit = 1024;
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the check below then refuses.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the file checked is the file read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= off_t(Limit);
    if (ok) {
        Text.resize(Limit);
        const ssize_t n = ::read(fd, Text.data(), Limit);
        ok = n >= 0;
        Text.resize(ok ? std::size_t(n) : 0);
    }
    ::close(fd);
    if (!ok) Error = Path + ": not a key file";
    return ok;
}

} // namespace

std::optional<TSecretKey> ReadSecretKeyFile(const std::string& Path, std::string& Error) {
    std::string text;
    std::optional<TSecretKey> key;
    if (ReadSmallFile(Path, text, Error)) {
        key = SecretKeyFromHex(text);
        if (!key) Error = Path + ": not a secret key file";
    }
    // Reached on success and failure alike, because the text may hold the secret digits even when
    // they did not parse.
    sodium_memzero(text.data(), text.size());
    return key;
}

std::optional<TPublicKey> ReadPublicKeyFile(const std::string& Path, std::string& Error) {
    std::string text;
    if (!ReadSmallFile(Path, text, Error)) return std::nullopt;
    auto key = PublicKeyFromHex(text);
    if (!key) Error = Path + ": not a public key file";
    return key;
}
