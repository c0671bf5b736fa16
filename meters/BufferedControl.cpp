/*
 * DrawPicture goes first: Present subtracts the painted region from changes it recorded.
 */
#include "meters/BufferedControl.h"

#include <QPaintEvent>

void TBufferedControl::paintEvent(QPaintEvent* Event) {
    DrawPicture(devicePixelRatioF());
    Present(*Event, FBitmap);
}
