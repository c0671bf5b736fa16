/*
 * Creates a signing key pair and stores each half in its own file. The secret file is written
 * first and must be new; if the public file then fails, the secret one is removed, so a failed run
 * leaves no half pair.
 */
#include "tools/release/KeygenCommand.h"

#include "tools/release/ReleaseCommand.h"
#include "update/UpdateSignature.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int Fd, const std::string& Text) {
    std::size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
        // An interrupted write is retried; a result of 0 counts as failure, since repeating it
        // might never end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Creates Path with Mode (never replacing a file when Exclusive) and writes Text.
bool WriteKeyFile(const std::string& Path, const std::string& Text, mode_t Mode, bool Exclusive,
                  std::string& Error) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (Exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(Path.c_str(), flags, Mode);
    if (fd < 0) {
        Error = Path + ": " + std::strerror(errno);
        return false;
    }
    // The umask can take bits from the mode given to open, and an existing file keeps its old
    // mode, so the mode is set again before any text is written.
    const bool ok = ::fchmod(fd, Mode) == 0 && WriteAll(fd, Text) && ::fsync(fd) == 0;
    if (!ok) Error = Path + ": " + std::strerror(errno);
    // close comes first in the condition, so it runs even after a failure.
    return ::close(fd) == 0 && ok;
}

} // namespace

int RunKeygenCommand(const std::vector<std::string>& Args) {
    if (Args.size() != 2) {
        ReleaseError("usage: velquist-release keygen SECRET-KEY-FILE PUBLIC-KEY-FILE");
        return ExitUsage;
    }
    const std::string& secretPath = Args[0];
    const std::string& publicPath = Args[1];
    // With equal paths the public key would overwrite the secret key just written.
    if (secretPath == publicPath) {
        ReleaseError("the two key files must differ");
        return ExitUsage;
    }
    TPublicKey publicKey;
    TSecretKey secretKey;
    GenerateSigningKeys(publicKey, secretKey);
    std::string secretText = KeyToHex(secretKey) + "\n";
    sodium_memzero(secretKey.data(), secretKey.size());
    const std::string publicText = KeyToHex(publicKey);

    std::string error;
    const bool secretWritten = WriteKeyFile(secretPath, secretText, 0600, true, error);
    // Wiped before the result is looked at, so both outcomes are covered.
    sodium_memzero(secretText.data(), secretText.size());
    if (!secretWritten) {
        ReleaseError(error);
        return ExitUsage;
    }
    if (!WriteKeyFile(publicPath, publicText + "\n", 0644, false, error)) {
        ::unlink(secretPath.c_str());
        ReleaseError(error);
        return ExitUsage;
    }
    std::printf("public key: %s\n", publicText.c_str());
    return ExitOk;
}
