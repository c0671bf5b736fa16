// The capture and monitor streams against the simulated wave backend: buffer
// life, the delay chain, device switches, failures and shutdown.
#include "engine/WaveStreams.h"
#include "engine/MeterCallLog.h"
#include "tests/support/SimulatedWave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The main window's part in the tests: meters, option, error box.
struct Rig {
    TSimulatedWave wave{{"Mic", "Line in"}, {"Speakers", "Headphones"}};
    TMeterCallLog log;
    std::vector<std::string> boxes;
    std::unique_ptr<TWaveStreams> streams;

    explicit Rig(const TMeterFormValues& Values = {}) : log(Values) {
        streams = std::make_unique<TWaveStreams>(wave);
        TWaveStreams& s = *streams;
        s.Meters = log.Meters();
        QObject::connect(&s, &TWaveStreams::ErrorRaised,
                         [this](const QString& text, const QString& caption) {
                             boxes.push_back((caption + ": " + text).toStdString());
                         });
        s.WaveFormat = CaptureWaveFormat();
    }
    TWaveStreams& S() { return *streams; }

    // Lets the posted notifications through, as the event loop would,
    // including those their handling posts.
    static void Deliver() {
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
    }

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

    r.wave.SetDevices({}, {});
    r.Deliver();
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
    EXPECT_EQ(r.wave.Calls[0].Device, ""); // the default device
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
    QObject::connect(&r.S(), &TWaveStreams::BufferAnalyzed,
                     [&](const TLevelReadings& x) { peaks.push_back(x.PeakLeft); });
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

// The streams receive their own notifications; each one handled is
// signalled after its meter calls, so that the owner can paint them at once.
TEST(WaveStreams, EachNotificationHandledIsSignalledAfterItsMeterCalls) {
    Rig r;
    r.S().SetInputActive(true);
    r.log.Calls.clear();
    std::vector<std::size_t> callsSeen;
    QObject::connect(&r.S(), &TWaveStreams::WaveEventHandled,
                     [&] { callsSeen.push_back(r.log.Calls.size()); });
    r.Record(1, 3);
    EXPECT_EQ(callsSeen, (std::vector<std::size_t>{10, 20, 30}));
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&r.S(), &other);
    EXPECT_EQ(callsSeen.size(), 3u); // not a notification of the wave layer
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
        r.S().ChooseOutputDevice(c.outputDevice, "");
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
        EXPECT_EQ(r.wave.CallsOf("OutOpen").at(0).Device, c.outputDevice == 1 ? "Headphones" : "");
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
        r.S().ChooseOutputDevice(0, "");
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
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "Line in");
    EXPECT_EQ(r.MeterCalls(), (Strings{"StereoMeter1.Value(50)", "PhaseMeter1.Value(50)"}));

    std::vector<TLevelReadings> fed;
    QObject::connect(&r.S(), &TWaveStreams::BufferAnalyzed,
                     [&](const TLevelReadings& x) { fed.push_back(x); });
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
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "Mic");
    EXPECT_NE(r.S().WaveInHandle, in);
    EXPECT_TRUE(r.S().InputActive);

    mark = r.wave.Calls.size();
    r.S().OutputDevice1Click(2);
    EXPECT_EQ(r.CallsFrom(mark), (Strings{"OutReset", "OutClose", "OutOpen"}));
    EXPECT_EQ(r.wave.Calls[mark].Handle, out);
    EXPECT_EQ(r.wave.CallsOf("OutOpen").back().Device, "Speakers");
    EXPECT_TRUE(r.S().OutputActive);
    r.Deliver();
    r.ExpectEachBufferFreedOnce();
}

