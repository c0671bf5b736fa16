// The wave audio interface the stream logic runs on: device lists, capture
// streams and playback streams that take caller-owned buffers and hand each
// one back as a TWaveEvent posted to the receiver given at open.
//
// Every call returns 0 (WaveOk) on success and a TWaveResult otherwise, and
// returns at once: nothing waits for the sound server. Calls are made from
// one thread (the receiver's); every notification reaches that thread
// through its event loop, posted in the order it happened.
//
// Devices are named by the server's device name (TWaveDevice::Name); the
// empty name opens the server's default device and follows it.
#pragma once

#include "platform/wave/WaveTypes.h"

#include <string>
#include <vector>

class QObject;

class TWaveBackend {
public:
    virtual ~TWaveBackend() = default;

    // Receiver gets a TWaveEvent::DevicesType() event whenever the server
    // connection or a device list changes (nullptr: nobody). The receiver
    // must outlive the watch or be unset first.
    virtual void Watch(QObject* Receiver) = 0;
    // True while the sound server is connected and its lists are known.
    virtual bool Connected() = 0;
    // The capture (playback) devices as last learnt; empty while not connected.
    virtual std::vector<TWaveDevice> InDevices() = 0;
    virtual std::vector<TWaveDevice> OutDevices() = 0;
    // The streams applications play, other than this client's own; a change
    // is told to the watcher as for the devices. Empty while not connected.
    virtual std::vector<TWaveApplication> Applications() = 0;

    // Capture stream. InOpen sets Handle only on success; the stream starts
    // stopped. It fails at once without a server or for a device that is
    // not listed; a stream whose device or server goes away later posts
    // TWaveEvent::FailedType() and moves no more buffers. A started capture
    // stream that gets no audio for a while posts TWaveEvent::StalledType()
    // (once, until audio comes again). InAddBuffer queues a prepared
    // buffer; queued buffers are filled in order once InStart has run, and
    // each full one is posted to Receiver with type TWaveEvent::InDataType().
    // InReset stops capture and posts every queued buffer, with whatever it
    // holds (BytesRecorded). InClose ends the stream, handing back any buffer
    // still queued first, and leaves nothing behind on the server.
    // InUnprepare works through any open capture handle.
    virtual int InOpen(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
                       QObject* Receiver) = 0;
    // A capture stream of one application's stream alone (Stream: its
    // TWaveApplication::Index), after that stream's volume and before its
    // sink's. It fails at once for a stream not listed, and posts
    // TWaveEvent::FailedType() when the server ends it, as PulseAudio does
    // when the stream ends or moves to another sink (a server that keeps it
    // still lists the change). Otherwise it is a capture stream like any.
    virtual int InOpenApplication(TWaveHandle& Handle, std::uint32_t Stream,
                                  const TWaveFormat& Format, QObject* Receiver) = 0;
    virtual int InPrepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int InUnprepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int InAddBuffer(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int InStart(TWaveHandle Handle) = 0;
    virtual int InReset(TWaveHandle Handle) = 0;
    virtual int InClose(TWaveHandle Handle) = 0;

    // Playback stream. OutWrite plays BufferLength bytes of a prepared buffer
    // after those written before it and posts it with type
    // TWaveEvent::OutDoneType() once played; beyond WaveOutQueueLimit
    // waiting buffers the oldest is handed back unplayed. OutReset stops
    // playback and posts every written buffer not yet played. OutPrepare on
    // a buffer that is already prepared (by a capture stream, say) succeeds
    // and changes nothing. Failures are posted as for capture.
    virtual int OutOpen(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
                        QObject* Receiver) = 0;
    virtual int OutPrepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int OutUnprepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int OutWrite(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int OutReset(TWaveHandle Handle) = 0;
    virtual int OutClose(TWaveHandle Handle) = 0;
};
