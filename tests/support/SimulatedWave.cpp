/*
 * Plays the part of a sound server in memory. Open checks a request against the scripted failures,
 * the server state and the lists, then puts a stream with its own buffer queue into streams; the
 * other calls find it there by handle and direction. Buffers enter a queue through InAddBuffer and
 * OutWrite and leave it through Record, Play, a reset or a close. The backend's stream calls,
 * successful or refused, end up in Calls through Log, so a test can check their order and results.
 */
#include "tests/support/SimulatedWave.h"

#include "platform/wave/WaveEvent.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<TWaveDevice> Devices(const std::vector<std::string>& Names) {
    std::vector<TWaveDevice> out;
    for (const std::string& n : Names) out.push_back({n, n});
    return out;
}

bool Listed(const std::vector<TWaveDevice>& Devices, const std::string& Name) {
    return std::any_of(Devices.begin(), Devices.end(),
                       [&](const TWaveDevice& d) { return d.Name == Name; });
}

} // namespace

TSimulatedWave::TSimulatedWave(const std::vector<std::string>& InNames,
                               const std::vector<std::string>& OutNames)
    : In(Devices(InNames)), Out(Devices(OutNames)) {}

// In keeps its contents while the server is down; only the answer is empty.
std::vector<TWaveDevice> TSimulatedWave::InDevices() {
    return ServerUp ? In : std::vector<TWaveDevice>{};
}

std::vector<TWaveDevice> TSimulatedWave::OutDevices() {
    return ServerUp ? Out : std::vector<TWaveDevice>{};
}

std::vector<TWaveApplication> TSimulatedWave::Applications() {
    return ServerUp ? Apps : std::vector<TWaveApplication>{};
}

void TSimulatedWave::SetApplications(std::vector<TWaveApplication> NewApps) {
    // Runs before NewApps is moved into Apps, as it searches the new list. A capture of stream 7
    // on sink "a" goes on if the list still has 7 on "a", and fails if 7 is now on "b" or gone.
    for (auto& [handle, s] : streams) {
        if (!s.OfApplication) continue;
        const auto same = std::find_if(NewApps.begin(), NewApps.end(), [&](const auto& a) {
            return a.Index == s.Application && a.Sink == s.Sink;
        });
        if (same == NewApps.end()) Fail(handle, s);
    }
    Apps = std::move(NewApps);
    TWaveEvent::Post(watcher, TWaveEvent::DevicesType(), 0);
}

// Posts the failure once per stream, however many later changes hit it. The stream stays in the
// map with its buffers until it is closed, so that the owner can still reset it and get them back.
void TSimulatedWave::Fail(TWaveHandle Handle, TStream& Stream) {
    if (Stream.Failed) return;
    Stream.Failed = true;
    TWaveEvent::Post(Stream.Receiver, TWaveEvent::FailedType(), Handle);
}

void TSimulatedWave::SetDevices(std::vector<TWaveDevice> NewIn, std::vector<TWaveDevice> NewOut) {
    In = std::move(NewIn);
    Out = std::move(NewOut);
    // The lists are replaced first, because each named stream is looked up in the new list of its
    // direction. A stream opened with an empty name depends on no entry and survives even an empty
    // list.
    for (auto& [handle, s] : streams)
        if (!s.Device.empty() && !Listed(s.Input ? In : Out, s.Device)) Fail(handle, s);
    TWaveEvent::Post(watcher, TWaveEvent::DevicesType(), 0);
}

void TSimulatedWave::SetServer(bool Up, std::vector<TWaveDevice> NewIn,
                               std::vector<TWaveDevice> NewOut) {
    ServerUp = Up;
    In = std::move(NewIn);
    Out = std::move(NewOut);
    // Failure is final for a stream: when the server comes back, the owner has to close it and
    // open another.
    if (!Up)
        for (auto& [handle, s] : streams) Fail(handle, s);
    if (!Up) Apps.clear();
    TWaveEvent::Post(watcher, TWaveEvent::DevicesType(), 0);
}