// A saved device that does not exist: no stream opens, silently, nothing is
// made, and without a monitor every buffer is released after its analysis.
TEST(WaveStreams, SavedDeviceThatDoesNotExist) {
    {
        Rig r;
        r.S().ChooseInputDevice(5, "");
        r.S().SetInputActive(true);
        EXPECT_FALSE(r.S().InputActive);
        EXPECT_TRUE(r.wave.Calls.empty()); // a number past the list names no device
        EXPECT_EQ(r.S().InputDevice, 5);
        EXPECT_EQ(r.S().BuffersAlive(), 0u);
        EXPECT_TRUE(r.boxes.empty());
    }
    {
        Rig r;
        r.S().ChooseOutputDevice(9, "");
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
    r.S().ChooseOutputDevice(-1, "");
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
    r.S().ChooseOutputDevice(0, "");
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
        r.S().ChooseOutputDevice(-1, "");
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

// The meters at rest: the last feed is silence, the centre-scale meters centred.
void ExpectRest(const Strings& Calls) {
    const auto last = std::find(Calls.rbegin(), Calls.rend(), "PeekMeter1.SetLevels(0, 0, 0, 0)");
    ASSERT_NE(last, Calls.rend()) << "no silence fed";
    for (auto it = Calls.rbegin(); it != last; ++it) { // the other bars at zero too
        if (it->find("SetLevels") != std::string::npos) {
            EXPECT_NE(it->find("SetLevels(0, 0, 0, 0)"), std::string::npos) << *it;
        }
    }
    ASSERT_GE(Calls.size(), 2u);
    EXPECT_EQ(Calls[Calls.size() - 2], "StereoMeter1.Value(50)");
    EXPECT_EQ(Calls.back(), "PhaseMeter1.Value(50)");
}

TWaveDevice Dev(const std::string& Name, const std::string& Description) {
    return {Name, Description};
}

// A chosen device goes away mid-stream: both streams close, their buffers
// come back and are released, the meters come to rest after them (no stale
// level), the state says what is awaited; when the device comes back both
// streams open again on it by themselves.
TEST(WaveStreams, DeviceGoneMidStreamRestsTheMetersAndReopensWhenItReturns) {
    Rig r;
    r.S().ChooseInputDevice(1, "");
    r.S().ChooseOutputDevice(1, "");
    r.S().SetInputActive(true);
    r.S().SetOutputActive(true);
    r.Record(20, 5); // loud
    const TWaveHandle in = r.S().WaveInHandle;
    r.log.Calls.clear();
    r.wave.SetDevices({Dev("Mic", "Mic")}, {Dev("Speakers", "Speakers")});
    r.Deliver();
    EXPECT_FALSE(r.S().InputActive);
    EXPECT_FALSE(r.S().OutputActive);
    EXPECT_FALSE(r.wave.IsOpen(in));
    EXPECT_EQ(r.wave.OpenStreams(), 0u);
    EXPECT_EQ(r.S().InputState(), TStreamState::NoDevice);
    EXPECT_EQ(r.S().OutputState(), TStreamState::NoDevice);
    ExpectRest(r.MeterCalls());
    EXPECT_EQ(r.S().BuffersAlive(), 3u); // only the delay chain
    // Still chosen, shown unavailable at the end of its submenu and ticked.
    const std::vector<TDeviceEntry> inputs = r.S().InputEntries();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[2], (TDeviceEntry{"Line in", "Line in", false, true, false, {}}));
    EXPECT_EQ(r.S().InputDevice, 1);
    EXPECT_EQ(r.S().OutputEntries().back(),
              (TDeviceEntry{"Headphones", "Headphones", false, true, false, {}}));

    // Back, at another place in the list: opened again by name.
    r.wave.SetDevices({Dev("Line in", "Line in"), Dev("Mic", "Mic")},
                      {Dev("Headphones", "Headphones"), Dev("Speakers", "Speakers")});
    r.Deliver();
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_TRUE(r.S().OutputActive);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "Line in");
    EXPECT_EQ(r.wave.CallsOf("OutOpen").back().Device, "Headphones");
    EXPECT_EQ(r.S().InputDevice, 0);
    EXPECT_EQ(r.S().OutputDevice, 0);
    EXPECT_EQ(r.S().InputState(), TStreamState::Running);
    EXPECT_EQ(r.Record(30, 4), 4);
    EXPECT_EQ(Rig::Feeds(r.MeterCalls()), 4);
    r.ExpectEachBufferFreedOnce();
}

