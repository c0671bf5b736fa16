#include "platform/wave/PulseWave.h"

#include "platform/wave/WaveBufferQueue.h"
#include "platform/wave/WaveEvent.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

// One open stream. Its callbacks run on the main-loop thread with the lock
// held; everything else touches it from the caller's thread under the lock.
struct TPulseWave::TStream {
    TStream(pa_threaded_mainloop* L, bool In, TWaveHandle H, QObject* Receiver)
        : Loop(L), Input(In), Handle(H),
          Queue(Receiver, In ? TWaveEvent::InDataType() : TWaveEvent::OutDoneType(), H) {}

    pa_threaded_mainloop* const Loop;
    const bool Input;
    const TWaveHandle Handle;
    pa_stream* Stream = nullptr;
    bool Started = false;   // capture: buffers are being filled
    bool Failed = false;    // the device or the server has gone away
    std::size_t Offset = 0; // playback: bytes of the front buffer already written
    std::size_t FrameBytes = 4;
    TWaveBufferQueue Queue;

    static void StateCallback(pa_stream* s, void* self);
    static void ReadCallback(pa_stream* s, std::size_t bytes, void* self);
    static void WriteCallback(pa_stream* s, std::size_t bytes, void* self);
    void Record(const char* Data, std::size_t Length);
    void Feed(std::size_t Bytes);
};

class TPulseWave::TLock {
public:
    explicit TLock(pa_threaded_mainloop* Loop) : loop(Loop) { pa_threaded_mainloop_lock(loop); }
    ~TLock() { pa_threaded_mainloop_unlock(loop); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    pa_threaded_mainloop* loop;
};

namespace {

struct TWaitTimer {
    pa_threaded_mainloop* Loop;
    bool Fired = false;
};

void TimerCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    auto* t = static_cast<TWaitTimer*>(data);
    t->Fired = true;
    pa_threaded_mainloop_signal(t->Loop, 0);
}

void ContextStateCallback(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// Collects the devices of one listing.
struct TListing {
    pa_threaded_mainloop* Loop;
    std::vector<std::pair<std::uint32_t, std::pair<std::string, std::string>>> Devices;
    bool Done = false;
    bool Failed = false;

    void Add(int eol, std::uint32_t index, const char* name, const char* description) {
        if (eol < 0) Failed = true;
        if (eol != 0) {
            Done = true;
            pa_threaded_mainloop_signal(Loop, 0);
            return;
        }
        Devices.push_back({index,
                           {name ? name : "", description ? description
                                              : name      ? name
                                                          : ""}});
    }
};

void SourceInfoCallback(pa_context*, const pa_source_info* i, int eol, void* data) {
    static_cast<TListing*>(data)->Add(eol, i ? i->index : 0, i ? i->name : nullptr,
                                      i ? i->description : nullptr);
}

void SinkInfoCallback(pa_context*, const pa_sink_info* i, int eol, void* data) {
    static_cast<TListing*>(data)->Add(eol, i ? i->index : 0, i ? i->name : nullptr,
                                      i ? i->description : nullptr);
}

bool FormatSupported(const TWaveFormat& f, pa_sample_spec& sampleSpec) {
    sampleSpec.format = PA_SAMPLE_S16LE;
    sampleSpec.rate = f.SamplesPerSec;
    sampleSpec.channels = static_cast<std::uint8_t>(f.Channels);
    return f.FormatTag == WaveFormatPcm && f.BitsPerSample == 16 && f.Channels >= 1 &&
           f.Channels <= PA_CHANNELS_MAX && f.BlockAlign == f.Channels * 2 &&
           pa_sample_spec_valid(&sampleSpec);
}

} // namespace

TPulseWave::TPulseWave() : TPulseWave(TOptions{}) {}

TPulseWave::TPulseWave(TOptions Options) : options(std::move(Options)) {
    loop = pa_threaded_mainloop_new();
    if (loop && pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

TPulseWave::~TPulseWave() {
    if (!loop) return;
    {
        TLock lock(loop);
        // The owner has closed its streams; whatever is left is torn down
        // without handing buffers back, since the receivers may be gone.
        for (auto& [handle, stream] : streams) Detach(*stream);
        streams.clear();
        DropContext();
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

// Waits on the main loop until IsDone() holds or the timeout has passed.
template <class Done> bool TPulseWave::WaitFor(Done IsDone) {
    if (IsDone()) return true;
    TWaitTimer timer{loop};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    timeval when;
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(options.TimeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(api, &when, TimerCallback, &timer);
    while (!IsDone() && !timer.Fired) pa_threaded_mainloop_wait(loop);
    api->time_free(event);
    return IsDone();
}

bool TPulseWave::Connect(std::string& Error) {
    if (!loop) {
        Error = "cannot start the audio thread";
        return false;
    }
    TLock lock(loop);
    return EnsureContext(&Error);
}

bool TPulseWave::EnsureContext(std::string* Error) {
    if (!loop) return false;
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) return true;
    DropContext();

    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, options.ApplicationName.c_str());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, options.ApplicationId.c_str());
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop),
                                           options.ApplicationName.c_str(), props);
    pa_proplist_free(props);
    if (!context) {
        if (Error) *Error = "cannot create a sound server context";
        return false;
    }
    pa_context_set_state_callback(context, ContextStateCallback, loop);
    bool ready = false;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        WaitFor([this] {
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                   pa_context_get_state(context) == PA_CONTEXT_READY;
        });
        ready = pa_context_get_state(context) == PA_CONTEXT_READY;
    }
    if (!ready) {
        if (Error) {
            const int err = pa_context_errno(context);
            *Error = std::string("cannot reach the sound server: ") +
                     (err ? pa_strerror(err) : "no answer in time");
        }
        DropContext();
    }
    return ready;
}

