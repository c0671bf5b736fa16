#include "platform/wave/WaveEventHold.h"

#include "platform/wave/WaveEvent.h"

#include <QCoreApplication>

TWaveEventHold::~TWaveEventHold() {
    Q_ASSERT(opens == 0 && held.empty());
}

void TWaveEventHold::Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
                          TWaveHeader* Header) {
    if (!Receiver) return;
    if (opens == 0) {
        TWaveEvent::Post(Receiver, Type, Handle, Header);
        return;
    }
    held.push_back({Receiver, Type, Handle, Header});
}

void TWaveEventHold::Close() {
    Q_ASSERT(opens > 0);
    if (--opens > 0 || held.empty()) return;
    // Whatever a receiver posts while these are delivered comes after them;
    // a receiver that opens this hold again meanwhile adds to the same line.
    const bool behindPosted = TWaveEvent::AnyPostedWaiting();
    while (!held.empty()) {
        const THeld h = held.front();
        held.pop_front();
        if (!h.Receiver) continue;
        if (behindPosted) {
            TWaveEvent::Post(h.Receiver, h.Type, h.Handle, h.Header);
        } else {
            TWaveEvent e(h.Type, h.Handle, h.Header);
            QCoreApplication::sendEvent(h.Receiver, &e);
        }
    }
}
