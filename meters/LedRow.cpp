#include "meters/LedRow.h"

void TLedRow::Clear() {
    FLeds.clear();
    FBounds = QRect();
}

void TLedRow::Add(std::int64_t Pos, int X1, int Y1, int X2, int Y2, const QRect& Device,
                  TColor Color) {
    FLeds.push_back({Pos, X1, Y1, X2, Y2, Device, Color, true});
    FBounds |= Device;
}

void TLedRow::MarkShared(TLedRow* Other, const std::vector<QRect>& Later) {
    // The LEDs of a row are one shape moved along the row in one direction,
    // so an LED that meets any other LED of its row meets its neighbour.
    for (std::size_t k = 1; k < FLeds.size(); ++k) {
        if (FLeds[k - 1].Device.intersects(FLeds[k].Device))
            FLeds[k - 1].Alone = FLeds[k].Alone = false;
    }
    for (const QRect& r : Later) {
        if (!r.intersects(FBounds)) continue;
        for (TLed& l : FLeds)
            if (l.Device.intersects(r)) l.Alone = false;
    }
    if (Other && Other->FBounds.intersects(FBounds)) {
        for (TLed& a : FLeds) {
            if (!a.Device.intersects(Other->FBounds)) continue;
            for (TLed& b : Other->FLeds)
                if (a.Device.intersects(b.Device)) a.Alone = b.Alone = false;
        }
    }
}
