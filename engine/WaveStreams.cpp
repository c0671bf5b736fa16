#include "engine/WaveStreams.h"

#include "platform/wave/WaveEvent.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <type_traits>

// The header block of a capture buffer: the wave header first, so that the
// header's address is the block's, then the links of the list of buffers
// alive and the capture stream it was queued on.
struct TWaveStreams::TBufferBlock {
    TWaveHeader Header;
    TBufferBlock* Prev = nullptr;
    TBufferBlock* Next = nullptr;
    TWaveHandle Stream = 0;
};

TWaveFormat CaptureWaveFormat() {
    TWaveFormat f;
    f.FormatTag = WaveFormatPcm;
    f.Channels = 2;
    f.SamplesPerSec = 44100;
    f.BitsPerSample = 16;
    f.BlockAlign = static_cast<std::uint16_t>(f.Channels * (f.BitsPerSample / 8));
    f.AvgBytesPerSec = f.SamplesPerSec * f.BlockAlign;
    f.ExtraSize = 0;
    return f;
}

namespace {

// Posted after the buffers a lost capture stream hands back, so that the
// meters come to rest after the last of them.
QEvent::Type RestType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool Listed(const std::vector<TWaveDevice>& Devices, const std::string& Name) {
    return std::any_of(Devices.begin(), Devices.end(),
                       [&](const TWaveDevice& d) { return d.Name == Name; });
}

// The submenu entries: the fixed items, the listed devices, then the chosen
// device if it is gone. Number is the chosen item's number less Fixed.
std::vector<TDeviceEntry> Entries(std::vector<TDeviceEntry> Fixed,
                                  const std::vector<TWaveDevice>& Devices, std::int32_t Number,
                                  bool ByPosition, const std::string& Name,
                                  const std::string& Caption) {
    const bool named = Number >= 0 && !ByPosition && !Name.empty();
    for (const TWaveDevice& d : Devices)
        Fixed.push_back({d.Description, d.Name, true, named && d.Name == Name, false, {}});
    if (named && !Listed(Devices, Name))
        Fixed.push_back({Caption.empty() ? Name : Caption, Name, false, true, false, {}});
    return Fixed;
}

// The position of the chosen named device among Entries, less Fixed.
void Renumber(const std::vector<TDeviceEntry>& Entries, std::int32_t Fixed, std::int32_t& Number,
              const std::string& Name) {
    if (Number < 0 || Name.empty()) return;
    for (std::size_t i = static_cast<std::size_t>(Fixed); i < Entries.size(); ++i)
        if (!Entries[i].Application && Entries[i].Name == Name)
            Number = static_cast<std::int32_t>(i) - Fixed;
}

// An application's caption: its name, with the stream's media name when
// the application plays more than one stream (Shared).
std::string ApplicationCaption(const std::string& Name, const std::string& Media, bool Shared) {
    return Shared && !Media.empty() ? Name + ": " + Media : Name;
}

} // namespace

TWaveStreams::TWaveStreams(TWaveBackend& Wave, QObject* Parent) : QObject(Parent), wave(Wave) {
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, [this] {
        Reopen();
        emit DevicesChanged();
    });
    restFeed.setInterval(RestFeedMs);
    connect(&restFeed, &QTimer::timeout, this, [this] {
        FeedRest();
        emit WaveEventHandled();
    });
    wave.Watch(this);
    RefreshDevices();
}

TWaveStreams::~TWaveStreams() {
    retry.stop();
    restFeed.stop();
    wave.Watch(nullptr);
    // Normally both streams are closed by now and their buffers handled.
    if (InputActive) {
        wave.InReset(WaveInHandle);
        wave.InClose(WaveInHandle);
        InputActive = false;
    }
    if (OutputActive) {
        wave.OutReset(WaveOutHandle);
        wave.OutClose(WaveOutHandle);
        OutputActive = false;
    }
    // Notifications not delivered yet are dropped; their buffers, and those
    // waiting in the delay chain, are freed with the rest.
    QCoreApplication::removePostedEvents(this);
    while (buffers) ReleaseInputBuffer(&buffers->Header);
}

