#include "meters/CentreScaleMeter.h"

#include "meters/MeterDrawing.h"
#include "platform/canvas/Canvas.h"

TCentreScaleMeter::TCentreScaleMeter(const TStyle& Style, QWidget* Parent)
    : TBufferedControl(Parent), FStyle(Style) {
    resize(100, 50);
    update();
}

void TCentreScaleMeter::SetValue(std::int32_t v) {
    FValue = v;
    RequestChanges([&] {
        std::vector<QRect> changes;
        FLeds.Changes([&](std::int64_t i) { return LedColor(v, i); }, changes);
        return changes;
    });
}
void TCentreScaleMeter::SetFont(const QFont& v) {
    setFont(v);
    update();
}

TCentreScaleMeterKey TCentreScaleMeter::PictureKey(double Ratio) const {
    return {width(),  height(),   Ratio,      FMax,    FLedSpace,
            FLedSize, FBackColor, FFontColor, FBorder, font()};
}

// A marker of LEDs two pitches either side of the value's position, on a row
// coloured by its side of the centre zone.
TColor TCentreScaleMeter::LedColor(std::int32_t Value, std::int64_t i) const {
    const int L = 2, R = width() - 4;
    const std::int64_t Wd = std::int64_t(R) - L;
    const std::int64_t p = static_cast<std::int32_t>(static_cast<std::uint32_t>(FLedSize) +
                                                     static_cast<std::uint32_t>(FLedSpace));
    // A Max of 0 can't divide here: DrawFull then leaves the row empty, so no LED asks for a
    // colour.
    const std::int64_t b = std::int64_t(Value) * Wd / FMax;
    const long double centre = L + Wd * 0.5L;
    // Width 100, Max 100, Value 50 and pitch 3 give b = 47, so positions 44 to 54 are lit; the
    // centre is 49, and 46 to 52 form its zone.
    const bool lit = L + b - 2 * p < i && i < L + b + 2 * p;
    if (i < centre - p) return lit ? FStyle.LeftLit : FStyle.LeftUnlit;
    if (i > centre + p) return lit ? clLime : clGreen;
    return lit ? clYellow : clOlive;
}

// Only the LEDs whose colour changed are redrawn, where each stands alone.
std::optional<std::vector<QRect>> TCentreScaleMeter::DrawChanges(const TCentreScaleMeterKey& Key) {
    auto colour = [&](std::int64_t i) { return LedColor(FValue, i); };
    std::vector<QRect> changes;
    FLeds.Changes(colour, changes);
    if (!FLeds.CanRedraw(colour)) return std::nullopt;
    if (changes.empty()) return changes;
    Canvas c(FBitmap);
    FLeds.Redraw(c, FLedSize, colour, [&](Canvas& c) {
        if (FBorder == bs3D) DrawSunkenFrame(c, 2, 2, Key.W - 2, Key.H - 22);
    });
    return changes;
}

// A Max of 0 gives no scale: the row stays empty.
void TCentreScaleMeter::DrawFull(const TCentreScaleMeterKey& Key) {
    const int W = Key.W, H = Key.H;
    FLeds.Clear();
    Canvas c(FBitmap);
    c.SetFont(Key.Font);
    c.SetFontColor(FFontColor);
    c.SetTracking(true);
    FillAround(c, FBackColor, W, H, {{0, 2, W - 2, H - 22}});
    c.SetBrushColor(clBlack);
    c.FillRect(0, 2, W - 2, H - 22);
    c.TakeTouched();

    const int L = 2, T = 2, R = W - 4, B = H;
    const std::int64_t Wd = std::int64_t(R) - L;
    const std::int64_t p = static_cast<std::int32_t>(static_cast<std::uint32_t>(FLedSize) +
                                                     static_cast<std::uint32_t>(FLedSpace));
    if (FMax != 0) {
        const int y1 = Coord(std::int64_t(T) + FLedSize - 1);
        const int y2 = Coord(std::int64_t(B) - 22 - FLedSize - 1);
        c.SetPenWidth(FLedSize);
        std::int64_t last = 0;
        for (std::int64_t i = L; i <= R; ++i) {
            if (!(i - p + 1 > last)) continue;
            const TColor colour = LedColor(FValue, i);
            c.SetPenColor(colour);
            const int x = Coord(i + 1 - p / 2);
            c.MoveTo(x, y1);
            c.LineTo(x, y2);
            FLeds.Add(i, x, y1, x, y2, c.TakeTouched(), colour);
            last = i;
        }
    }

    std::vector<QRect> later; // bounds of the drawings made after the LEDs
    auto mark = [&] {
        const QRect r = c.TakeTouched();
        if (!r.isEmpty()) later.push_back(r);
    };
    c.SetBrushStyle(Canvas::BrushStyle::Clear);
    c.TextOut(L, B - c.TextHeight(FStyle.LeftText), FStyle.LeftText);
    mark();
    c.TextOut(L + int(Wd / 2) - c.TextWidth(FStyle.CentreText) / 2,
              B - c.TextHeight(FStyle.CentreText), FStyle.CentreText);
    mark();
    c.TextOut(R - c.TextWidth(FStyle.RightText), B - c.TextHeight(FStyle.RightText),
              FStyle.RightText);
    mark();
    c.SetPenColor(FFontColor);
    c.SetPenWidth(1);
    for (const int x : {L + 2, L + int(Wd / 2), R - 2}) {
        c.MoveTo(x, B - 22);
        c.LineTo(x, B - 17);
        mark();
    }

    // The frame comes last: Redraw draws it again over the LEDs it redraws.
    if (FBorder == bs3D) DrawSunkenFrame(c, 2, 2, W - 2, H - 22);
    FLeds.MarkShared(nullptr, later);
}
