#include "platform/wave/PulseWave.h"

#include "platform/wave/AudioLog.h"
#include "platform/wave/PulseCallback.h"
#include "platform/wave/WaveBufferQueue.h"
#include "platform/wave/WaveEvent.h"

#include <pulse/pulseaudio.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// One open stream. Its callbacks run on the owner's thread, from the event
// loop; Stream is null once the stream has been cut loose from the server.
struct TPulseWave::TStream {
    TStream(TPulseWave& O, bool In, TWaveHandle H, QObject* R)
        : Owner(O), Input(In), Handle(H), Receiver(R),
          Queue(R, In ? TWaveEvent::InDataType() : TWaveEvent::OutDoneType(), H, &O.loop.Hold()) {}

    TPulseWave& Owner;
    const bool Input;
    const TWaveHandle Handle;
    QObject* const Receiver;
    pa_stream* Stream = nullptr;
    bool Started = false;   // capture: buffers are to be filled
    bool Failed = false;    // the device or the server has gone away
    bool Stalled = false;   // capture: no audio for StallMs (posted once)
    qint64 Created = 0;     // when it was asked for
    qint64 LastAudio = 0;   // capture: the last audio; playback: the last request
    std::size_t Offset = 0; // playback: bytes of the front buffer already written
    std::size_t FrameBytes = 4;
    // Playback: writes counted towards the backlog check, and the fewest
    // buffers any of them left waiting.
    int Writes = 0;
    std::size_t LeastWaiting = WaveOutQueueLimit + 1;
    TWaveBufferQueue Queue;

    bool Ready() const { return Stream && pa_stream_get_state(Stream) == PA_STREAM_READY; }
    void Fail();
    void Uncork();
    void OnState(pa_stream* s);
    void OnRead(pa_stream* s, std::size_t Bytes);
    void OnWrite(pa_stream* s, std::size_t Bytes);
    void Record(const char* Data, std::size_t Length);
    void Feed(std::size_t Bytes);
};

// The lists being learnt: sources, sinks and the applications' streams, in
// flight together.
struct TPulseWave::TListing {
    TPulseWave* Owner;
    std::uint32_t OwnClient = PA_INVALID_INDEX; // this client's streams are left out
    std::vector<std::pair<std::uint32_t, TWaveDevice>> Sources, Sinks;
    // The sinks' names and monitor sources, by the sinks' numbers.
    std::map<std::uint32_t, std::pair<std::string, std::string>> SinkOf;
    // The streams, with the number of their sinks.
    std::vector<std::pair<std::uint32_t, TWaveApplication>> Streams;
    TPulseOperation Ops[3];
    int Pending = 3;
    bool Failed = false;
    qint64 Started = 0;

    // An answer's end (eol != 0): true while it is an item.
    bool Item(int eol) {
        if (eol < 0) Failed = true;
        if (eol == 0) return true;
        if (--Pending == 0) Owner->ListingDone();
        return false;
    }
    // One answer to a source (Source) or sink listing: a device, or its end.
    template <bool Source, class Info> void OnDevice(pa_context*, const Info* i, int eol) {
        if (!Item(eol) || !i) return;
        const char* name = i->name ? i->name : "";
        (Source ? Sources : Sinks)
            .push_back({i->index, {name, i->description ? i->description : name}});
        if constexpr (!Source)
            SinkOf[i->index] = {name, i->monitor_source_name ? i->monitor_source_name : ""};
    }
    // One answer to the listing of the streams applications play.
    void OnStream(pa_context*, const pa_sink_input_info* i, int eol) {
        if (!Item(eol) || !i || i->client == OwnClient) return;
        const char* media = i->name ? i->name : "";
        const char* application = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_NAME);
        Streams.push_back({i->sink, {i->index, application ? application : media, media, {}}});
    }
    void Cancel() {
        for (TPulseOperation& op : Ops) op.Cancel();
    }
};

