#include "mainwindow/ScreenFit.h"

#include <algorithm>
#include <limits>

namespace {

// The part of an interval [Start, Start + Length) that lies on [AreaStart, AreaStart + AreaLength).
std::int64_t Overlap(std::int64_t Start, std::int64_t Length, std::int64_t AreaStart,
                     std::int64_t AreaLength) {
    return std::max<std::int64_t>(0, std::min(Start + Length, AreaStart + AreaLength) -
                                         std::max(Start, AreaStart));
}

// One dimension: the length at most the area's; a length cut down to the
// area's starts at its edge.
void FitInto(std::int64_t& Start, std::int64_t& Length, std::int64_t AreaStart,
             std::int64_t AreaLength) {
    if (Length < AreaLength) return;
    Length = AreaLength;
    Start = AreaStart;
}

} // namespace

QRect FitOuterBounds(const TWideBounds& Asked, QSize Minimum, QSize Default,
                     const TScreenAreas& Screens) {
    TWideBounds b = Asked;
    b.Width = std::max<std::int64_t>(b.Width, Minimum.width());
    b.Height = std::max<std::int64_t>(b.Height, Minimum.height());
    const bool fitsAScreen =
        std::any_of(Screens.Areas.begin(), Screens.Areas.end(), [&b](const QRect& a) {
            return b.Width <= a.width() && b.Height <= a.height();
        });
    // The screen holding the largest usable part of the window; none for a
    // size of no screen (saved on a larger one, or nonsense), which takes
    // the default size.
    const QRect* on = nullptr;
    if (fitsAScreen) {
        std::int64_t best = 0;
        for (const QRect& a : Screens.Areas) {
            const std::int64_t w = Overlap(b.Left, b.Width, a.left(), a.width());
            const std::int64_t h = Overlap(b.Top, b.Height, a.top(), a.height());
            if (w >= std::min(UsablePart, b.Width) && h >= std::min(UsablePart, b.Height) &&
                w * h > best) {
                on = &a;
                best = w * h;
            }
        }
    } else if (!Screens.Areas.isEmpty()) {
        b.Width = std::max(Default.width(), Minimum.width());
        b.Height = std::max(Default.height(), Minimum.height());
    }
    if (on) {
        FitInto(b.Left, b.Width, on->left(), on->width());
        FitInto(b.Top, b.Height, on->top(), on->height());
    } else if (!Screens.Primary.isEmpty()) {
        const QRect& p = Screens.Primary;
        b.Width = std::min<std::int64_t>(b.Width, p.width());
        b.Height = std::min<std::int64_t>(b.Height, p.height());
        b.Left = p.left() + (p.width() - b.Width) / 2;
        b.Top = p.top() + (p.height() - b.Height) / 2;
    } else {
        // Kept where QRect can hold its right and bottom edges.
        constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max() / 2;
        b.Width = std::min(b.Width, limit);
        b.Height = std::min(b.Height, limit);
        b.Left = std::clamp(b.Left, -limit, limit);
        b.Top = std::clamp(b.Top, -limit, limit);
    }
    // Each way above leaves the bounds within 32 bits.
    return QRect(static_cast<int>(b.Left), static_cast<int>(b.Top), static_cast<int>(b.Width),
                 static_cast<int>(b.Height));
}

std::int32_t MaxLedCount(const QRect& Area) {
    return std::max(Area.width(), Area.height()) / 2;
}
