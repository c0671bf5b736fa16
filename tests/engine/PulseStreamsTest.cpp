// The stream logic on a real PulseAudio server of the test's own, fed through
// pipe sources: a device or the whole server going away mid-stream and
// coming back.
#include "engine/MeterCallLog.h"
#include "engine/WaveStreams.h"
#include "platform/wave/PulseWave.h"
#include "tests/support/PacedWriter.h"
#include "tests/support/Player.h"
#include "tests/support/PrivateSoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A full-scale square wave on the left, silence on the right.
std::vector<char> Square() {
    std::vector<char> b(441 * 2 * 4, 0);
    for (std::size_t f = 0; f < 441 * 2; ++f) {
        const std::int16_t v = f % 2 ? -32768 : 32767;
        std::memcpy(&b[f * 4], &v, 2);
    }
    return b;
}

// The arguments of a pipe source module.
std::string PipeArgs(const std::string& Name, const std::string& Fifo) {
    return "source_name=" + Name + " file=" + Fifo +
           " format=s16le rate=44100 channels=2 source_properties=device.description=" + Name;
}

std::string PipeSource(const std::string& Name, const std::string& Fifo) {
    return "module-pipe-source " + PipeArgs(Name, Fifo);
}

class PulseStreams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start({PipeSource("PipeA", server.Path("fifo-a")),
                                  "module-null-sink sink_name=out "
                                  "sink_properties=device.description=Out"}))
            << server.Log();
        wave = std::make_unique<TPulseWave>();
        streams = std::make_unique<TWaveStreams>(*wave);
        streams->Meters = log.Meters();
        streams->WaveFormat = CaptureWaveFormat();
        QObject::connect(streams.get(), &TWaveStreams::ErrorRaised,
                         [this](const QString& Text) { boxes.push_back(Text.toStdString()); });
        QObject::connect(streams.get(), &TWaveStreams::BufferAnalyzed,
                         [this](const TLevelReadings& r) {
                             ++analysed;
                             if (r.PeakLeft == 255) ++loud;
                         });
    }

    void TearDown() override {
        streams->SetInputActive(false);
        streams->SetOutputActive(false);
        QCoreApplication::sendPostedEvents();
        EXPECT_LE(streams->BuffersAlive(), 3u); // only the delay chain holds buffers now
        streams.reset();
        wave.reset();
        EXPECT_TRUE(boxes.empty());
    }

    // Runs the event loop until Count more loud buffers have been analysed, or
    // the deadline passes. True when they came.
    bool WaitForLoud(int Count, int TimeoutMs = 10000) {
        const int goal = loud + Count;
        QElapsedTimer t;
        t.start();
        while (loud < goal && t.elapsed() < TimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return loud >= goal;
    }

    // Runs the event loop for Ms milliseconds; returns the buffers analysed.
    int Pump(int Ms) {
        const int before = analysed;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return analysed - before;
    }

    // The submenu position of the named input or output device, once the
    // server has listed it.
    int Item(bool Input, const std::string& Name) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            std::vector<std::string> list;
            Input ? streams->ListInputDevices(list) : streams->ListOutputDevices(list);
            if (std::find(list.begin(), list.end(), Name) != list.end()) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        std::vector<std::string> list;
        Input ? streams->ListInputDevices(list) : streams->ListOutputDevices(list);
        const auto it = std::find(list.begin(), list.end(), Name);
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    }

    TPrivateSoundServer server;
    TMeterCallLog log;
    std::unique_ptr<TPulseWave> wave;
    std::unique_ptr<TWaveStreams> streams;
    std::vector<std::string> boxes;
    int analysed = 0, loud = 0;
};