std::vector<TDeviceEntry> TWaveStreams::InputEntries() const {
    const bool device = InputApplication.empty();
    std::vector<TDeviceEntry> entries = Entries(
        {{"[Wave mapper]", "", true, device && InputDevice == WaveDefaultDevice, false, {}}},
        inDevices, device ? InputDevice : WaveDefaultDevice, inputByPosition, InputDeviceName,
        inputCaption);
    const TWaveApplication* chosen = ChosenStream();
    for (const TWaveApplication& a : applications) {
        const bool shared = std::count_if(applications.begin(), applications.end(),
                                          [&](const auto& b) { return b.Name == a.Name; }) > 1;
        entries.push_back({ApplicationCaption(a.Name, a.Media, shared), a.Name, true,
                           chosen && chosen->Index == a.Index, true, a.Media});
    }
    if (!device && !chosen)
        entries.push_back({InputApplication, InputApplication, false, true, true, inputMedia});
    return entries;
}

std::vector<TDeviceEntry> TWaveStreams::OutputEntries() const {
    return Entries({{"[None]", "", true, OutputDevice == NoOutputDevice, false, {}},
                    {"[Wave mapper]", "", true, OutputDevice == WaveDefaultDevice, false, {}}},
                   outDevices, OutputDevice, outputByPosition, OutputDeviceName, outputCaption);
}

void TWaveStreams::ListInputDevices(std::vector<std::string>& List) {
    List.clear();
    for (const TDeviceEntry& e : InputEntries()) List.push_back(e.Caption);
}

void TWaveStreams::ListOutputDevices(std::vector<std::string>& List) {
    List.clear();
    for (const TDeviceEntry& e : OutputEntries()) List.push_back(e.Caption);
}

void TWaveStreams::ChooseInputDevice(std::int32_t Number, const std::string& Name) {
    InputDevice = Number;
    InputDeviceName = Number >= 0 ? Name : std::string();
    inputCaption.clear();
    inputByPosition = Number >= 0 && Name.empty();
    ResolvePositions();
}

void TWaveStreams::ChooseOutputDevice(std::int32_t Number, const std::string& Name) {
    OutputDevice = Number;
    OutputDeviceName = Number >= 0 ? Name : std::string();
    outputCaption.clear();
    outputByPosition = Number >= 0 && Name.empty();
    ResolvePositions();
}

void TWaveStreams::ChooseInputApplication(const std::string& Name) {
    InputApplication = Name;
    inputMedia.clear();
}

const TWaveApplication* TWaveStreams::ChosenStream() const {
    if (InputApplication.empty()) return nullptr;
    const TWaveApplication* first = nullptr;
    const TWaveApplication* sameMedia = nullptr;
    for (const TWaveApplication& a : applications) {
        if (a.Name != InputApplication) continue;
        if (InputActive && a.Index == inputStream) return &a;
        if (!sameMedia && a.Media == inputMedia) sameMedia = &a;
        if (!first) first = &a;
    }
    return sameMedia ? sameMedia : first;
}

// Numbers read without a name become the devices at those positions of the
// first list the server gives; a number past its end chooses no device.
void TWaveStreams::ResolvePositions() {
    if (connected && inputByPosition) {
        inputByPosition = false;
        const auto i = static_cast<std::size_t>(InputDevice);
        if (i < inDevices.size()) InputDeviceName = inDevices[i].Name;
    }
    if (connected && outputByPosition) {
        outputByPosition = false;
        const auto i = static_cast<std::size_t>(OutputDevice);
        if (i < outDevices.size()) OutputDeviceName = outDevices[i].Name;
    }
    for (const TWaveDevice& d : inDevices)
        if (InputDevice >= 0 && d.Name == InputDeviceName) inputCaption = d.Description;
    for (const TWaveDevice& d : outDevices)
        if (OutputDevice >= 0 && d.Name == OutputDeviceName) outputCaption = d.Description;
    Renumber(InputEntries(), 1, InputDevice, InputDeviceName);
    Renumber(OutputEntries(), 2, OutputDevice, OutputDeviceName);
}

void TWaveStreams::RefreshDevices() {
    connected = wave.Connected();
    inDevices = wave.InDevices();
    outDevices = wave.OutDevices();
    applications = wave.Applications();
    ResolvePositions();
}