// The server goes away and comes back: the same, for both streams at once,
// with the default device too; without a server nothing is tried.
TEST(WaveStreams, ServerGoneAndBackReopensTheChosenStreams) {
    for (const std::int32_t output : {-1, 0}) {
        SCOPED_TRACE(output);
        Rig r;
        r.S().ChooseOutputDevice(output, "");
        r.S().SetInputActive(true);
        r.S().SetOutputActive(true);
        r.Record(20, 5);
        r.log.Calls.clear();
        const auto in = r.wave.In;
        const auto out = r.wave.Out;
        r.wave.SetServer(false);
        r.Deliver();
        EXPECT_EQ(r.S().InputState(), TStreamState::NoServer);
        EXPECT_EQ(r.S().OutputState(), TStreamState::NoServer);
        EXPECT_EQ(r.wave.OpenStreams(), 0u);
        ExpectRest(r.MeterCalls());
        std::vector<std::string> list;
        r.S().ListOutputDevices(list);
        EXPECT_EQ(list.size(), output == 0 ? 3u : 2u); // a chosen device stays shown
        const std::size_t opens = r.wave.CallsOf("InOpen").size();
        r.wave.SetDevices({}, {}); // any other news while away opens nothing
        r.Deliver();
        EXPECT_EQ(r.wave.CallsOf("InOpen").size(), opens);

        r.wave.SetServer(true, in, out);
        r.Deliver();
        EXPECT_TRUE(r.S().InputActive);
        EXPECT_TRUE(r.S().OutputActive);
        EXPECT_EQ(r.wave.CallsOf("OutOpen").back().Device, output == 0 ? "Speakers" : "");
        EXPECT_EQ(r.Record(30, 4), 4);
        EXPECT_EQ(r.Written(r.S().WaveOutHandle).size(), 4u);
        r.ExpectEachBufferFreedOnce();
    }
}

// Started before the server: the numbers of a settings file without names
// wait for the first list, then name the devices at those places.
TEST(WaveStreams, StartedWithoutServerOpensWhenItAppears) {
    Rig r;
    r.wave.SetServer(false);
    r.Deliver();
    r.S().ChooseInputDevice(1, "");
    r.S().ChooseOutputDevice(0, "");
    r.S().SetInputActive(true);
    r.S().SetOutputActive(true);
    EXPECT_TRUE(r.wave.Calls.empty());
    EXPECT_EQ(r.S().InputState(), TStreamState::NoServer);
    std::vector<std::string> list;
    r.S().ListInputDevices(list);
    EXPECT_EQ(list, Strings{"[Wave mapper]"});

    r.wave.SetServer(true, {Dev("a", "Mic"), Dev("b", "Line in")}, {Dev("s", "Speakers")});
    r.Deliver();
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_TRUE(r.S().OutputActive);
    EXPECT_EQ(r.S().InputDeviceName, "b");
    EXPECT_EQ(r.S().OutputDeviceName, "s");
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "b");
    EXPECT_TRUE(r.S().InputEntries()[2].Chosen);
    r.ExpectEachBufferFreedOnce();
}

// The submenus follow the server; the chosen item stays on its device and
// an item opens exactly the device it names, wherever the list moved it.
TEST(WaveStreams, EntriesFollowTheServerAndPicksOpenTheNamedDevice) {
    Rig r;
    r.wave.SetDevices({Dev("s1.monitor", "Monitor of S1"), Dev("s2.monitor", "Monitor of S2")},
                      {Dev("s1", "S1"), Dev("s2", "S2")});
    r.Deliver();
    r.S().SetInputActive(true);
    r.S().Inputdevice1Click(1); // "Monitor of S1"
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "s1.monitor");
    // S1 leaves and comes back: now listed after S2.
    r.wave.SetDevices({Dev("s2.monitor", "Monitor of S2")}, {Dev("s2", "S2")});
    r.Deliver();
    r.wave.SetDevices({Dev("s2.monitor", "Monitor of S2"), Dev("s1.monitor", "Monitor of S1")},
                      {Dev("s2", "S2"), Dev("s1", "S1")});
    r.Deliver();
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "s1.monitor");
    std::vector<std::string> list;
    r.S().ListInputDevices(list);
    EXPECT_EQ(list, (Strings{"[Wave mapper]", "Monitor of S2", "Monitor of S1"}));
    EXPECT_EQ(r.S().InputDevice, 1);
    EXPECT_TRUE(r.S().InputEntries()[2].Chosen);
    r.S().Inputdevice1Click(1); // "Monitor of S2", at the place S1 had
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "s2.monitor");
    EXPECT_EQ(r.S().InputDeviceName, "s2.monitor");

    // A new device appears; a description changes; the tick stays.
    r.wave.SetDevices({Dev("usb", "Headset"), Dev("s2.monitor", "Monitor of Speakers 2"),
                       Dev("s1.monitor", "Monitor of S1")},
                      r.wave.Out);
    r.Deliver();
    r.S().ListInputDevices(list);
    EXPECT_EQ(list,
              (Strings{"[Wave mapper]", "Headset", "Monitor of Speakers 2", "Monitor of S1"}));
    EXPECT_EQ(r.S().InputDevice, 1);
    EXPECT_TRUE(r.S().InputEntries()[2].Chosen);
    EXPECT_TRUE(r.S().InputActive);
    r.S().Inputdevice1Click(1);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "usb");
    // Positions past the end are ignored.
    const std::size_t opens = r.wave.CallsOf("InOpen").size();
    r.S().Inputdevice1Click(9);
    r.S().OutputDevice1Click(-3);
    EXPECT_EQ(r.wave.CallsOf("InOpen").size(), opens);
    r.Deliver();
    r.ExpectEachBufferFreedOnce();
}