TSimulatedWave::~TSimulatedWave() = default;

std::vector<TSimulatedWave::TCall> TSimulatedWave::CallsOf(const std::string& Op) const {
    std::vector<TCall> out;
    for (const TCall& c : Calls)
        if (c.Op == Op) out.push_back(c);
    return out;
}

// Hands Result back, so that a caller can log and return in one statement. Without a header the
// entry keeps its default one, and FirstLeft stays 0 if the buffer has no data or is shorter than
// one sample.
int TSimulatedWave::Log(const char* Op, TWaveHandle Handle, int Result, const TWaveHeader* Header,
                        const std::string& Device) {
    TCall c{Op, Handle, Device};
    if (Header) {
        c.Header = *Header;
        if (Header->Data && Header->BufferLength >= 2) std::memcpy(&c.FirstLeft, Header->Data, 2);
    }
    c.Result = Result;
    Calls.push_back(c);
    return Result;
}

// A playback handle passed to a capture call, or the reverse, gives null just like an unknown one,
// and the caller answers WaveInvalidHandle. The pointer holds until the stream is erased.
TSimulatedWave::TStream* TSimulatedWave::Find(TWaveHandle Handle, bool Input) {
    auto it = streams.find(Handle);
    return it != streams.end() && it->second.Input == Input ? &it->second : nullptr;
}

bool TSimulatedWave::IsStarted(TWaveHandle Handle) const {
    auto it = streams.find(Handle);
    return it != streams.end() && it->second.Started;
}

std::size_t TSimulatedWave::Queued(TWaveHandle Handle) const {
    auto it = streams.find(Handle);
    return it == streams.end() ? 0 : it->second.Queue->Size();
}

// The order of the checks decides which error a test sees when several apply: scripted failure,
// server, device, format. Handle is written only on success; a refused open is logged with handle
// 0.
int TSimulatedWave::Open(TWaveHandle& Handle, const std::string& Device, const TWaveFormat& Format,
                         QObject* Receiver, bool Input, const TWaveApplication* Application) {
    const char* op = Input ? "InOpen" : "OutOpen";
    // Looking up an operation that was never set yields 0, which means no failure; SetFailure with
    // 0 therefore lifts an earlier one.
    const int failure = failures[Input ? opInOpen : opOutOpen];
    if (failure) return Log(op, 0, failure, nullptr, Device);
    if (!ServerUp) return Log(op, 0, WaveNoServer, nullptr, Device);
    const std::vector<TWaveDevice>& devices = Input ? In : Out;
    // With only "a" listed, both "a" and the empty name open and "b" is refused; with nothing
    // listed, the empty name is refused too. An application's stream needs a sink instead.
    const bool listed = Application
                            ? !Application->Sink.empty()
                            : !devices.empty() && (Device.empty() || Listed(devices, Device));
    if (!listed) return Log(op, 0, WaveBadDevice, nullptr, Device);
    if (Format.FormatTag != WaveFormatPcm || Format.BlockAlign == 0)
        return Log(op, 0, WaveBadFormat, nullptr, Device);
    // Handles count up from 1 and are not reused after a close, so a late event cannot be taken
    // for one of a newer stream.
    const TWaveHandle h = nextHandle++;
    TStream s;
    s.Input = Input;
    s.Device = Device;
    if (Application) {
        s.OfApplication = true;
        s.Application = Application->Index;
        s.Sink = Application->Sink;
    }
    s.Receiver = Receiver;
    // The queue gets the receiver, the event type of its direction and the handle, which is all it
    // needs to report finished buffers by itself.
    s.Queue = std::make_unique<TWaveBufferQueue>(
        Receiver, Input ? TWaveEvent::InDataType() : TWaveEvent::OutDoneType(), h);
    streams.emplace(h, std::move(s));
    Handle = h;
    return Log(op, h, WaveOk, nullptr, Device);
}

