/*
 * Turns colours into text and back through one shared table, so both directions agree on the ten
 * names; any other value travels as hexadecimal digits.
 */
#include "common/ColorNames.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace {
constexpr std::array<std::pair<std::string_view, TColor>, 10> Names{{
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clGray", clGray},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clWhite", clWhite},
    {"clBlue", clBlue},
}};
} // namespace

std::string ColorName(TColor Color) {
    for (const auto& [name, value] : Names)
        if (value == Color) return std::string(name);
    // Room for "0x", up to eight digits and the terminator: eleven characters.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(Color));
    return buf;
}

std::optional<TColor> ParseColor(std::string_view Text) {
    for (const auto& [name, value] : Names)
        if (name == Text) return value;
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        std::uint32_t v = 0;
        const char* first = Text.data() + 2;
        const char* last = Text.data() + Text.size();
        auto [ptr, ec] = std::from_chars(first, last, v, 16);
        // The digits must run to the end of the text and fit 24 bits: "0x0000FF" gives 255,
        // "0x12G" stops early and gives nothing.
        if (ec == std::errc() && ptr == last && v <= 0xFFFFFF) return v;
    }
    return std::nullopt;
}
