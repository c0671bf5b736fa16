// Where the main window may go on the screens there are: its outer bounds
// fitted so that the window can be seen and used whatever a settings file or
// a menu command asked for, and the largest LED count a screen can show.
// Pure arithmetic in 64 bits: any 32-bit request gives a sound answer.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <cstdint>

// The smallest client area at which the meters still draw their scales and captions.
inline constexpr QSize MinimumClientSize{50, 100};
// How much of a window must lie on a screen for the user to reach it: a
// piece of the title bar or of the meters to grab.
inline constexpr std::int64_t UsablePart = 50;

// Outer bounds as asked for, in a width that holds any sum of 32-bit values.
struct TWideBounds {
    std::int64_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// The screens' available areas (without panels) and the primary one's.
struct TScreenAreas {
    QList<QRect> Areas;
    QRect Primary;
};

// Asked, at least Minimum, at most the available area of the screen it goes
// on. A size that fits the available area of no screen is replaced by
// Default, in the middle of the primary screen. Otherwise the window stays
// where it was asked for while a usable part of it (UsablePart square, or
// all of it where it is smaller) lies on a screen's available area, and goes
// to the middle of the primary screen where none does. A dimension cut down
// to a screen's size starts at that screen's edge. Without screens only the
// minimum and the 32-bit range apply.
QRect FitOuterBounds(const TWideBounds& Asked, QSize Minimum, QSize Default,
                     const TScreenAreas& Screens);

// The largest LED count a screen of this available area shows: one pixel
// for each LED and one for the gap after it, along its longer side.
std::int32_t MaxLedCount(const QRect& Area);
