// The progress caption of a transfer: "Download : 50% (306.0 Ko/612.0 Ko)".
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

// Received * 100 / Total, rounded to the nearest integer with halves to even;
// Total must be above 0.
std::int64_t DownloadPercent(std::int64_t Received, std::int64_t Total);

// "Download : ", the percentage, "%", " (", received, "/", total, ")", sizes in
// the transfer units. Without a known total (no Content-Length, or 0) there is
// no percentage: "Download : 306.0 Ko".
QString DownloadProgressText(std::int64_t Received, std::int64_t Total,
                             const QLocale& Locale = QLocale());