// Capture that gets no audio: the meters rest at once and the state says so;
// audio again: live.
TEST(WaveStreams, StalledCaptureRestsTheMetersUntilAudioComes) {
    Rig r;
    r.S().SetInputActive(true);
    r.Record(20, 3);
    r.log.Calls.clear();
    r.wave.StallStream(r.S().WaveInHandle);
    r.Deliver();
    EXPECT_EQ(r.S().InputState(), TStreamState::NoSignal);
    ExpectRest(r.MeterCalls());
    EXPECT_TRUE(r.S().InputActive);
    r.Record(21, 1);
    EXPECT_EQ(r.S().InputState(), TStreamState::Running);
    EXPECT_EQ(r.MeterCalls()[0], "PeekMeter1.SetLevels(163, 0, 163, 0)");
    r.ExpectEachBufferFreedOnce();
}

// Capture lost while loud, however: silence is fed at the buffer pace until
// every bar's held peaks have fallen, the lamps go off; then nothing runs
// until capture moves again.
TEST(WaveStreams, LostCaptureIsFedSilenceUntilThePeaksRestThenNothing) {
    const struct {
        const char* Name;
        std::function<void(Rig&)> Lose;
    } cases[] = {
        {"device gone", [](Rig& r) { r.wave.SetDevices({Dev("Mic", "Mic")}, {}); }},
        {"server gone", [](Rig& r) { r.wave.SetServer(false); }},
        {"stream failed", [](Rig& r) { r.wave.FailStream(r.S().WaveInHandle); }},
        {"stalled", [](Rig& r) { r.wave.StallStream(r.S().WaveInHandle); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMeterFormValues values;
        values.PeakFallFeeds = 20;
        Rig r(values);
        r.S().ChooseInputDevice(1, "");
        r.S().SetInputActive(true);
        r.Record(20, 3);
        r.log.Calls.clear();
        c.Lose(r);
        r.Deliver();
        QElapsedTimer t;
        t.start();
        auto resting = [&] {
            const TMeterSet& m = r.log.Meters();
            return m.PeekMeter1->PeaksAtRest() && m.PeekMeter2->PeaksAtRest() &&
                   m.PeekMeter3->PeaksAtRest();
        };
        while (!resting() && t.elapsed() < 2000) QCoreApplication::processEvents();
        EXPECT_TRUE(resting()) << "the held peaks never fall";
        EXPECT_GE(t.elapsed(), 100) << "silence fed faster than the buffer pace";
        const Strings calls = r.MeterCalls();
        EXPECT_GE(Rig::Feeds(calls), 20);
        for (const std::string& call : calls) {
            if (call.find("SetLevels") != std::string::npos) {
                EXPECT_NE(call.find("SetLevels(0, 0, 0, 0)"), std::string::npos) << call;
            }
        }
        for (const char* lamp : {"LedsMeter1", "LedsMeter2", "LedsMeter3", "LedsMeter4"})
            EXPECT_NE(std::find(calls.begin(), calls.end(), std::string(lamp) + ".Value(0)"),
                      calls.end())
                << lamp;
        ExpectRest(calls);

        // At rest: no work.
        t.restart();
        while (t.elapsed() < 100) QCoreApplication::processEvents();
        EXPECT_EQ(r.MeterCalls(), Strings{});
        r.ExpectEachBufferFreedOnce();
    }
}

// A monitor device that plays nothing (suspended, stalled): the buffers
// waiting for it never pass the bound; the oldest come back unplayed.
TEST(WaveStreams, MonitorBacklogIsBounded) {
    Rig r;
    r.S().ChooseOutputDevice(0, "");
    r.S().SetInputActive(true);
    r.S().SetOutputActive(true);
    r.Record(1, 30);
    EXPECT_EQ(r.wave.Queued(r.S().WaveOutHandle), WaveOutQueueLimit);
    EXPECT_EQ(r.S().BuffersAlive(), 4u + 3u + WaveOutQueueLimit);
    // What plays when the device resumes is the newest audio.
    const std::size_t mark = r.wave.Calls.size();
    r.wave.Play(r.S().WaveOutHandle, 1);
    r.Deliver();
    EXPECT_EQ(r.CallsFrom(mark), Strings{"InUnprepare " + std::to_string(28 - WaveOutQueueLimit)});
    r.ExpectEachBufferFreedOnce();
}

// A stream that fails while its device is still listed is tried again
// after a pause, not at once.
TEST(WaveStreams, FailedStreamOnAListedDeviceIsTriedAgainAfterAPause) {
    Rig r;
    r.S().ChooseOutputDevice(0, "");
    r.S().SetInputActive(true);
    r.S().SetOutputActive(true);
    const std::size_t inOpens = r.wave.CallsOf("InOpen").size();
    r.wave.FailStream(r.S().WaveInHandle);
    r.wave.FailStream(r.S().WaveOutHandle);
    r.Deliver();
    EXPECT_FALSE(r.S().InputActive);
    EXPECT_EQ(r.wave.CallsOf("InOpen").size(), inOpens);
    QElapsedTimer t;
    t.start();
    while (!r.S().InputActive && t.elapsed() < 5 * StreamRetryMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_TRUE(r.S().OutputActive);
    EXPECT_GE(t.elapsed(), StreamRetryMs / 2);
    r.ExpectEachBufferFreedOnce();
}

// Numbers from a settings file at the ends of the range choose no device
// and open nothing (the sanitizer build checks there is no overflow).
TEST(WaveStreams, DeviceNumbersAtTheEndsOfTheRangeOpenNothing) {
    for (const std::int32_t n : {INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, -3}) {
        SCOPED_TRACE(n);
        Rig r;
        r.S().ChooseInputDevice(n, "");
        r.S().ChooseOutputDevice(n, "");
        r.S().SetInputActive(true);
        r.S().SetOutputActive(true);
        EXPECT_TRUE(r.wave.Calls.empty());
        EXPECT_EQ(r.S().InputDevice, n);
        EXPECT_EQ(r.S().OutputDevice, n);
        for (const auto& e : r.S().InputEntries()) EXPECT_FALSE(e.Chosen);
        for (const auto& e : r.S().OutputEntries()) EXPECT_FALSE(e.Chosen);
    }
}

// Applications' streams: listed after the devices, metered alone by
// application name, followed when they end, come back or move.
TWaveApplication App(std::uint32_t Index, const std::string& Name, const std::string& Media,
                     const std::string& Sink = "Speakers") {
    return {Index, Name, Media, Sink};
}

Strings Captions(const std::vector<TDeviceEntry>& Entries) {
    Strings out;
    for (const auto& e : Entries) out.push_back(e.Caption + (e.Chosen ? " *" : ""));
    return out;
}

TEST(WaveStreams, ApplicationsFollowTheDevicesAndAPickMetersThatStreamAlone) {
    Rig r;
    r.wave.SetApplications({App(1, "Player", "Song"), App(2, "Call", "Voice"),
                            App(3, "Player", "Other song", "Headphones")});
    r.Deliver();
    r.S().SetInputActive(true);
    // Two streams of one application are told apart by their media names.
    EXPECT_EQ(Captions(r.S().InputEntries()),
              (Strings{"[Wave mapper] *", "Mic", "Line in", "Player: Song", "Call",
                       "Player: Other song"}));
    EXPECT_EQ(Captions(r.S().OutputEntries()),
              (Strings{"[None] *", "[Wave mapper]", "Speakers", "Headphones"}));

    r.S().Inputdevice1Click(5);
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "application 3");
    EXPECT_EQ(r.S().InputApplication, "Player");
    EXPECT_EQ(r.S().InputDevice, WaveDefaultDevice); // the device choice is kept
    EXPECT_EQ(Captions(r.S().InputEntries()),
              (Strings{"[Wave mapper]", "Mic", "Line in", "Player: Song", "Call",
                       "Player: Other song *"}));
    r.Deliver(); // the buffers the device's capture handed back
    r.log.Calls.clear();
    EXPECT_EQ(r.Record(20, 3), 3);
    EXPECT_EQ(Rig::Feeds(r.MeterCalls()), 3);

    // Back to a device.
    r.S().Inputdevice1Click(2);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "Line in");
    EXPECT_EQ(r.S().InputApplication, "");
    EXPECT_EQ(Captions(r.S().InputEntries())[2], "Line in *");
    r.ExpectEachBufferFreedOnce();
}

TEST(WaveStreams, ApplicationThatEndsRestsTheMetersAndResumesOnItsNextStream) {
    Rig r;
    // Chosen (as a settings file does) while it does not play: nothing opens.
    r.S().ChooseInputApplication("Player");
    r.S().SetInputActive(true);
    EXPECT_TRUE(r.wave.CallsOf("InOpen").empty());
    EXPECT_EQ(r.S().InputState(), TStreamState::NoDevice);
    EXPECT_EQ(r.S().InputEntries().back(),
              (TDeviceEntry{"Player", "Player", false, true, true, {}}));

    r.wave.SetApplications({App(4, "Player", "Song")});
    r.Deliver();
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "application 4");
    r.Record(20, 5);
    const TWaveHandle first = r.S().WaveInHandle;
    r.log.Calls.clear();

    r.wave.SetApplications({App(5, "Recorder", "Take")});
    r.Deliver();
    EXPECT_FALSE(r.S().InputActive);
    EXPECT_FALSE(r.wave.IsOpen(first));
    EXPECT_EQ(r.S().InputState(), TStreamState::NoDevice);
    ExpectRest(r.MeterCalls());
    EXPECT_EQ(Captions(r.S().InputEntries()),
              (Strings{"[Wave mapper]", "Mic", "Line in", "Recorder", "Player *"}));
    EXPECT_FALSE(r.S().InputEntries().back().Available);

    // Another stream of that name: metered, whatever its media name.
    r.wave.SetApplications({App(5, "Recorder", "Take"), App(9, "Player", "Next song")});
    r.Deliver();
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "application 9");
    EXPECT_EQ(r.S().InputState(), TStreamState::Running);
    EXPECT_EQ(r.Record(30, 2), 2);
    EXPECT_EQ(Rig::Feeds(r.MeterCalls()), 2);
    r.ExpectEachBufferFreedOnce();
}

