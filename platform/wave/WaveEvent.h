// The notifications a wave backend posts: a capture buffer has been filled
// (or handed back by a reset), a playback buffer has been played (or handed
// back), a stream has failed or stalled, the device lists have changed.
// Delivered by the receiver's thread's event loop, in the order they were
// posted; a TWaveEventHold may keep them and deliver them at its end instead.
//
// Thread: the GUI thread only (the count of posted notifications is the
// program's own).
#pragma once

#include "platform/wave/WaveTypes.h"

#include <QEvent>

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

    // Posts one notification to Receiver (none when it is null).
    static void Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
                     TWaveHeader* Header = nullptr);
    // True while a posted notification has been neither delivered nor dropped.
    static bool AnyPostedWaiting() { return postedWaiting > 0; }

    const TWaveHandle Handle; // the stream concerned
    TWaveHeader* const Header;

private:
    bool posted = false;
    static inline int postedWaiting = 0; // posted and neither delivered nor dropped
};
