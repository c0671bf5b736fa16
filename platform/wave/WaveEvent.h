// The notifications a wave backend posts: a capture buffer has been filled
// (or handed back by a reset), a playback buffer has been played (or handed
// back), a stream has failed or stalled, the device lists have changed.
// Delivered by the receiver's thread's event loop, in the order they were
// posted; or, when made during a hold, at its end, in that order too.
//
// Thread: the GUI thread only (the hold and the count of posted
// notifications are the program's own).
#pragma once

#include "platform/wave/WaveTypes.h"

#include <QEvent>
#include <QPointer>

#include <deque>

class QObject;

class TWaveEvent : public QEvent {
public:
    // A filled or handed-back capture buffer (Header).
    static QEvent::Type InDataType();
    // A played or handed-back playback buffer (Header).
    static QEvent::Type OutDoneType();
    // Stream Handle's device or server has gone; it moves no more buffers.
    static QEvent::Type FailedType();
    // Capture stream Handle has had no audio for a while.
    static QEvent::Type StalledType();
    // The server connection or a device list has changed (Handle 0).
    static QEvent::Type DevicesType();

    TWaveEvent(QEvent::Type Type, TWaveHandle Handle, TWaveHeader* Header)
        : QEvent(Type), Handle(Handle), Header(Header) {}
    ~TWaveEvent() override;
    TWaveEvent(const TWaveEvent&) = delete;
    TWaveEvent& operator=(const TWaveEvent&) = delete;

    // Posts one notification to Receiver (none when it is null), or keeps it
    // while a hold is open.
    static void Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
                     TWaveHeader* Header = nullptr);

    // A hold keeps the notifications made meanwhile; when the outermost hold
    // ends they are delivered at once (sent, not posted), in order, unless a
    // notification posted before is still waiting: then they are posted
    // after it. Delivering at once spares the event loop a wake-up per
    // notification. Hold only around code during which no receiver may run
    // (a sound library's callbacks) and end it where receivers may run.
    static void Hold();
    static void Release();

    const TWaveHandle Handle; // the stream concerned
    TWaveHeader* const Header;

private:
    struct THeld {
        QPointer<QObject> Receiver;
        QEvent::Type Type;
        TWaveHandle Handle;
        TWaveHeader* Header;
    };
    bool posted = false;
    static inline int holds = 0;
    static inline int postedWaiting = 0; // posted and neither delivered nor dropped
    static inline std::deque<THeld> held;
};