bool TWaveStreams::InputOpenable() const {
    if (!InputApplication.empty()) return ChosenStream() != nullptr;
    if (InputDevice == WaveDefaultDevice) return !inDevices.empty();
    return InputDevice >= 0 && !InputDeviceName.empty() && Listed(inDevices, InputDeviceName);
}

bool TWaveStreams::OutputOpenable() const {
    if (OutputDevice == WaveDefaultDevice) return !outDevices.empty();
    return OutputDevice >= 0 && !OutputDeviceName.empty() && Listed(outDevices, OutputDeviceName);
}

// Opens the streams the owner wants and that can run now.
void TWaveStreams::Reopen() {
    if (!connected) return;
    if (inputWanted && !InputActive && InputOpenable()) {
        InputActive = OpenInput();
        inputStalled = false;
    }
    if (outputWanted && !OutputActive && OutputOpenable()) OutputActive = OpenOutput();
}

// A stream's device or server went away: the stream is closed (its buffers
// come back as usual), the meters come to rest after them, and the stream
// opens again when it can.
void TWaveStreams::StreamFailed(TWaveHandle Handle) {
    if (InputActive && Handle == WaveInHandle) LoseInput();
    if (OutputActive && Handle == WaveOutHandle) {
        CloseOutput();
        OutputActive = false;
    }
    retry.start(StreamRetryMs);
}

void TWaveStreams::LoseInput() {
    CloseInput();
    InputActive = false;
    inputStalled = false;
    QCoreApplication::postEvent(this, new QEvent(RestType()));
}

void TWaveStreams::FollowApplication() {
    if (!InputActive || InputApplication.empty()) return;
    const TWaveApplication* now = ChosenStream();
    if (!now || now->Index != inputStream || now->Sink != inputStreamSink) LoseInput();
}

void TWaveStreams::RestMeters() {
    static const char silence[CaptureBufferBytes] = {};
    FeedMeters(AnalyzeBuffer(silence, CaptureBufferBytes), RmsLevelChecked && RmsLevelChecked(),
               Meters);
    // Silence leaves the lamps as the last sound set them; with no sound
    // coming they say nothing.
    for (ILampMeter* lamp : {Meters.LedsMeter1, Meters.LedsMeter2, Meters.LedsMeter3})
        lamp->SetValue(0);
    Meters.StereoMeter1->SetValue(50);
    Meters.PhaseMeter1->SetValue(50);
    if (!restFeed.isActive()) restFeed.start();
}

// The bars step their held peaks once per paint, and a paint follows a feed:
// without feeds a lost capture would leave its last peaks standing.
void TWaveStreams::FeedRest() {
    if (!InputActive || inputStalled) RestMeters();
    const bool rest = Meters.PeekMeter1->PeaksAtRest() && Meters.PeekMeter2->PeaksAtRest() &&
                      Meters.PeekMeter3->PeaksAtRest();
    if ((InputActive && !inputStalled) || rest) restFeed.stop();
}

TStreamState TWaveStreams::InputState() const {
    if (!inputWanted) return TStreamState::Off;
    if (InputActive) return inputStalled ? TStreamState::NoSignal : TStreamState::Running;
    return connected ? TStreamState::NoDevice : TStreamState::NoServer;
}

TStreamState TWaveStreams::OutputState() const {
    if (!outputWanted || OutputDevice < WaveDefaultDevice) return TStreamState::Off;
    if (OutputActive) return TStreamState::Running;
    return connected ? TStreamState::NoDevice : TStreamState::NoServer;
}

void TWaveStreams::ShowErrorBox(const char* Text) {
    emit ErrorRaised(QString::fromLatin1(Text), QStringLiteral("error"));
}

void TWaveStreams::QueueInputBuffer() {
    auto* block = new TBufferBlock;
    block->Header.Data = new char[CaptureBlockBytes]();
    block->Header.BufferLength = CaptureBufferBytes;
    block->Header.BytesRecorded = 0;
    block->Header.User = 0;
    block->Header.Flags = WaveHeaderBeginLoop;
    block->Header.Loops = 0;
    block->Header.Next = nullptr;
    block->Header.Reserved = 0;
    block->Stream = WaveInHandle;
    block->Next = buffers;
    if (buffers) buffers->Prev = block;
    buffers = block;
    ++alive;

    if (wave.InPrepare(WaveInHandle, &block->Header) != WaveOk) ShowErrorBox("In Prepare error");
    if (wave.InAddBuffer(WaveInHandle, &block->Header) != WaveOk) {
        ShowErrorBox("Add buffer error");
        // Never handed back by the stream: freed here.
        ReleaseInputBuffer(&block->Header);
    }
}

