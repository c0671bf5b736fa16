/*
 * Tracks a buffer's state in the header's own flags, so the rules hold across queues: a header
 * waiting on one stream is refused by another's Add and by Unprepare.
 */
#include "platform/wave/WaveBufferQueue.h"

#include "platform/wave/WaveEvent.h"
#include "platform/wave/WaveEventHold.h"

int TWaveBufferQueue::Prepare(TWaveHeader* Header) {
    if (!Header || !Header->Data) return WaveError;
    Header->Flags |= WaveHeaderPrepared;
    return WaveOk;
}

int TWaveBufferQueue::Unprepare(TWaveHeader* Header) {
    if (!Header) return WaveError;
    if (Header->Flags & WaveHeaderInQueue) return WaveStillQueued;
    Header->Flags &= ~WaveHeaderPrepared;
    return WaveOk;
}

int TWaveBufferQueue::Add(TWaveHeader* Header) {
    if (!Header || !Header->Data) return WaveError;
    if (!(Header->Flags & WaveHeaderPrepared)) return WaveUnprepared;
    if (Header->Flags & WaveHeaderInQueue) return WaveStillQueued;
    Header->Flags = (Header->Flags | WaveHeaderInQueue) & ~WaveHeaderDone;
    Header->BytesRecorded = 0;
    headers.push_back(Header);
    return WaveOk;
}

// The queue must not be empty. The header leaves the queue and has its flags settled before the
// post, so the receiver can unprepare it or add it again on getting the event.
void TWaveBufferQueue::CompleteFront() {
    TWaveHeader* h = headers.front();
    headers.pop_front();
    h->Flags = (h->Flags | WaveHeaderDone) & ~WaveHeaderInQueue;
    if (hold)
        hold->Post(receiver, type, handle, h);
    else
        TWaveEvent::Post(receiver, type, handle, h);
}

void TWaveBufferQueue::CompleteAll() {
    while (!headers.empty()) CompleteFront();
}
