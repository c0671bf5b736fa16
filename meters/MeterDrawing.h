// Small pieces shared by the meters' drawing code: the sunken frame, and the
// conversions that keep pixel arithmetic defined for any property values.
#pragma once

#include "platform/canvas/Canvas.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <initializer_list>
#include <vector>

// Round (nearest, halves to even) of a pixel position, saturated far outside
// any picture; a value that is not a number gives 0.
std::int64_t RoundPos(long double x);

// A 64-bit position brought into the canvas's int range; positions this far
// out are off the picture either way.
int Coord(std::int64_t v);

// The sunken frame on the outermost pixels of (L, T, R, B): left and top edges
// clGray, right and bottom edges clWhite (which also take the two corners
// they share with the grey edges).
void DrawSunkenFrame(Canvas& C, int L, int T, int R, int B);

// A rectangle (Left, Top, Right, Bottom) as the canvas takes it.
struct TRectArea {
    int L, T, R, B;
};

// Fills (0, 0, W, H) with Color except for the Holes (at most four), which the
// caller fills right after: the same picture as filling everything first,
// with each pixel written once.
void FillAround(Canvas& C, TColor Color, int W, int H, std::initializer_list<TRectArea> Holes);

// The device pixel ratio a picture is drawn at for Ratio: Ratio itself, or 1
// for a ratio that is not a positive finite number. The functions below take
// ratios given by it.
double PictureRatio(double Ratio);

// Gives Bitmap the logical size W by H (negative sizes count as 0) at the
// device pixel ratio Ratio: W x Ratio by H x Ratio device pixels, rounded as
// the canvas rounds edges. Keeps the bitmap when it already has that size and
// ratio.
void ResizeBitmap(QImage& Bitmap, int W, int H, double Ratio);

// The logical pixels that hold the device pixels of Device (inclusive) in a
// picture at device pixel ratio Ratio, with one more pixel around at a
// fractional ratio, where the screen may round its edges the other way.
QRect LogicalCover(const QRect& Device, double Ratio);
QRegion LogicalCover(const std::vector<QRect>& Device, double Ratio);
