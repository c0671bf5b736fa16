/*
 * Keeps the meters' pixel arithmetic in range and converts between logical and device pixels. A
 * computed position goes through RoundPos to 64 bits and then through Coord to the canvas's int,
 * while LogicalCover turns device rectangles into logical ones that cover them.
 */
#include "meters/MeterDrawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Both limits leave headroom, so a small offset added to a saturated position does not overflow.
constexpr std::int64_t Far = std::int64_t(1) << 40;
constexpr std::int64_t CoordLimit = std::int64_t(1) << 30;
} // namespace

std::int64_t RoundPos(long double x) {
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(x)) return 0;
    if (x >= static_cast<long double>(Far)) return Far;
    if (x <= -static_cast<long double>(Far)) return -Far;
    return static_cast<std::int64_t>(std::nearbyintl(x));
}

int Coord(std::int64_t v) {
    return static_cast<int>(std::clamp(v, -CoordLimit, CoordLimit));
}

void DrawSunkenFrame(Canvas& C, int L, int T, int R, int B) {
    C.SetBrushColor(clGray);
    C.FillRect(L, T, R, T + 1);
    C.FillRect(L, T, L + 1, B);
    C.SetBrushColor(clWhite);
    C.FillRect(R - 1, T, R, B);
    C.FillRect(L, B - 1, R, B);
}

void FillAround(Canvas& C, TColor Color, int W, int H, std::initializer_list<TRectArea> Holes) {
    C.SetBrushColor(Color);
    H = std::min(H, C.Height()); // rows beyond the picture hold nothing to fill
    for (int y = 0; y < H; ++y) {
        std::pair<int, int> cut[4];
        int n = 0;
        for (const TRectArea& h : Holes) {
            if (n == 4 || h.T > y || y >= h.B || h.L >= h.R || h.R <= 0 || h.L >= W) continue;
            // Insert in order of the left edge.
            int k = n++;
            for (; k > 0 && cut[k - 1].first > h.L; --k) cut[k] = cut[k - 1];
            cut[k] = {std::max(h.L, 0), std::min(h.R, W)};
        }
        int x = 0;
        for (int k = 0; k < n; ++k) {
            if (cut[k].first > x) C.FillRect(x, y, cut[k].first, y + 1);
            // The furthest right edge so far: a hole inside an earlier one must not move x back.
            // At width 100, holes 2-30 and 70-98 leave 0-2, 30-70 and 98-100 to fill.
            x = std::max(x, cut[k].second);
        }
        if (x < W) C.FillRect(x, y, W, y + 1);
    }
}

double PictureRatio(double Ratio) {
    return Ratio > 0 && std::isfinite(Ratio) ? Ratio : 1;
}

void ResizeBitmap(QImage& Bitmap, int W, int H, double Ratio) {
    const QSize size = Canvas::DeviceSize(W, H, Ratio);
    // A new image starts with undefined pixels, so the caller has to draw all of it.
    if (Bitmap.size() != size) Bitmap = QImage(size, QImage::Format_RGB32);
    Bitmap.setDevicePixelRatio(Ratio);
}

QRect LogicalCover(const QRect& Device, double Ratio) {
    if (Device.isEmpty()) return {};
    if (Ratio == 1.0) return Device;
    const int margin = Ratio == std::floor(Ratio) ? 0 : 1;
    auto lo = [&](int d) { return int(std::floor(d / Ratio)) - margin; };
    // The last device pixel is inclusive, hence the + 1: pixels 3 to 5 at ratio 1.5 give 1 up to
    // 5, end exclusive, margin included.
    auto hi = [&](int d) { return int(std::ceil((double(d) + 1) / Ratio)) + margin; };
    const int l = lo(Device.left()), t = lo(Device.top());
    return QRect(l, t, hi(Device.right()) - l, hi(Device.bottom()) - t);
}

QRegion LogicalCover(const std::vector<QRect>& Device, double Ratio) {
    QRegion r;
    for (const QRect& d : Device) r += LogicalCover(d, Ratio);
    return r;
}
