// ShellOpen: hands a web address, or a file path, to the desktop, which opens it
// with the user's browser or the file's application. Goes through
// QDesktopServices, whose per-scheme URL handlers (QDesktopServices::setUrlHandler)
// can take the request instead. The outcome is not reported.
#pragma once

#include <QString>
#include <QUrl>

// The address as handed over: text with a scheme as an address, other text as
// a local file path.
QUrl ShellTargetUrl(const QString& Target);

void ShellOpen(const QString& Target);
