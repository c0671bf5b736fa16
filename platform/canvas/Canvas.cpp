/*
 * Draws fills, lines, ellipses, text and pictures into a caller's QImage, taking logical
 * coordinates and writing device pixels. Fills, lines and scaled ellipses write the 32-bit pixels
 * directly, mostly through Span, which applies the clip and records the touched bounds. Text,
 * pictures and unscaled ellipses go through a QPainter made on first use, and their bounds are
 * recorded by estimate beforehand. Touched bounds grow until TakeTouched returns and resets them.
 * The pixel pointer is taken once, at construction, so the image must stay alive with its buffer
 * in place while the canvas is in use.
 */
#include "platform/canvas/Canvas.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

namespace {

// Packs the colour as 0xAARRGGBB, the word layout of the three formats the constructor accepts.
// Full alpha makes the straight and the premultiplied form of a colour the same number.
std::uint32_t PixelOf(TColor c) {
    return 0xFF000000u | (std::uint32_t(RedOf(c)) << 16) | (std::uint32_t(GreenOf(c)) << 8) |
           BlueOf(c);
}

QColor QColorOf(TColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Lines may run between any two 32-bit points; their step products need 128 bits.
__extension__ using Wide = __int128;

// C++ division truncates toward zero, so an inexact quotient of mixed signs is lowered by one: -3
// / 2 gives -1 and becomes -2.
std::int64_t FloorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<std::int64_t>(q);
}

// Positions far outside any picture are brought into these ranges; they are
// off the picture either way.
constexpr std::int64_t CoordLimit = std::int64_t(1) << 30;
// Up to this size a double still holds every whole number exactly, and the conversion to 64 bits
// cannot overflow.
constexpr double DeviceLimit = 4503599627370496.0; // 2^52

} // namespace

Canvas::Canvas(QImage& Image) : FImage(Image), FMetrics(FFont) {
    const auto f = Image.format();
    // The drawing code writes whole 32-bit words, so an image of another format is converted in
    // place. This replaces the caller's pixel buffer and has to happen before bits() is taken.
    if (!Image.isNull() && f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
        f != QImage::Format_ARGB32_Premultiplied)
        Image.convertTo(QImage::Format_RGB32);
    const double ratio = Image.devicePixelRatio();
    FScale = ratio > 0 && std::isfinite(ratio) ? ratio : 1.0;
    FScaled = FScale != 1.0;
    if (!Image.isNull()) {
        FBits = Image.bits(); // detaches now, before any painter shares the buffer
        FStride = Image.bytesPerLine();
        FDevWidth = Image.width();
        FDevHeight = Image.height();
        // A partly covered last logical pixel still counts, so the size rounds up: 101 device
        // pixels at 1.5 give 68. MidpointLine relies on this to reach the last column or row.
        auto logical = [&](int device) {
            if (!FScaled) return device;
            return int(std::min(std::ceil(device / FScale), double(CoordLimit)));
        };
        FClipR = FDevWidth - 1;
        FClipB = FDevHeight - 1;
        FWidth = logical(FDevWidth);
        FHeight = logical(FDevHeight);
        if (FScaled) {
            // The same pixels at a ratio of 1, so that the painter takes
            // device coordinates; text gets the scale as its transform.
            FDevice = QImage(FBits, FDevWidth, FDevHeight, FStride, Image.format());
            FDevice.setDotsPerMeterX(Image.dotsPerMeterX());
            FDevice.setDotsPerMeterY(Image.dotsPerMeterY());
        }
        // Measured against the paint target so that text sizes follow its resolution, which is why
        // the device image is set up first.
        FMetrics = QFontMetrics(FFont, &PaintTarget());
    }
}

Canvas::~Canvas() = default;

// Halves round upward on both sides of zero: at 1.5, 3 becomes 5 and -3 becomes -4. The range
// tests are negated so that NaN, which fails every comparison, is caught by the first one instead
// of reaching the cast.
std::int64_t Canvas::DeviceCoord(std::int64_t V, double Scale) {
    const double d = std::floor(double(V) * Scale + 0.5);
    if (!(d > -DeviceLimit)) return -std::int64_t(DeviceLimit);
    if (!(d < DeviceLimit)) return std::int64_t(DeviceLimit);
    return std::int64_t(d);
}

