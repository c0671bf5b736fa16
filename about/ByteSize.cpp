#include "about/ByteSize.h"

QString FormatByteSize(std::int64_t Count, const TByteSizeUnits& Units, const QLocale& Locale) {
    if (Count < 0) return QString();
    int digits = 1;
    std::int64_t limit = 10;
    while (Count >= limit) {
        if (++digits > 13) return QString();
        limit *= 10;
    }
    const int group = (digits - 1) / 3;
    const int decimals = (digits - 1) % 3 == 2 ? 1 : 2;
    std::int64_t divisor = Units.Group0Divisor;
    if (group > 0) divisor = std::int64_t(1) << (10 * group);

    // Exact rounding on integers: scaled = Count * 10^decimals / divisor, half up.
    const std::int64_t scale = decimals == 1 ? 10 : 100;
    const std::int64_t scaled = (Count * scale * 2 + divisor) / (divisor * 2);
    // The quotient has at most two decimals, so its nearest double prints back exactly.
    return Locale.toString(double(scaled) / double(scale), 'f', decimals) +
           QString::fromLatin1(Units.Texts[group]);
}