namespace {

bool FormatSupported(const TWaveFormat& f, pa_sample_spec& sampleSpec) {
    sampleSpec.format = PA_SAMPLE_S16LE;
    sampleSpec.rate = f.SamplesPerSec;
    sampleSpec.channels = static_cast<std::uint8_t>(f.Channels);
    return f.FormatTag == WaveFormatPcm && f.BitsPerSample == 16 && f.Channels >= 1 &&
           f.Channels <= PA_CHANNELS_MAX && f.BlockAlign == f.Channels * 2 &&
           pa_sample_spec_valid(&sampleSpec);
}

std::vector<TWaveDevice> InServerOrder(std::vector<std::pair<std::uint32_t, TWaveDevice>>& List) {
    std::stable_sort(List.begin(), List.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TWaveDevice> out;
    for (auto& [index, device] : List) out.push_back(std::move(device));
    return out;
}

bool Listed(const std::vector<TWaveDevice>& Devices, const std::string& Name) {
    return std::any_of(Devices.begin(), Devices.end(),
                       [&](const TWaveDevice& d) { return d.Name == Name; });
}

// Why a connection ends.
constexpr const char* NoAnswer = "the sound server does not answer";

// Where the library looks for the server: $PULSE_SERVER, else the socket in
// the runtime folder (a default-server in client.conf is not read here).
std::string ServerAddress() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return server;
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime)
        return std::string("unix:") + runtime + "/native";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string("unix:") + runtime + "/pulse/native";
    return {};
}

// Why a local socket at Address turns a client away, as the system tells it
// on a connect of our own (the library's own error is often only "Invalid
// argument"); empty for other addresses, lists of them, and for a socket that
// accepts.
std::string SocketProblem(const std::string& Address) {
    if (Address.find_first_of(" \t{") != std::string::npos) return {};
    const std::string path = Address.starts_with("unix:") ? Address.substr(5) : Address;
    sockaddr_un socketAddress{};
    if (path.empty() || path[0] != '/' || path.size() >= sizeof socketAddress.sun_path) return {};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    socketAddress.sun_family = AF_UNIX;
    std::memcpy(socketAddress.sun_path, path.data(), path.size());
    const int result =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress);
    const int error = errno;
    ::close(fd);
    if (result == 0) return {};
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "no such server socket";
    case ECONNREFUSED:
        return "connection refused (no server listens on the socket)";
    case EACCES:
    case EPERM:
        return "access denied";
    default:
        return std::strerror(error);
    }
}

std::string Unreachable(pa_context* Context) {
    const std::string address = ServerAddress();
    std::string why = SocketProblem(address);
    if (why.empty()) why = pa_strerror(pa_context_errno(Context));
    return "cannot reach the sound server" + (address.empty() ? "" : " at " + address) + ": " + why;
}

const char* KindOf(bool Input) {
    return Input ? "capture" : "playback";
}

void LogDevices(const char* Kind, const std::vector<TWaveDevice>& Devices) {
    for (const TWaveDevice& d : Devices)
        qCDebug(lcAudio, "%s device %s: %s", Kind, d.Name.c_str(), d.Description.c_str());
}

constexpr int TickMs = 250;
constexpr int PingAfterMs = 1000;  // no audio this long: is the server still there?
constexpr int BacklogWrites = 100; // one second of monitor buffers

} // namespace

TPulseWave::TPulseWave() : TPulseWave(TOptions{}) {}

TPulseWave::TPulseWave(TOptions Options) : options(std::move(Options)) {
    clock.start();
    QObject::connect(&tick, &QTimer::timeout, [this] { Tick(); });
    tick.setInterval(TickMs);
    Connect();
}

TPulseWave::~TPulseWave() {
    // The owner has closed its streams; whatever is left is cut loose without
    // handing buffers back, since the receivers may be gone.
    for (auto& [handle, stream] : streams) Detach(*stream);
    streams.clear();
    DropContext();
}

void TPulseWave::Connect() {
    DropContext();
    qCDebug(lcAudio, "connecting to the sound server");
    state = TState::Connecting;
    stateSince = Now();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, options.ApplicationName.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, options.ApplicationId.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, options.ApplicationId.c_str());
    context = pa_context_new_with_proplist(loop.Api(), options.ApplicationName.c_str(), props);
    pa_proplist_free(props);
    if (!context) {
        ServerLost("cannot create a sound server context");
        return;
    }
    pa_context_set_state_callback(context, TPulseCallback<&TPulseWave::OnContextState>::Call, this);
    pa_context_set_subscribe_callback(context, TPulseCallback<&TPulseWave::OnSubscription>::Call,
                                      this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        ServerLost(Unreachable(context));
        return;
    }
    ArmTick();
}