QSize Canvas::DeviceSize(int W, int H, double Scale) {
    if (!(Scale > 0 && std::isfinite(Scale))) Scale = 1;
    auto side = [&](int v) {
        if (v <= 0) return 0;
        // At a ratio of 1 the size passes unchanged; otherwise it is rounded like an edge at that
        // position, so 101 at 1.25 gives 126.
        if (Scale == 1.0) return v;
        return int(std::min<std::int64_t>(DeviceCoord(v, Scale), CoordLimit));
    };
    return QSize(side(W), side(H));
}

// Both edges are converted and the size is their difference. Converting a width by itself could
// leave gaps or overlaps between neighbours at a fractional ratio.
QRect Canvas::DeviceRect(std::int64_t Left, std::int64_t Top, std::int64_t Right,
                         std::int64_t Bottom) const {
    auto c = [&](std::int64_t v) {
        return int(std::clamp<std::int64_t>(Dev(v), -CoordLimit, CoordLimit));
    };
    const int l = c(Left), t = c(Top);
    return QRect(l, t, c(Right) - l, c(Bottom) - t);
}

QPainter& Canvas::Painter() {
    if (!FPainter) {
        FPainter = std::make_unique<QPainter>(&PaintTarget());
        // SetClip reaches only a painter that already exists, so a clip set earlier is handed over
        // here.
        if (FClipped) FPainter->setClipRect(ClipRect());
    }
    return *FPainter;
}

QRect Canvas::ClipRect() const {
    return QRect(QPoint(FClipL, FClipT), QPoint(FClipR, FClipB));
}

// Device is in device pixels and is cut to the image, because the clip bounds are also what keeps
// the direct pixel writes inside the buffer. An empty result is stored with right and bottom at
// -1, left and top at 0, so that every later clip test fails.
void Canvas::SetClip(const QRect& Device) {
    const QRect c = Device & QRect(0, 0, FDevWidth, FDevHeight);
    FClipped = true;
    if (c.isEmpty()) {
        FClipL = FClipT = 0;
        FClipR = FClipB = -1;
    } else {
        FClipL = c.left(), FClipT = c.top(), FClipR = c.right(), FClipB = c.bottom();
    }
    // The painter works in device coordinates (a transform is set only around text).
    if (FPainter) FPainter->setClipRect(c.isEmpty() ? QRect(0, 0, 0, 0) : c);
}

// The bounds return to the whole image rather than being dropped, since Span and the line code
// depend on them even without a clip.
void Canvas::ClearClip() {
    FClipped = false;
    FClipL = FClipT = 0;
    FClipR = FDevWidth - 1;
    FClipB = FDevHeight - 1;
    if (FPainter) FPainter->setClipping(false);
}

void Canvas::SetFont(const QFont& Font) {
    FFont = Font;
    // The metrics must change together with the font, because TextWidth, TextHeight and TextOut
    // read only them.
    FMetrics = FBits ? QFontMetrics(FFont, &PaintTarget()) : QFontMetrics(FFont);
}

// Fills device columns X0 to X1, both included. Clipping comes before the touch record and the
// address arithmetic, so only written pixels are counted: -5..3 with a left bound of 0 writes and
// records columns 0..3.
void Canvas::Span(std::int64_t Y, std::int64_t X0, std::int64_t X1, std::uint32_t Pixel) {
    if (Y < FClipT || Y > FClipB) return;
    X0 = std::max<std::int64_t>(X0, FClipL);
    X1 = std::min<std::int64_t>(X1, FClipR);
    if (X0 > X1) return;
    if (FTracking) Touch(X0, Y, X1, Y);
    auto* row = reinterpret_cast<std::uint32_t*>(FBits + Y * FStride);
    if constexpr (sizeof(wchar_t) == sizeof(std::uint32_t)) {
        // The C library's wide fill is the vectorised 32-bit fill at hand.
        std::wmemset(reinterpret_cast<wchar_t*>(row + X0), static_cast<wchar_t>(Pixel),
                     static_cast<std::size_t>(X1 - X0 + 1));
    } else {
        std::fill(row + X0, row + X1 + 1, Pixel);
    }
}

