#include "meters/PeekMeter.h"

#include "meters/MeterDrawing.h"

#include <QPainter>

#include <cmath>

TPeekMeter::TPeekMeter(QWidget* Parent) : TGraphicControl(Parent) {
    resize(100, 300);
    update();
}

void TPeekMeter::SetMax(std::int32_t v) {
    FMax = v;
    update();
}
void TPeekMeter::SetRef(std::int32_t v) {
    FRef = v;
    update();
}
void TPeekMeter::SetAjdB1(std::int32_t v) {
    FAjdB1 = v;
    update();
}
void TPeekMeter::SetAjdB2(std::int32_t v) {
    FAjdB2 = v;
    update();
}
void TPeekMeter::SetAjdB3(std::int32_t v) {
    FAjdB3 = v;
    update();
}
void TPeekMeter::SetLedSpace(std::int32_t v) {
    FLedSpace = v;
    update();
}
void TPeekMeter::SetLedSize(std::int32_t v) {
    FLedSize = v;
    update();
}
void TPeekMeter::SetPeekDelai(std::int32_t v) {
    FPeekDelai = v;
    update();
}
void TPeekMeter::SetPeekSpeed(std::int32_t v) {
    FPeekSpeed = v;
    update();
}
void TPeekMeter::SetBackColor(TColor v) {
    FBackColor = v;
    update();
}
void TPeekMeter::SetBorder(TBorder v) {
    FBorder = v;
    update();
}
void TPeekMeter::SetKind(TScrollBarKind v) {
    FKind = v;
    update();
}
void TPeekMeter::SetCaption(const QString& v) {
    FCaption = v;
    update();
}
void TPeekMeter::SetFont(const QFont& v) {
    setFont(v);
    update();
}
void TPeekMeter::SetFontColor(TColor v) {
    FFontColor = v;
    update();
}

void TPeekMeter::SetLevels(std::int32_t Level1, std::int32_t Level2, std::int32_t Peek1,
                           std::int32_t Peek2) {
    FChannel1.Level = Level1;
    FChannel2.Level = Level2;
    if (Peek1 > FChannel1.Peek) {
        FChannel1.Peek = Peek1;
        FChannel1.Hold = FPeekDelai;
    }
    if (Peek2 > FChannel2.Peek) {
        FChannel2.Peek = Peek2;
        FChannel2.Hold = FPeekDelai;
    }
    update();
}

long double TPeekMeter::LevelOf(std::int32_t d) const {
    return std::exp2(std::log2(static_cast<long double>(FRef)) + d * (1.0L / 6.0L));
}

void TPeekMeter::AdvancePeak(TPeekChannel& c) const {
    // 32-bit arithmetic that wraps, so that no value of the properties or
    // levels makes the step undefined.
    auto minus = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                         static_cast<std::uint32_t>(b));
    };
    if (c.Hold > 0)
        --c.Hold;
    else if (minus(c.Level, FPeekSpeed) < c.Peek)
        c.Peek = minus(c.Peek, FPeekSpeed);
}

TColor TPeekMeter::ZoneColor(int Zone, bool Lit) {
    static constexpr TColor lit[4] = {clLime, clYellow, clRed, clWhite};
    static constexpr TColor unlit[4] = {clGreen, clOlive, clMaroon, clGray};
    const int i = Zone < 1 ? 0 : Zone > 4 ? 3 : Zone - 1;
    return Lit ? lit[i] : unlit[i];
}

namespace {

// The scale marks, in drawing order: dB value and whether it is a major mark
// (labelled on the vertical scale, longer tick).
struct TMark {
    std::int32_t dB;
    bool Major;
};
constexpr TMark Marks[] = {{80, true},  {40, false}, {20, true},   {10, true},  {5, true},
                           {4, false},  {3, true},   {2, false},   {1, false},  {0, true},
                           {-1, false}, {-2, false}, {-3, true},   {-4, false}, {-5, true},
                           {-10, true}, {-20, true}, {-40, false}, {-80, true}};

// LED pitch in 32-bit arithmetic that wraps.
std::int64_t Pitch(std::int32_t LedSize, std::int32_t LedSpace) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(LedSize) +
                                     static_cast<std::uint32_t>(LedSpace));
}

} // namespace

