#include "meters/GraphicControl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

TGraphicControl::TGraphicControl(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TGraphicControl::mousePressEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    emit MouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
    QWidget::mousePressEvent(Event);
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
    QPainter p(this);
    const double ratio = Picture.devicePixelRatio();
    if (ratio != std::floor(ratio)) {
        p.drawImage(0, 0, Picture); // the painter clips it to the region
        return;
    }
    const int s = int(ratio);
    for (const QRect& r : region) p.drawImage(r, Picture, QRect(r.topLeft() * s, r.size() * s));
}
