#include "meters/LedsMeter.h"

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

void TLedsMeter::DrawPicture() {
    const int W = std::max(width(), 0), H = std::max(height(), 0);
    if (FBitmap.size() != QSize(W, H)) FBitmap = QImage(W, H, QImage::Format_RGB32);
    FBitmap.fill(ToQColor(FBackColor));
}

const QImage& TLedsMeter::PaintToImage() {
    DrawPicture();
    return FBitmap;
}

void TLedsMeter::paintEvent(QPaintEvent*) {
    DrawPicture();
    QPainter(this).drawImage(0, 0, FBitmap);
}