// Device pixels Left..Right-1 by Top..Bottom-1.
void Canvas::FillDevice(std::int64_t Left, std::int64_t Top, std::int64_t Right,
                        std::int64_t Bottom, std::uint32_t Pixel) {
    // Rows are limited before the loop, so a rectangle reaching far off the picture costs no
    // iterations outside it.
    const std::int64_t top = std::max<std::int64_t>(Top, FClipT);
    const std::int64_t bottom = std::min<std::int64_t>(Bottom, FClipB + 1);
    for (std::int64_t y = top; y < bottom; ++y) Span(y, Left, Right - 1, Pixel);
}

// Right and Bottom are excluded. A reversed or empty rectangle paints nothing, because either the
// row loop or Span finds its first index past its last.
void Canvas::FillRect(int Left, int Top, int Right, int Bottom) {
    if (!FBits) return;
    FillDevice(Dev(Left), Dev(Top), Dev(Right), Dev(Bottom), PixelOf(FBrushColor));
}

void Canvas::MoveTo(int X, int Y) {
    FPenX = X;
    FPenY = Y;
}

// A pen width of 1 or less takes the thin path. Thin lines leave out their end pixel, so the next
// LineTo starts there without painting it twice; wide lines include a round cap at both ends. The
// pen position moves even when there is no image.
void Canvas::LineTo(int X, int Y) {
    if (FBits) {
        if (FPenWidth > 1)
            WideLine(FPenX, FPenY, X, Y);
        else if (FScaled)
            ScaledThinLine(FPenX, FPenY, X, Y);
        else
            ThinLine(FPenX, FPenY, X, Y);
    }
    FPenX = X;
    FPenY = Y;
}

// Midpoint rule: along the longer axis one pixel per step, the other
// coordinate rounded (halves away from the start); the end point is left out.
// Only the steps whose major coordinate falls inside the logical picture are
// visited; Put gets each (logical) pixel.
template <class Plot>
void Canvas::MidpointLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1,
                          Plot&& Put) {
    const std::int64_t dx = X1 - X0, dy = Y1 - Y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t major0 = xMajor ? X0 : Y0, minor0 = xMajor ? Y0 : X0;
    const std::int64_t dMajor = std::abs(xMajor ? dx : dy), dMinor = std::abs(xMajor ? dy : dx);
    if (dMajor == 0) return;
    const std::int64_t sMajor = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const std::int64_t sMinor = (xMajor ? dy : dx) > 0 ? 1 : -1;
    const std::int64_t extent = xMajor ? FWidth : FHeight;
    // Steps k in [0, dMajor) whose major coordinate lies in [0, extent).
    std::int64_t kFirst = 0, kLast = dMajor - 1;
    // The step range is solved rather than tested pixel by pixel. A line from -1000 to 1000 on a
    // picture 300 wide visits steps 1000 to 1299 only.
    if (sMajor > 0) {
        kFirst = std::max(kFirst, -major0);
        kLast = std::min(kLast, extent - 1 - major0);
    } else {
        kFirst = std::max(kFirst, major0 - (extent - 1));
        kLast = std::min(kLast, major0);
    }
    for (std::int64_t k = kFirst; k <= kLast; ++k) {
        const std::int64_t major = major0 + sMajor * k;
        // This is k * dMinor / dMajor plus one half, floored, with both sides doubled to stay in
        // integers. With dMajor 4 and dMinor 2, steps 0 to 3 move the minor coordinate by 0, 1, 1
        // and 2.
        const std::int64_t minor =
            minor0 + sMinor * FloorDiv(Wide(2) * k * dMinor + dMajor, Wide(2) * dMajor);
        Put(xMajor ? major : minor, xMajor ? minor : major);
    }
}

