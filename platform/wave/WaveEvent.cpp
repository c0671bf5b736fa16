/*
 * Registers one Qt event type per kind of notification, on first use, and counts the events Post
 * has queued until they are destroyed.
 */
#include "platform/wave/WaveEvent.h"

#include <QCoreApplication>

namespace {

QEvent::Type NewType() {
    return static_cast<QEvent::Type>(QEvent::registerEventType());
}

} // namespace

QEvent::Type TWaveEvent::InDataType() {
    static const QEvent::Type type = NewType();
    return type;
}

QEvent::Type TWaveEvent::OutDoneType() {
    static const QEvent::Type type = NewType();
    return type;
}

QEvent::Type TWaveEvent::FailedType() {
    static const QEvent::Type type = NewType();
    return type;
}

QEvent::Type TWaveEvent::StalledType() {
    static const QEvent::Type type = NewType();
    return type;
}

QEvent::Type TWaveEvent::DevicesType() {
    static const QEvent::Type type = NewType();
    return type;
}

// Qt deletes a posted event after delivery or when its receiver is destroyed, so either way the
// count drops.
TWaveEvent::~TWaveEvent() {
    if (posted) --postedWaiting;
}

void TWaveEvent::Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
                      TWaveHeader* Header) {
    if (!Receiver) return;
    auto* e = new TWaveEvent(Type, Handle, Header);
    e->posted = true;
    // Counted before postEvent, which takes ownership of the event.
    ++postedWaiting;
    QCoreApplication::postEvent(Receiver, e);
}
