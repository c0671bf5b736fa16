// Keeps the wave notifications made while it is open and delivers them when
// it closes. A backend whose notifications come from a sound library's
// callbacks opens it around them, so that no receiver runs inside the
// library; the notifications still reach their receivers as soon as the
// library has returned, without a wake-up of the event loop each.
//
// When the outermost opening closes, the kept notifications are delivered at
// once (sent, not posted), in order, unless a notification posted before is
// still waiting: then they are posted after it. A receiver gone meanwhile
// gets nothing.
//
// Thread: the GUI thread only, like the notifications themselves.
// Ownership: keeps only guarded pointers to the receivers.
#pragma once

#include "platform/wave/WaveTypes.h"

#include <QEvent>
#include <QPointer>

#include <deque>

class QObject;

class TWaveEventHold {
public:
    TWaveEventHold() = default;
    ~TWaveEventHold();
    TWaveEventHold(const TWaveEventHold&) = delete;
    TWaveEventHold& operator=(const TWaveEventHold&) = delete;

    // Openings nest; only the outermost one's close delivers.
    void Open() { ++opens; }
    void Close();
    bool IsOpen() const { return opens > 0; }
    // Nothing kept (true whenever no close is delivering and none is open).
    bool Empty() const { return held.empty(); }

    // Keeps one notification while open; posts it (TWaveEvent::Post) otherwise.
    void Post(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
              TWaveHeader* Header = nullptr);

private:
    struct THeld {
        QPointer<QObject> Receiver;
        QEvent::Type Type;
        TWaveHandle Handle;
        TWaveHeader* Header;
    };
    int opens = 0;
    std::deque<THeld> held;
};