void TPulseWave::DropContext() {
    if (!context) return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

bool TPulseWave::ListDevices(bool Input, std::vector<TDevice>& Devices) {
    Devices.clear();
    if (!EnsureContext()) return false;
    TListing listing{loop, {}};
    pa_operation* op = Input
                           ? pa_context_get_source_info_list(context, SourceInfoCallback, &listing)
                           : pa_context_get_sink_info_list(context, SinkInfoCallback, &listing);
    if (!op) return false;
    WaitFor([&] { return listing.Done; });
    if (!listing.Done) pa_operation_cancel(op); // the callback will not run again
    pa_operation_unref(op);
    if (!listing.Done || listing.Failed) return false;
    std::stable_sort(listing.Devices.begin(), listing.Devices.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, names] : listing.Devices) Devices.push_back({names.first, names.second});
    return true;
}

int TPulseWave::DeviceCount(bool Input) {
    if (!loop) return 0;
    TLock lock(loop);
    std::vector<TDevice>& cache = Input ? inDevices : outDevices;
    ListDevices(Input, cache);
    return static_cast<int>(cache.size());
}

int TPulseWave::DeviceName(bool Input, int Device, std::string& Name) {
    if (!loop) return WaveNoServer;
    TLock lock(loop);
    std::vector<TDevice>& cache = Input ? inDevices : outDevices;
    if (Device < 0) return WaveBadDevice;
    if (static_cast<std::size_t>(Device) >= cache.size()) ListDevices(Input, cache);
    if (static_cast<std::size_t>(Device) >= cache.size()) return WaveBadDevice;
    Name = cache[static_cast<std::size_t>(Device)].Description;
    return WaveOk;
}

int TPulseWave::InDeviceCount() {
    return DeviceCount(true);
}
int TPulseWave::InDeviceName(int Device, std::string& Name) {
    return DeviceName(true, Device, Name);
}
int TPulseWave::OutDeviceCount() {
    return DeviceCount(false);
}
int TPulseWave::OutDeviceName(int Device, std::string& Name) {
    return DeviceName(false, Device, Name);
}