TEST(WaveStreams, ApplicationMovedToAnotherSinkIsFollowed) {
    Rig r;
    r.wave.SetApplications({App(1, "Player", "Song")});
    r.Deliver();
    r.S().Inputdevice1Click(3);
    ASSERT_TRUE(r.S().InputActive);
    const TWaveHandle before = r.S().WaveInHandle;

    // A second stream of the same name changes nothing: the one metered stays.
    r.wave.SetApplications({App(1, "Player", "Song"), App(2, "Player", "Song")});
    r.Deliver();
    EXPECT_EQ(r.S().WaveInHandle, before);
    EXPECT_EQ(r.wave.CallsOf("InOpen").size(), 1u);

    // The server ends the capture of a stream that moves: it opens again on it.
    r.wave.SetApplications({App(1, "Player", "Song", "Headphones"), App(2, "Player", "Song")});
    r.Deliver();
    EXPECT_TRUE(r.S().InputActive);
    EXPECT_FALSE(r.wave.IsOpen(before));
    EXPECT_EQ(r.wave.CallsOf("InOpen").size(), 2u);
    EXPECT_EQ(r.wave.CallsOf("InOpen").back().Device, "application 1");
    EXPECT_EQ(r.S().InputState(), TStreamState::Running);
    r.log.Calls.clear();
    EXPECT_EQ(r.Record(40, 2), 2);
    EXPECT_EQ(Rig::Feeds(r.MeterCalls()), 2);
    r.ExpectEachBufferFreedOnce();
}

} // namespace