int TSimulatedWave::InOpen(TWaveHandle& Handle, const std::string& Device,
                           const TWaveFormat& Format, QObject* Receiver) {
    return Open(Handle, Device, Format, Receiver, true);
}

int TSimulatedWave::InOpenApplication(TWaveHandle& Handle, std::uint32_t Stream,
                                      const TWaveFormat& Format, QObject* Receiver) {
    const auto app = std::find_if(Apps.begin(), Apps.end(),
                                  [&](const TWaveApplication& a) { return a.Index == Stream; });
    // A stream that is not in Apps gets an entry without a sink. Open then refuses it with
    // WaveBadDevice after the usual earlier checks, and the attempt is logged like the others.
    const TWaveApplication unlisted{Stream, {}, {}, {}};
    return Open(Handle, "application " + std::to_string(Stream), Format, Receiver, true,
                app == Apps.end() ? &unlisted : &*app);
}

int TSimulatedWave::InPrepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (int f = failures[opInPrepare]) return Log("InPrepare", Handle, f, Header);
    if (!Find(Handle, true)) return Log("InPrepare", Handle, WaveInvalidHandle, Header);
    // Copied before the call, so that the log shows the header as it came in, whatever Prepare
    // does to it.
    const TWaveHeader before = Header ? *Header : TWaveHeader{};
    const int r = TWaveBufferQueue::Prepare(Header);
    Log("InPrepare", Handle, r, Header ? &before : nullptr);
    return r;
}

int TSimulatedWave::InUnprepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!Find(Handle, true)) return Log("InUnprepare", Handle, WaveInvalidHandle, Header);
    return Log("InUnprepare", Handle, TWaveBufferQueue::Unprepare(Header), Header);
}

int TSimulatedWave::InAddBuffer(TWaveHandle Handle, TWaveHeader* Header) {
    if (int f = failures[opInAddBuffer]) return Log("InAddBuffer", Handle, f, Header);
    TStream* s = Find(Handle, true);
    if (!s) return Log("InAddBuffer", Handle, WaveInvalidHandle, Header);
    return Log("InAddBuffer", Handle, s->Queue->Add(Header), Header);
}

int TSimulatedWave::InStart(TWaveHandle Handle) {
    if (int f = failures[opInStart]) return Log("InStart", Handle, f);
    TStream* s = Find(Handle, true);
    if (!s) return Log("InStart", Handle, WaveInvalidHandle);
    // A failed stream can be started as well, but Record still delivers nothing to it.
    s->Started = true;
    return Log("InStart", Handle, WaveOk);
}

int TSimulatedWave::InReset(TWaveHandle Handle) {
    TStream* s = Find(Handle, true);
    if (!s) return Log("InReset", Handle, WaveInvalidHandle);
    // After a reset, Record ignores the stream until InStart is called again. The queued buffers
    // go back even if they are empty or partly filled.
    s->Started = false;
    s->Queue->CompleteAll();
    return Log("InReset", Handle, WaveOk);
}

int TSimulatedWave::InClose(TWaveHandle Handle) {
    TStream* s = Find(Handle, true);
    if (!s) return Log("InClose", Handle, WaveInvalidHandle);
    // Must come before the erase, which destroys the queue; this way a close without a reset also
    // returns the buffers.
    s->Queue->CompleteAll();
    streams.erase(Handle);
    return Log("InClose", Handle, WaveOk);
}

int TSimulatedWave::OutOpen(TWaveHandle& Handle, const std::string& Device,
                            const TWaveFormat& Format, QObject* Receiver) {
    return Open(Handle, Device, Format, Receiver, false);
}

int TSimulatedWave::OutPrepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (int f = failures[opOutPrepare]) return Log("OutPrepare", Handle, f, Header);
    if (!Find(Handle, false)) return Log("OutPrepare", Handle, WaveInvalidHandle, Header);
    return Log("OutPrepare", Handle, TWaveBufferQueue::Prepare(Header), Header);
}

