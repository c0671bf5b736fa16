/*
 * Prints the version data of one program file as compact JSON. RunInfoCommand checks the argument,
 * reads the data and prints what VersionInfoJson builds from it. A value that is missing becomes
 * null while its key stays, so readers of the output can count on the same keys for each file.
 */
#include "tools/release/InfoCommand.h"

#include "platform/versioninfo/VersionInfo.h"
#include "tools/release/ReleaseCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>

namespace {

// Pads to four digits and raises the letters: 0x4e4 gives "04E4".
QString Hex4(std::uint16_t v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

QJsonValue VersionValue(const std::optional<std::array<std::uint16_t, 4>>& Quad) {
    // A default QJsonValue is null, which is how a missing version is shown.
    return Quad ? QJsonValue(QString::fromStdString(VersionQuadText(*Quad))) : QJsonValue();
}

} // namespace

std::string VersionInfoJson(const std::string& Path, const VersionData& Data) {
    QJsonObject info;
    info[QStringLiteral("file")] = QString::fromLocal8Bit(Path.c_str());
    // Cast because QJsonValue has no constructor for size_t.
    info[QStringLiteral("version_data_size")] = qint64(Data.Size());
    const auto root = Data.Root();
    info[QStringLiteral("fixed_file_version")] =
        VersionValue(root ? std::optional(root->FileVersion) : std::nullopt);
    info[QStringLiteral("fixed_product_version")] =
        VersionValue(root ? std::optional(root->ProductVersion) : std::nullopt);

    const auto translations = Data.Translations();
    QJsonObject strings;
    if (translations) {
        // Relies on a list that is present having at least one element.
        const TVersionTranslation first = translations->front();
        info[QStringLiteral("translation")] =
            QJsonObject{{QStringLiteral("language"), Hex4(first.Language)},
                        {QStringLiteral("code_page"), Hex4(first.CodePage)}};
        for (const char* key : VersionStringKeys) {
            const auto text = Data.String(first, key);
            // A string that is present but empty stays "", distinct from the null of a missing
            // one.
            strings[QLatin1String(key)] =
                text ? QJsonValue(QString::fromUtf8(text->data(), qsizetype(text->size())))
                     : QJsonValue();
        }
    } else {
        info[QStringLiteral("translation")] = QJsonValue();
        // Writes the same keys as the branch above, all null.
        for (const char* key : VersionStringKeys) strings[QLatin1String(key)] = QJsonValue();
    }
    info[QStringLiteral("strings")] = strings;
    return QJsonDocument(info).toJson(QJsonDocument::Compact).toStdString();
}

int RunInfoCommand(const std::vector<std::string>& Args) {
    if (Args.size() != 1) {
        ReleaseError("usage: velquist-release info FILE");
        return ExitUsage;
    }
    const std::string& path = Args[0];
    auto data = ReadFileVersionInfo(path);
    if (!data) {
        ReleaseError(path + ": no version data");
        return ExitNoVersionData;
    }
    std::printf("%s\n", VersionInfoJson(path, *data).c_str());
    return ExitOk;
}
