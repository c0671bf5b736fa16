// Base of the display controls: a non-native, opaque child widget that paints
// every pixel of its rectangle and reports mouse presses to its owner.
#pragma once

#include <QWidget>

class TGraphicControl : public QWidget {
    Q_OBJECT
public:
    explicit TGraphicControl(QWidget* Parent = nullptr);

signals:
    // Any button pressed on the control, with the position in control coordinates.
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

protected:
    void mousePressEvent(QMouseEvent* Event) override;
};
