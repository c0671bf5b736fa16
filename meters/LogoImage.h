// TLogoImage: the logo panel. Fills its rectangle with BackColor and draws its
// own copy of the picture stretched into the largest centred square.
#pragma once

#include "common/Types.h"
#include "meters/GraphicControl.h"
#include "meters/MeterTypes.h"

#include <QImage>

class TLogoImage : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(QImage Image READ Image WRITE SetImage)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)

public:
    explicit TLogoImage(QWidget* Parent = nullptr);

    const QImage& Image() const { return FImage; }
    TColor BackColor() const { return FBackColor; }

    // Keeps a private copy of the picture (size, pixel format and pixels).
    void SetImage(const QImage& v);
    void SetBackColor(TColor v) { Store(FBackColor, v); }

    // Draws the panel as one paint does and returns the picture: at the
    // control's device pixel ratio, or at Ratio (the logo drawn at device resolution).
    QImage PaintToImage() const;
    QImage PaintToImage(double Ratio) const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FImage{0, 0, QImage::Format_RGB888}; // empty, 24 bits per pixel
    TColor FBackColor = clBlack;
};
