// Shared value types: colours (0x00BBGGRR), the meters' frame choice, and the
// rounding rule used by the analysis and the drawing (halves to even).
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>

using TColor = std::uint32_t; // 0x00BBGGRR, red in the low byte

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;

inline constexpr std::uint8_t RedOf(TColor c) {
    return c & 0xFF;
}
inline constexpr std::uint8_t GreenOf(TColor c) {
    return (c >> 8) & 0xFF;
}
inline constexpr std::uint8_t BlueOf(TColor c) {
    return (c >> 16) & 0xFF;
}
inline constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// Nearest integer, halves to even, in extended precision. The process runs in
// the default rounding mode (to nearest), which nearbyintl honours.
inline std::int32_t Round(long double x) {
    return static_cast<std::int32_t>(std::nearbyintl(x));
}
