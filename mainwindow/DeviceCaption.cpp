/*
 * Makes device names fit for display in steps: replace the characters that would break the line,
 * cut the middle, and double ampersands last.
 */
#include "mainwindow/DeviceCaption.h"

#include <QList>

QString PrintableName(const std::string& Name) {
    QString text = QString::fromStdString(Name);
    for (QChar& c : text) {
        // Half of a surrogate pair has a category of its own, so it passes through unchanged.
        const QChar::Category kind = c.category();
        if (kind == QChar::Other_Control || kind == QChar::Separator_Line ||
            kind == QChar::Separator_Paragraph)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

QString ShortName(const std::string& Name) {
    const QString text = PrintableName(Name);
    // Counted in code points, so that no surrogate pair is split.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= MaxShownNameLength) return text;
    // With a limit of 60, 29 leading and 30 trailing characters plus the ellipsis make exactly 60.
    const qsizetype head = (MaxShownNameLength - 1) / 2;
    const qsizetype tail = MaxShownNameLength - 1 - head;
    const auto* data = reinterpret_cast<const char32_t*>(points.constData());
    return QString::fromUcs4(data, head) + QChar(0x2026) +
           QString::fromUcs4(data + points.size() - tail, tail);
}

bool NameElided(const std::string& Name) {
    return PrintableName(Name).toUcs4().size() > MaxShownNameLength;
}

QString MenuCaption(const std::string& Name) {
    // Doubled after the cut, so that no pair is split.
    return ShortName(Name).replace(u'&', QStringLiteral("&&"));
}
