// Base of the display controls: a non-native, opaque child widget that paints
// every pixel of its rectangle and reports mouse presses to its owner.
//
// The controls keep their off-screen picture between paints and redraw only
// what changed; a write that changes what the next paint will show requests
// a repaint of just those pixels. Paints copy the picture to the screen
// within the region being painted.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

class QPaintEvent;

class TGraphicControl : public QWidget {
    Q_OBJECT
public:
    explicit TGraphicControl(QWidget* Parent = nullptr);

    // The part of the off-screen picture (logical pixels) that its last
    // drawing redrew: the whole control when it was drawn in full.
    const QRegion& ChangedRegion() const { return FChanged; }

signals:
    // Any button pressed on the control, with the position in control coordinates.
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

protected:
    void mousePressEvent(QMouseEvent* Event) override;

    // A published property's write: stores the value as given, unchecked, and
    // requests a repaint of the whole control.
    template <class T, class V> void Store(T& Field, const V& Value) {
        Field = Value;
        update();
    }

    // Requests a repaint of Changed (logical pixels) and of what earlier paints
    // changed outside their region. With nothing to repaint, a paint that is
    // Due (it changes the control's state) still takes place, on one pixel.
    void RequestRepaint(const QRegion& Changed, bool Due);

    // Copies Picture to the screen within the paint event's region; what the
    // drawing changed outside that region is kept for the next request.
    void Present(const QPaintEvent& Event, const QImage& Picture);

    // Copies Picture (integer ratio Scale) within Region straight into the
    // image this paint goes to, when that is an image of 32-bit pixels at the
    // same ratio (the window's backing store, an image being rendered into);
    // false, having copied nothing, for any other target.
    bool CopyToTarget(const QRegion& Region, const QImage& Picture, int Scale);

    // Each drawing of the picture tells what it redrew (logical pixels).
    void SetChanged(const QRegion& Changed);

private:
    // The focus mark, within the region being painted, while focused.
    void DrawFocusMark();

    QRegion FChanged; // by the last drawing
    QRegion FUnshown; // changed in the picture, not yet copied to the screen
};