int TSimulatedWave::OutUnprepare(TWaveHandle Handle, TWaveHeader* Header) {
    if (!Find(Handle, false)) return Log("OutUnprepare", Handle, WaveInvalidHandle, Header);
    return Log("OutUnprepare", Handle, TWaveBufferQueue::Unprepare(Header), Header);
}

int TSimulatedWave::OutWrite(TWaveHandle Handle, TWaveHeader* Header) {
    if (int f = failures[opOutWrite]) return Log("OutWrite", Handle, f, Header);
    TStream* s = Find(Handle, false);
    if (!s) return Log("OutWrite", Handle, WaveInvalidHandle, Header);
    if (s->Failed) return Log("OutWrite", Handle, WaveDeviceFailed, Header);
    // The result is taken before the queue is trimmed, so a write that pushes an older buffer out
    // still reports its own success.
    const int r = Log("OutWrite", Handle, s->Queue->Add(Header), Header);
    // The oldest beyond the limit go back unplayed.
    while (s->Queue->Size() > WaveOutQueueLimit) s->Queue->CompleteFront();
    return r;
}

int TSimulatedWave::OutReset(TWaveHandle Handle) {
    TStream* s = Find(Handle, false);
    if (!s) return Log("OutReset", Handle, WaveInvalidHandle);
    // Failed is not checked here, so the buffers of a failed stream can be fetched back.
    s->Queue->CompleteAll();
    return Log("OutReset", Handle, WaveOk);
}

int TSimulatedWave::OutClose(TWaveHandle Handle) {
    TStream* s = Find(Handle, false);
    if (!s) return Log("OutClose", Handle, WaveInvalidHandle);
    s->Queue->CompleteAll();
    streams.erase(Handle);
    return Log("OutClose", Handle, WaveOk);
}

// BytesRecorded holds the fill position between calls. With two queued buffers of 4 bytes, 6 bytes
// complete the first, leave 2 in the second and return 1; 2 more bytes complete the second. What
// is left when the queue runs empty is lost.
int TSimulatedWave::Record(TWaveHandle Handle, const void* Data, std::size_t Length) {
    TStream* s = Find(Handle, true);
    if (!s || !s->Started || s->Failed) return 0;
    const auto* p = static_cast<const char*>(Data);
    int filled = 0;
    while (Length > 0 && !s->Queue->Empty()) {
        TWaveHeader* h = s->Queue->Front();
        const std::size_t take = std::min<std::size_t>(Length, h->BufferLength - h->BytesRecorded);
        std::memcpy(h->Data + h->BytesRecorded, p, take);
        h->BytesRecorded += static_cast<std::uint32_t>(take);
        p += take;
        Length -= take;
        if (h->BytesRecorded == h->BufferLength) {
            s->Queue->CompleteFront();
            ++filled;
        }
    }
    return filled;
}

int TSimulatedWave::Play(TWaveHandle Handle, int Count) {
    TStream* s = Find(Handle, false);
    int played = 0;
    // Asking for 5 with 2 queued plays 2. An unknown, capture or failed handle plays none and
    // returns 0.
    while (s && !s->Failed && played < Count && !s->Queue->Empty()) {
        s->Queue->CompleteFront();
        ++played;
    }
    return played;
}

// Looks in the map directly, as Find would need the direction; an unknown handle is ignored.
void TSimulatedWave::FailStream(TWaveHandle Handle) {
    auto it = streams.find(Handle);
    if (it != streams.end()) Fail(Handle, it->second);
}

// Only posts the event: the stream's state is untouched, so Record can go on filling its buffers
// afterwards.
void TSimulatedWave::StallStream(TWaveHandle Handle) {
    auto it = streams.find(Handle);
    if (it != streams.end())
        TWaveEvent::Post(it->second.Receiver, TWaveEvent::StalledType(), Handle);
}
