/*
 * Turns description text into a VersionDescription in two stages. The loop reads the lines, stops
 * at the first bad one and gathers versions, translations and strings in locals, while icon paths
 * and the version_data switch go straight to the result. The resource is filled only after the
 * last line, because its defaults depend on the whole text: a string without a table of its own
 * belongs to the first translation, which may be named further down.
 */
#include "platform/versioninfo/VersionDescription.h"

#include <optional>
#include <sstream>
#include <tuple>

namespace {

constexpr TVersionTranslation DefaultTranslation{0x040C, 0x04E4};

// Eight digits fill the 32 bits exactly, so the shifts lose nothing: "040904B0" gives language
// 0x0409 and code page 0x04B0.
std::optional<TVersionTranslation> ParseTranslation(const std::string& Hex) {
    if (Hex.size() != 8) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : Hex) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        v = (v << 4) | std::uint32_t(d);
    }
    return TVersionTranslation{std::uint16_t(v >> 16), std::uint16_t(v & 0xFFFF)};
}

} // namespace

// Out is reset first, but after a failure it can hold settings read before the bad line, so it is
// meaningful only when the result is true.
bool ParseVersionDescription(const std::string& Text, VersionDescription& Out, std::string& Error) {
    Out = VersionDescription{};
    std::optional<std::array<std::uint16_t, 4>> fileVersion, productVersion;
    bool noRoot = false, noTranslation = false;
    std::vector<TVersionTranslation> translations;
    std::vector<std::tuple<std::optional<TVersionTranslation>, std::string, std::string>> strings;

    std::istringstream in(Text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto fail = [&](const std::string& what) {
            Error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("no '='");
        // Only the first '=' splits, so a value may contain others. Spaces are kept: "root =none"
        // is an unknown setting.
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == "file_version" || name == "product_version") {
            auto quad = ParseVersionQuad(value);
            if (!quad) return fail("not a version: " + value);
            (name == "file_version" ? fileVersion : productVersion) = quad;
        } else if (name == "root") {
            if (value != "none") return fail("root takes only none");
            noRoot = true;
        } else if (name == "version_data") {
            if (value != "none") return fail("version_data takes only none");
            Out.HasVersionData = false;
        } else if (name == "translation") {
            if (value == "none") {
                noTranslation = true;
                continue;
            }
            auto t = ParseTranslation(value);
            if (!t) return fail("translation needs 8 hex digits: " + value);
            translations.push_back(*t);
        } else if (name.rfind("string.", 0) == 0) {
            std::string key = name.substr(7);
            std::optional<TVersionTranslation> table;
            // More than 9 characters means eight digits, the dot and at least one character of
            // key. Without eight leading hex digits the whole text, dots included, is the key.
            if (key.size() > 9 && key[8] == '.' && ParseTranslation(key.substr(0, 8))) {
                table = ParseTranslation(key.substr(0, 8));
                key = key.substr(9);
            }
            if (key.empty() || key.size() > 255) return fail("bad string key");
            strings.emplace_back(table, key, value);
        } else if (name == "icon") {
            if (value.empty()) return fail("icon needs a path");
            Out.IconPaths.push_back(value);
        } else {
            return fail("unknown setting " + name);
        }
    }

    VersionResource& r = Out.Resource;
    if (!noRoot) {
        TFixedFileInfo fixed;
        fixed.FileVersion = fileVersion.value_or(std::array<std::uint16_t, 4>{});
        fixed.ProductVersion = productVersion.value_or(fixed.FileVersion);
        r.Fixed = fixed;
    }
    // With no translation line this stores an empty list, which still yields a Translation node;
    // only translation=none leaves the node out.
    if (!noTranslation) r.Translations = translations;
    const TVersionTranslation first = translations.empty() ? DefaultTranslation : translations[0];
    for (const auto& [table, key, value] : strings) {
        // The reference is used up before the next TableFor call, which may move the tables.
        auto& entries = r.TableFor(table.value_or(first)).Strings;
        bool replaced = false;
        for (auto& entry : entries)
            if (entry.first == key) entry.second = value, replaced = true;
        if (!replaced) entries.emplace_back(key, value);
    }
    return true;
}
