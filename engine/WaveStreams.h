// The capture and monitor streams of the main window: device lists, four
// capture buffers in flight, the analysis of every filled buffer, the
// three-buffer delay chain of the monitor path and device switching.
//
// Runs on one thread, the one whose event loop delivers the streams'
// notifications: the owner routes every event its receiver gets through
// HandleWaveEvent (or calls MMWimData / MMWomDone itself). No widgets here:
// the meters are reached through TMeterSet, the "Rms Level" option and the
// error box through hooks.
//
// Lifetime: the backend must outlive this object, and the receiver must not
// be destroyed while a stream is open. Whatever is still in flight when this
// object goes (pending notifications, the delay chain) is freed here.
#pragma once

#include "engine/LevelAnalysis.h"
#include "engine/MeterInterfaces.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/WaveTypes.h"

#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QEvent;
class QObject;

// Bytes of one capture buffer (441 frames, 10 ms) and of its data block.
inline constexpr std::uint32_t CaptureBufferBytes = 1764;
inline constexpr std::size_t CaptureBlockBytes = 1765;
// Capture buffers queued on an open capture stream.
inline constexpr int CaptureBuffersQueued = 4;
// OutputDevice value for no monitor stream.
inline constexpr std::int32_t NoOutputDevice = -2;

// The capture format: PCM, 2 channels, 44,100 frames a second, 16 bits.
TWaveFormat CaptureWaveFormat();

class TWaveStreams {
public:
    explicit TWaveStreams(TWaveBackend& Wave);
    virtual ~TWaveStreams();
    TWaveStreams(const TWaveStreams&) = delete;
    TWaveStreams& operator=(const TWaveStreams&) = delete;

    // Set by the owner before the first stream opens.
    QPointer<QObject> WaveReceiver;        // gets the streams' notifications
    TMeterSet Meters;                      // all nine set
    std::function<bool()> RmsLevelChecked; // the "Rms Level" tick; off when unset
    std::function<void(const std::string& Text, const std::string& Caption)> ShowError;
    std::function<void(const TLevelReadings&)> BufferAnalyzed; // after each feed

    TWaveFormat WaveFormat{};         // the format of both streams
    std::int32_t InputDevice = -1;    // -1 the default device, 0.. a device number
    std::int32_t OutputDevice = -2;   // -2 none, -1 the default device, 0.. a device number
    bool InputActive = false;         // capture open and started
    bool OutputActive = false;        // monitor open
    TWaveHandle WaveInHandle = 0;     // last capture stream opened
    TWaveHandle WaveOutHandle = 0;    // last monitor stream opened
    TWaveHeader* OutputDelay[4] = {}; // slot 0 newest; slots 0-2 wait, slot 3 went to the monitor

    // "[Wave mapper]" and the capture devices; item k is device k - 1.
    void ListInputDevices(std::vector<std::string>& List);
    // "[None]", "[Wave mapper]" and the playback devices; item k is device k - 2.
    void ListOutputDevices(std::vector<std::string>& List);

    void QueueInputBuffer();
    void ReleaseInputBuffer(TWaveHeader* Buffer);
    void ForwardToOutput(TWaveHeader* Buffer);
    bool OpenInput();
    void CloseInput();
    void SetInputActive(bool On);
    bool OpenOutput();
    void CloseOutput();
    void SetOutputActive(bool On);

    // A capture buffer has been filled or handed back.
    void MMWimData(TWaveHeader* Buffer);
    // A monitor buffer has been played or handed back.
    void MMWomDone(TWaveHeader* Buffer);

    // A device item was picked: Index is its position in the "Input device"
    // (or "Output device") submenu. Ticking the item is the caller's part.
    void Inputdevice1Click(int Index);
    void OutputDevice1Click(int Index);

    // Routes a stream notification to MMWimData or MMWomDone; false for any
    // other event.
    bool HandleWaveEvent(QEvent* Event);

    // Capture buffers made and not yet freed.
    std::size_t BuffersAlive() const { return alive; }

private:
    struct TBufferBlock;
    void ShowErrorBox(const char* Text);

    TWaveBackend& wave;
    TBufferBlock* buffers = nullptr; // every buffer alive, for the final clean-up
    std::size_t alive = 0;
};
