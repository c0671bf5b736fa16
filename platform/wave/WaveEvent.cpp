/*
 * Registers the event types and delivers notifications through Qt. Post queues an event, or stores
 * it while a hold is open, and the outermost Release sends the stored ones directly unless posted
 * events are still waiting.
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

// Qt deletes a posted event after delivery or when its receiver is destroyed, so the count drops
// in both cases. Events sent from the stack in Release were never counted.
TWaveEvent::~TWaveEvent() {
    if (posted) --postedWaiting;
}

void TWaveEvent::Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
                      TWaveHeader* Header) {
    if (!Receiver) return;
    if (holds > 0) {
        held.push_back({Receiver, Type, Handle, Header});
        return;
    }
    auto* e = new TWaveEvent(Type, Handle, Header);
    e->posted = true;
    ++postedWaiting;
    QCoreApplication::postEvent(Receiver, e);
}

void TWaveEvent::Hold() {
    ++holds;
}

void TWaveEvent::Release() {
    if (--holds > 0 || held.empty()) return;
    // Whatever a receiver posts while these are delivered comes after them.
    const bool behindPosted = postedWaiting > 0;
    while (!held.empty()) {
        const THeld h = held.front();
        held.pop_front();
        // The QPointer turns null if the receiver was destroyed during the hold.
        if (!h.Receiver) continue;
        if (behindPosted) {
            Post(h.Receiver, h.Type, h.Handle, h.Header);
        } else {
            TWaveEvent e(h.Type, h.Handle, h.Header);
            QCoreApplication::sendEvent(h.Receiver, &e);
        }
    }
}
