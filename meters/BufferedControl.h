// Base of the meters: a control that keeps its off-screen picture between
// paints, draws it in full only when something the whole picture depends on
// changed, and otherwise redraws just the part the readings changed.
//
// TMeter derives from TBufferedControl<TMeter, TKey> and makes it a friend.
// TKey is a comparable struct of everything the whole picture is drawn from
// but the readings, with at least its logical size W, H and device pixel
// ratio Ratio. All of it runs on the GUI thread. Each drawing (paintEvent,
// PaintToImage) calls, in this order, these members of TMeter, none of which
// requests a repaint:
//   void BeforeDraw();                    only if TMeter has it: a step of its
//                                         state at every paint (held peaks)
//   TKey PictureKey(double Ratio) const;  Ratio: positive and finite
//   std::optional<TCover> DrawChanges(const TKey& Key);
//       only while FBitmap is the picture drawn from Key: redraws what the
//       readings changed and returns the device pixels it redrew (TCover: a
//       QRect or std::vector<QRect>); nullopt, having drawn nothing, when only
//       a full drawing gives the right picture
//   void DrawFull(const TKey& Key);       otherwise: draws the whole picture
//                                         into FBitmap, already sized for Key
// A write of a reading calls RequestChanges; a write of anything in the key
// requests a repaint of the whole control (TGraphicControl::Store).
#pragma once

#include "meters/GraphicControl.h"
#include "meters/MeterDrawing.h"

#include <QImage>
#include <QPaintEvent>

#include <optional>

template <class TMeter, class TKey> class TBufferedControl : public TGraphicControl {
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
    // A write that changes only readings: requests a repaint of the device
    // pixels DeviceChanges() (a QRect or std::vector<QRect>) says the next
    // paint redraws, Due as RequestRepaint takes it. DeviceChanges is called
    // only while the picture is still the one the next paint starts from;
    // otherwise (or while hidden) the whole control is to be repainted.
    template <class TChanges> void RequestChanges(TChanges&& DeviceChanges, bool Due = false) {
        if (!isVisible() || !FDrawn ||
            !(*FDrawn == Meter().PictureKey(PictureRatio(devicePixelRatioF())))) {
            update();
            return;
        }
        RequestRepaint(LogicalCover(DeviceChanges(), FDrawn->Ratio), Due);
    }

    void paintEvent(QPaintEvent* Event) override {
        DrawPicture(devicePixelRatioF());
        Present(*Event, FBitmap);
    }

    QImage FBitmap; // the off-screen picture, drawn by TMeter

private:
    TMeter& Meter() { return static_cast<TMeter&>(*this); }
    const TMeter& Meter() const { return static_cast<const TMeter&>(*this); }

    // Brings the picture up to date at Ratio: only what changed while the key
    // stays the same and the meter can redraw it alone, otherwise in full.
    void DrawPicture(double Ratio) {
        TMeter& m = Meter();
        if constexpr (requires { m.BeforeDraw(); }) m.BeforeDraw();
        const TKey key = m.PictureKey(PictureRatio(Ratio));
        if (FDrawn && *FDrawn == key) {
            if (const auto changed = m.DrawChanges(key)) {
                SetChanged(LogicalCover(*changed, key.Ratio));
                return;
            }
        }
        ResizeBitmap(FBitmap, key.W, key.H, key.Ratio);
        m.DrawFull(key);
        FDrawn = key;
        SetChanged(rect());
    }

    std::optional<TKey> FDrawn; // what FBitmap was last drawn in full from
};
