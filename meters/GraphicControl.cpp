#include "meters/GraphicControl.h"

#include <QMouseEvent>

TGraphicControl::TGraphicControl(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TGraphicControl::mousePressEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    emit MouseDown(Event->button(), Event->modifiers(), p.x(), p.y());
    QWidget::mousePressEvent(Event);
}