TEST_F(PulseStreams, DeviceGoneMidStreamThenAnotherOpens) {
    TPacedWriter a(server.Path("fifo-a"), Square());
    const int item = Item(true, "PipeA");
    ASSERT_GT(item, 0);
    streams->Inputdevice1Click(item);
    ASSERT_TRUE(streams->InputActive);
    ASSERT_TRUE(WaitForLoud(20));

    // The pipe source goes away: the meters stop, the buffers stay accounted for.
    const std::string module = server.ModuleWith("source_name=PipeA");
    ASSERT_FALSE(module.empty());
    ASSERT_NE(server.Pactl({"unload-module", module}), "");
    Pump(500);
    EXPECT_EQ(Pump(500), 0);
    EXPECT_FALSE(streams->InputActive); // closed, its buffers handed back and freed
    EXPECT_EQ(streams->InputState(), TStreamState::NoDevice);
    EXPECT_EQ(streams->BuffersAlive(), 0u);

    // Another device opens.
    ASSERT_NE(server.Pactl(
                  {"load-module", "module-pipe-source", PipeArgs("PipeB", server.Path("fifo-b"))}),
              "");
    TPacedWriter b(server.Path("fifo-b"), Square());
    const int itemB = Item(true, "PipeB");
    ASSERT_GT(itemB, 0);
    streams->Inputdevice1Click(itemB);
    ASSERT_TRUE(streams->InputActive);
    ASSERT_TRUE(WaitForLoud(20));
    EXPECT_EQ(streams->BuffersAlive(), 4u);
}

// The server goes away mid-stream: nothing blocks, the streams wait; when
// it is back they open again by themselves.
TEST_F(PulseStreams, ServerGoneMidStreamThenBack) {
    auto writer = std::make_unique<TPacedWriter>(server.Path("fifo-a"), Square());
    streams->ChooseInputDevice(Item(true, "PipeA") - 1, "");
    streams->ChooseOutputDevice(Item(false, "Out") - 2, "");
    streams->SetInputActive(true);
    streams->SetOutputActive(true);
    ASSERT_TRUE(streams->InputActive);
    ASSERT_TRUE(streams->OutputActive);
    ASSERT_TRUE(WaitForLoud(50));

    server.Stop();
    writer.reset();
    Pump(500);
    EXPECT_EQ(Pump(500), 0);
    EXPECT_EQ(streams->InputState(), TStreamState::NoServer);
    std::vector<std::string> inputs;
    streams->ListInputDevices(inputs);
    EXPECT_EQ(inputs, (std::vector<std::string>{"[Wave mapper]", "PipeA"})); // chosen, gone

    ASSERT_TRUE(server.Start({PipeSource("PipeA", server.Path("fifo-a")),
                              "module-null-sink sink_name=out "
                              "sink_properties=device.description=Out"}))
        << server.Log();
    writer = std::make_unique<TPacedWriter>(server.Path("fifo-a"), Square());
    ASSERT_TRUE(WaitForLoud(20));
    EXPECT_TRUE(streams->InputActive);
    EXPECT_TRUE(streams->OutputActive);
}

// The applications' streams are other clients' only: the monitor path's
// playback stream is not among them, a player is, with its sink; a stream
// number that is not listed opens nothing.
TEST_F(PulseStreams, ApplicationsAreOtherClientsStreams) {
    TPacedWriter a(server.Path("fifo-a"), Square());
    streams->ChooseInputDevice(Item(true, "PipeA") - 1, "");
    streams->ChooseOutputDevice(Item(false, "Out") - 2, "");
    streams->SetInputActive(true);
    streams->SetOutputActive(true);
    ASSERT_TRUE(WaitForLoud(20));
    TPlayer player("out", [](std::vector<std::int16_t>& Frames, std::int64_t) {
        std::fill(Frames.begin(), Frames.end(), std::int16_t(1000));
    });
    QElapsedTimer t;
    t.start();
    while (wave->Applications().empty() && t.elapsed() < 5000) Pump(20);
    Pump(300);
    const std::vector<TWaveApplication> apps = wave->Applications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].Sink, "out");
    EXPECT_NE(apps[0].Name, "Velquist");
    // Both streams play on the sink.
    const std::string inputs = server.Pactl({"list", "short", "sink-inputs"});
    const auto lines =
        std::count(inputs.begin(), inputs.end(), '\n') + (!inputs.empty() && inputs.back() != '\n');
    EXPECT_EQ(lines, 2) << inputs;

    TWaveHandle handle = 0;
    EXPECT_EQ(
        wave->InOpenApplication(handle, apps[0].Index + 1000, CaptureWaveFormat(), streams.get()),
        WaveBadDevice);
    EXPECT_EQ(handle, 0u);
}

} // namespace
