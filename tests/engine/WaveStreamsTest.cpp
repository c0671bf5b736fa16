// The capture and monitor streams against the simulated wave backend: buffer
// life, the delay chain, device switches, failures and shutdown.
#include "engine/WaveStreams.h"
#include "engine/MeterCallLog.h"
#include "engine/WaveEventTarget.h"
#include "platform/wave/SimulatedWave.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The main window's part in the tests: meters, option, error box, receiver.
struct Rig {
    TSimulatedWave wave{{"Mic", "Line in"}, {"Speakers", "Headphones"}};
    TMeterCallLog log;
    std::vector<std::string> boxes;
    std::unique_ptr<TWaveEventTarget> target;
    std::unique_ptr<TWaveStreams> streams; // destroyed before the receiver

    Rig() {
        streams = std::make_unique<TWaveStreams>(wave);
        target = std::make_unique<TWaveEventTarget>(*streams);
        TWaveStreams& s = *streams;
        s.WaveReceiver = target.get();
        s.Meters = log.Meters();
        s.ShowError = [this](const std::string& text, const std::string& caption) {
            boxes.push_back(caption + ": " + text);
        };
        s.WaveFormat = CaptureWaveFormat();
    }
    TWaveStreams& S() { return *streams; }

    // Lets the posted notifications through, as the event loop would.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    // Records Count full buffers, each delivered before the next: buffer k
    // carries marker k (k * 1000 in every left sample, silence on the right).
    int Record(int FirstMarker, int Count = 1) {
        int filled = 0;
        for (int k = FirstMarker; k < FirstMarker + Count; ++k) {
            const std::vector<char> data = Samples(static_cast<std::int16_t>(k * 1000), 441);
            filled += wave.Record(S().WaveInHandle, data.data(), data.size());
            Deliver();
        }
        return filled;
    }

    static std::vector<char> Samples(std::int16_t Left, std::size_t Frames) {
        std::vector<char> data(Frames * 4, 0);
        for (std::size_t f = 0; f < Frames; ++f) std::memcpy(&data[f * 4], &Left, 2);
        return data;
    }

    // The wave calls from index From on, one word each; calls on a buffer that
    // carries a marker name it: "OutWrite 3".
    std::vector<std::string> CallsFrom(std::size_t From) const {
        std::vector<std::string> out;
        for (std::size_t i = From; i < wave.Calls.size(); ++i) {
            const auto& c = wave.Calls[i];
            std::string s = c.Op;
            if (c.Op == "OutWrite" || c.Op == "OutPrepare" || c.Op == "InUnprepare")
                s += " " + std::to_string(c.FirstLeft / 1000);
            out.push_back(s);
        }
        return out;
    }

    // Markers of the buffers written to the monitor stream Handle.
    std::vector<int> Written(TWaveHandle Handle) const {
        std::vector<int> out;
        for (const auto& c : wave.CallsOf("OutWrite"))
            if (c.Handle == Handle && c.Result == WaveOk) out.push_back(c.FirstLeft / 1000);
        return out;
    }

    // Buffers fed to the meters among Calls: each feed starts with PeekMeter1.
    static int Feeds(const std::vector<std::string>& Calls) {
        int n = 0;
        for (const auto& c : Calls) n += c.rfind("PeekMeter1.SetLevels", 0) == 0;
        return n;
    }

    std::vector<std::string> MeterCalls() {
        std::vector<std::string> out;
        for (const auto& c : log.Calls) out.push_back(ToString(c));
        log.Calls.clear();
        return out;
    }

    // Every buffer made was unprepared once when it was freed.
    void ExpectEachBufferFreedOnce() {
        streams.reset();
        EXPECT_EQ(wave.CallsOf("InPrepare").size(), wave.CallsOf("InUnprepare").size());
    }
};

using Strings = std::vector<std::string>;

TEST(WaveStreams, DeviceListsAsTheSubmenusShowThem) {
    Rig r;
    Strings list{"stale"};
    r.S().ListInputDevices(list);
    EXPECT_EQ(list, (Strings{"[Wave mapper]", "Mic", "Line in"}));
    r.S().ListOutputDevices(list);
    EXPECT_EQ(list, (Strings{"[None]", "[Wave mapper]", "Speakers", "Headphones"}));

    r.wave.InNames.clear();
    r.wave.OutNames.clear();
    r.S().ListInputDevices(list);
    EXPECT_EQ(list, Strings{"[Wave mapper]"});
    r.S().ListOutputDevices(list);
    EXPECT_EQ(list, (Strings{"[None]", "[Wave mapper]"}));
}

