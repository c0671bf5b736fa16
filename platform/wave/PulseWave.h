// The wave backend on a PulseAudio server (or PipeWire through
// pipewire-pulse), through libpulse running on the calling thread's Qt event
// loop (TPulseLoop): every libpulse callback runs on the caller's thread,
// between other events. No call here waits for the server.
//
// Capture devices are the server's sources, monitor sources included;
// playback devices are its sinks; each is named by the server's name and
// shown by its description. Applications are the server's sink inputs of
// other clients; one is captured from its sink's monitor source through
// pa_stream_set_monitor_stream, and the server ends that capture when the
// sink input ends or moves (PulseAudio; pipewire-pulse may keep it). The
// lists follow the server through its subscription events. The default
// device ("") is the server's default and follows it; a named device is
// pinned, so a stream whose device goes away fails instead of moving.
//
// The connection looks after itself: started at construction, made again
// about every RetryMs while the server is away, and dropped when the server
// stops answering (a connection, a listing, a stream creation or a ping
// that takes longer than TimeoutMs). Dropping the connection fails every
// stream (TWaveEvent::FailedType) and leaves nothing behind on the server;
// reset and close still hand the buffers back.
//
// Notifications made in libpulse's callbacks go through the loop's hold
// (TPulseLoop::Hold): their receivers run once libpulse has returned.
//
// Thread: the object, its calls and its callbacks belong to the thread that
// made it, which must be the main thread of a Q(Core)Application.
#pragma once

#include "platform/wave/PulseLoop.h"
#include "platform/wave/PulseOperation.h"
#include "platform/wave/WaveBackend.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <pulse/def.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TPulseWave : public TWaveBackend {
public:
    struct TOptions {
        std::string ApplicationName = "Velquist";
        // The desktop entry's name, which names the installed theme icon as well.
        std::string ApplicationId = VELQUIST_APP_ID;
        int TimeoutMs = 1500; // longest wait for an answer of the server
        int RetryMs = 500;    // pause between connection attempts
        int StallMs = 500;    // a started capture stream without audio this long has stalled
    };
    TPulseWave();
    explicit TPulseWave(TOptions Options);
    ~TPulseWave() override;
    TPulseWave(const TPulseWave&) = delete;
    TPulseWave& operator=(const TPulseWave&) = delete;

    // The last connection failure, for a message ("" when none yet).
    std::string LastError() const { return lastError; }

    void Watch(QObject* Receiver) override { watcher = Receiver; }
    bool Connected() override { return state == TState::Ready; }
    std::vector<TWaveDevice> InDevices() override { return inDevices; }
    std::vector<TWaveDevice> OutDevices() override { return outDevices; }
    std::vector<TWaveApplication> Applications() override { return applications; }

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
    enum class TState { Waiting, Connecting, Listing, Ready };
    struct TStream;
    struct TListing;

    // libpulse's callbacks.
    void OnContextState(pa_context* c);
    void OnSubscription(pa_context* c, pa_subscription_event_type_t Type, std::uint32_t Index);
    void OnPingAnswer(pa_context* c, const pa_server_info* Info);
    void OnOrphanState(pa_stream* s);

    void Connect();
    void ServerLost(const std::string& Why);
    void DropContext();
    void Refresh();
    void ListingDone();
    void Tick();
    void ArmTick();
    qint64 Now() const { return clock.elapsed(); }
    // Application: a sink input to capture alone (PA_INVALID_INDEX: none).
    int Open(bool Input, TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
             QObject* Receiver, std::uint32_t Application = PA_INVALID_INDEX);
    TStream* Find(TWaveHandle Handle, bool Input);
    int Close(bool Input, TWaveHandle Handle);
    void Detach(TStream& Stream);
    void Release(pa_stream* Stream);

    TOptions options;
    QTimer tick; // connection, time-outs, stalls; runs only while needed
    QElapsedTimer clock;
    TPulseLoop loop; // before the context, which it outlives
    pa_context* context = nullptr;
    TState state = TState::Waiting;
    qint64 stateSince = 0;             // when the current connection attempt or wait began
    std::unique_ptr<TListing> listing; // the listing in flight
    bool listAgain = false;            // a change came while listing
    TPulseOperation ping;              // the unanswered ping
    qint64 pingSent = 0;
    qint64 lastPing = -1000000;
    std::string lastError;
    QPointer<QObject> watcher;
    std::vector<TWaveDevice> inDevices, outDevices;
    std::vector<TWaveApplication> applications;
    std::map<std::uint32_t, std::string> appMonitors; // monitor source of each stream's sink
    std::map<TWaveHandle, std::unique_ptr<TStream>> streams;
    std::set<pa_stream*> orphans; // closed while the server was still creating them
    TWaveHandle nextHandle = 1;
};