void Canvas::ThinLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1) {
    const std::uint32_t pixel = PixelOf(FPenColor);
    const std::int64_t dx = X1 - X0, dy = Y1 - Y0;
    if (dx == 0 && dy == 0) return;
    if (dy == 0) {
        // The start is painted and the end is not, in either direction: 6 to 10 fills 6..9, and 10
        // to 6 fills 7..10.
        Span(Y0, dx > 0 ? X0 : X1 + 1, dx > 0 ? X1 - 1 : X0, pixel);
        return;
    }
    if (dx == 0) {
        // The column is written directly instead of through Span, so the clip test and the touch
        // record are repeated here.
        if (X0 < FClipL || X0 > FClipR) return;
        const std::int64_t top = std::max<std::int64_t>(dy > 0 ? Y0 : Y1 + 1, FClipT);
        const std::int64_t bottom = std::min<std::int64_t>(dy > 0 ? Y1 - 1 : Y0, FClipB);
        if (FTracking && top <= bottom) Touch(X0, top, X0, bottom);
        for (std::int64_t y = top; y <= bottom; ++y)
            reinterpret_cast<std::uint32_t*>(FBits + y * FStride)[X0] = pixel;
        return;
    }
    MidpointLine(X0, Y0, X1, Y1, [&](std::int64_t x, std::int64_t y) {
        // MidpointLine limits only the major coordinate, and only to the picture, so both
        // coordinates still need the clip test before the write.
        if (x >= FClipL && x <= FClipR && y >= FClipT && y <= FClipB) {
            if (FTracking) Touch(x, y, x, y);
            reinterpret_cast<std::uint32_t*>(FBits + y * FStride)[x] = pixel;
        }
    });
}

// The same logical pixels as ThinLine, each filling its device pixels: a
// line along an axis is one rectangle, S device pixels across.
void Canvas::ScaledThinLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1) {
    const std::uint32_t pixel = PixelOf(FPenColor);
    const std::int64_t dx = X1 - X0, dy = Y1 - Y0;
    if (dx == 0 && dy == 0) return;
    auto block = [&](std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
        FillDevice(Dev(l), Dev(t), Dev(r), Dev(b), pixel);
    };
    if (dy == 0) {
        // Right and bottom are excluded here, unlike in Span, hence the extra 1: a line from 10 to
        // 6 passes 7 and 11 to cover pixels 7..10.
        block(dx > 0 ? X0 : X1 + 1, Y0, dx > 0 ? X1 : X0 + 1, Y0 + 1);
        return;
    }
    if (dx == 0) {
        block(X0, dy > 0 ? Y0 : Y1 + 1, X0 + 1, dy > 0 ? Y1 : Y0 + 1);
        return;
    }
    MidpointLine(X0, Y0, X1, Y1,
                 [&](std::int64_t x, std::int64_t y) { block(x, y, x + 1, y + 1); });
}

