// TLedRow: the LEDs of one bar or row as the off-screen picture last showed
// them: each LED's line, the device pixels it covers and its colour. An LED
// whose pixels no other drawing of the picture shares can be redrawn alone in
// a new colour, which gives exactly the picture a full redraw would give.
#pragma once

#include "common/Types.h"
#include "platform/canvas/Canvas.h"

#include <QRect>

#include <cstdint>
#include <vector>

class TLedRow {
public:
    struct TLed {
        std::int64_t Pos;   // the walk's position of the LED
        int X1, Y1, X2, Y2; // its line, drawn with the LED pen
        QRect Device;       // device pixels the line may cover (empty: none)
        TColor Color;       // colour it was drawn in
        bool Alone;         // no other drawing of the picture shares its pixels
    };

    void Clear();
    // Records an LED just drawn, in drawing order.
    void Add(std::int64_t Pos, int X1, int Y1, int X2, int Y2, const QRect& Device, TColor Color);
    // Once the picture is complete: marks the LEDs that share pixels with a
    // neighbour, with an LED of Other (may be null) or with one of Later, the
    // device bounds of the other drawings made after the LEDs (but the frame
    // that Redraw draws again).
    void MarkShared(TLedRow* Other, const std::vector<QRect>& Later);

    const std::vector<TLed>& Leds() const { return FLeds; }
    bool Empty() const { return FLeds.empty(); }

    // The device rectangles of the LEDs whose colour ColorOf(Pos) differs from
    // the one drawn, neighbours that both change joined into one rectangle.
    template <class ColorOf> void Changes(ColorOf&& Color, std::vector<QRect>& Out) const {
        bool run = false;
        for (const TLed& l : FLeds) {
            if (Color(l.Pos) == l.Color) {
                run = false;
                continue;
            }
            if (run && !Out.empty())
                Out.back() |= l.Device;
            else if (!l.Device.isEmpty())
                Out.push_back(l.Device);
            run = !l.Device.isEmpty();
        }
    }

    // Whether every LED whose colour changes stands alone.
    template <class ColorOf> bool CanRedraw(ColorOf&& Color) const {
        for (const TLed& l : FLeds)
            if (!l.Alone && Color(l.Pos) != l.Color) return false;
        return true;
    }

    // Redraws each LED whose colour changes with a pen PenWidth wide, and
    // records the new colour; call only when CanRedraw holds. Frame(C) draws
    // again what the picture draws over the LEDs right after them (the bar's
    // frame); it is drawn clipped to each redrawn LED.
    template <class ColorOf, class Frame>
    void Redraw(Canvas& C, int PenWidth, ColorOf&& Color, Frame&& DrawFrame) {
        C.SetPenWidth(PenWidth);
        for (TLed& l : FLeds) {
            const TColor c = Color(l.Pos);
            if (c == l.Color) continue;
            C.SetPenColor(c);
            C.MoveTo(l.X1, l.Y1);
            C.LineTo(l.X2, l.Y2);
            l.Color = c;
            C.SetClip(l.Device);
            DrawFrame(C);
            C.ClearClip();
        }
    }

private:
    std::vector<TLed> FLeds;
    QRect FBounds; // union of the LEDs' device rectangles
};