void TPeekMeter::DrawPicture(double Ratio) {
    const int W = width(), H = height();
    ResizeBitmap(FBitmap, W, H, Ratio);
    Canvas c(FBitmap);
    c.SetFont(font());
    c.SetFontColor(FFontColor);
    if (FKind == sbVertical)
        DrawVertical(c, W, H);
    else
        DrawHorizontal(c, W, H);
}

// One bar along x, LEDs counted from the right end; the level lights the bar
// up to 2 x L short of its position, the peak marker the two pitches below it.
// A Max of 0 gives no scale: the bar stays empty.
void TPeekMeter::HorizontalBarWalk(Canvas& c, TPeekChannel& ch, int L, int T, int R, int B,
                                   const TZoneLimits& t) {
    AdvancePeak(ch);
    if (FMax == 0) return;
    const std::int64_t Wd = std::int64_t(R) - L, p = Pitch(FLedSize, FLedSpace);
    const std::int64_t V = (std::int64_t(FMax) - ch.Level) * Wd / FMax;
    const std::int64_t P = (std::int64_t(FMax) - ch.Peek) * Wd / FMax;
    const int y1 = Coord(std::int64_t(T) + FLedSize - 1),
              y2 = Coord(std::int64_t(B) - FLedSize - 1);
    c.SetPenWidth(FLedSize);
    std::int64_t last = R;
    for (std::int64_t i = R; i >= L; --i) {
        if (!(i + p - 1 < last)) continue;
        const bool lit = i < R - 2 * std::int64_t(L) - V || (R - P - 2 * p <= i && i < R - P);
        const int zone = i <= t.T3 ? 1 : i <= t.T2 ? 2 : i <= t.T1 ? 3 : 4;
        c.SetPenColor(ZoneColor(zone, lit));
        const int x = Coord(p / 2 + i - 3);
        c.MoveTo(x, y1);
        c.LineTo(x, y2);
        last = i;
    }
}

// One bar along y, LEDs counted from the bottom.
void TPeekMeter::VerticalBarWalk(Canvas& c, TPeekChannel& ch, int L, int T, int R, int B,
                                 const TZoneLimits& t) {
    AdvancePeak(ch);
    if (FMax == 0) return;
    const std::int64_t Hd = std::int64_t(B) - T, p = Pitch(FLedSize, FLedSpace);
    const std::int64_t E = std::int64_t(ch.Level) * Hd / FMax;
    const std::int64_t G = std::int64_t(ch.Peek) * Hd / FMax;
    const int x1 = Coord(std::int64_t(L) + FLedSize - 1),
              x2 = Coord(std::int64_t(R) - FLedSize - 1);
    c.SetPenWidth(FLedSize);
    std::int64_t last = B;
    for (std::int64_t i = B; i >= T; --i) {
        if (!(i + p - 1 < last)) continue;
        const bool lit = i > Hd - E || (B - G < i && i <= B - G + 2 * p);
        const int zone = i >= t.T3 ? 1 : i >= t.T2 ? 2 : i >= t.T1 ? 3 : 4;
        c.SetPenColor(ZoneColor(zone, lit));
        const int y = Coord(p / 2 + i + T - 3);
        c.MoveTo(x1, y);
        c.LineTo(x2, y);
        last = i;
    }
}

