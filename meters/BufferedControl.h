// Base of the display controls that own an off-screen picture: every paint
// draws the picture (at the device pixel ratio) and copies it to the screen.
#pragma once

#include "meters/GraphicControl.h"

#include <QImage>

class TBufferedControl : public TGraphicControl {
    Q_OBJECT
public:
    explicit TBufferedControl(QWidget* Parent = nullptr) : TGraphicControl(Parent) {}

    // Draws the picture as one paint does and returns it: at the control's
    // device pixel ratio, or at Ratio.
    const QImage& PaintToImage() { return PaintToImage(devicePixelRatioF()); }
    const QImage& PaintToImage(double Ratio) {
        DrawPicture(Ratio);
        return FBitmap;
    }

protected:
    // Draws the picture into FBitmap at the given device pixel ratio.
    virtual void DrawPicture(double Ratio) = 0;
    void paintEvent(QPaintEvent* Event) override;

    QImage FBitmap; // the off-screen picture
};
