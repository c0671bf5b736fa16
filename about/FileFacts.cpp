/*
 * Reads a file's size and last write time and formats a date-time for display. A path that names
 * nothing gives -1 or an invalid date-time, which DateTimeToStr turns into an empty text.
 */
#include "about/FileFacts.h"

#include <QFileInfo>

namespace {

// The locale's long time format less its time-zone fields ("t" outside quotes).
QString LongTimeFormat(const QLocale& Locale) {
    const QString format = Locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        // A doubled quote toggles twice and so leaves the state as it was. "HH:mm:ss t" loses its
        // "t" here and the trailing blank in simplified().
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out.simplified();
}

} // namespace

std::int64_t FileSizeOf(const QString& Path) {
    const QFileInfo info(QFileInfo(Path).absoluteFilePath());
    if (Path.isEmpty() || !info.exists()) return -1;
    return info.isDir() ? 0 : info.size();
}

QDateTime FileDateTimeOf(const QString& Path) {
    const QFileInfo info(QFileInfo(Path).absoluteFilePath());
    if (Path.isEmpty() || !info.exists()) return QDateTime();
    QDateTime written = info.lastModified().toLocalTime();
    const QTime t = written.time();
    // Clearing the lowest bit turns 37 seconds into 36; the milliseconds are dropped as well.
    written.setTime(QTime(t.hour(), t.minute(), t.second() & ~1));
    return written;
}

QString DateTimeToStr(const QDateTime& Value, const QLocale& Locale) {
    if (!Value.isValid()) return QString();
    QString text = Locale.toString(Value.date(), QLocale::ShortFormat);
    if (Value.time() != QTime(0, 0))
        text += u' ' + Locale.toString(Value.time(), LongTimeFormat(Locale));
    return text;
}
