// MinimizeName: a file path shortened to fit a width in a font. While the text
// is too wide, the first remaining folder gives way to "...", then the leading
// "/" goes, then the "..." itself: /home/ana/Tools/velquist becomes
// /.../ana/Tools/velquist, /.../Tools/velquist, /.../velquist, .../velquist and
// last velquist. The file name itself is never shortened.
#pragma once

#include <QFontMetrics>
#include <QString>

QString MinimizeName(const QString& FileName, const QFontMetrics& Metrics, int MaxWidth);
