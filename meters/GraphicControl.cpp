#include "meters/GraphicControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

TGraphicControl::TGraphicControl(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TGraphicControl::mousePressEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    emit MouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
    QWidget::mousePressEvent(Event);
}

// QWidget repaints a control whole when it takes or loses the focus.
void TGraphicControl::DrawFocusMark() {
    if (!hasFocus()) return;
    QPainter p(this); // clipped to the region being painted
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TGraphicControl::RequestRepaint(const QRegion& Changed, bool Due) {
    const QRegion r = Changed.united(FUnshown);
    if (!r.isEmpty())
        update(r);
    else if (Due)
        update(0, 0, 1, 1);
}

void TGraphicControl::SetChanged(const QRegion& Changed) {
    FChanged = Changed;
    FUnshown += Changed;
}

void TGraphicControl::Present(const QPaintEvent& Event, const QImage& Picture) {
    const QRegion& region = Event.region();
    FUnshown -= region;
    const double ratio = Picture.devicePixelRatio();
    if (ratio != std::floor(ratio)) {
        QPainter p(this);
        p.drawImage(0, 0, Picture); // the painter clips it to the region
    } else if (const int s = int(ratio); !CopyToTarget(region, Picture, s)) {
        QPainter p(this);
        for (const QRect& r : region) p.drawImage(r, Picture, QRect(r.topLeft() * s, r.size() * s));
    }
    DrawFocusMark();
}

// The window's backing store is an image of 32-bit pixels on every platform
// plugin that draws in software; the picture's rows go there with a plain copy
// of each rectangle, without opening a painter (whose blits with a clip region
// are split over a thread pool once they span enough rows).
bool TGraphicControl::CopyToTarget(const QRegion& Region, const QImage& Picture, int Scale) {
    QPoint offset;
    if (sharedPainter()) return false;
    QPaintDevice* device = redirected(&offset);
    if (!device || device->devType() != QInternal::Image) return false;
    auto* target = static_cast<QImage*>(device);
    const QImage::Format f = target->format();
    if ((f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied &&
         f != QImage::Format_ARGB32) ||
        Picture.format() != QImage::Format_RGB32 ||
        target->devicePixelRatio() != Picture.devicePixelRatio())
        return false;
    // The painter would draw at the widget's position less the offset.
    const QPoint shift = -offset * Scale;
    const QRect targetRect = target->rect(), pictureRect = Picture.rect();
    uchar* bits = target->bits();
    const qsizetype targetStride = target->bytesPerLine();
    for (const QRect& r : Region) {
        const QRect source = QRect(r.topLeft() * Scale, r.size() * Scale) & pictureRect &
                             targetRect.translated(-shift);
        if (source.isEmpty()) continue;
        const QPoint to = source.topLeft() + shift;
        const std::size_t bytes = std::size_t(source.width()) * 4;
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(bits + (to.y() + y) * targetStride + std::size_t(to.x()) * 4,
                        Picture.constScanLine(source.y() + y) + std::size_t(source.x()) * 4, bytes);
    }
    return true;
}