void TPulseWave::OnContextState(pa_context* c) {
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
        qCInfo(lcAudio, "connected to the sound server %s (protocol %u)", pa_context_get_server(c),
               pa_context_get_server_protocol_version(c));
        state = TState::Listing;
        stateSince = Now();
        TPulseOperation::Forget(pa_context_subscribe(
            c,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                   PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER),
            nullptr, nullptr));
        Refresh();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        ServerLost(Unreachable(c));
        break;
    default:
        break;
    }
}

void TPulseWave::OnSubscription(pa_context*, pa_subscription_event_type_t Type, std::uint32_t) {
    const int facility = Type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE ||
        facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT || facility == PA_SUBSCRIPTION_EVENT_SERVER)
        Refresh();
}

// Lists the sources, the sinks and the applications' streams afresh; a
// change that comes meanwhile lists them once more afterwards.
void TPulseWave::Refresh() {
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) return;
    if (listing) {
        listAgain = true;
        return;
    }
    listAgain = false;
    listing = std::make_unique<TListing>();
    listing->Owner = this;
    listing->Started = Now();
    listing->OwnClient = pa_context_get_index(context);
    listing->Ops[0] = TPulseOperation(pa_context_get_source_info_list(
        context, TPulseCallback<&TListing::OnDevice<true, pa_source_info>>::Call, listing.get()));
    listing->Ops[1] = TPulseOperation(pa_context_get_sink_info_list(
        context, TPulseCallback<&TListing::OnDevice<false, pa_sink_info>>::Call, listing.get()));
    listing->Ops[2] = TPulseOperation(pa_context_get_sink_input_info_list(
        context, TPulseCallback<&TListing::OnStream>::Call, listing.get()));
    if (!listing->Ops[0] || !listing->Ops[1] || !listing->Ops[2]) {
        ServerLost("the sound server refuses to list its devices");
        return;
    }
    ArmTick();
}

void TPulseWave::ListingDone() {
    std::unique_ptr<TListing> done = std::move(listing);
    done->Cancel(); // all have finished; this only lets them go
    if (done->Failed) {
        ServerLost("the sound server cannot list its devices");
        return;
    }
    std::vector<TWaveDevice> in = InServerOrder(done->Sources);
    std::vector<TWaveDevice> out = InServerOrder(done->Sinks);
    std::sort(done->Streams.begin(), done->Streams.end(),
              [](const auto& a, const auto& b) { return a.second.Index < b.second.Index; });
    std::vector<TWaveApplication> apps;
    std::map<std::uint32_t, std::string> monitors;
    for (auto& [sink, app] : done->Streams) {
        const auto where = done->SinkOf.find(sink);
        if (where == done->SinkOf.end()) continue; // not on a sink yet (being moved)
        app.Sink = where->second.first;
        monitors[app.Index] = where->second.second;
        apps.push_back(std::move(app));
    }
    const bool changed =
        state != TState::Ready || in != inDevices || out != outDevices || apps != applications;
    inDevices = std::move(in);
    outDevices = std::move(out);
    applications = std::move(apps);
    appMonitors = std::move(monitors);
    state = TState::Ready;
    lastError.clear();
    if (changed) {
        qCInfo(lcAudio, "devices listed: %zu capture, %zu playback; %zu application streams",
               inDevices.size(), outDevices.size(), applications.size());
        LogDevices(KindOf(true), inDevices);
        LogDevices(KindOf(false), outDevices);
        for (const TWaveApplication& a : applications)
            qCDebug(lcAudio, "application stream %u: %s (%s) on %s", unsigned(a.Index),
                    a.Name.c_str(), a.Media.c_str(), a.Sink.c_str());
        loop.Hold().Post(watcher, TWaveEvent::DevicesType(), 0);
    }
    if (listAgain) Refresh();
    ArmTick();
}