int TPulseWave::Open(bool Input, TWaveHandle& Handle, int Device, const TWaveFormat& Format,
                     QObject* Receiver) {
    pa_sample_spec sampleSpec;
    if (!FormatSupported(Format, sampleSpec)) return WaveBadFormat;
    if (Device < WaveDefaultDevice) return WaveBadDevice;
    if (!loop) return WaveNoServer;
    TLock lock(loop);
    if (!EnsureContext()) return WaveNoServer;

    std::string deviceName;
    if (Device != WaveDefaultDevice) {
        std::vector<TDevice> devices;
        if (!ListDevices(Input, devices)) return WaveNoServer;
        if (static_cast<std::size_t>(Device) >= devices.size()) return WaveBadDevice;
        deviceName = devices[static_cast<std::size_t>(Device)].Name;
    }

    pa_channel_map map;
    pa_channel_map_init_auto(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);
    auto stream = std::make_unique<TStream>(loop, Input, nextHandle, Receiver);
    stream->FrameBytes = Format.BlockAlign;
    stream->Stream = pa_stream_new(context, Input ? "Capture" : "Monitor", &sampleSpec, &map);
    if (!stream->Stream) return WaveError;
    pa_stream_set_state_callback(stream->Stream, TStream::StateCallback, stream.get());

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
    if (Device != WaveDefaultDevice) flags |= PA_STREAM_DONT_MOVE;
    const char* dev = deviceName.empty() ? nullptr : deviceName.c_str();
    int r;
    if (Input) {
        pa_stream_set_read_callback(stream->Stream, TStream::ReadCallback, stream.get());
        r = pa_stream_connect_record(stream->Stream, dev, &attr,
                                     pa_stream_flags_t(flags | PA_STREAM_START_CORKED));
    } else {
        pa_stream_set_write_callback(stream->Stream, TStream::WriteCallback, stream.get());
        r = pa_stream_connect_playback(stream->Stream, dev, &attr, pa_stream_flags_t(flags),
                                       nullptr, nullptr);
    }
    if (r >= 0) {
        pa_stream* s = stream->Stream;
        WaitFor([s] { return pa_stream_get_state(s) != PA_STREAM_CREATING; });
    }
    if (r < 0 || pa_stream_get_state(stream->Stream) != PA_STREAM_READY) {
        const bool serverGone = pa_context_get_state(context) != PA_CONTEXT_READY;
        Detach(*stream);
        return serverGone ? WaveNoServer : WaveBadDevice;
    }
    Handle = nextHandle++;
    streams.emplace(Handle, std::move(stream));
    return WaveOk;
}

// Cuts the stream loose from the server and from its callbacks.
void TPulseWave::Detach(TStream& s) {
    if (!s.Stream) return;
    pa_stream_set_state_callback(s.Stream, nullptr, nullptr);
    pa_stream_set_read_callback(s.Stream, nullptr, nullptr);
    pa_stream_set_write_callback(s.Stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s.Stream))) pa_stream_disconnect(s.Stream);
    pa_stream_unref(s.Stream);
    s.Stream = nullptr;
}

TPulseWave::TStream* TPulseWave::Find(TWaveHandle Handle, bool Input) {
    auto it = streams.find(Handle);
    return it != streams.end() && it->second->Input == Input ? it->second.get() : nullptr;
}

int TPulseWave::Close(bool Input, TWaveHandle Handle) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    TStream* s = Find(Handle, Input);
    if (!s) return WaveInvalidHandle;
    Detach(*s);
    s->Queue.CompleteAll();
    streams.erase(Handle);
    return WaveOk;
}

void TPulseWave::TStream::StateCallback(pa_stream* s, void* self) {
    auto* stream = static_cast<TStream*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) stream->Failed = true;
    pa_threaded_mainloop_signal(stream->Loop, 0);
}

