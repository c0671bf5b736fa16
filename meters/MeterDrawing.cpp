#include "meters/MeterDrawing.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::int64_t Far = std::int64_t(1) << 40;
constexpr std::int64_t CoordLimit = std::int64_t(1) << 30;
} // namespace

std::int64_t RoundPos(long double x) {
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

void ResizeBitmap(QImage& Bitmap, int W, int H) {
    const QSize size(std::max(W, 0), std::max(H, 0));
    if (Bitmap.size() != size) Bitmap = QImage(size, QImage::Format_RGB32);
}
