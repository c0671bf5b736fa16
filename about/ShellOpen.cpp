/*
 * Turns text into a URL and passes it to the desktop, falling back to a local file path.
 */
#include "about/ShellOpen.h"

#include <QDesktopServices>

QUrl ShellTargetUrl(const QString& Target) {
    const QUrl url(Target, QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty()) return url;
    return QUrl::fromLocalFile(Target);
}

void ShellOpen(const QString& Target) {
    QDesktopServices::openUrl(ShellTargetUrl(Target));
}
