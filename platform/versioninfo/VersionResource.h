// VersionResource: the version data of a program file as the build describes
// it (fixed file information, translation table, string tables), laid out by
// Serialize() in the tree form that VersionData reads. Every part can be left
// out, so that test files can lack a root block, a translation table or a key.
#pragma once

#include "platform/versioninfo/VersionFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TVersionStringTable {
    TVersionTranslation Translation;
    std::vector<std::pair<std::string, std::string>> Strings; // key, value (UTF-8)
};

class VersionResource {
public:
    // nullopt: the root node carries no value, so the root block is missing.
    std::optional<TFixedFileInfo> Fixed;
    // nullopt: no "Translation" node at all.
    std::optional<std::vector<TVersionTranslation>> Translations;
    std::vector<TVersionStringTable> StringTables;

    // The string table of a translation, created empty when missing.
    TVersionStringTable& TableFor(TVersionTranslation Translation);

    std::vector<std::uint8_t> Serialize() const;
};

// "1.7.0.4" -> {1, 7, 0, 4}; missing parts are 0 ("1.0" -> {1, 0, 0, 0}).
// nullopt when a part is not a number from 0 to 65535 or there are more than four.
std::optional<std::array<std::uint16_t, 4>> ParseVersionQuad(const std::string& Text);
