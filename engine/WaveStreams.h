// The capture and monitor streams of the main window: device lists, four
// capture buffers in flight, the analysis of every filled buffer, the
// three-buffer delay chain of the monitor path and device switching; and,
// around them, the sound server as it changes: devices that come and go,
// a server that goes away and comes back, a device that stops sending.
//
// Thread: the one whose event loop delivers the wave layer's notifications.
// This object is their receiver (the streams it opens and the device watch
// post to it) and handles them in event(). No widgets here: the meters are
// reached through TMeterSet, the "Rms Level" option through a hook that
// answers at once, and the owner learns the rest through signals, emitted
// synchronously from within the call or notification that caused them.
//
// Devices are chosen by the server's name for them. A chosen device that is
// gone stays chosen: its stream opens again by itself when the device (or
// the server) comes back. Capture can instead meter one application's
// stream, chosen by the application's name: when that stream ends the
// application stays chosen and capture opens again on the next stream of
// that name; when the stream moves to another sink, capture follows it.
// While a chosen stream cannot run, or capture gets no audio, the state
// says why and the meters are fed silence at the buffer pace until their
// held peaks have fallen; then nothing runs until capture moves again.
//
// Lifetime and ownership: the owner (the main window, a tool, a test) holds
// this object; the backend and the meters must outlive it. It watches the
// backend from construction to destruction. Whatever is still in flight when
// it goes (pending notifications, the delay chain) is freed here.
#pragma once

#include "engine/LevelAnalysis.h"
#include "engine/MeterInterfaces.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/WaveTypes.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Bytes of one capture buffer (441 frames, 10 ms) and of its data block.
inline constexpr std::uint32_t CaptureBufferBytes = 1764;
inline constexpr std::size_t CaptureBlockBytes = 1765;
// Capture buffers queued on an open capture stream.
inline constexpr int CaptureBuffersQueued = 4;
// InputDevice / OutputDevice value of the wave mapper, the server's default device.
inline constexpr std::int32_t WaveDefaultDevice = -1;
// OutputDevice value for no monitor stream.
inline constexpr std::int32_t NoOutputDevice = -2;
// Pause before a stream that failed while its device is still listed is
// opened again.
inline constexpr int StreamRetryMs = 1000;
// Pace of the silence fed while no capture buffers come: one buffer's time.
inline constexpr int RestFeedMs = 10;

// The capture format: PCM, 2 channels, 44,100 frames a second, 16 bits.
TWaveFormat CaptureWaveFormat();

// What a stream is doing, for the user's eye.
enum class TStreamState {
    Off,      // not wanted (monitor "[None]", or closed)
    Running,  // open and moving
    NoServer, // waiting for the sound server
    NoDevice, // waiting for the chosen device
    NoSignal, // capture open but no audio comes
};

// One item of a device submenu.
struct TDeviceEntry {
    std::string Caption;      // as the menu shows it
    std::string Name;         // the server's device name or the application's; "" for fixed items
    bool Available = true;    // false: a chosen device (application) that is gone
    bool Chosen = false;      // the item to tick
    bool Application = false; // an application's stream rather than a device
    std::string Media;        // an application's stream: the stream's own name
    bool operator==(const TDeviceEntry&) const = default;
};

class TWaveStreams : public QObject {
    Q_OBJECT
public:
    // Starts watching Wave's devices and takes its current lists.
    explicit TWaveStreams(TWaveBackend& Wave, QObject* Parent = nullptr);
    ~TWaveStreams() override;

    // Set by the owner before the first stream opens.
    TMeterSet Meters;                      // all nine set
    std::function<bool()> RmsLevelChecked; // the "Rms Level" tick; off when unset
    // Set or cleared by the owner at any time: given the interleaved samples
    // recorded into each buffer of the capture stream open now, after the
    // meters; unset (the default) costs nothing. The samples last for the call.
    std::function<void(const std::int16_t* Samples, std::size_t Frames)> CaptureTap;

