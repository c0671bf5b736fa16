// The program's own logo picture, shown when no logo file is chosen or the
// chosen one cannot be loaded.
#pragma once

#include <QImage>

// A 100 x 100 bitmap with 24 bits per pixel (QImage::Format_RGB888): a "V"
// drawn as a ten by ten matrix of LEDs on black, lit in the meters' colours
// (red at the top, yellow below, lime for the rest) among unlit LEDs in the
// matching dark colours (maroon, olive, green).
// The same picture on every call.
QImage BuiltinLogo();
