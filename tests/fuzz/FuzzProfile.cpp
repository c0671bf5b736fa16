// Fuzz target: the profile reader and writer on arbitrary file text.
// Input: one byte choosing the section, one the key, one the value's length,
// the value, then the file's text. Checks that a stored value reads back and
// that no other key changes.
#include "platform/profile/Profile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Sections[] = {"velquist", "VELQUIST", "Other", " s p ", "a]b", ""};
constexpr std::string_view Keys[] = {"Top", "LEDSNUMBERS", "LogoFilename", "a b", "k=v", ";c"};

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\v\f");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\v\f") - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(std::uint8_t(a[i])) != std::tolower(std::uint8_t(b[i]))) return false;
    return true;
}

// What reading gives back for a value that was written.
std::string ReadBack(std::string_view v) {
    v = Trim(v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v.substr(0, TProfile::MaxValueLength));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 3) return 0;
    const auto section = Sections[Data[0] % std::size(Sections)];
    const auto key = Keys[Data[1] % std::size(Keys)];
    const std::size_t valueSize = std::min<std::size_t>(Data[2], Size - 3);
    const std::string_view value(reinterpret_cast<const char*>(Data + 3), valueSize);
    const std::string_view text(reinterpret_cast<const char*>(Data + 3 + valueSize),
                                Size - 3 - valueSize);

    const auto written = TProfile::SetValue(text, section, key, value);
    const bool storable = !Trim(section).empty() && !Trim(key).empty() &&
                          section.find(']') == std::string_view::npos &&
                          key.find_first_of("=;") == std::string_view::npos &&
                          value.find_first_of("\r\n") == std::string_view::npos;
    if (written.has_value() != storable) std::abort();
    if (!written) {
        (void)TProfile::FindValue(text, section, key);
        return 0;
    }
    if (TProfile::FindValue(*written, section, key) != ReadBack(value)) std::abort();
    for (auto s : Sections)
        for (auto k : Keys) {
            if (SameName(Trim(s), Trim(section)) && SameName(Trim(k), Trim(key))) continue;
            if (TProfile::FindValue(text, s, k) != TProfile::FindValue(*written, s, k))
                std::abort();
        }
    return 0;
}
