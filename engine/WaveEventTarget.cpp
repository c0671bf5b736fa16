/*
 * Offers each event to the streams first, then to QObject.
 */
#include "engine/WaveEventTarget.h"

#include "engine/WaveStreams.h"

bool TWaveEventTarget::event(QEvent* Event) {
    return streams.HandleWaveEvent(Event) || QObject::event(Event);
}
