#include "meters/PeekMeter.h"

#include "meters/MeterDrawing.h"

#include <cmath>

TPeekMeter::TPeekMeter(QWidget* Parent) : TBufferedControl(Parent) {
    resize(100, 300);
    update();
}

void TPeekMeter::SetFont(const QFont& v) {
    setFont(v);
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
    // The next paint: the channels after their step, the LEDs they light.
    TPeekChannel c1 = FChannel1, c2 = FChannel2;
    AdvancePeak(c1);
    if (FKind == sbVertical) AdvancePeak(c2);
    const bool due = !(c1 == FChannel1) || (FKind == sbVertical && !(c2 == FChannel2));
    RequestChanges([&] { return LedChanges(c1, c2); }, due);
}

void TPeekMeter::SetChannels(const TPeekChannel& Channel1, const TPeekChannel& Channel2) {
    FChannel1 = Channel1;
    FChannel2 = Channel2;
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

// A hidden bar paints nothing, so its peaks do not fall: nothing is shown
// to bring to rest.
bool TPeekMeter::PeaksAtRest() const {
    if (!isVisible()) return true;
    return FChannel1.Peek <= FChannel1.Level &&
           (FKind != sbVertical || FChannel2.Peek <= FChannel2.Level);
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

TPeekMeterKey TPeekMeter::PictureKey(double Ratio) const {
    return {width(),   height(), Ratio,      FMax,       FRef,    FAjdB1, FAjdB2,   FAjdB3,
            FLedSpace, FLedSize, FBackColor, FFontColor, FBorder, FKind,  FCaption, font()};
}

// A horizontal bar lights the LEDs up to 2 x L short of the level's position
// and the two pitches below the peak's; a vertical bar the LEDs above Hd - E
// and the two pitches under the peak's position.
TPeekMeter::TLedRule TPeekMeter::LedColors(int Bar, const TPeekChannel& ch) const {
    const TBar& b = FBars[Bar];
    const std::int64_t p = Pitch(FLedSize, FLedSpace);
    TLedRule r{FKind == sbHorizontal, 0, 0, 0, FLimits.T1, FLimits.T2, FLimits.T3};
    if (r.Horizontal) {
        const std::int64_t Wd = std::int64_t(b.R) - b.L;
        const std::int64_t V = (std::int64_t(FMax) - ch.Level) * Wd / FMax;
        const std::int64_t P = (std::int64_t(FMax) - ch.Peek) * Wd / FMax;
        r.Bar = b.R - 2 * std::int64_t(b.L) - V; // lit: i < Bar
        r.Mark0 = b.R - P - 2 * p;               // lit: Mark0 <= i < Mark1
        r.Mark1 = b.R - P;
    } else {
        const std::int64_t Hd = std::int64_t(b.B) - b.T;
        const std::int64_t E = std::int64_t(ch.Level) * Hd / FMax;
        const std::int64_t G = std::int64_t(ch.Peek) * Hd / FMax;
        r.Bar = Hd - E;    // lit: i > Bar
        r.Mark0 = b.B - G; // lit: Mark0 < i <= Mark1
        r.Mark1 = b.B - G + 2 * p;
    }
    return r;
}

TColor TPeekMeter::TLedRule::operator()(std::int64_t i) const {
    if (Horizontal) {
        const bool lit = i < Bar || (Mark0 <= i && i < Mark1);
        return ZoneColor(i <= T3 ? 1 : i <= T2 ? 2 : i <= T1 ? 3 : 4, lit);
    }
    const bool lit = i > Bar || (Mark0 < i && i <= Mark1);
    return ZoneColor(i >= T3 ? 1 : i >= T2 ? 2 : i >= T1 ? 3 : 4, lit);
}

std::vector<QRect> TPeekMeter::LedChanges(const TPeekChannel& c1, const TPeekChannel& c2) const {
    std::vector<QRect> changes;
    for (int k = 0; k < BarCount(); ++k) {
        const TPeekChannel& ch = k == 0 ? c1 : c2;
        FBars[k].Leds.Changes(LedColors(k, ch), changes);
    }
    return changes;
}

void TPeekMeter::BeforeDraw() {
    AdvancePeak(FChannel1);
    if (FKind == sbVertical) AdvancePeak(FChannel2);
}

// The LEDs whose colour changed are redrawn where each stands alone.
std::optional<std::vector<QRect>> TPeekMeter::DrawChanges(const TPeekMeterKey&) {
    std::vector<QRect> changes;
    bool alone = true;
    for (int k = 0; k < BarCount(); ++k) {
        const TPeekChannel& ch = k == 0 ? FChannel1 : FChannel2;
        const TLedRule colour = LedColors(k, ch);
        FBars[k].Leds.Changes(colour, changes);
        alone = alone && FBars[k].Leds.CanRedraw(colour);
    }
    if (!alone) return std::nullopt;
    if (changes.empty()) return changes;
    Canvas c(FBitmap);
    for (int k = 0; k < BarCount(); ++k) {
        const TPeekChannel& ch = k == 0 ? FChannel1 : FChannel2;
        const TBar& b = FBars[k];
        FBars[k].Leds.Redraw(c, FLedSize, LedColors(k, ch), [&](Canvas& c) {
            if (FBorder == bs3D) DrawSunkenFrame(c, b.L, b.T, b.R, b.B);
        });
    }
    return changes;
}

void TPeekMeter::DrawFull(const TPeekMeterKey& Key) {
    const int W = Key.W, H = Key.H;
    Canvas c(FBitmap);
    c.SetFont(Key.Font);
    c.SetFontColor(FFontColor);
    c.SetTracking(true);
    // Bounds of what is drawn after each bar's LEDs, but its own frame.
    std::vector<QRect> later[2];
    FBars[0].Leds.Clear();
    FBars[1].Leds.Clear();
    if (FKind == sbVertical)
        DrawVertical(c, W, H, later);
    else
        DrawHorizontal(c, W, H, later);
    FBars[0].Leds.MarkShared(&FBars[1].Leds, later[0]);
    FBars[1].Leds.MarkShared(&FBars[0].Leds, later[1]);
}

// One bar's LEDs: the walk visits every position from the far end (right or
// bottom) to the near one and puts an LED every pitch. A Max of 0 gives no
// scale: the bar stays empty.
void TPeekMeter::BarWalk(Canvas& c, int Bar, const TPeekChannel& ch) {
    if (FMax == 0) return;
    TBar& b = FBars[Bar];
    const std::int64_t p = Pitch(FLedSize, FLedSpace);
    const bool horizontal = FKind == sbHorizontal;
    const std::int64_t far = horizontal ? b.R : b.B, nearEnd = horizontal ? b.L : b.T;
    // Across the bar: the ends of every LED line.
    const int a1 = Coord((horizontal ? std::int64_t(b.T) : std::int64_t(b.L)) + FLedSize - 1);
    const int a2 = Coord((horizontal ? std::int64_t(b.B) : std::int64_t(b.R)) - FLedSize - 1);
    c.SetPenWidth(FLedSize);
    c.TakeTouched();
    const TLedRule colourOf = LedColors(Bar, ch);
    std::int64_t last = far;
    for (std::int64_t i = far; i >= nearEnd; --i) {
        if (!(i + p - 1 < last)) continue;
        const TColor colour = colourOf(i);
        c.SetPenColor(colour);
        const int along = Coord(horizontal ? p / 2 + i - 3 : p / 2 + i + b.T - 3);
        const int x1 = horizontal ? along : a1, y1 = horizontal ? a1 : along;
        const int x2 = horizontal ? along : a2, y2 = horizontal ? a2 : along;
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
        b.Leds.Add(i, x1, y1, x2, y2, c.TakeTouched(), colour);
        last = i;
    }
}

void TPeekMeter::DrawHorizontal(Canvas& c, int W, int H, std::vector<QRect> later[2]) {
    TZoneLimits t;
    if (FMax != 0) {
        const long double span = static_cast<long double>(W - 8) / FMax;
        t.T1 = RoundPos(LevelOf(FAjdB1) * span);
        t.T2 = RoundPos(LevelOf(FAjdB2) * span);
        t.T3 = RoundPos(LevelOf(FAjdB3) * span);
    }
    FLimits = t;
    // Prologue: BackColor everywhere, then the bar area black.
    FillAround(c, FBackColor, W, H, {{2, 2, W - 2, H - 22}});
    c.SetBrushColor(clBlack);
    c.FillRect(2, 2, W - 2, H - 22);
    FBars[0].L = 2, FBars[0].T = 2, FBars[0].R = W - 2, FBars[0].B = H - 22;
    BarWalk(c, 0, FChannel1);
    auto mark = [&] {
        const QRect r = c.TakeTouched();
        if (!r.isEmpty()) later[0].push_back(r);
    };
    if (FBorder == bs3D) DrawSunkenFrame(c, 2, 2, W - 2, H - 22);
    c.TakeTouched();

    c.SetBrushStyle(Canvas::BrushStyle::Clear);
    c.TextOut(2 + (W - 4) / 2 - c.TextWidth(FCaption) / 2, H - c.TextHeight(FCaption), FCaption);
    mark();

    if (FMax == 0) return;
    c.SetPenColor(FFontColor);
    c.SetPenWidth(1);
    for (const TMark& m : Marks) {
        const std::int64_t a = RoundPos(LevelOf(m.dB) * (W - 4) / FMax);
        if (a > W - 4) continue;
        const int x = Coord(2 + a);
        c.MoveTo(x, H - 21);
        c.LineTo(x, m.Major ? H - 16 : H - 18);
        mark();
    }
}

void TPeekMeter::DrawVertical(Canvas& c, int W, int H, std::vector<QRect> later[2]) {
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
    FLimits = t;
    FBars[0].L = 2, FBars[0].T = 2, FBars[0].R = S, FBars[0].B = H - 6;
    BarWalk(c, 0, FChannel1);
    if (FBorder == bs3D) DrawSunkenFrame(c, 2, 2, S, H - 6);
    c.TakeTouched();
    FBars[1].L = W - S, FBars[1].T = 2, FBars[1].R = W - 2, FBars[1].B = H - 6;
    BarWalk(c, 1, FChannel2);
    if (FBorder == bs3D) DrawSunkenFrame(c, W - S, 2, W - 2, H - 6);
    const QRect frame2 = c.TakeTouched();
    if (!frame2.isEmpty()) later[0].push_back(frame2); // over bar 1, if anywhere

    VerticalScale(c, W, S, 2, S + 40, H - 6, later);
}

// The labelled dB scale between the bars: major marks with their number,
// centred on the whole control, and ticks on both sides of the strip.
void TPeekMeter::VerticalScale(Canvas& c, int W, int L, int T, int R, int B,
                               std::vector<QRect> later[2]) {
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
        const QRect r = c.TakeTouched();
        if (!r.isEmpty()) later[0].push_back(r), later[1].push_back(r);
    }
}
