// FormatByteSize: a byte count as a short text with one or two decimals and a
// unit from a table of five, one per group of three digits.
#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>

struct TByteSizeUnits {
    std::array<const char*, 5> Texts; // by size group 0 (under 1000) to 4
    std::int64_t Group0Divisor;       // what a count under 1000 is divided by
};

// The about box's file size: bytes under 1000 are shown as bytes ("    o").
inline constexpr TByteSizeUnits FileSizeUnits{{"    o", " Ko", " Mo", " Go", " To"}, 1};
// The update's progress line: under 1000 bytes is a fraction of " Ko".
inline constexpr TByteSizeUnits TransferUnits{{" Ko", " Ko", " Mo", " Go", " To"}, 1024};

// Count divided by 1024 to the power of its group, rounded half away from zero
// to the decimals shown, with the locale's decimal separator, then the unit.
// Counts of 10^13 or more, and negative counts, give an empty text.
QString FormatByteSize(std::int64_t Count, const TByteSizeUnits& Units,
                       const QLocale& Locale = QLocale());