void TPulseWave::TStream::ReadCallback(pa_stream* s, std::size_t, void* self) {
    auto* stream = static_cast<TStream*>(self);
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(s, &data, &length) < 0 || length == 0) break;
        if (data && stream->Started) stream->Record(static_cast<const char*>(data), length);
        pa_stream_drop(s);
    }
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

void TPulseWave::TStream::WriteCallback(pa_stream*, std::size_t bytes, void* self) {
    static_cast<TStream*>(self)->Feed(bytes);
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

int TPulseWave::InOpen(TWaveHandle& Handle, int Device, const TWaveFormat& Format,
                       QObject* Receiver) {
    return Open(true, Handle, Device, Format, Receiver);
}

int TPulseWave::InPrepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    if (!Find(Handle, true)) return WaveInvalidHandle;
    return TWaveBufferQueue::Prepare(Header);
}

int TPulseWave::InUnprepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    if (!Find(Handle, true)) return WaveInvalidHandle;
    return TWaveBufferQueue::Unprepare(Header);
}

int TPulseWave::InAddBuffer(TWaveHandle Handle, TWaveHeader* Header) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    TStream* s = Find(Handle, true);
    if (!s) return WaveInvalidHandle;
    // A stream that has failed still takes buffers; reset and close hand them back.
    return s->Queue.Add(Header);
}

int TPulseWave::InStart(TWaveHandle Handle) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    TStream* s = Find(Handle, true);
    if (!s) return WaveInvalidHandle;
    if (s->Failed) return WaveDeviceFailed;
    pa_operation* op = pa_stream_cork(s->Stream, 0, nullptr, nullptr);
    if (!op) return WaveDeviceFailed;
    pa_operation_unref(op);
    s->Started = true;
    return WaveOk;
}

int TPulseWave::InReset(TWaveHandle Handle) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    TStream* s = Find(Handle, true);
    if (!s) return WaveInvalidHandle;
    s->Started = false;
    if (!s->Failed) {
        if (pa_operation* op = pa_stream_cork(s->Stream, 1, nullptr, nullptr))
            pa_operation_unref(op);
        if (pa_operation* op = pa_stream_flush(s->Stream, nullptr, nullptr)) pa_operation_unref(op);
    }
    s->Queue.CompleteAll();
    return WaveOk;
}

int TPulseWave::InClose(TWaveHandle Handle) {
    return Close(true, Handle);
}

int TPulseWave::OutOpen(TWaveHandle& Handle, int Device, const TWaveFormat& Format,
                        QObject* Receiver) {
    return Open(false, Handle, Device, Format, Receiver);
}

int TPulseWave::OutPrepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    if (!Find(Handle, false)) return WaveInvalidHandle;
    return TWaveBufferQueue::Prepare(Header);
}

int TPulseWave::OutUnprepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    if (!Find(Handle, false)) return WaveInvalidHandle;
    return TWaveBufferQueue::Unprepare(Header);
}

int TPulseWave::OutWrite(TWaveHandle Handle, TWaveHeader* Header) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    TStream* s = Find(Handle, false);
    if (!s) return WaveInvalidHandle;
    if (s->Failed) return WaveDeviceFailed;
    if (Header && Header->BufferLength % s->FrameBytes != 0) return WaveError;
    if (const int r = s->Queue.Add(Header)) return r;
    const std::size_t writable = pa_stream_writable_size(s->Stream);
    if (writable != std::size_t(-1)) s->Feed(writable);
    return WaveOk;
}

int TPulseWave::OutReset(TWaveHandle Handle) {
    if (!loop) return WaveInvalidHandle;
    TLock lock(loop);
    TStream* s = Find(Handle, false);
    if (!s) return WaveInvalidHandle;
    if (!s->Failed)
        if (pa_operation* op = pa_stream_flush(s->Stream, nullptr, nullptr)) pa_operation_unref(op);
    s->Offset = 0;
    s->Queue.CompleteAll();
    return WaveOk;
}

int TPulseWave::OutClose(TWaveHandle Handle) {
    return Close(false, Handle);
}
