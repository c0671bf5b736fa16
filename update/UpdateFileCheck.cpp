/*
 * Tests a downloaded file in a fixed order and returns the reason of the first test that fails.
 * The signature comes first, so the version data is parsed only once the signature has held.
 */
#include "update/UpdateFileCheck.h"

#include "platform/versioninfo/VersionInfo.h"
#include "update/VersionCheck.h"

std::string UpdateFileRefusal(const std::string& Path, const TUpdateFileFacts& Facts) {
    if (!Facts.Key) return "this program has no key of the maker to check files with";
    switch (CheckFileSignature(Path, *Facts.Key)) {
    case TSignatureCheck::Valid:
        break;
    case TSignatureCheck::Unsigned:
        return "the file is not signed by the maker";
    case TSignatureCheck::BadSignature:
        return "the file's signature is not the maker's, or the file was changed after signing";
    case TSignatureCheck::Unreadable:
        return "the downloaded file cannot be read";
    }

    const auto data = ReadFileVersionInfo(Path);
    const auto translations = data ? data->Translations() : std::nullopt;
    const auto product =
        translations ? data->String(translations->front(), "ProductName") : std::nullopt;
    std::string version;
    // A missing product name is nullopt, which equals no Product, so absent version data ends here
    // too.
    if (product != Facts.Product || !GetFileVersionText(Path, version))
        return "the file is not a " + std::string(Facts.Product) + " program file";
    if (version != Facts.Offered)
        return "the file is version " + version + ", not the offered " + std::string(Facts.Offered);
    // Zero is refused too, so the same version is not installed again.
    if (CompareVersions(version, Facts.Running) <= 0)
        return "the file's version " + version + " is not newer than this program's " +
               std::string(Facts.Running.empty() ? "(unknown)" : Facts.Running);
    return {};
}
