// The notification a wave stream posts to its receiver: a capture buffer has
// been filled (or handed back by a reset), or a playback buffer has been
// played (or handed back). Delivered by the receiver's thread's event loop,
// in the order the buffers were handed back.
#pragma once

#include "platform/wave/WaveTypes.h"

#include <QEvent>

class QObject;

class TWaveEvent : public QEvent {
public:
    // Event type of a filled or handed-back capture buffer.
    static QEvent::Type InDataType();
    // Event type of a played or handed-back playback buffer.
    static QEvent::Type OutDoneType();

    TWaveEvent(QEvent::Type Type, TWaveHandle Handle, TWaveHeader* Header)
        : QEvent(Type), Handle(Handle), Header(Header) {}

    // Posts one notification to Receiver; safe from any thread.
    static void Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle, TWaveHeader* Header);

    const TWaveHandle Handle; // the stream that handed the buffer back
    TWaveHeader* const Header;
};