// The connection is gone, refused or silent: every stream fails, the lists
// empty, and the next attempt comes after RetryMs.
void TPulseWave::ServerLost(const std::string& Why) {
    const bool wasReady = state == TState::Ready;
    // The first failure after a connection or at the start; those of the
    // retries that follow only in detail.
    if (wasReady)
        qCInfo(lcAudio, "disconnected from the sound server: %s", Why.c_str());
    else if (lastError.empty())
        qCInfo(lcAudio, "no connection to the sound server: %s", Why.c_str());
    else
        qCDebug(lcAudio, "still no connection to the sound server: %s", Why.c_str());
    lastError = Why;
    DropContext();
    state = TState::Waiting;
    stateSince = Now();
    inDevices.clear();
    outDevices.clear();
    applications.clear();
    appMonitors.clear();
    for (auto& [handle, stream] : streams) stream->Fail();
    if (wasReady) loop.Hold().Post(watcher, TWaveEvent::DevicesType(), 0);
    ArmTick();
}

// Cuts the connection. The server removes whatever this client still had,
// streams that were being created included.
void TPulseWave::DropContext() {
    if (listing) {
        listing->Cancel();
        listing.reset();
    }
    ping.Cancel();
    for (auto& [handle, stream] : streams) Detach(*stream);
    for (pa_stream* s : orphans) {
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_unref(s);
    }
    orphans.clear();
    if (!context) return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void TPulseWave::OnPingAnswer(pa_context*, const pa_server_info*) {
    ping.Reset();
}

void TPulseWave::ArmTick() {
    const bool needed =
        state != TState::Ready || listing || ping || !streams.empty() || !orphans.empty();
    if (needed && !tick.isActive())
        tick.start();
    else if (!needed)
        tick.stop();
}

// Four times a second while there is something to watch: connection
// attempts and their time-outs, stalled capture, a server that went silent.
void TPulseWave::Tick() {
    const qint64 now = Now();
    const auto overdue = [&](qint64 Since) { return now - Since > options.TimeoutMs; };
    switch (state) {
    case TState::Waiting:
        if (now - stateSince >= options.RetryMs) Connect();
        return;
    case TState::Connecting:
    case TState::Listing:
        if (overdue(stateSince)) ServerLost(NoAnswer);
        return;
    case TState::Ready:
        break;
    }
    bool suspicious = false;
    for (auto& [handle, s] : streams) {
        if (s->Failed || !s->Stream) continue;
        if (!s->Ready()) {
            suspicious |= overdue(s->Created);
            continue;
        }
        if (s->Input && s->Started) {
            if (now - s->LastAudio > options.StallMs && !s->Stalled) {
                qCInfo(lcAudio, "capture stream %u stalled: no audio for %lld ms", unsigned(handle),
                       static_cast<long long>(now - s->LastAudio));
                s->Stalled = true;
                loop.Hold().Post(s->Receiver, TWaveEvent::StalledType(), handle);
            }
            suspicious |= now - s->LastAudio > PingAfterMs;
        } else if (!s->Input && !s->Queue.Empty()) {
            suspicious |= now - s->LastAudio > PingAfterMs;
        }
    }
    // The ping, or a listing after a change, unanswered for too long.
    if ((ping && overdue(pingSent)) || (listing && overdue(listing->Started))) {
        ServerLost(NoAnswer);
        return;
    }
    if (suspicious && !ping && now - lastPing >= PingAfterMs) {
        // A stream that is being created for too long, or audio that stopped:
        // a server that still answers keeps the connection.
        qCDebug(lcAudio, "asking whether the sound server still answers");
        ping = TPulseOperation(pa_context_get_server_info(
            context, TPulseCallback<&TPulseWave::OnPingAnswer>::Call, this));
        pingSent = lastPing = now;
        for (auto& [handle, s] : streams)
            if (s->Stream && !s->Ready() && !s->Failed && overdue(s->Created))
                s->Created = now; // given another TimeoutMs along with the ping
    }
    ArmTick();
}

void TPulseWave::TStream::Fail() {
    if (Failed) return;
    Failed = true;
    Stalled = false;
    Owner.loop.Hold().Post(Receiver, TWaveEvent::FailedType(), Handle);
}

void TPulseWave::TStream::Uncork() {
    TPulseOperation::Forget(pa_stream_cork(Stream, 0, nullptr, nullptr));
    LastAudio = Owner.Now();
}

void TPulseWave::TStream::OnState(pa_stream* s) {
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        qCDebug(lcAudio, "%s stream %u ready on %s", KindOf(Input), unsigned(Handle),
                pa_stream_get_device_name(s));
        LastAudio = Owner.Now();
        if (Input && Started) Uncork();
        if (!Input) {
            const std::size_t writable = pa_stream_writable_size(s);
            if (writable != std::size_t(-1)) Feed(writable);
        }
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        qCInfo(lcAudio, "%s stream %u failed: %s", KindOf(Input), unsigned(Handle),
               pa_strerror(pa_context_errno(pa_stream_get_context(s))));
        Owner.Detach(*this);
        Fail();
        break;
    default:
        break;
    }
}