    TWaveFormat WaveFormat{}; // the format of both streams
    // The chosen devices: the default device, no monitor (output only), or
    // from 0 up the submenu item's number less the fixed items before it.
    std::int32_t InputDevice = WaveDefaultDevice;
    std::int32_t OutputDevice = NoOutputDevice;
    std::string InputDeviceName; // the chosen capture device's server name, if any
    // The application metered instead of the input device, by its name; ""
    // while a device is. The device choice above is kept meanwhile.
    std::string InputApplication;
    std::string OutputDeviceName;     // the chosen monitor device's server name, if any
    bool InputActive = false;         // capture open and started
    bool OutputActive = false;        // monitor open
    TWaveHandle WaveInHandle = 0;     // last capture stream opened
    TWaveHandle WaveOutHandle = 0;    // last monitor stream opened
    TWaveHeader* OutputDelay[4] = {}; // slot 0 newest; slots 0-2 wait, slot 3 went to the monitor

    // The submenus: "[Wave mapper]", the capture devices and the
    // applications' streams (by application name; "name: media" where one
    // application plays more than one); "[None]", "[Wave mapper]" and the
    // playback devices. A chosen device or application that is gone stays
    // listed after its kind, unavailable.
    std::vector<TDeviceEntry> InputEntries() const;
    std::vector<TDeviceEntry> OutputEntries() const;
    // Their captions.
    void ListInputDevices(std::vector<std::string>& List);
    void ListOutputDevices(std::vector<std::string>& List);

    // The devices a settings file names: the number as stored and, when the
    // file has one, the server name. Without a name a number from 0 up is
    // a position in the list, taken as it stands once the server has given
    // its first list. Numbers that name no item choose no device.
    void ChooseInputDevice(std::int32_t Number, const std::string& Name);
    void ChooseOutputDevice(std::int32_t Number, const std::string& Name);
    // The application a settings file names ("": meter the device).
    void ChooseInputApplication(const std::string& Name);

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
    // (or "Output device") submenu as InputEntries() (OutputEntries()) gave
    // it. Ticking the item is the caller's part.
    void Inputdevice1Click(int Index);
    void OutputDevice1Click(int Index);

    TStreamState InputState() const;
    TStreamState OutputState() const;

    // Capture buffers made and not yet freed.
    std::size_t BuffersAlive() const { return alive; }

signals:
    // A message for the user's error box.
    void ErrorRaised(const QString& Text, const QString& Caption);
    // A capture buffer has been analysed and fed to the meters.
    void BufferAnalyzed(const TLevelReadings& Readings);
    // The device lists or a stream's state may have changed: a device came
    // or went, a stream opened, failed, stalled or got audio again.
    void DevicesChanged();
    // A notification of the wave layer, or a feed of silence while capture
    // is lost, has been handled; the meters may have changed.
    void WaveEventHandled();

protected:
    bool event(QEvent* Event) override;

private:
    struct TBufferBlock;
    // Handles a notification of the wave layer; false for any other event.
    bool HandleWaveEvent(QEvent* Event);
    void ShowErrorBox(const char* Text);
    void RefreshDevices();
    void ResolvePositions();
    void Reopen();
    void StreamFailed(TWaveHandle Handle);
    // Opens the capture stream of the chosen device or application.
    bool OpenCapture();
    // Capture is closed and the meters come to rest after its buffers.
    void LoseInput();
    // The listed stream of the chosen application to meter: the one metered
    // now, else one of the same media name, else the first; null if none.
    const TWaveApplication* ChosenStream() const;
    // Capture of an application whose stream ended or moved is closed, to be
    // opened again on the stream as it is now.
    void FollowApplication();
    // Silence on every meter, the lamps off, the centre-scale meters centred;
    // starts the rest feed.
    void RestMeters();
    // One beat of the rest feed: silence again while capture is still lost,
    // until every bar's held peaks have fallen.
    void FeedRest();
    bool InputOpenable() const;
    bool OutputOpenable() const;

    TWaveBackend& wave;
    TBufferBlock* buffers = nullptr; // every buffer alive, for the final clean-up
    std::size_t alive = 0;
    std::vector<TWaveDevice> inDevices, outDevices; // as the menus show them
    std::vector<TWaveApplication> applications;
    std::string inputMedia; // the chosen application's stream, by its media name
    // The stream the open capture meters, and its sink then.
    std::uint32_t inputStream = 0;
    std::string inputStreamSink;
    bool connected = false;
    // A number from the settings file still to be taken as a list position.
    bool inputByPosition = false, outputByPosition = false;
    // Descriptions of the chosen devices, kept while they are gone.
    std::string inputCaption, outputCaption;
    bool inputWanted = false, outputWanted = false; // the owner wants the stream open
    bool inputStalled = false;
    QTimer retry;
    QTimer restFeed; // runs only while the meters come to rest
};
