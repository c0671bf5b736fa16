// Reading rendered meter pictures, and the worked examples as pixel checks,
// shared by the control tests and the render tool test.
#pragma once

#include "common/Types.h"

#include <QFont>
#include <QImage>
#include <QRect>

#include <vector>

// The colour of one pixel; pixels outside the picture read as 0xFF000000,
// which no TColor equals.
TColor PixelAt(const QImage& Image, int X, int Y);

// How many pixels two pictures of the same size differ in; -1 when their
// sizes differ.
int Differences(const QImage& A, const QImage& B);

// The smallest rectangle holding every pixel that differs from Background
// (an empty QRect when there is none), searched within Area.
QRect InkBounds(const QImage& Image, TColor Background, const QRect& Area);

// Count of pixels of exactly this colour within Area.
int CountColor(const QImage& Image, TColor Color, const QRect& Area);

// Count of pixels within Area whose red, green and blue are all 128 or more:
// the body of white (antialiased) text on a dark ground.
int CountBright(const QImage& Image, const QRect& Area);

// The main window's font: "Times New Roman", 15 pixels.
QFont FormFont();

// Worked examples, all drawn with the main window's values (Max 255, Ref 248,
// AjdB1..3 0/-3/-5, LedSize 2, LedSpace 1, white font) and no level.

// Vertical meter 80 by 166: LED colours on both bars by the zone limits 6, 51,
// 74, and the scale marks at y = 6, 23, 38, 51, 63, 74, 112, 145, 158, 160.
void ExpectVerticalExample(const QImage& Image);

// Horizontal meter 180 by 40 without caption: LED colours by the zone limits
// 94, 118, 167 and the ticks at x = 173, 154, 138, 123, 110, 98, 56, 19, 4, 2.
void ExpectHorizontalExample(const QImage& Image);

// Centre-scale meter 180 by 40 (or 41) at Value 50 of Max 100: LEDs at
// x = 3, 6, ... 174, lit 84, 87, 90, 93, ticks at 4, 89, 174 from y = H - 22
// to H - 17.
void ExpectCentreScaleExample(const QImage& Image, TColor LeftLit, TColor LeftUnlit);

// Lamp 45 by 40 in lime: the circle in (14, 2, 28, 16) with the given green
// component at its centre, and the tick under it.
void ExpectLampExample(const QImage& Image, int Green);

// The same worked examples drawn at a device pixel ratio of 2: twice the size,
// every LED centre, tick and zone change at twice its logical coordinates,
// one-pixel ticks two device pixels wide and long as twice their logical
// length, and the texts drawn at device resolution.
void ExpectVerticalExampleAt2(const QImage& Image);
void ExpectCentreScaleExampleAt2(const QImage& Image, TColor LeftLit, TColor LeftUnlit);

// Whether some aligned 2 x 2 block of device pixels within Area holds more
// than one colour: a picture drawn at device resolution rather than blown up
// from one drawn at half the size.
bool HasDeviceDetail(const QImage& Image, const QRect& Area);

// Logo panel: exactly Square shows the picture's colour, the rest BackColor.
void ExpectLogoSquare(const QImage& Image, const QRect& Square, TColor Picture, TColor BackColor);