void TPeekMeter::DrawHorizontal(Canvas& c, int W, int H) {
    TZoneLimits t;
    if (FMax != 0) {
        const long double span = static_cast<long double>(W - 8) / FMax;
        t.T1 = RoundPos(LevelOf(FAjdB1) * span);
        t.T2 = RoundPos(LevelOf(FAjdB2) * span);
        t.T3 = RoundPos(LevelOf(FAjdB3) * span);
    }
    // Prologue: BackColor everywhere, then the bar area black.
    FillAround(c, FBackColor, W, H, {{2, 2, W - 2, H - 22}});
    c.SetBrushColor(clBlack);
    c.FillRect(2, 2, W - 2, H - 22);
    HorizontalBarWalk(c, FChannel1, 2, 2, W - 2, H - 22, t);
    if (FBorder == bs3D) DrawSunkenFrame(c, 2, 2, W - 2, H - 22);

    c.SetBrushStyle(Canvas::BrushStyle::Clear);
    c.TextOut(2 + (W - 4) / 2 - c.TextWidth(FCaption) / 2, H - c.TextHeight(FCaption), FCaption);

    if (FMax == 0) return;
    c.SetPenColor(FFontColor);
    c.SetPenWidth(1);
    for (const TMark& m : Marks) {
        const std::int64_t a = RoundPos(LevelOf(m.dB) * (W - 4) / FMax);
        if (a > W - 4) continue;
        const int x = Coord(2 + a);
        c.MoveTo(x, H - 21);
        c.LineTo(x, m.Major ? H - 16 : H - 18);
    }
}

void TPeekMeter::DrawVertical(Canvas& c, int W, int H) {
    const int S = (W - 40) / 2;
    // Prologue: BackColor everywhere, then both bar areas black.
    FillAround(c, FBackColor, W, H, {{2, 2, S, H - 6}, {W - S, 2, W - 2, H - 6}});
    c.SetBrushColor(clBlack);
    c.FillRect(2, 2, S, H - 6);
    c.FillRect(W - S, 2, W - 2, H - 6);

    TZoneLimits t;
    if (FMax != 0) {
        auto limit = [&](std::int32_t dB) {
            return (H - 6) - RoundPos(LevelOf(dB) * (H - 8) / FMax);
        };
        t.T1 = limit(FAjdB1);
        t.T2 = limit(FAjdB2);
        t.T3 = limit(FAjdB3);
    }
    VerticalBarWalk(c, FChannel1, 2, 2, S, H - 6, t);
    if (FBorder == bs3D) DrawSunkenFrame(c, 2, 2, S, H - 6);
    VerticalBarWalk(c, FChannel2, W - S, 2, W - 2, H - 6, t);
    if (FBorder == bs3D) DrawSunkenFrame(c, W - S, 2, W - 2, H - 6);

    VerticalScale(c, W, S, 2, S + 40, H - 6);
}

// The labelled dB scale between the bars: major marks with their number,
// centred on the whole control, and ticks on both sides of the strip.
void TPeekMeter::VerticalScale(Canvas& c, int W, int L, int T, int R, int B) {
    if (FMax == 0) return;
    c.SetPenColor(FFontColor);
    c.SetPenWidth(1);
    c.SetBrushStyle(Canvas::BrushStyle::Clear);
    for (const TMark& m : Marks) {
        const std::int64_t a = RoundPos(LevelOf(m.dB) * (B - T) / FMax);
        const std::int64_t y64 = B - a;
        if (y64 < T) continue;
        const int y = Coord(y64);
        const int tick = m.Major ? 10 : 6;
        if (m.Major) {
            const QString text = QString::number(m.dB);
            c.TextOut((W - c.TextWidth(text) - 2) / 2, y - c.TextHeight(text) / 2, text);
        }
        c.MoveTo(L + 1, y);
        c.LineTo(L + tick, y);
        c.MoveTo(R - tick, y);
        c.LineTo(R - 1, y);
    }
}

const QImage& TPeekMeter::PaintToImage() {
    return PaintToImage(devicePixelRatioF());
}

const QImage& TPeekMeter::PaintToImage(double Ratio) {
    DrawPicture(Ratio);
    return FBitmap;
}

// The picture at device resolution, shown at the control's logical size.
void TPeekMeter::paintEvent(QPaintEvent*) {
    DrawPicture(devicePixelRatioF());
    QPainter p(this);
    p.drawImage(0, 0, FBitmap);
}