// Every device pixel whose centre lies within w/2 of the segment, both scaled
// to the device: a capsule with round ends. Filled row by row; each row of a
// convex shape is one span.
void Canvas::WideLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1) {
    const std::uint32_t pixel = PixelOf(FPenColor);
    const double rad = FPenWidth * FScale / 2.0;
    // An odd width is centred on the pixel's middle and an even one on its edge. At scale 1 and x
    // = 10, width 3 spans 9 to 12 and fills 9, 10 and 11, while width 2 spans 9 to 11 and fills 9
    // and 10.
    const double off = (FPenWidth % 2) ? 0.5 : 0.0;
    const double ax = (double(X0) + off) * FScale, ay = (double(Y0) + off) * FScale;
    const double bx = (double(X1) + off) * FScale, by = (double(Y1) + off) * FScale;
    const double dx = bx - ax, dy = by - ay;
    const double len = std::sqrt(dx * dx + dy * dy), len2 = dx * dx + dy * dy;
    const double inf = std::numeric_limits<double>::infinity();

    const double yTop = std::min(ay, by) - rad, yBottom = std::max(ay, by) + rad;
    // Row r has its centre at r + 0.5, so the first row inside is ceil(yTop - 0.5). Limiting the
    // range to the clip while still in double keeps far-off ends from costing iterations.
    const double rowFirst = std::max(std::ceil(yTop - 0.5), double(FClipT));
    const double rowLast = std::min(std::floor(yBottom - 0.5), double(FClipB));
    for (double r = rowFirst; r <= rowLast; ++r) {
        const double yc = r + 0.5;
        double lo = inf, hi = -inf;
        // Widens the row's span to take in a..b and ignores an interval that came out empty.
        // Taking the outer ends of all the pieces is exact only because the capsule is convex.
        auto join = [&](double a, double b) {
            if (a <= b) lo = std::min(lo, a), hi = std::max(hi, b);
        };
        auto disc = [&](double cx, double cy) {
            const double d = yc - cy;
            if (std::abs(d) <= rad) {
                const double h = std::sqrt(rad * rad - d * d);
                join(cx - h, cx + h);
            }
        };
        if (dx == 0 && dy == 0) {
            disc(ax, ay);
        } else if (dy == 0) {
            // Along x: the body and both round ends make one chord.
            const double d = yc - ay;
            if (std::abs(d) <= rad) {
                const double h = std::sqrt(rad * rad - d * d);
                join(std::min(ax, bx) - h, std::max(ax, bx) + h);
            }
        } else if (dx == 0) {
            // Along y: full width beside the segment, a round end beyond it.
            if (yc >= std::min(ay, by) && yc <= std::max(ay, by))
                join(ax - rad, ax + rad);
            else
                disc(ax, std::abs(yc - ay) < std::abs(yc - by) ? ay : by);
        } else {
            disc(ax, ay);
            disc(bx, by);
            // Projection onto the segment within [0, 1] ...
            const double e = (yc - ay) * dy;
            // A point x on this row projects to (x - ax) * dx + e, which must lie in 0..len2;
            // solving for x gives these two ends. A negative dx reverses them, hence the swap.
            // Neither division can be by zero, as the branches above took dx == 0 and dy == 0.
            double t0 = ax - e / dx, t1 = ax + (len2 - e) / dx;
            if (t0 > t1) std::swap(t0, t1);
            // ... and distance from its line at most rad.
            const double f = (yc - ay) * dx;
            // The distance from the line is |f - (x - ax) * dy| / len; setting it to rad and
            // solving for x gives the two ends, which a negative dy reverses.
            double p0 = ax + (f - rad * len) / dy, p1 = ax + (f + rad * len) / dy;
            if (p0 > p1) std::swap(p0, p1);
            join(std::max(t0, p0), std::min(t1, p1));
        }
        if (lo > hi) continue;
        // Columns are chosen by their centres, so 9.0..12.0 gives 9 to 11. The limits lie one
        // pixel outside the picture, which keeps the integer conversion in range and still lets
        // Span discard a span that is wholly outside.
        const double c0 = std::max(std::ceil(lo - 0.5), -1.0);
        const double c1 = std::min(std::floor(hi - 0.5), double(FDevWidth));
        Span(std::int64_t(r), std::int64_t(c0), std::int64_t(c1), pixel);
    }
}

int Canvas::TextWidth(const QString& Text) const {
    return FMetrics.horizontalAdvance(Text);
}

// The height is that of one line in the current font, whatever the text.
int Canvas::TextHeight(const QString&) const {
    return FMetrics.height();
}

void Canvas::TextOut(int X, int Y, const QString& Text) {
    if (!FBits) return;
    // A solid brush paints the text cell first, so this has to precede the glyphs; FillRect
    // records its own touched pixels.
    if (FBrushStyle == BrushStyle::Solid && !Text.isEmpty())
        FillRect(X, Y, X + TextWidth(Text), Y + TextHeight(Text));
    if (Text.isEmpty()) return;
    if (FTracking) {
        // The cell and the ink, which may reach out of it (italics, bearings),
        // with room for antialiasing and the hinting at device resolution.
        const int ascent = FMetrics.ascent();
        TouchLogical(QRect(X, Y, TextWidth(Text), TextHeight(Text)) |
                         FMetrics.boundingRect(Text).translated(X, Y + ascent),
                     2);
    }
    QPainter& p = Painter();
    // Scaled, the glyphs are drawn from the font at device resolution.
    if (FScaled) p.setWorldTransform(QTransform::fromScale(FScale, FScale));
    p.setFont(FFont);
    p.setPen(QColorOf(FFontColor));
    // Y is the top of the cell while drawText expects the baseline, so the ascent is added: with
    // an ascent of 12, a Y of 20 draws at 32.
    p.drawText(QPoint(X, Y + FMetrics.ascent()), Text);
    // Draw and StretchDraw give the same painter device coordinates, so the text scale must not
    // stay set.
    if (FScaled) p.resetTransform();
}

