/*
 * Shortens a path step by step, measuring the whole text anew after each step until it fits.
 */
#include "about/MinimizeName.h"

#include <QStringList>

QString MinimizeName(const QString& FileName, const QFontMetrics& Metrics, int MaxWidth) {
    const qsizetype slash = FileName.lastIndexOf(u'/');
    const QString name = FileName.mid(slash + 1);
    // Empty parts are kept because the one before a leading slash marks the path as rooted.
    QStringList folders =
        slash < 0 ? QStringList() : FileName.left(slash).split(u'/', Qt::KeepEmptyParts);
    bool rooted = !folders.isEmpty() && folders.front().isEmpty(); // "/..." splits to "", ...
    if (rooted) folders.removeFirst();
    bool elided = false;

    const auto compose = [&] {
        QString text = rooted ? QStringLiteral("/") : QString();
        if (elided) text += QStringLiteral(".../");
        for (const QString& f : folders) text += f + u'/';
        return text + name;
    };
    QString text = slash < 0 ? FileName : compose();
    // Each pass removes one thing, so the loop ends; a bare name that is still too wide is
    // returned as it is.
    while (Metrics.horizontalAdvance(text) > MaxWidth) {
        if (!folders.isEmpty()) {
            folders.removeFirst();
            elided = true;
        } else if (rooted) {
            rooted = false;
        } else if (elided) {
            elided = false;
        } else {
            break;
        }
        text = compose();
    }
    return text;
}