TEST(WaveStreams, OpeningCaptureQueuesFourFreshBuffersThenStarts) {
    Rig r;
    r.S().SetInputActive(true);
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_EQ(r.CallsFrom(0),
              (Strings{"InOpen", "InPrepare", "InAddBuffer", "InPrepare", "InAddBuffer",
                       "InPrepare", "InAddBuffer", "InPrepare", "InAddBuffer", "InStart"}));
    EXPECT_EQ(r.wave.Calls[0].Device, -1);
    for (const auto& c : r.wave.CallsOf("InPrepare")) {
        EXPECT_EQ(c.Handle, r.S().WaveInHandle);
        EXPECT_NE(c.Header.Data, nullptr);
        EXPECT_EQ(c.Header.BufferLength, 1764u);
        EXPECT_EQ(c.Header.BytesRecorded, 0u);
        EXPECT_EQ(c.Header.User, 0u);
        EXPECT_EQ(c.Header.Flags, 4u);
        EXPECT_EQ(c.Header.Loops, 0u);
        EXPECT_EQ(c.Header.Next, nullptr);
    }
    EXPECT_EQ(r.wave.Queued(r.S().WaveInHandle), 4u);
    EXPECT_TRUE(r.wave.IsStarted(r.S().WaveInHandle));
    EXPECT_EQ(r.S().BuffersAlive(), 4u);
}

TEST(WaveStreams, EachFilledBufferIsAnalysedAndReplaced) {
    Rig r;
    r.S().SetInputActive(true);
    r.log.Calls.clear();
    std::vector<std::int32_t> peaks;
    r.S().BufferAnalyzed = [&](const TLevelReadings& x) { peaks.push_back(x.PeakLeft); };
    EXPECT_EQ(r.Record(1, 10), 10);
    // Marker k is k * 1000 in every left sample: level round(k * 1000 * 255 / 32768).
    EXPECT_EQ(peaks, (std::vector<std::int32_t>{8, 16, 23, 31, 39, 47, 54, 62, 70, 78}));
    const Strings calls = r.MeterCalls();
    ASSERT_EQ(calls.size(), 10u * 10u); // ten feeds of ten calls (stereo: left only)
    EXPECT_EQ(calls[0], "PeekMeter1.SetLevels(8, 0, 8, 0)");
    EXPECT_EQ(r.wave.Queued(r.S().WaveInHandle), 4u);
    EXPECT_EQ(r.S().BuffersAlive(), 4u);

    r.S().RmsLevelChecked = [] { return true; };
    r.Record(11);
    EXPECT_EQ(r.MeterCalls()[0], "PeekMeter1.SetLevels(61, 0, 86, 0)"); // RMS 86 / sqrt 2
}

// Output "[None]", the default device and a numbered device: with a monitor,
// the first three forwarded buffers write nothing and the fourth writes the
// first; without one, every buffer is released before the fresh one is queued.
TEST(WaveStreams, MonitorPathDelaysThreeBuffers) {
    struct Case {
        const char* name;
        std::int32_t outputDevice;
    };
    for (const Case& c : {Case{"[None]", -2}, Case{"[Wave mapper]", -1}, Case{"Headphones", 1}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.S().OutputDevice = c.outputDevice;
        r.S().SetInputActive(true);
        r.S().SetOutputActive(true);
        const bool monitor = c.outputDevice != -2;
        EXPECT_EQ(r.S().OutputActive, monitor);
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(k);
            const std::size_t mark = r.wave.Calls.size();
            r.Record(k);
            Strings expected;
            if (!monitor) expected = {"InUnprepare " + std::to_string(k)};
            if (monitor && k >= 4)
                expected = {"OutPrepare " + std::to_string(k - 3),
                            "OutWrite " + std::to_string(k - 3)};
            expected.insert(expected.end(), {"InPrepare", "InAddBuffer"});
            EXPECT_EQ(r.CallsFrom(mark), expected);
        }
        if (!monitor) {
            for (const auto& call : r.wave.Calls) EXPECT_NE(call.Op.substr(0, 3), "Out");
            EXPECT_EQ(r.S().BuffersAlive(), 4u);
            continue;
        }
        EXPECT_EQ(r.wave.CallsOf("OutOpen").at(0).Device, c.outputDevice);
        // Played buffers come back and are released.
        EXPECT_EQ(r.S().BuffersAlive(), 4u + 3u + 3u);
        const std::size_t mark = r.wave.Calls.size();
        EXPECT_EQ(r.wave.Play(r.S().WaveOutHandle, 2), 2);
        r.Deliver();
        EXPECT_EQ(r.CallsFrom(mark), (Strings{"InUnprepare 1", "InUnprepare 2"}));
        EXPECT_EQ(r.S().BuffersAlive(), 4u + 3u + 1u);
    }
}