void Canvas::Ellipse(int Left, int Top, int Right, int Bottom) {
    if (!FBits || Right <= Left || Bottom <= Top) return;
    QPainter& p = Painter();
    if (!FScaled) {
        if (FTracking) TouchLogical(QRect(Left, Top, Right - Left, Bottom - Top), 0);
        p.setPen(QPen(QColorOf(FPenColor), FPenWidth));
        if (FBrushStyle == BrushStyle::Solid)
            p.setBrush(QColorOf(FBrushColor));
        else
            p.setBrush(Qt::NoBrush);
        // The painter's one-pixel outline reaches one pixel beyond the rectangle's size, so a box
        // from 0 to 10 is passed as 9 wide to stay within its ten columns.
        p.drawEllipse(QRect(Left, Top, Right - Left - 1, Bottom - Top - 1));
        return;
    }
    // Scaled: the device pixels whose centres lie in the ellipse of the
    // device rectangle; those also inside the ellipse inset by the pen's
    // device width are the inside, the others the outline.
    const QRect outer = DeviceRect(Left, Top, Right, Bottom);
    if (outer.isEmpty()) return;
    // The outline keeps at least one device pixel, even where the scale would round it to zero.
    const double pen = std::max(1.0, std::round(FPenWidth * FScale));
    const double cx = outer.x() + outer.width() / 2.0, cy = outer.y() + outer.height() / 2.0;
    const double ax = outer.width() / 2.0, ay = outer.height() / 2.0;
    const double bx = ax - pen, by = ay - pen;
    const std::uint32_t penPixel = PixelOf(FPenColor), brushPixel = PixelOf(FBrushColor);
    const bool solid = FBrushStyle == BrushStyle::Solid;
    // Columns of the centres within the ellipse of half-axes (a, b) on the row at dy.
    auto chord = [&](double a, double b, double dy, std::int64_t& c0, std::int64_t& c1) {
        // False means that the row misses the ellipse or that no ellipse is left. For the inner
        // one this happens where the pen is as thick as the half-axis, and the caller then paints
        // the whole outer chord in the pen colour.
        if (a <= 0 || b <= 0 || std::abs(dy) > b) return false;
        const double h = a * std::sqrt(std::max(0.0, 1 - (dy / b) * (dy / b)));
        c0 = std::int64_t(std::ceil(cx - h - 0.5));
        c1 = std::int64_t(std::floor(cx + h - 0.5));
        return c0 <= c1;
    };
    const int top = int(std::max<std::int64_t>(outer.top(), FClipT));
    const int bottom = int(std::min<std::int64_t>(outer.bottom(), FClipB));
    for (int r = top; r <= bottom; ++r) {
        const double dy = r + 0.5 - cy;
        std::int64_t o0, o1, i0, i1;
        if (!chord(ax, ay, dy, o0, o1)) continue;
        if (!chord(bx, by, dy, i0, i1)) {
            Span(r, o0, o1, penPixel);
            continue;
        }
        // The row is split into outline, inside and outline, so no pixel is written twice. With a
        // clear brush the middle part keeps what was there before.
        Span(r, o0, i0 - 1, penPixel);
        if (solid) Span(r, i0, i1, brushPixel);
        Span(r, i1 + 1, o1, penPixel);
    }
}

void Canvas::Draw(int X, int Y, const QImage& Graphic) {
    if (!FBits || Graphic.isNull()) return;
    if (FTracking) TouchLogical(QRect(X, Y, Graphic.width(), Graphic.height()), 0);
    if (!FScaled) {
        Painter().drawImage(X, Y, Graphic);
        return;
    }
    // Each picture pixel covers its logical pixel's device pixels.
    Painter().drawImage(
        DeviceRect(X, Y, std::int64_t(X) + Graphic.width(), std::int64_t(Y) + Graphic.height()),
        Graphic);
}

