#include "meters/PeekMeter.h"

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
    if (c.Hold > 0)
        --c.Hold;
    else if (c.Level - FPeekSpeed < c.Peek)
        c.Peek -= FPeekSpeed;
}

TColor TPeekMeter::ZoneColor(int Zone, bool Lit) {
    static constexpr TColor lit[4] = {clLime, clYellow, clRed, clWhite};
    static constexpr TColor unlit[4] = {clGreen, clOlive, clMaroon, clGray};
    const int i = Zone < 1 ? 0 : Zone > 4 ? 3 : Zone - 1;
    return Lit ? lit[i] : unlit[i];
}

void TPeekMeter::DrawPicture() {
    const int W = width(), H = height();
    if (FBitmap.size() != QSize(W, H))
        FBitmap = QImage(std::max(W, 0), std::max(H, 0), QImage::Format_RGB32);
    AdvancePeak(FChannel1);
    if (FKind == sbVertical) AdvancePeak(FChannel2);
    FBitmap.fill(ToQColor(FBackColor));
}

const QImage& TPeekMeter::PaintToImage() {
    DrawPicture();
    return FBitmap;
}

void TPeekMeter::paintEvent(QPaintEvent*) {
    DrawPicture();
    QPainter p(this);
    p.drawImage(0, 0, FBitmap);
}