// The monitor switched to another device, directly or by way of "[None]":
// the written buffers come back and are released, and the three buffers left
// in the chain are the first ones played on the new device.
TEST(WaveStreams, MonitorSwitchPlaysTheWaitingBuffersFirst) {
    struct Case {
        const char* name;
        bool viaNone;
    };
    for (const Case& c : {Case{"another device", false}, Case{"[None] and back", true}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.S().OutputDevice = 0;
        r.S().SetInputActive(true);
        r.S().SetOutputActive(true);
        const TWaveHandle first = r.S().WaveOutHandle;
        r.Record(1, 5); // 1 and 2 written; 3, 4, 5 wait
        r.wave.Play(first, 1);
        r.Deliver();

        int next = 6;
        std::size_t mark = r.wave.Calls.size();
        if (c.viaNone) {
            r.S().OutputDevice1Click(0);
            EXPECT_FALSE(r.S().OutputActive);
            EXPECT_EQ(r.S().OutputDevice, -2);
            r.Deliver();
            r.Record(6, 2); // released at once, not played
            next = 8;
            EXPECT_EQ(r.CallsFrom(mark), (Strings{"OutReset", "OutClose", "InUnprepare 2",
                                                  "InUnprepare 6", "InPrepare", "InAddBuffer",
                                                  "InUnprepare 7", "InPrepare", "InAddBuffer"}));
            mark = r.wave.Calls.size();
        }
        r.S().OutputDevice1Click(3);
        EXPECT_TRUE(r.S().OutputActive);
        EXPECT_EQ(r.S().OutputDevice, 1);
        EXPECT_FALSE(r.wave.IsOpen(first));
        r.Deliver();
        if (!c.viaNone) {
            EXPECT_EQ(r.CallsFrom(mark),
                      (Strings{"OutReset", "OutClose", "OutOpen", "InUnprepare 2"}));
        }
        r.Record(next, 4);
        EXPECT_EQ(r.Written(r.S().WaveOutHandle), (std::vector<int>{3, 4, 5, next}));
        r.ExpectEachBufferFreedOnce();
    }
}

TEST(WaveStreams, CaptureSwitchCentresThenAnalysesTheHandedBackBuffers) {
    Rig r;
    r.S().SetInputActive(true);
    const TWaveHandle first = r.S().WaveInHandle;
    r.Record(1, 2);
    // Part of a buffer recorded when the switch comes.
    const std::vector<char> part = Rig::Samples(32767, 100);
    r.wave.Record(first, part.data(), part.size());
    r.log.Calls.clear();

    r.S().Inputdevice1Click(2);
    EXPECT_EQ(r.S().InputDevice, 1);
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_FALSE(r.wave.IsOpen(first));
    const TWaveHandle second = r.S().WaveInHandle;
    EXPECT_NE(second, first);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, 1);
    EXPECT_EQ(r.MeterCalls(), (Strings{"StereoMeter1.Value(50)", "PhaseMeter1.Value(50)"}));

    std::vector<TLevelReadings> fed;
    r.S().BufferAnalyzed = [&](const TLevelReadings& x) { fed.push_back(x); };
    const std::size_t mark = r.wave.Calls.size();
    r.Deliver();
    ASSERT_EQ(fed.size(), 4u);
    EXPECT_EQ(fed[0].PeakLeft, 255); // the full length, whatever was recorded into it
    EXPECT_EQ(fed[0].RmsLeft, 86);   // 100 of 441 frames at full scale
    for (int i = 1; i < 4; ++i) EXPECT_EQ(fed[i], TLevelReadings{});
    const Strings meters = r.MeterCalls();
    EXPECT_EQ(Rig::Feeds(meters), 4);
    ASSERT_GE(meters.size(), 3u);
    EXPECT_EQ(meters[2], "StereoMeter1.Value(0)"); // replaces the centred value
    // Released through the new handle, and each queues a fresh buffer on it.
    EXPECT_EQ(r.CallsFrom(mark).size(), 4u * 3u);
    for (std::size_t i = mark; i < r.wave.Calls.size(); i += 3) {
        EXPECT_EQ(r.wave.Calls[i].Op, "InUnprepare");
        EXPECT_EQ(r.wave.Calls[i].Handle, second);
    }
    EXPECT_EQ(r.wave.Queued(second), 8u);
    EXPECT_EQ(r.S().BuffersAlive(), 8u);
    r.ExpectEachBufferFreedOnce();
}