void Canvas::StretchDraw(int Left, int Top, int Right, int Bottom, const QImage& Graphic) {
    if (!FBits || Graphic.isNull() || Right <= Left || Bottom <= Top) return;
    const QRect target = DeviceRect(Left, Top, Right, Bottom);
    if (target.isEmpty()) return;
    // One device pixel on each side is added to the record, as smooth scaling blends at the edges.
    if (FTracking)
        Touch(target.left() - 1, target.top() - 1, target.right() + 1, target.bottom() + 1);
    QPainter& p = Painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, Graphic);
    // The painter is shared with Draw, which would otherwise start smoothing its pictures after
    // the first stretched one.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// Grows one bounding box with inclusive edges, so two distant shapes also count everything between
// them. The input is cut to the picture, and a shape wholly outside leaves the box alone.
void Canvas::Touch(std::int64_t Left, std::int64_t Top, std::int64_t Right, std::int64_t Bottom) {
    Left = std::max<std::int64_t>(Left, 0);
    Top = std::max<std::int64_t>(Top, 0);
    Right = std::min<std::int64_t>(Right, FDevWidth - 1);
    Bottom = std::min<std::int64_t>(Bottom, FDevHeight - 1);
    if (Left > Right || Top > Bottom) return;
    // Left past right marks an empty box. The first shape must replace those values, as taking
    // minimums with them would stretch a shape at column 50 back to column 1.
    if (FTouchL > FTouchR) {
        FTouchL = Left, FTouchT = Top, FTouchR = Right, FTouchB = Bottom;
        return;
    }
    FTouchL = std::min(FTouchL, Left);
    FTouchT = std::min(FTouchT, Top);
    FTouchR = std::max(FTouchR, Right);
    FTouchB = std::max(FTouchB, Bottom);
}

// A logical rectangle drawn through the painter, with a margin of Margin
// logical pixels and one device pixel.
void Canvas::TouchLogical(QRect Logical, int Margin) {
    // Tested before the margin is added, which would otherwise turn an empty rectangle into a real
    // one.
    if (Logical.isEmpty()) return;
    Logical.adjust(-Margin, -Margin, Margin, Margin);
    const QRect d =
        DeviceRect(Logical.left(), Logical.top(), std::int64_t(Logical.left()) + Logical.width(),
                   std::int64_t(Logical.top()) + Logical.height());
    Touch(std::int64_t(d.left()) - 1, std::int64_t(d.top()) - 1, std::int64_t(d.right()) + 1,
          std::int64_t(d.bottom()) + 1);
}

// Reads the picture back and lists the runs that hold exactly Color inside Device, so pixels since
// covered by another colour are left out. The area is limited to the image, not to the clip. In a
// row starting at column 5 with match, match, other, match, the runs are 5 to 7 and 8 to 9, each
// end excluded.
std::vector<Canvas::DeviceSpan> Canvas::SpansOf(const QRect& Device, TColor Color) const {
    std::vector<DeviceSpan> spans;
    const QRect r = Device & QRect(0, 0, FDevWidth, FDevHeight);
    if (!FBits || r.isEmpty()) return spans;
    const std::uint32_t pixel = PixelOf(Color);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(FBits + y * FStride);
        for (int x = r.left(); x <= r.right();) {
            if (row[x] != pixel) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x <= r.right() && row[x] == pixel) ++x;
            spans.push_back({y, x0, x});
        }
    }
    return spans;
}

void Canvas::FillSpans(const std::vector<DeviceSpan>& Spans, TColor Color) {
    if (!FBits) return;
    const std::uint32_t pixel = PixelOf(Color);
    // The run's end is excluded but Span's is included, hence the 1 taken off. Runs are device
    // positions, so they fit only a picture of the same size and scale; the clip applies again
    // here.
    for (const DeviceSpan& s : Spans) Span(s.Y, s.X0, std::int64_t(s.X1) - 1, pixel);
}

QRect Canvas::Touched() const {
    if (FTouchL > FTouchR) return {};
    return QRect(QPoint(int(FTouchL), int(FTouchT)), QPoint(int(FTouchR), int(FTouchB)));
}

// Returns the device bounds drawn since the last call and empties the box. Calling it just before
// a shape and again after it isolates that shape's bounds, while a call whose result is dropped
// merely discards what came before.
QRect Canvas::TakeTouched() {
    const QRect r = Touched();
    FTouchL = 1, FTouchT = 1, FTouchR = 0, FTouchB = 0;
    return r;
}
