/*
 * Draws the program's pictures with QPainter, so no image files are loaded. Each function paints a
 * fresh image and returns it by value. The icon is laid out on a grid of 32 units and scales to
 * the size asked for, while the banner and the small logo have fixed pixel sizes.
 */
#include "about/AboutPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QImage ProgramIcon(int Size) {
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be filled before anything is drawn over
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Pixels per grid unit: a size of 64 gives 2, which doubles each coordinate below.
    const qreal u = Size / 32.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x24, 0x30));
    p.drawRoundedRect(QRectF(1 * u, 1 * u, 30 * u, 30 * u), 5 * u, 5 * u);

    // Ten LEDs per bar from the bottom: six green, two yellow, two red.
    const int lit[2] = {9, 6};
    for (int bar = 0; bar < 2; ++bar) {
        const qreal x = (bar == 0 ? 8 : 18) * u;
        for (int led = 0; led < 10; ++led) {
            const bool on = led < lit[bar];
            QColor c = led < 6   ? QColor(0x3c, 0xe0, 0x3c)
                       : led < 8 ? QColor(0xf0, 0xe0, 0x30)
                                 : QColor(0xf0, 0x40, 0x30);
            // Unlit LEDs keep their hue at about a third of the brightness. With 9 lit, the left
            // bar reaches its first red LED; with 6, the right bar shows only green.
            if (!on) c = c.darker(330);
            p.setBrush(c);
            p.drawRect(QRectF(x, (26 - 2.2 * led) * u, 6 * u, 1.5 * u));
        }
    }
    return image;
}

QImage AboutBanner() {
    QImage image(411, 77, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QLinearGradient shade(0, 0, 411, 0);
    shade.setColorAt(0, QColor(0xe6, 0xee, 0xfa));
    shade.setColorAt(0.35, Qt::white);
    p.fillRect(0, 0, 411, 69, shade);
    p.fillRect(0, 69, 411, 8, QColor(0x1c, 0x3f, 0x94));
    p.fillRect(0, 68, 411, 1, QColor(0x6f, 0x8f, 0xd0));
    return image;
}

QImage AboutSmallLogo() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1c, 0x3f, 0x94);
    p.setPen(QPen(blue, 1.6));
    QPainterPath dial;
    // Starts the path on the arc itself; otherwise a line from the origin would be drawn to it.
    dial.arcMoveTo(QRectF(1.5, 3, 13, 13), 0);
    dial.arcTo(QRectF(1.5, 3, 13, 13), 0, 180);
    p.drawPath(dial);
    p.setPen(QPen(QColor(0xd0, 0x30, 0x20), 1.6, Qt::SolidLine, Qt::RoundCap));
    // The needle starts at (8, 9.5), the centre of the dial's rectangle.
    p.drawLine(QPointF(8, 9.5), QPointF(12, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawEllipse(QPointF(8, 9.5), 1.8, 1.8);
    p.fillRect(QRectF(1, 12, 14, 2), blue);
    return image;
}
