#include "meters/LedsMeter.h"

#include "meters/MeterDrawing.h"
#include "platform/canvas/Canvas.h"

TLedsMeter::TLedsMeter(QWidget* Parent) : TBufferedControl(Parent) {
    resize(100, 50);
    update();
}

void TLedsMeter::SetValue(std::int32_t v) {
    FValue = v;
    RequestLamp();
}
void TLedsMeter::SetOnColor(TColor v) {
    FOnColor = v;
    RequestLamp();
}

// Repaints the lamp's circle when its colour changes.
void TLedsMeter::RequestLamp() {
    RequestChanges([this] { return FillColor() == FDrawnFill ? QRect() : FLampDevice; });
}
void TLedsMeter::SetFont(const QFont& v) {
    setFont(v);
    update();
}

TColor TLedsMeter::MixColors(std::uint8_t Amount, TColor FromColor, TColor ToColor) {
    // MulDiv: a * b / c rounded to nearest, halves away from zero.
    auto mulDiv = [](int a, int b, int c) {
        const long long p = static_cast<long long>(a) * b;
        return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
    };
    auto mix = [&](int from, int to) {
        return std::uint8_t(from + mulDiv(Amount, to - from, 255));
    };
    return RGBColor(mix(RedOf(FromColor), RedOf(ToColor)),
                    mix(GreenOf(FromColor), GreenOf(ToColor)),
                    mix(BlueOf(FromColor), BlueOf(ToColor)));
}

std::uint8_t TLedsMeter::Brightness() const {
    if (FMax == 0) return 127;
    const std::int64_t a = (std::int64_t(FValue) * 255) / FMax / 2 + 127;
    return static_cast<std::uint8_t>(a & 0xFF);
}

TLedsMeterKey TLedsMeter::PictureKey(double Ratio) const {
    return {width(), height(), Ratio, FBackColor, FFontColor, FCaption, font()};
}

TColor TLedsMeter::FillColor() const {
    return MixColors(Brightness(), clBlack, FOnColor);
}

// The outline stays as it is: only the inside takes the new colour.
std::optional<QRect> TLedsMeter::DrawChanges(const TLedsMeterKey&) {
    const TColor fill = FillColor();
    if (fill == FDrawnFill) return QRect();
    if (!FLampAlone) return std::nullopt;
    Canvas c(FBitmap);
    c.FillSpans(FLampInside, fill);
    FDrawnFill = fill;
    return FLampDevice;
}

TColor TLedsMeter::ProbeColor() const {
    constexpr TColor candidates[] = {0x010203, 0x030201};
    return candidates[0] == FBackColor ? candidates[1] : candidates[0];
}

void TLedsMeter::DrawLamp(Canvas& c, TColor Fill) {
    const int W = width(), H = height();
    const int L = 2, T = 2, R = W - 4, B = H;
    const int cx = L + (R - L) / 2, r = (B - 24 - T) / 2;
    c.SetBrushColor(Fill);
    c.SetPenColor(clBlack);
    c.SetPenWidth(1);
    c.Ellipse(cx - r, T, cx + r, B - 24);
    FDrawnFill = Fill;
}

void TLedsMeter::DrawFull(const TLedsMeterKey& Key) {
    const int W = Key.W, H = Key.H;
    Canvas c(FBitmap);
    c.SetFont(Key.Font);
    c.SetFontColor(FFontColor);
    c.SetBrushColor(FBackColor);
    c.FillRect(0, 0, W, H);

    c.SetTracking(true);
    c.TakeTouched();
    // Drawn first in a colour found nowhere else around it, which tells the
    // pixels of its inside from those of its outline and the background.
    const TColor probe = ProbeColor();
    DrawLamp(c, probe);
    FLampInside = c.SpansOf(c.Touched(), probe);
    c.FillSpans(FLampInside, FillColor());
    FLampDevice = c.TakeTouched();
    FDrawnFill = FillColor();

    const int L = 2, R = W - 4, B = H;
    const int cx = L + (R - L) / 2;
    c.SetBrushColor(FBackColor);
    c.TextOut(cx - c.TextWidth(FCaption) / 2, B - c.TextHeight(FCaption), FCaption);

    c.SetPenColor(FFontColor);
    c.MoveTo(cx, B - 22);
    c.LineTo(cx, B - 17);
    FLampAlone = !FLampDevice.intersects(c.TakeTouched());
}