// Picking the item that is already ticked closes and reopens the same device.
TEST(WaveStreams, TickedItemPickedAgainReopensTheSameDevice) {
    Rig r;
    r.S().Inputdevice1Click(1);
    r.S().OutputDevice1Click(2);
    const TWaveHandle in = r.S().WaveInHandle, out = r.S().WaveOutHandle;
    std::size_t mark = r.wave.Calls.size();
    r.S().Inputdevice1Click(1);
    EXPECT_EQ(r.CallsFrom(mark), (Strings{"InReset", "InClose", "InOpen", "InPrepare",
                                          "InAddBuffer", "InPrepare", "InAddBuffer", "InPrepare",
                                          "InAddBuffer", "InPrepare", "InAddBuffer", "InStart"}));
    EXPECT_EQ(r.wave.Calls[mark].Handle, in);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, 0);
    EXPECT_NE(r.S().WaveInHandle, in);
    EXPECT_TRUE(r.S().InputActive);

    mark = r.wave.Calls.size();
    r.S().OutputDevice1Click(2);
    EXPECT_EQ(r.CallsFrom(mark), (Strings{"OutReset", "OutClose", "OutOpen"}));
    EXPECT_EQ(r.wave.Calls[mark].Handle, out);
    EXPECT_EQ(r.wave.CallsOf("OutOpen").back().Device, 0);
    EXPECT_TRUE(r.S().OutputActive);
    r.Deliver();
    r.ExpectEachBufferFreedOnce();
}

// A saved device that does not exist: the open fails silently, nothing is
// made, and without a monitor every buffer is released after its analysis.
TEST(WaveStreams, SavedDeviceThatDoesNotExist) {
    {
        Rig r;
        r.S().InputDevice = 5;
        r.S().SetInputActive(true);
        EXPECT_FALSE(r.S().InputActive);
        EXPECT_EQ(r.CallsFrom(0), Strings{"InOpen"});
        EXPECT_NE(r.wave.Calls[0].Result, 0);
        EXPECT_EQ(r.S().BuffersAlive(), 0u);
        EXPECT_TRUE(r.boxes.empty());
    }
    {
        Rig r;
        r.S().OutputDevice = 9;
        r.S().SetInputActive(true);
        r.S().SetOutputActive(true);
        EXPECT_FALSE(r.S().OutputActive);
        r.Record(1, 5);
        EXPECT_TRUE(r.wave.CallsOf("OutWrite").empty());
        EXPECT_EQ(r.wave.CallsOf("InUnprepare").size(), 5u);
        EXPECT_EQ(r.S().BuffersAlive(), 4u);
        EXPECT_TRUE(r.boxes.empty());
    }
}

// Closing the window: capture closed, then the monitor; the buffers handed
// back afterwards are still analysed and released, without a message box.
TEST(WaveStreams, ShutdownHandlesTheBuffersHandedBackAfterBothStreamsClosed) {
    Rig r;
    r.S().OutputDevice = -1;
    r.S().SetInputActive(true);
    r.S().SetOutputActive(true);
    r.Record(1, 6); // 1, 2, 3 written; 4, 5, 6 wait
    r.wave.Play(r.S().WaveOutHandle, 1);
    r.Deliver();
    r.log.Calls.clear();

    r.S().SetInputActive(false);
    r.S().SetOutputActive(false);
    EXPECT_FALSE(r.S().InputActive);
    EXPECT_FALSE(r.S().OutputActive);
    EXPECT_EQ(r.wave.OpenStreams(), 0u);
    EXPECT_EQ(r.MeterCalls(), (Strings{"StereoMeter1.Value(50)", "PhaseMeter1.Value(50)"}));

    const std::size_t mark = r.wave.Calls.size();
    r.Deliver();
    EXPECT_EQ(Rig::Feeds(r.MeterCalls()), 4); // the four capture buffers
    // Four capture buffers and the two written ones, released, nothing queued.
    const Strings released = r.CallsFrom(mark);
    EXPECT_EQ(released.size(), 6u);
    for (const auto& s : released) EXPECT_EQ(s.substr(0, 11), "InUnprepare");
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.S().BuffersAlive(), 3u); // the chain keeps 4, 5 and 6 to the end
    r.ExpectEachBufferFreedOnce();
}

// Destroyed with streams open and notifications not yet delivered: nothing
// leaks and nothing is freed twice (the sanitizer build checks both).
TEST(WaveStreams, DestroyedMidStreamFreesEveryBufferOnce) {
    Rig r;
    r.S().OutputDevice = 0;
    r.S().SetInputActive(true);
    r.S().SetOutputActive(true);
    r.Record(1, 5);
    const std::vector<char> data = Rig::Samples(5, 441 * 2);
    r.wave.Record(r.S().WaveInHandle, data.data(), data.size()); // posted, not delivered
    r.ExpectEachBufferFreedOnce();
    EXPECT_EQ(r.wave.OpenStreams(), 0u);
}