void TPulseWave::TStream::OnRead(pa_stream* s, std::size_t Bytes) {
    // Takes the bytes that are readable now, fragment by fragment, and asks
    // nothing more: every libpulse call costs a getpid() system call.
    while (Bytes > 0) {
        const void* data = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(s, &data, &length) < 0 || length == 0) break;
        if (data && Started) Record(static_cast<const char*>(data), length);
        pa_stream_drop(s);
        Bytes -= std::min(Bytes, length);
    }
    LastAudio = Owner.Now();
    Stalled = false;
}

// Copies recorded bytes into the queued buffers, in order, and hands back each
// that is full. Bytes with no buffer to go to are dropped.
void TPulseWave::TStream::Record(const char* Data, std::size_t Length) {
    while (Length > 0 && !Queue.Empty()) {
        TWaveHeader* h = Queue.Front();
        const std::size_t take = std::min<std::size_t>(Length, h->BufferLength - h->BytesRecorded);
        std::memcpy(h->Data + h->BytesRecorded, Data, take);
        h->BytesRecorded += static_cast<std::uint32_t>(take);
        Data += take;
        Length -= take;
        if (h->BytesRecorded == h->BufferLength) Queue.CompleteFront();
    }
}

void TPulseWave::TStream::OnWrite(pa_stream*, std::size_t Bytes) {
    LastAudio = Owner.Now();
    Feed(Bytes);
}

