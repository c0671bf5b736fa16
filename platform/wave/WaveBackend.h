// The wave audio interface the stream logic runs on: device lists, capture
// streams and playback streams that take caller-owned buffers and hand each
// one back as a TWaveEvent posted to the receiver given at open.
//
// Every call returns 0 (WaveOk) on success and a TWaveResult otherwise.
// Devices are numbered from 0; WaveDefaultDevice (-1) opens the system's
// default device. Calls are made from one thread (the receiver's); the
// notifications reach that thread through its event loop.
#pragma once

#include "platform/wave/WaveTypes.h"

#include <string>

class QObject;

class TWaveBackend {
public:
    virtual ~TWaveBackend() = default;

    // Capture devices: their count and the name of device Device.
    virtual int InDeviceCount() = 0;
    virtual int InDeviceName(int Device, std::string& Name) = 0;

    // Capture stream. InOpen sets Handle only on success; the stream starts
    // stopped. InAddBuffer queues a prepared buffer; queued buffers are filled
    // in order once InStart has run, and each full one is posted to Receiver
    // with type TWaveEvent::InDataType(). InReset stops capture and posts every
    // queued buffer, with whatever it holds (BytesRecorded). InClose ends the
    // stream, handing back any buffer still queued first. InUnprepare works
    // through any open capture handle.
    virtual int InOpen(TWaveHandle& Handle, int Device, const TWaveFormat& Format,
                       QObject* Receiver) = 0;
    virtual int InPrepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int InUnprepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int InAddBuffer(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int InStart(TWaveHandle Handle) = 0;
    virtual int InReset(TWaveHandle Handle) = 0;
    virtual int InClose(TWaveHandle Handle) = 0;

    // Playback devices.
    virtual int OutDeviceCount() = 0;
    virtual int OutDeviceName(int Device, std::string& Name) = 0;

    // Playback stream. OutWrite plays BufferLength bytes of a prepared buffer
    // after those written before it and posts it with type
    // TWaveEvent::OutDoneType() once played. OutReset stops playback and posts
    // every written buffer not yet played. OutPrepare on a buffer that is
    // already prepared (by a capture stream, say) succeeds and changes nothing.
    virtual int OutOpen(TWaveHandle& Handle, int Device, const TWaveFormat& Format,
                        QObject* Receiver) = 0;
    virtual int OutPrepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int OutUnprepare(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int OutWrite(TWaveHandle Handle, TWaveHeader* Header) = 0;
    virtual int OutReset(TWaveHandle Handle) = 0;
    virtual int OutClose(TWaveHandle Handle) = 0;
};
