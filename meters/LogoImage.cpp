#include "meters/LogoImage.h"

#include <QPainter>

TLogoImage::TLogoImage(QWidget* Parent) : TGraphicControl(Parent) {
    update();
}

void TLogoImage::SetImage(const QImage& v) {
    FImage = v.copy(); // a deep copy: the caller may change or free its picture
    update();
}

void TLogoImage::SetBackColor(TColor v) {
    FBackColor = v;
    update();
}

QImage TLogoImage::PaintToImage() const {
    QImage picture(std::max(width(), 0), std::max(height(), 0), QImage::Format_RGB32);
    picture.fill(ToQColor(FBackColor));
    return picture;
}

void TLogoImage::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, PaintToImage());
}
