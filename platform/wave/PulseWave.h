// The wave backend on a PulseAudio server (or PipeWire through
// pipewire-pulse), through libpulse with a threaded main loop.
//
// Capture devices are the server's sources, monitor sources included; playback
// devices are its sinks; both are numbered in the server's order and named by
// their descriptions. The default device (-1) is the server's default and
// follows it when the user changes it; a numbered device is pinned, so a
// stream whose device goes away fails instead of moving.
//
// Every libpulse call is made under the main-loop lock. The main-loop thread
// only copies samples between the server and the queued buffers and posts the
// finished buffers to the stream's receiver; it never calls the receiver.
// Nothing waits longer than the timeout: a server that cannot be reached or
// does not answer gives no devices and failing opens. A stream whose device
// or server goes away stops moving its buffers; reset and close still hand
// them back, and the next open connects afresh.
#pragma once

#include "platform/wave/WaveBackend.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;

class TPulseWave : public TWaveBackend {
public:
    struct TOptions {
        std::string ApplicationName = "Velquist";
        std::string ApplicationId = "velquist";
        int TimeoutMs = 2000; // the longest wait for the server, per request
    };
    TPulseWave();
    explicit TPulseWave(TOptions Options);
    ~TPulseWave() override;
    TPulseWave(const TPulseWave&) = delete;
    TPulseWave& operator=(const TPulseWave&) = delete;

    // Connects to the server unless connected. False, with Error set, when
    // it cannot be reached in time.
    bool Connect(std::string& Error);

    int InDeviceCount() override;
    int InDeviceName(int Device, std::string& Name) override;
    int InOpen(TWaveHandle& Handle, int Device, const TWaveFormat& Format,
               QObject* Receiver) override;
    int InPrepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int InUnprepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int InAddBuffer(TWaveHandle Handle, TWaveHeader* Header) override;
    int InStart(TWaveHandle Handle) override;
    int InReset(TWaveHandle Handle) override;
    int InClose(TWaveHandle Handle) override;

    int OutDeviceCount() override;
    int OutDeviceName(int Device, std::string& Name) override;
    int OutOpen(TWaveHandle& Handle, int Device, const TWaveFormat& Format,
                QObject* Receiver) override;
    int OutPrepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int OutUnprepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int OutWrite(TWaveHandle Handle, TWaveHeader* Header) override;
    int OutReset(TWaveHandle Handle) override;
    int OutClose(TWaveHandle Handle) override;

private:
    struct TDevice {
        std::string Name;        // the server's name, used to connect
        std::string Description; // shown to the user
    };
    struct TStream;
    class TLock;

    // All of these run with the main-loop lock held.
    template <class Done> bool WaitFor(Done IsDone);
    bool EnsureContext(std::string* Error = nullptr);
    void DropContext();
    bool ListDevices(bool Input, std::vector<TDevice>& Devices);
    int DeviceCount(bool Input);
    int DeviceName(bool Input, int Device, std::string& Name);
    int Open(bool Input, TWaveHandle& Handle, int Device, const TWaveFormat& Format,
             QObject* Receiver);
    TStream* Find(TWaveHandle Handle, bool Input);
    int Close(bool Input, TWaveHandle Handle);
    void Detach(TStream& Stream);

    TOptions options;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::vector<TDevice> inDevices, outDevices; // as of the last count
    std::map<TWaveHandle, std::unique_ptr<TStream>> streams;
    TWaveHandle nextHandle = 1;
};
