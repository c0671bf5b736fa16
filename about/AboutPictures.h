// The pictures of the program and its about box, drawn in code: the program
// icon (also placed in the program file's resource block at build time), the
// about box's header banner and its small logo.
#pragma once

#include <QColor>
#include <QImage>

// Two level bars with green, yellow and red LEDs on a dark rounded square.
QImage ProgramIcon(int Size = 32);

// 411 x 77, white, with a blue band along its bottom edge.
QImage AboutBanner();

// 16 x 16 on a transparent background: a small blue meter dial.
QImage AboutSmallLogo();