void TWaveStreams::ReleaseInputBuffer(TWaveHeader* Buffer) {
    // The result is not looked at: after a switch or at shutdown the handle
    // is a newer or a closed one.
    wave.InUnprepare(WaveInHandle, Buffer);
    static_assert(std::is_standard_layout_v<TBufferBlock>); // Header sits at offset 0
    auto* block = reinterpret_cast<TBufferBlock*>(Buffer);
    if (block->Prev)
        block->Prev->Next = block->Next;
    else
        buffers = block->Next;
    if (block->Next) block->Next->Prev = block->Prev;
    --alive;
    delete[] block->Header.Data;
    delete block;
}

void TWaveStreams::ForwardToOutput(TWaveHeader* Buffer) {
    OutputDelay[3] = OutputDelay[2];
    OutputDelay[2] = OutputDelay[1];
    OutputDelay[1] = OutputDelay[0];
    OutputDelay[0] = Buffer;
    TWaveHeader* oldest = OutputDelay[3];
    if (!oldest) return;
    // From here on the monitor stream owns the oldest buffer, or it is
    // released at once; slot 3 is not used again.
    int result = wave.OutPrepare(WaveOutHandle, oldest);
    if (result == WaveOk) result = wave.OutWrite(WaveOutHandle, oldest);
    if (result != WaveOk) ReleaseInputBuffer(oldest);
}

bool TWaveStreams::OpenCapture() {
    if (!InputApplication.empty()) {
        const TWaveApplication* stream = ChosenStream();
        if (!stream ||
            wave.InOpenApplication(WaveInHandle, stream->Index, WaveFormat, this) != WaveOk)
            return false;
        inputStream = stream->Index;
        inputStreamSink = stream->Sink;
        inputMedia = stream->Media;
        return true;
    }
    // A number that names no device opens nothing.
    if (InputDevice < WaveDefaultDevice || (InputDevice >= 0 && InputDeviceName.empty()))
        return false;
    const std::string device = InputDevice >= 0 ? InputDeviceName : std::string();
    return wave.InOpen(WaveInHandle, device, WaveFormat, this) == WaveOk;
}

bool TWaveStreams::OpenInput() {
    if (!OpenCapture()) return false;
    for (int i = 0; i < CaptureBuffersQueued; ++i) QueueInputBuffer();
    if (wave.InStart(WaveInHandle) == WaveOk) return true;
    // A stream that will not start is closed at once; its buffers come back
    // and are released like any other.
    wave.InReset(WaveInHandle);
    wave.InClose(WaveInHandle);
    return false;
}

void TWaveStreams::CloseInput() {
    if (InputActive) {
        wave.InReset(WaveInHandle);
        wave.InClose(WaveInHandle);
    }
    Meters.StereoMeter1->SetValue(50);
    Meters.PhaseMeter1->SetValue(50);
}

void TWaveStreams::SetInputActive(bool On) {
    inputWanted = On;
    inputStalled = false;
    if (On) {
        InputActive = OpenInput();
    } else {
        CloseInput();
        InputActive = false;
    }
    emit DevicesChanged();
}

bool TWaveStreams::OpenOutput() {
    if (OutputDevice < WaveDefaultDevice || (OutputDevice >= 0 && OutputDeviceName.empty()))
        return false;
    const std::string device = OutputDevice >= 0 ? OutputDeviceName : std::string();
    return wave.OutOpen(WaveOutHandle, device, WaveFormat, this) == WaveOk;
}

void TWaveStreams::CloseOutput() {
    if (OutputActive) {
        wave.OutReset(WaveOutHandle);
        wave.OutClose(WaveOutHandle);
    }
}

