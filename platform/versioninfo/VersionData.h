// VersionData: a copy of a file's version data and the queries made on it.
// Query() takes a sub-block path: "\" for the root block (the fixed file
// information), "\VarFileInfo\Translation", "\StringFileInfo\040C04E4\CompanyName".
// Every length in the data is checked against the data's bounds; data that does
// not hold together answers no query instead of being read past its end.
#pragma once

#include "platform/versioninfo/VersionFormat.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class VersionData {
public:
    struct Value {
        std::span<const std::uint8_t> Bytes; // for text, up to and with the terminating zero
        bool IsText = false;
    };

    explicit VersionData(std::vector<std::uint8_t> Bytes) : FBytes(std::move(Bytes)) {}

    std::size_t Size() const { return FBytes.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

    // The value of the node named by the path; segments are separated by "\"
    // and matched without regard to ASCII letter case. Fails for a node that
    // is missing and for the root when it carries no value.
    std::optional<Value> Query(std::string_view SubBlock) const;

    // The root block decoded; nullopt when missing or not fixed file information.
    std::optional<TFixedFileInfo> Root() const;
    // The translation table; nullopt when missing or without a single whole entry.
    std::optional<std::vector<TVersionTranslation>> Translations() const;
    // The text of a key of a translation's string table, up to its first zero
    // byte; nullopt when the key is missing.
    std::optional<std::string> String(TVersionTranslation Translation, std::string_view Key) const;

    // "\StringFileInfo\" + language and code page as 4 + 4 upper-case hex digits + "\" + key.
    static std::string StringPath(TVersionTranslation Translation, std::string_view Key);

private:
    std::vector<std::uint8_t> FBytes;
};

// "1.7.0.4" from four version parts.
std::string VersionQuadText(const std::array<std::uint16_t, 4>& Parts);
