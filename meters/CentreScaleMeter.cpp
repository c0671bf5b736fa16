#include "meters/CentreScaleMeter.h"

#include <QPainter>

TCentreScaleMeter::TCentreScaleMeter(const TStyle& Style, QWidget* Parent)
    : TGraphicControl(Parent), FStyle(Style) {
    resize(100, 50);
    update();
}

void TCentreScaleMeter::SetValue(std::int32_t v) {
    FValue = v;
    update();
}
void TCentreScaleMeter::SetMax(std::int32_t v) {
    FMax = v;
    update();
}
void TCentreScaleMeter::SetLedSpace(std::int32_t v) {
    FLedSpace = v;
    update();
}
void TCentreScaleMeter::SetLedSize(std::int32_t v) {
    FLedSize = v;
    update();
}
void TCentreScaleMeter::SetBackColor(TColor v) {
    FBackColor = v;
    update();
}
void TCentreScaleMeter::SetBorder(TBorder v) {
    FBorder = v;
    update();
}
void TCentreScaleMeter::SetFont(const QFont& v) {
    setFont(v);
    update();
}

void TCentreScaleMeter::DrawPicture() {
    const int W = std::max(width(), 0), H = std::max(height(), 0);
    if (FBitmap.size() != QSize(W, H)) FBitmap = QImage(W, H, QImage::Format_RGB32);
    FBitmap.fill(ToQColor(FBackColor));
}

const QImage& TCentreScaleMeter::PaintToImage() {
    DrawPicture();
    return FBitmap;
}

void TCentreScaleMeter::paintEvent(QPaintEvent*) {
    DrawPicture();
    QPainter(this).drawImage(0, 0, FBitmap);
}
