// Facts about a file shown by the about box: size, time of the last write, and
// the date-time text of the user's locale.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>

// Size in bytes of the file (0 for a directory), or -1 when there is none.
std::int64_t FileSizeOf(const QString& Path);

// Local time of the file's last write, with the seconds brought down to an
// even number (the two-second steps the about box has always shown); an
// invalid date-time when there is no file.
QDateTime FileDateTimeOf(const QString& Path);

// The user's short date format, a blank and the long time format (without a
// time zone); the time is left out at exactly midnight. Empty when invalid.
QString DateTimeToStr(const QDateTime& Value, const QLocale& Locale = QLocale());
