// The buffers queued on one stream, in order, and the rules both backends
// share: which header may be prepared, queued or unprepared, and how a buffer
// is handed back to its owner (flags set, then posted as a TWaveEvent,
// through the backend's notification hold when it has one). The queue never
// owns a buffer: a handed-back buffer is forgotten at once.
#pragma once

#include "platform/wave/WaveTypes.h"

#include <QEvent>

#include <cstddef>
#include <deque>

class QObject;
class TWaveEventHold;

class TWaveBufferQueue {
public:
    // Hold, when given, must outlive the queue.
    TWaveBufferQueue(QObject* Receiver, QEvent::Type Type, TWaveHandle Handle,
                     TWaveEventHold* Hold = nullptr)
        : receiver(Receiver), type(Type), handle(Handle), hold(Hold) {}

    // Marks a header prepared (a prepared header stays so).
    static int Prepare(TWaveHeader* Header);
    // Clears the prepared mark of a header that is not queued anywhere.
    static int Unprepare(TWaveHeader* Header);

    // Queues a prepared header that is not queued yet; BytesRecorded := 0.
    int Add(TWaveHeader* Header);

    bool Empty() const { return headers.empty(); }
    std::size_t Size() const { return headers.size(); }
    TWaveHeader* Front() const { return headers.front(); }

    // Hands the front buffer back to the receiver.
    void CompleteFront();
    // Hands every queued buffer back, in order.
    void CompleteAll();

private:
    QObject* receiver;
    QEvent::Type type;
    TWaveHandle handle;
    TWaveEventHold* hold;
    std::deque<TWaveHeader*> headers;
};
