#include "update/DownloadProgress.h"

#include "about/ByteSize.h"

std::int64_t DownloadPercent(std::int64_t Received, std::int64_t Total) {
    // Exact on integers; Received is bounded by the transfer's size limit, so
    // Received * 100 stays far inside 64 bits.
    const std::int64_t scaled = Received * 100;
    const std::int64_t quotient = scaled / Total;
    const std::int64_t twice = 2 * (scaled % Total);
    if (twice > Total || (twice == Total && quotient % 2 != 0)) return quotient + 1;
    return quotient;
}

QString DownloadProgressText(std::int64_t Received, std::int64_t Total, const QLocale& Locale) {
    const QString received = FormatByteSize(Received, TransferUnits, Locale);
    if (Total <= 0) return QStringLiteral("Download : ") + received;
    return QStringLiteral("Download : %1% (%2/%3)")
        .arg(DownloadPercent(Received, Total))
        .arg(received, FormatByteSize(Total, TransferUnits, Locale));
}
