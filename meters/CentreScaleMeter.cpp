#include "meters/CentreScaleMeter.h"

#include "meters/MeterDrawing.h"
#include "platform/canvas/Canvas.h"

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
void TCentreScaleMeter::SetFontColor(TColor v) {
    FFontColor = v;
    update();
}

// A marker of LEDs two pitches either side of the value's position, on a row
// coloured by its side of the centre zone. A Max of 0 gives no scale: the row
// stays empty.
void TCentreScaleMeter::DrawPicture(double Ratio) {
    const int W = width(), H = height();
    ResizeBitmap(FBitmap, W, H, Ratio);
    Canvas c(FBitmap);
    c.SetFont(font());
    c.SetFontColor(FFontColor);
    FillAround(c, FBackColor, W, H, {{0, 2, W - 2, H - 22}});
    c.SetBrushColor(clBlack);
    c.FillRect(0, 2, W - 2, H - 22);

    const int L = 2, T = 2, R = W - 4, B = H;
    const std::int64_t Wd = std::int64_t(R) - L;
    const std::int64_t p = static_cast<std::int32_t>(static_cast<std::uint32_t>(FLedSize) +
                                                     static_cast<std::uint32_t>(FLedSpace));
    if (FMax != 0) {
        const std::int64_t b = std::int64_t(FValue) * Wd / FMax;
        const long double centre = L + Wd * 0.5L;
        const int y1 = Coord(std::int64_t(T) + FLedSize - 1);
        const int y2 = Coord(std::int64_t(B) - 22 - FLedSize - 1);
        c.SetPenWidth(FLedSize);
        std::int64_t last = 0;
        for (std::int64_t i = L; i <= R; ++i) {
            if (!(i - p + 1 > last)) continue;
            const bool lit = L + b - 2 * p < i && i < L + b + 2 * p;
            TColor colour;
            if (i < centre - p)
                colour = lit ? FStyle.LeftLit : FStyle.LeftUnlit;
            else if (i > centre + p)
                colour = lit ? clLime : clGreen;
            else
                colour = lit ? clYellow : clOlive;
            c.SetPenColor(colour);
            const int x = Coord(i + 1 - p / 2);
            c.MoveTo(x, y1);
            c.LineTo(x, y2);
            last = i;
        }
    }

    c.SetBrushStyle(Canvas::BrushStyle::Clear);
    c.TextOut(L, B - c.TextHeight(FStyle.LeftText), FStyle.LeftText);
    c.TextOut(L + int(Wd / 2) - c.TextWidth(FStyle.CentreText) / 2,
              B - c.TextHeight(FStyle.CentreText), FStyle.CentreText);
    c.TextOut(R - c.TextWidth(FStyle.RightText), B - c.TextHeight(FStyle.RightText),
              FStyle.RightText);
    c.SetPenColor(FFontColor);
    c.SetPenWidth(1);
    for (const int x : {L + 2, L + int(Wd / 2), R - 2}) {
        c.MoveTo(x, B - 22);
        c.LineTo(x, B - 17);
    }

    if (FBorder == bs3D) DrawSunkenFrame(c, 2, 2, W - 2, H - 22);
}

const QImage& TCentreScaleMeter::PaintToImage() {
    return PaintToImage(devicePixelRatioF());
}

const QImage& TCentreScaleMeter::PaintToImage(double Ratio) {
    DrawPicture(Ratio);
    return FBitmap;
}

void TCentreScaleMeter::paintEvent(QPaintEvent*) {
    DrawPicture(devicePixelRatioF());
    QPainter(this).drawImage(0, 0, FBitmap);
}