TEST(WaveStreams, CaptureFailuresShowTheirBoxAndLoseNoBuffer) {
    struct Case {
        const char* name;
        TSimulatedWave::TOp op;
        Strings boxes;
        bool active;
    };
    const Strings prepareBoxes = {"error: In Prepare error", "error: Add buffer error"};
    Strings prepare4, add4;
    for (int i = 0; i < 4; ++i) {
        prepare4.insert(prepare4.end(), prepareBoxes.begin(), prepareBoxes.end());
        add4.push_back("error: Add buffer error");
    }
    for (const Case& c : {Case{"prepare", TSimulatedWave::opInPrepare, prepare4, true},
                          Case{"add buffer", TSimulatedWave::opInAddBuffer, add4, true},
                          Case{"start", TSimulatedWave::opInStart, {}, false},
                          Case{"open", TSimulatedWave::opInOpen, {}, false}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.wave.SetFailure(c.op, WaveError);
        r.S().SetInputActive(true);
        EXPECT_EQ(r.S().InputActive, c.active);
        EXPECT_EQ(r.boxes, c.boxes);
        r.Deliver();
        // A buffer that was not queued, or that a stream that would not start
        // handed back, is freed at once.
        EXPECT_EQ(r.S().BuffersAlive(), 0u);
        EXPECT_EQ(r.wave.OpenStreams(), c.active ? 1u : 0u);
        r.ExpectEachBufferFreedOnce();
    }
}

// A refused monitor buffer is released; capture and the chain go on.
TEST(WaveStreams, MonitorFailuresReleaseTheRefusedBuffer) {
    struct Case {
        const char* name;
        TSimulatedWave::TOp op;
        bool writeTried;
    };
    for (const Case& c : {Case{"prepare", TSimulatedWave::opOutPrepare, false},
                          Case{"write", TSimulatedWave::opOutWrite, true}}) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.S().OutputDevice = -1;
        r.S().SetInputActive(true);
        r.S().SetOutputActive(true);
        r.wave.SetFailure(c.op, WaveError);
        const std::size_t mark = r.wave.Calls.size();
        r.Record(1, 4);
        Strings expected = {"InPrepare", "InAddBuffer", "InPrepare",   "InAddBuffer",
                            "InPrepare", "InAddBuffer", "OutPrepare 1"};
        if (c.writeTried) expected.push_back("OutWrite 1");
        expected.insert(expected.end(), {"InUnprepare 1", "InPrepare", "InAddBuffer"});
        EXPECT_EQ(r.CallsFrom(mark), expected);
        EXPECT_EQ(r.S().OutputDelay[0]->BufferLength, 1764u); // buffer 4 waits in slot 0
        EXPECT_EQ(r.S().BuffersAlive(), 4u + 3u);
        r.wave.SetFailure(c.op, WaveOk);
        r.Record(5);
        EXPECT_EQ(r.Written(r.S().WaveOutHandle), std::vector<int>{2});
        EXPECT_TRUE(r.boxes.empty());
        r.ExpectEachBufferFreedOnce();
    }
}

// A device that goes away mid-stream: the meters stop, nothing is lost, and
// the next open works.
TEST(WaveStreams, DeviceGoneMidStream) {
    Rig r;
    r.S().OutputDevice = 0;
    r.S().SetInputActive(true);
    r.S().SetOutputActive(true);
    r.Record(1, 5);
    r.wave.FailStream(r.S().WaveInHandle);
    r.wave.FailStream(r.S().WaveOutHandle);
    r.log.Calls.clear();
    EXPECT_EQ(r.Record(6, 3), 0);
    EXPECT_TRUE(r.log.Calls.empty());

    r.S().Inputdevice1Click(2);
    r.S().OutputDevice1Click(1);
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_TRUE(r.S().OutputActive);
    r.Deliver();
    // The handed-back (empty) capture buffers push the waiting three out first.
    EXPECT_EQ(r.Written(r.S().WaveOutHandle), (std::vector<int>{3, 4, 5, 0}));
    EXPECT_EQ(r.wave.Queued(r.S().WaveInHandle), 8u);
    r.log.Calls.clear();
    EXPECT_EQ(r.Record(6, 4), 4);
    EXPECT_EQ(Rig::Feeds(r.MeterCalls()), 4);
    r.ExpectEachBufferFreedOnce();
}

} // namespace