// Writes up to Bytes of the written buffers to the server, in order, and hands
// back each buffer once all of it has gone.
void TPulseWave::TStream::Feed(std::size_t Bytes) {
    while (Bytes > 0 && !Queue.Empty()) {
        TWaveHeader* h = Queue.Front();
        const std::size_t chunk = std::min<std::size_t>(Bytes, h->BufferLength - Offset);
        if (chunk > 0 &&
            pa_stream_write(Stream, h->Data + Offset, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        Offset += chunk;
        Bytes -= chunk;
        if (Offset == h->BufferLength) {
            Offset = 0;
            Queue.CompleteFront();
        }
    }
}

int TPulseWave::Open(bool Input, TWaveHandle& Handle, const std::string& Device,
                     const TWaveFormat& Format, QObject* Receiver, std::uint32_t Application) {
    pa_sample_spec sampleSpec;
    const char* kind = KindOf(Input);
    if (!FormatSupported(Format, sampleSpec)) {
        qCDebug(lcAudio, "%s format not supported", kind);
        return WaveBadFormat;
    }
    if (state != TState::Ready) {
        qCInfo(lcAudio, "%s stream not opened: no connection to the sound server", kind);
        return WaveNoServer;
    }
    const bool ofApplication = Application != PA_INVALID_INDEX;
    if (ofApplication && !appMonitors.count(Application)) {
        qCInfo(lcAudio, "application stream %u not found", unsigned(Application));
        return WaveBadDevice;
    }
    if (!ofApplication && !Device.empty() && !Listed(Input ? inDevices : outDevices, Device)) {
        qCInfo(lcAudio, "%s device %s not found", kind, Device.c_str());
        return WaveBadDevice;
    }

    pa_channel_map map;
    pa_channel_map_init_auto(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);
    auto stream = std::make_unique<TStream>(*this, Input, nextHandle, Receiver);
    stream->FrameBytes = Format.BlockAlign;
    stream->Created = Now();
    // A capture stream only meters: it carries the name of the volume
    // control's peak streams, "Peak detect", by which desktop recording
    // indicators leave those out. Not the "stream.monitor" property:
    // pipewire-pulse 0.3.65 stops serving every client when a record stream
    // carries it.
    stream->Stream = pa_stream_new(context, Input ? "Peak detect" : "Monitor", &sampleSpec, &map);
    if (!stream->Stream) {
        qCWarning(lcAudio, "the sound server refuses a new %s stream: %s", kind,
                  pa_strerror(pa_context_errno(context)));
        return WaveError;
    }
    pa_stream_set_state_callback(stream->Stream, TPulseCallback<&TStream::OnState>::Call,
                                 stream.get());

    // Fragments of 10 ms; playback keeps about 40 ms queued at the server.
    const std::uint32_t fragment =
        std::max<std::uint32_t>(Format.AvgBytesPerSec / 100 / Format.BlockAlign, 1) *
        Format.BlockAlign;
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.fragsize = Input ? fragment : std::uint32_t(-1);
    attr.tlength = Input ? std::uint32_t(-1) : 4 * fragment;
    attr.prebuf = Input ? std::uint32_t(-1) : 2 * fragment;
    attr.minreq = Input ? std::uint32_t(-1) : fragment;
    int flags = PA_STREAM_ADJUST_LATENCY;
    // An application's stream is recorded from the monitor of its sink.
    const std::string device = ofApplication ? appMonitors[Application] : Device;
    if (!device.empty()) flags |= PA_STREAM_DONT_MOVE;
    const char* dev = device.empty() ? nullptr : device.c_str();
    if (ofApplication) pa_stream_set_monitor_stream(stream->Stream, Application);
    int r;
    if (Input) {
        pa_stream_set_read_callback(stream->Stream, TPulseCallback<&TStream::OnRead>::Call,
                                    stream.get());
        r = pa_stream_connect_record(stream->Stream, dev, &attr,
                                     pa_stream_flags_t(flags | PA_STREAM_START_CORKED));
    } else {
        pa_stream_set_write_callback(stream->Stream, TPulseCallback<&TStream::OnWrite>::Call,
                                     stream.get());
        r = pa_stream_connect_playback(stream->Stream, dev, &attr, pa_stream_flags_t(flags),
                                       nullptr, nullptr);
    }
    const char* deviceName = dev ? dev : "(default)";
    if (r < 0) {
        qCInfo(lcAudio, "%s device %s refused: %s", kind, deviceName,
               pa_strerror(pa_context_errno(context)));
        Detach(*stream);
        return WaveBadDevice;
    }
    qCDebug(lcAudio, "%s stream %u opening on %s", kind, unsigned(nextHandle), deviceName);
    Handle = nextHandle++;
    streams.emplace(Handle, std::move(stream));
    ArmTick();
    return WaveOk;
}

// Lets go of a stream object: disconnected when it runs, kept as an orphan
// until the server has made it when it is still being made (a stream cannot
// be disconnected before that), dropped with the connection otherwise.
void TPulseWave::Release(pa_stream* s) {
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_set_write_callback(s, nullptr, nullptr);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_CREATING:
        pa_stream_set_state_callback(s, TPulseCallback<&TPulseWave::OnOrphanState>::Call, this);
        orphans.insert(s);
        return;
    case PA_STREAM_READY:
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_disconnect(s);
        break;
    default:
        pa_stream_set_state_callback(s, nullptr, nullptr);
        break;
    }
    pa_stream_unref(s);
}

void TPulseWave::OnOrphanState(pa_stream* s) {
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_CREATING) return;
    orphans.erase(s);
    pa_stream_set_state_callback(s, nullptr, nullptr);
    if (st == PA_STREAM_READY) pa_stream_disconnect(s);
    pa_stream_unref(s);
}

// Cuts the stream loose from the server and from its callbacks.
void TPulseWave::Detach(TStream& s) {
    if (!s.Stream) return;
    pa_stream* stream = s.Stream;
    s.Stream = nullptr;
    Release(stream);
}

TPulseWave::TStream* TPulseWave::Find(TWaveHandle Handle, bool Input) {
    auto it = streams.find(Handle);
    return it != streams.end() && it->second->Input == Input ? it->second.get() : nullptr;
}

int TPulseWave::Close(bool Input, TWaveHandle Handle) {
    TStream* s = Find(Handle, Input);
    if (!s) return WaveInvalidHandle;
    Detach(*s);
    s->Queue.CompleteAll();
    streams.erase(Handle);
    ArmTick();
    return WaveOk;
}

int TPulseWave::InOpen(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
                       QObject* Receiver) {
    return Open(true, Handle, Device, Format, Receiver);
}

