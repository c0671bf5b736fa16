/*
 * Paints the step icons with QPainter at the size asked for, so no image files are loaded.
 * StepIconPixmap prepares a transparent image and picks the drawing by step state: globe, tick or
 * cross. UpdateWindowIcon reuses the globe in several sizes. The drawing functions take the side
 * length S and scale most coordinates and pen widths by it.
 */
#include "update/StepIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void DrawGlobe(QPainter& P, double S) {
    // The half-pixel inset leaves room for the outline: at S = 16 the disc spans 0.5 to 15.5, and
    // the 1-pixel pen reaches exactly 0 and 16.
    const QRectF disc(0.5, 0.5, S - 1, S - 1);
    QRadialGradient sea(disc.center() - QPointF(S / 5, S / 5), S * 0.7);
    sea.setColorAt(0, QColor(0x8c, 0xc8, 0xff));
    sea.setColorAt(1, QColor(0x10, 0x50, 0xb0));
    P.setPen(QPen(QColor(0x0a, 0x30, 0x70), S / 16));
    P.setBrush(sea);
    P.drawEllipse(disc);
    // Meridians and parallels.
    P.setPen(QPen(QColor(0xe8, 0xf4, 0xff), S / 16));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(QRectF(S * 0.3, 0.5, S * 0.4, S - 1));
    P.drawLine(QPointF(S / 2, 0.5), QPointF(S / 2, S - 0.5));
    P.drawLine(QPointF(0.5, S / 2), QPointF(S - 0.5, S / 2));
    P.drawLine(QPointF(S * 0.13, S * 0.28), QPointF(S * 0.87, S * 0.28));
    P.drawLine(QPointF(S * 0.13, S * 0.72), QPointF(S * 0.87, S * 0.72));
}

void DrawTick(QPainter& P, double S) {
    P.setPen(QPen(QColor(0x40, 0x40, 0x40), S / 16));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(1.5, 1.5, S - 3, S - 3));
    QPainterPath tick;
    // At S = 16 the tick runs from about (3.5, 8.3) down to (6.7, 11.8) and up to (12.8, 3.8).
    tick.moveTo(S * 0.22, S * 0.52);
    tick.lineTo(S * 0.42, S * 0.74);
    tick.lineTo(S * 0.80, S * 0.24);
    P.setPen(QPen(QColor(0x00, 0xa0, 0x00), S / 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Qt::NoBrush);
    P.drawPath(tick);
}

void DrawCross(QPainter& P, double S) {
    P.setPen(QPen(QColor(0x90, 0x00, 0x00), S / 16));
    P.setBrush(QColor(0xe0, 0x10, 0x10));
    P.drawEllipse(QRectF(0.5, 0.5, S - 1, S - 1));
    P.setPen(QPen(Qt::white, S / 7, Qt::SolidLine, Qt::RoundCap));
    P.drawLine(QPointF(S * 0.32, S * 0.32), QPointF(S * 0.68, S * 0.68));
    P.drawLine(QPointF(S * 0.68, S * 0.32), QPointF(S * 0.32, S * 0.68));
}

} // namespace

QPixmap StepIconPixmap(TStepIcon Icon, int Size) {
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the area around the shape must be cleared.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (Icon) {
    case StepUnderWay:
        DrawGlobe(p, Size);
        break;
    case StepDone:
        DrawTick(p, Size);
        break;
    case StepFailed:
        DrawCross(p, Size);
        break;
    }
    // Painting must be finished before the image is converted.
    p.end();
    return QPixmap::fromImage(image);
}

QIcon UpdateWindowIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(StepIconPixmap(StepUnderWay, size));
    return icon;
}
