/*
 * Signs program files and checks their signatures. Signing first makes sure the file names the
 * right product, then loads the secret key, appends the signature and wipes the key before it
 * reports. Verifying needs just the public key and turns the outcome of the check into a message
 * and an exit status.
 */
#include "tools/release/SignCommand.h"

#include "platform/versioninfo/VersionInfo.h"
#include "tools/release/KeyFiles.h"
#include "tools/release/ReleaseCommand.h"
#include "update/UpdateSignature.h"
#include "update/VersionCheck.h"

#include <cstdio>
#include <sodium.h>

namespace {

// The product named by the file's version data, through its first translation.
std::optional<std::string> ProductOf(const std::string& Path) {
    const auto data = ReadFileVersionInfo(Path);
    if (!data) return std::nullopt;
    const auto translations = data->Translations();
    if (!translations) return std::nullopt;
    return data->String(translations->front(), "ProductName");
}

} // namespace

int RunSignCommand(const std::vector<std::string>& Args) {
    if (Args.size() != 2) {
        ReleaseError("usage: velquist-release sign SECRET-KEY-FILE PROGRAM");
        return ExitUsage;
    }
    const std::string& program = Args[1];
    std::string version;
    // An empty optional never equals a filled one, so a file without a product name is refused
    // here too, before the secret key is read.
    if (ProductOf(program) != std::optional<std::string>("Velquist") ||
        !GetFileVersionText(program, version)) {
        ReleaseError(program + ": no version data of Velquist");
        return ExitNoVersionData;
    }
    std::string error;
    auto key = ReadSecretKeyFile(Args[0], error);
    if (!key) {
        ReleaseError(error);
        return ExitUsage;
    }
    // The outcome is kept rather than tested at once, so that the key is wiped on failure as well.
    const bool signed_ = AppendFileSignature(program, *key, error);
    // The public key is the secret key's second half.
    const std::string publicHex = KeyToHex(std::span<const std::uint8_t>(key->data() + 32, 32));
    // Must come after publicHex, which is read from bytes 32 to 63 of the key. Unlike a plain
    // memset, sodium_memzero is not optimised away.
    sodium_memzero(key->data(), key->size());
    if (!signed_) {
        ReleaseError(error);
        return ExitUsage;
    }
    std::printf("%s: signed, version %s, public key %s\n", program.c_str(), version.c_str(),
                publicHex.c_str());
    return ExitOk;
}

int RunVerifyCommand(const std::vector<std::string>& Args) {
    if (Args.size() != 2) {
        ReleaseError("usage: velquist-release verify PUBLIC-KEY-FILE PROGRAM");
        return ExitUsage;
    }
    const std::string& program = Args[1];
    std::string error;
    const auto key = ReadPublicKeyFile(Args[0], error);
    if (!key) {
        ReleaseError(error);
        return ExitUsage;
    }
    // Each outcome but Valid leaves the switch and ends in ExitBadSignature, an unreadable program
    // included.
    switch (CheckFileSignature(program, *key)) {
    case TSignatureCheck::Valid:
        std::printf("%s: valid signature\n", program.c_str());
        return ExitOk;
    case TSignatureCheck::Unsigned:
        ReleaseError(program + ": not signed");
        break;
    case TSignatureCheck::BadSignature:
        ReleaseError(program + ": bad signature");
        break;
    case TSignatureCheck::Unreadable:
        ReleaseError(program + ": cannot be read");
        break;
    }
    return ExitBadSignature;
}
