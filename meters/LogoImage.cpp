#include "meters/LogoImage.h"

#include "meters/MeterDrawing.h"
#include "platform/canvas/Canvas.h"

#include <QPainter>

TLogoImage::TLogoImage(QWidget* Parent) : TGraphicControl(Parent) {
    update();
}

void TLogoImage::SetImage(const QImage& v) {
    FImage = v.copy(); // a deep copy: the caller may change or free its picture
    update();
}

// The picture, stretched to the largest square that fits centred in a
// 2-pixel margin; the odd pixel of the difference goes right or below.
QImage TLogoImage::PaintToImage() const {
    return PaintToImage(devicePixelRatioF());
}

QImage TLogoImage::PaintToImage(double Ratio) const {
    const int W = std::max(width(), 0), H = std::max(height(), 0);
    QImage picture;
    ResizeBitmap(picture, W, H, PictureRatio(Ratio));
    Canvas c(picture);
    c.SetBrushColor(FBackColor);
    c.FillRect(0, 0, W, H);
    const int w = W - 4, h = H - 4;
    if (h < w) {
        const int left = 2 + (w - h) / 2;
        c.StretchDraw(left, 2, left + h, 2 + h, FImage);
    } else {
        const int top = 2 + (h - w) / 2;
        c.StretchDraw(2, top, 2 + w, top + w, FImage);
    }
    return picture;
}

void TLogoImage::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, PaintToImage());
}
