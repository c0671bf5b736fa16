#include "meters/LedsMeter.h"

#include "meters/MeterDrawing.h"
#include "platform/canvas/Canvas.h"

#include <QPainter>

TLedsMeter::TLedsMeter(QWidget* Parent) : TGraphicControl(Parent) {
    resize(100, 50);
    update();
}

void TLedsMeter::SetValue(std::int32_t v) {
    FValue = v;
    update();
}
void TLedsMeter::SetMax(std::int32_t v) {
    FMax = v;
    update();
}
void TLedsMeter::SetLedSpace(std::int32_t v) {
    FLedSpace = v;
    update();
}
void TLedsMeter::SetLedSize(std::int32_t v) {
    FLedSize = v;
    update();
}
void TLedsMeter::SetBackColor(TColor v) {
    FBackColor = v;
    update();
}
void TLedsMeter::SetBorder(TBorder v) {
    FBorder = v;
    update();
}
void TLedsMeter::SetOnColor(TColor v) {
    FOnColor = v;
    update();
}
void TLedsMeter::SetCaption(const QString& v) {
    FCaption = v;
    update();
}
void TLedsMeter::SetFont(const QFont& v) {
    setFont(v);
    update();
}
void TLedsMeter::SetFontColor(TColor v) {
    FFontColor = v;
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

void TLedsMeter::DrawPicture(double Ratio) {
    const int W = width(), H = height();
    ResizeBitmap(FBitmap, W, H, Ratio);
    Canvas c(FBitmap);
    c.SetFont(font());
    c.SetFontColor(FFontColor);
    c.SetBrushColor(FBackColor);
    c.FillRect(0, 0, W, H);

    const int L = 2, T = 2, R = W - 4, B = H;
    const int cx = L + (R - L) / 2, r = (B - 24 - T) / 2;
    c.SetBrushColor(MixColors(Brightness(), clBlack, FOnColor));
    c.SetPenColor(clBlack);
    c.SetPenWidth(1);
    c.Ellipse(cx - r, T, cx + r, B - 24);

    c.SetBrushColor(FBackColor);
    c.TextOut(cx - c.TextWidth(FCaption) / 2, B - c.TextHeight(FCaption), FCaption);

    c.SetPenColor(FFontColor);
    c.MoveTo(cx, B - 22);
    c.LineTo(cx, B - 17);
}

const QImage& TLedsMeter::PaintToImage() {
    return PaintToImage(devicePixelRatioF());
}

const QImage& TLedsMeter::PaintToImage(double Ratio) {
    DrawPicture(Ratio);
    return FBitmap;
}

void TLedsMeter::paintEvent(QPaintEvent*) {
    DrawPicture(devicePixelRatioF());
    QPainter(this).drawImage(0, 0, FBitmap);
}