int TPulseWave::InOpenApplication(TWaveHandle& Handle, std::uint32_t Stream,
                                  const TWaveFormat& Format, QObject* Receiver) {
    if (Stream == PA_INVALID_INDEX) return WaveBadDevice;
    return Open(true, Handle, {}, Format, Receiver, Stream);
}

int TPulseWave::InPrepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!Find(Handle, true)) return WaveInvalidHandle;
    return TWaveBufferQueue::Prepare(Header);
}

int TPulseWave::InUnprepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!Find(Handle, true)) return WaveInvalidHandle;
    return TWaveBufferQueue::Unprepare(Header);
}

int TPulseWave::InAddBuffer(TWaveHandle Handle, TWaveHeader* Header) {
    TStream* s = Find(Handle, true);
    if (!s) return WaveInvalidHandle;
    // A stream that has failed still takes buffers; reset and close hand them back.
    return s->Queue.Add(Header);
}

int TPulseWave::InStart(TWaveHandle Handle) {
    TStream* s = Find(Handle, true);
    if (!s) return WaveInvalidHandle;
    if (s->Failed) return WaveDeviceFailed;
    s->Started = true;
    s->Stalled = false;
    s->LastAudio = Now();
    if (s->Ready()) s->Uncork(); // otherwise once the server has made the stream
    return WaveOk;
}

int TPulseWave::InReset(TWaveHandle Handle) {
    TStream* s = Find(Handle, true);
    if (!s) return WaveInvalidHandle;
    s->Started = false;
    if (s->Ready()) {
        TPulseOperation::Forget(pa_stream_cork(s->Stream, 1, nullptr, nullptr));
        TPulseOperation::Forget(pa_stream_flush(s->Stream, nullptr, nullptr));
    }
    s->Queue.CompleteAll();
    return WaveOk;
}

int TPulseWave::InClose(TWaveHandle Handle) {
    return Close(true, Handle);
}

int TPulseWave::OutOpen(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
                        QObject* Receiver) {
    return Open(false, Handle, Device, Format, Receiver);
}

int TPulseWave::OutPrepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!Find(Handle, false)) return WaveInvalidHandle;
    return TWaveBufferQueue::Prepare(Header);
}

int TPulseWave::OutUnprepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!Find(Handle, false)) return WaveInvalidHandle;
    return TWaveBufferQueue::Unprepare(Header);
}

int TPulseWave::OutWrite(TWaveHandle Handle, TWaveHeader* Header) {
    TStream* s = Find(Handle, false);
    if (!s) return WaveInvalidHandle;
    if (s->Failed) return WaveDeviceFailed;
    if (Header && Header->BufferLength % s->FrameBytes != 0) return WaveError;
    if (const int r = s->Queue.Add(Header)) return r;
    if (s->Ready()) {
        const std::size_t writable = pa_stream_writable_size(s->Stream);
        if (writable != std::size_t(-1)) s->Feed(writable);
    }
    // A device that takes nothing: the oldest go back unplayed. A device
    // that keeps a backlog (it stalled for a while, or its clock runs a
    // little slower than capture): when no write in a second found fewer
    // than two buffers waiting, the surplus goes at once, in one skip.
    std::size_t keep = WaveOutQueueLimit;
    s->LeastWaiting = std::min(s->LeastWaiting, s->Queue.Size());
    if (++s->Writes == BacklogWrites) {
        if (s->LeastWaiting > 1) keep = s->Queue.Size() - (s->LeastWaiting - 1);
        s->Writes = 0;
        s->LeastWaiting = WaveOutQueueLimit + 1;
    }
    while (s->Queue.Size() > keep) {
        s->Queue.CompleteFront();
        s->Offset = 0;
    }
    return WaveOk;
}

int TPulseWave::OutReset(TWaveHandle Handle) {
    TStream* s = Find(Handle, false);
    if (!s) return WaveInvalidHandle;
    if (s->Ready()) TPulseOperation::Forget(pa_stream_flush(s->Stream, nullptr, nullptr));
    s->Offset = 0;
    s->Queue.CompleteAll();
    return WaveOk;
}

int TPulseWave::OutClose(TWaveHandle Handle) {
    return Close(false, Handle);
}
