// A wave backend for tests: the server, the devices, the failures and every
// delivery are scripted by the test on its own thread, with no timing.
// Filled and played buffers and every other notification are posted like the
// real backend's; the test lets them through with
// QCoreApplication::sendPostedEvents().
#pragma once

#include "platform/wave/WaveBackend.h"
#include "platform/wave/WaveBufferQueue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TSimulatedWave : public TWaveBackend {
public:
    // Devices named by their descriptions (Name = Description).
    TSimulatedWave(const std::vector<std::string>& InNames = {},
                   const std::vector<std::string>& OutNames = {});
    ~TSimulatedWave() override;

    // The installed devices and whether the server runs; change them through
    // SetDevices / SetServer so that the watcher hears of it.
    std::vector<TWaveDevice> In, Out;
    bool ServerUp = true;
    // Replaces the device lists and tells the watcher. Streams on devices
    // that are no longer listed fail.
    void SetDevices(std::vector<TWaveDevice> NewIn, std::vector<TWaveDevice> NewOut);
    // The server goes away (every stream fails, the lists empty) or comes
    // back with the given lists; the watcher is told.
    void SetServer(bool Up, std::vector<TWaveDevice> NewIn = {},
                   std::vector<TWaveDevice> NewOut = {});
    // The applications' streams; change them through SetApplications, which
    // fails the capture of each stream that is no longer listed or now plays
    // on another sink (as the server ends it), and tells the watcher.
    std::vector<TWaveApplication> Apps;
    void SetApplications(std::vector<TWaveApplication> NewApps);

    // Calls that can be made to fail: while a result is set, each such call
    // returns it and changes nothing.
    enum TOp {
        opInOpen,
        opInPrepare,
        opInAddBuffer,
        opInStart,
        opOutOpen,
        opOutPrepare,
        opOutWrite
    };
    void SetFailure(TOp Op, int Result) { failures[Op] = Result; }

    // One call as the stream logic made it.
    struct TCall {
        std::string Op;             // "InOpen", "InPrepare", ... as the method names
        TWaveHandle Handle = 0;     // the handle passed (for opens: the new one, or 0)
        std::string Device;         // opens only; "application N" for stream N's capture
        std::int16_t FirstLeft = 0; // header calls: the buffer's first left sample
        TWaveHeader Header{};       // header calls: the header as it was passed in
        int Result = 0;
    };
    std::vector<TCall> Calls;
    // The calls named Op, in order.
    std::vector<TCall> CallsOf(const std::string& Op) const;

    // Records Length bytes into capture stream Handle: they fill its queued
    // buffers in order and each buffer that becomes full is posted. A started,
    // working stream only; bytes with no buffer to go to are dropped. Returns
    // the number of buffers filled.
    int Record(TWaveHandle Handle, const void* Data, std::size_t Length);
    // Plays the oldest Count buffers written to playback stream Handle and
    // posts them. Returns the number played.
    int Play(TWaveHandle Handle, int Count = 1);
    // The stream's device disappears: nothing more is recorded or played on
    // it, further writes fail, and the failure is posted; reset and close
    // still hand buffers back.
    void FailStream(TWaveHandle Handle);
    // A started capture stream gets no audio: the stall is posted.
    void StallStream(TWaveHandle Handle);

    bool IsOpen(TWaveHandle Handle) const { return streams.count(Handle) != 0; }
    bool IsStarted(TWaveHandle Handle) const;
    // Buffers queued on the stream (capture) or written and not played.
    std::size_t Queued(TWaveHandle Handle) const;
    std::size_t OpenStreams() const { return streams.size(); }

    void Watch(QObject* Receiver) override { watcher = Receiver; }
    bool Connected() override { return ServerUp; }
    std::vector<TWaveDevice> InDevices() override;
    std::vector<TWaveDevice> OutDevices() override;
    std::vector<TWaveApplication> Applications() override;
    int InOpen(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
               QObject* Receiver) override;
    int InOpenApplication(TWaveHandle& Handle, std::uint32_t Stream, const TWaveFormat& Format,
                          QObject* Receiver) override;
    int InPrepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int InUnprepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int InAddBuffer(TWaveHandle Handle, TWaveHeader* Header) override;
    int InStart(TWaveHandle Handle) override;
    int InReset(TWaveHandle Handle) override;
    int InClose(TWaveHandle Handle) override;

    int OutOpen(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
                QObject* Receiver) override;
    int OutPrepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int OutUnprepare(TWaveHandle Handle, TWaveHeader* Header) override;
    int OutWrite(TWaveHandle Handle, TWaveHeader* Header) override;
    int OutReset(TWaveHandle Handle) override;
    int OutClose(TWaveHandle Handle) override;

private:
    struct TStream {
        bool Input = false;
        std::string Device;
        bool OfApplication = false;    // the capture of an application's stream:
        std::uint32_t Application = 0; // that stream's number
        std::string Sink;              // and its sink at open
        QObject* Receiver = nullptr;
        bool Started = false;
        bool Failed = false;
        std::unique_ptr<TWaveBufferQueue> Queue;
    };
    TStream* Find(TWaveHandle Handle, bool Input);
    int Open(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
             QObject* Receiver, bool Input, const TWaveApplication* Application = nullptr);
    int Log(const char* Op, TWaveHandle Handle, int Result, const TWaveHeader* Header = nullptr,
            const std::string& Device = {});
    void Fail(TWaveHandle Handle, TStream& Stream);

    std::map<TWaveHandle, TStream> streams;
    std::map<TOp, int> failures;
    TWaveHandle nextHandle = 1;
    QObject* watcher = nullptr;
};