void TWaveStreams::SetOutputActive(bool On) {
    outputWanted = On;
    if (On) {
        OutputActive = OpenOutput();
    } else {
        CloseOutput();
        OutputActive = false;
    }
    emit DevicesChanged();
}

void TWaveStreams::MMWimData(TWaveHeader* Buffer) {
    // The full length, whatever was recorded into it.
    const TLevelReadings readings = AnalyzeBuffer(Buffer->Data, Buffer->BufferLength);
    FeedMeters(readings, RmsLevelChecked && RmsLevelChecked(), Meters);
    emit BufferAnalyzed(readings);
    // Only the stream metered now: not what a stream closed since hands back.
    if (CaptureTap && reinterpret_cast<TBufferBlock*>(Buffer)->Stream == WaveInHandle) {
        std::int16_t samples[CaptureBufferBytes / sizeof(std::int16_t)];
        // What was recorded: a buffer a reset hands back holds less, or nothing.
        const std::size_t bytes = std::min<std::size_t>(Buffer->BytesRecorded, sizeof samples);
        std::memcpy(samples, Buffer->Data, bytes);
        if (const std::size_t frames = bytes / WaveFormat.BlockAlign) CaptureTap(samples, frames);
    }
    if (OutputActive)
        ForwardToOutput(Buffer);
    else
        ReleaseInputBuffer(Buffer);
    if (InputActive) QueueInputBuffer();
}

void TWaveStreams::MMWomDone(TWaveHeader* Buffer) {
    ReleaseInputBuffer(Buffer);
}

void TWaveStreams::Inputdevice1Click(int Index) {
    const std::vector<TDeviceEntry> entries = InputEntries();
    if (Index < 0 || static_cast<std::size_t>(Index) >= entries.size()) return;
    const TDeviceEntry picked = entries[static_cast<std::size_t>(Index)];
    SetInputActive(false);
    InputApplication = picked.Application ? picked.Name : std::string();
    inputMedia = picked.Media;
    if (picked.Application) {
        SetInputActive(true);
        return;
    }
    InputDevice = Index - 1;
    InputDeviceName = picked.Name;
    inputCaption = InputDevice >= 0 ? picked.Caption : std::string();
    inputByPosition = false;
    SetInputActive(true);
}

void TWaveStreams::OutputDevice1Click(int Index) {
    const std::vector<TDeviceEntry> entries = OutputEntries();
    if (Index < 0 || static_cast<std::size_t>(Index) >= entries.size()) return;
    const TDeviceEntry picked = entries[static_cast<std::size_t>(Index)];
    SetOutputActive(false);
    OutputDevice = Index - 2;
    OutputDeviceName = picked.Name;
    outputCaption = OutputDevice >= 0 ? picked.Caption : std::string();
    outputByPosition = false;
    SetOutputActive(true);
}

bool TWaveStreams::event(QEvent* Event) {
    if (!HandleWaveEvent(Event)) return QObject::event(Event);
    emit WaveEventHandled();
    return true;
}

bool TWaveStreams::HandleWaveEvent(QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type == RestType()) {
        if (!InputActive || inputStalled) RestMeters();
        return true;
    }
    if (type != TWaveEvent::InDataType() && type != TWaveEvent::OutDoneType() &&
        type != TWaveEvent::FailedType() && type != TWaveEvent::StalledType() &&
        type != TWaveEvent::DevicesType())
        return false;
    const auto* e = static_cast<TWaveEvent*>(Event);
    if (type == TWaveEvent::InDataType()) {
        if (inputStalled && InputActive && e->Handle == WaveInHandle) {
            inputStalled = false;
            emit DevicesChanged();
        }
        MMWimData(e->Header);
    } else if (type == TWaveEvent::OutDoneType()) {
        MMWomDone(e->Header);
    } else if (type == TWaveEvent::FailedType()) {
        StreamFailed(e->Handle);
        emit DevicesChanged();
    } else if (type == TWaveEvent::StalledType()) {
        if (InputActive && e->Handle == WaveInHandle && !inputStalled) {
            inputStalled = true;
            RestMeters();
            emit DevicesChanged();
        }
    } else {
        RefreshDevices();
        FollowApplication();
        Reopen();
        emit DevicesChanged();
    }
    return true;
}
