#include "engine/WaveStreams.h"

#include "platform/wave/WaveEvent.h"

#include <QCoreApplication>

#include <type_traits>

// The header block of a capture buffer: the wave header first, so that the
// header's address is the block's, then the links of the list of buffers alive.
struct TWaveStreams::TBufferBlock {
    TWaveHeader Header;
    TBufferBlock* Prev = nullptr;
    TBufferBlock* Next = nullptr;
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

TWaveStreams::TWaveStreams(TWaveBackend& Wave) : wave(Wave) {}

TWaveStreams::~TWaveStreams() {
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
    if (WaveReceiver) {
        QCoreApplication::removePostedEvents(WaveReceiver, TWaveEvent::InDataType());
        QCoreApplication::removePostedEvents(WaveReceiver, TWaveEvent::OutDoneType());
    }
    while (buffers) ReleaseInputBuffer(&buffers->Header);
}

void TWaveStreams::ListInputDevices(std::vector<std::string>& List) {
    List.clear();
    List.push_back("[Wave mapper]");
    const int count = wave.InDeviceCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (wave.InDeviceName(i, name) != WaveOk) name.clear();
        List.push_back(name);
    }
}

void TWaveStreams::ListOutputDevices(std::vector<std::string>& List) {
    List.clear();
    List.push_back("[None]");
    List.push_back("[Wave mapper]");
    const int count = wave.OutDeviceCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (wave.OutDeviceName(i, name) != WaveOk) name.clear();
        List.push_back(name);
    }
}

void TWaveStreams::ShowErrorBox(const char* Text) {
    if (ShowError) ShowError(Text, "error");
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

bool TWaveStreams::OpenInput() {
    if (wave.InOpen(WaveInHandle, InputDevice, WaveFormat, WaveReceiver.data()) != WaveOk)
        return false;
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
    if (On) {
        InputActive = OpenInput();
    } else {
        CloseInput();
        InputActive = false;
    }
}

bool TWaveStreams::OpenOutput() {
    if (OutputDevice < WaveDefaultDevice) return false;
    return wave.OutOpen(WaveOutHandle, OutputDevice, WaveFormat, WaveReceiver.data()) == WaveOk;
}

void TWaveStreams::CloseOutput() {
    if (OutputActive) {
        wave.OutReset(WaveOutHandle);
        wave.OutClose(WaveOutHandle);
    }
}

void TWaveStreams::SetOutputActive(bool On) {
    if (On) {
        OutputActive = OpenOutput();
    } else {
        CloseOutput();
        OutputActive = false;
    }
}

void TWaveStreams::MMWimData(TWaveHeader* Buffer) {
    // The full length, whatever was recorded into it.
    const TLevelReadings readings = AnalyzeBuffer(Buffer->Data, Buffer->BufferLength);
    FeedMeters(readings, RmsLevelChecked && RmsLevelChecked(), Meters);
    if (BufferAnalyzed) BufferAnalyzed(readings);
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
    SetInputActive(false);
    InputDevice = Index - 1;
    SetInputActive(true);
}

void TWaveStreams::OutputDevice1Click(int Index) {
    SetOutputActive(false);
    OutputDevice = Index - 2;
    SetOutputActive(true);
}

bool TWaveStreams::HandleWaveEvent(QEvent* Event) {
    if (Event->type() == TWaveEvent::InDataType()) {
        MMWimData(static_cast<TWaveEvent*>(Event)->Header);
        return true;
    }
    if (Event->type() == TWaveEvent::OutDoneType()) {
        MMWomDone(static_cast<TWaveEvent*>(Event)->Header);
        return true;
    }
    return false;
}
