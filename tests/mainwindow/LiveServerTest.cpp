// The main window on real sound servers that the test starts, stops,
// freezes and whose sinks it loads, unloads and suspends: PulseAudio, and
// PipeWire with wireplumber and pipewire-pulse. Signals go into null sinks
// through pacat and are metered from their monitor sources (PipeWire runs
// them at 48 kHz, so readings are checked with room for resampling).
#include "mainwindow/Unit1.h"
#include "meters/LedsMeter.h"
#include "meters/LoudnessStrip.h"
#include "meters/PeekMeter.h"
#include "platform/wave/PulseWave.h"
#include "tests/support/Player.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/Recorder.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using TKind = TPrivateSoundServer::TKind;
using namespace std::chrono;

// Counts the paints of the widgets it filters.
struct TPaintCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
        Count += Event->type() == QEvent::Paint;
        return false;
    }
};

std::string Sink(const std::string& Name, const std::string& Description) {
    return "module-null-sink sink_name=" + Name +
           " sink_properties=device.description=" + Description;
}

// A 441 Hz square wave of amplitude 20000 on one channel, silence on the other.
TSignal Square(bool Left) {
    return [Left](std::vector<std::int16_t>& f, std::int64_t first) {
        for (std::size_t i = 0; i < f.size() / 2; ++i) {
            const auto v =
                static_cast<std::int16_t>(((first + std::int64_t(i)) / 50) % 2 ? -20000 : 20000);
            f[2 * i] = Left ? v : 0;
            f[2 * i + 1] = Left ? 0 : v;
        }
    };
}

// A 1 kHz sine of peak -23 dBFS on both channels: -23.0 LUFS.
TSignal ToneAtMinus23() {
    return [](std::vector<std::int16_t>& f, std::int64_t first) {
        const double a = 32768 * std::pow(10.0, -23.0 / 20);
        for (std::size_t i = 0; i < f.size() / 2; ++i)
            f[2 * i] = f[2 * i + 1] = static_cast<std::int16_t>(
                std::lrint(a * std::sin(2 * std::numbers::pi * 1000 *
                                        double(first + std::int64_t(i)) / 44100)));
    };
}

// Every half second a burst of the square wave on the left channel, 10 ms
// long times (1 + Id), Id counting the bursts modulo 9, so that each burst
// is known again at the far end; silence between them and on the right.
constexpr std::int64_t BurstEvery = 22050;
TSignal Bursts() {
    return [](std::vector<std::int16_t>& f, std::int64_t first) {
        for (std::size_t i = 0; i < f.size() / 2; ++i) {
            const std::int64_t n = first + std::int64_t(i);
            const std::int64_t id = (n / BurstEvery) % 9;
            const bool on = n % BurstEvery < 441 * (1 + id);
            const int sign = (n / 50) % 2 ? -1 : 1;
            f[2 * i] = static_cast<std::int16_t>(on ? sign * 20000 : 0);
            f[2 * i + 1] = 0;
        }
    };
}

class LiveServer : public ::testing::TestWithParam<TKind> {
protected:
    void SetUp() override {
        server = std::make_unique<TPrivateSoundServer>(GetParam());
        QStandardPaths::setTestModeEnabled(true);
    }

    void TearDown() override {
        if (form) form->close();
        form.reset();
        players.clear();
        wave.reset();
        server.reset();
    }

    bool StartServer(std::vector<std::string> Extra = {}) {
        std::vector<std::string> modules = {Sink("s1", "S1"), Sink("s2", "S2")};
        modules.insert(modules.end(), Extra.begin(), Extra.end());
        return server->Start(modules);
    }

    bool LoadSink(const std::string& Name, const std::string& Description) {
        return !server
                    ->Pactl({"load-module", "module-null-sink", "sink_name=" + Name,
                             "sink_properties=device.description=" + Description})
                    .empty();
    }

    // The common start: a square wave on S1's left channel, metered from
    // S1's monitor and played on S2; the meters move.
    void MeterS1IntoS2() {
        ASSERT_TRUE(StartServer()) << server->Log();
        Play("s1", Square(true));
        Open();
        Pick(form->Inputdevice1, "Monitor of S1");
        Pick(form->OutputDevice1, "S2");
        ASSERT_TRUE(WaitForLoud(true, 20));
    }

    void Play(const std::string& SinkName, TSignal Signal) {
        players.push_back(std::make_unique<TPlayer>(SinkName, std::move(Signal)));
    }

    // True once every player's stream is linked to its own sink: PipeWire's
    // session manager links new streams a moment after they connect (later on
    // a busy machine) and may first place one on another sink. The program's
    // own monitor stream may play on a sink too; it is not counted against it.
    bool PlayersLinked() {
        auto linked = [&] {
            std::map<std::string, std::string> idOf; // sink name -> index
            for (const std::string& line : Lines(server->Pactl({"list", "short", "sinks"})))
                idOf[Field(line, 1)] = Field(line, 0);
            std::map<std::string, int> inputsOn; // sink index -> streams
            for (const std::string& line : Lines(server->Pactl({"list", "short", "sink-inputs"})))
                ++inputsOn[Field(line, 1)];
            for (const auto& p : players)
                if (!idOf.count(p->Sink()) || --inputsOn[idOf[p->Sink()]] < 0) return false;
            return true;
        };
        if (WaitFor(linked, 10000)) return true;
        // A stream that connected while the session manager was busy may
        // never be linked, and a session manager that falls behind under
        // load may link nothing more: both start again, once.
        server->RestartSessionManager();
        for (auto& p : players) {
            const std::string sink = p->Sink();
            const TSignal signal = p->Signal();
            p.reset();
            p = std::make_unique<TPlayer>(sink, signal);
        }
        return WaitFor(linked, 20000);
    }
    static std::vector<std::string> Lines(const std::string& Text) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < Text.size();) {
            const std::size_t end = std::min(Text.find('\n', at), Text.size());
            if (end > at && Text.find_first_not_of(' ', at) < end)
                lines.push_back(Text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    // The tab-separated field Index of a "pactl list short" line.
    static std::string Field(const std::string& Line, int Index) {
        std::size_t at = 0;
        for (int i = 0; i < Index && at != std::string::npos; ++i) {
            at = Line.find('\t', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) return {};
        return Line.substr(at, Line.find('\t', at) - at);
    }

    void Open() {
        EXPECT_TRUE(PlayersLinked()) << Routes() << server->Log();
        wave = std::make_unique<TPulseWave>();
        form = std::make_unique<TForm1>(*wave, dir.filePath("velquist"));
        QObject::connect(&form->Streams(), &TWaveStreams::BufferAnalyzed,
                         [this](const TLevelReadings& r) {
                             ++analysed;
                             if (r.PeakLeft > 100 && r.PeakRight < 30) ++loudLeft;
                             if (r.PeakRight > 100 && r.PeakLeft < 30) ++loudRight;
                         });
        form->show();
    }

    // Runs the event loop until Done() holds or TimeoutMs pass; true if it held.
    bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 10000) {
        // The answer is the last one seen: asking again after the loop could
        // give another (a pactl call that fails on a busy server).
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (Done()) return true;
            if (t.elapsed() >= TimeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    void Pump(int Ms) {
        WaitFor([] { return false; }, Ms);
    }

    static QAction* Item(QMenu* Menu, const QString& Caption) {
        for (QAction* a : Menu->actions())
            if (a->text() == Caption) return a;
        return nullptr;
    }
    // Picks the item of that caption once the menu shows it; the time it took.
    qint64 Pick(QMenu* Menu, const QString& Caption) {
        EXPECT_TRUE(WaitFor([&] { return Item(Menu, Caption) != nullptr; }))
            << Caption.toStdString() << " never listed";
        QAction* a = Item(Menu, Caption);
        if (!a) return -1;
        QElapsedTimer t;
        t.start();
        a->trigger();
        return t.elapsed();
    }
    static QStringList Captions(QMenu* Menu) {
        QStringList out;
        for (QAction* a : Menu->actions()) out << a->text();
        return out;
    }
    static QString Ticked(QMenu* Menu) {
        for (QAction* a : Menu->actions())
            if (a->isChecked()) return a->text();
        return {};
    }
    // Loud buffers of one side, counted from now on.
    bool WaitForLoud(bool Left, int Count, int TimeoutMs = 10000) {
        int& counter = Left ? loudLeft : loudRight;
        const int goal = counter + Count;
        const bool done = WaitFor([&] { return counter >= goal; }, TimeoutMs);
        if (!done)
            std::fprintf(
                stderr,
                "no loud buffers: %d analysed, %d loud left, %d loud right, level %d, tip '%s'\n",
                analysed, loudLeft, loudRight, Level(),
                form->PeekMeter1->toolTip().toStdString().c_str());
        if (!done) std::fprintf(stderr, "%s", Routes().c_str());
        return done;
    }
    // Where the server routes every stream now, for a failure's message.
    std::string Routes() {
        std::string out;
        for (const char* what : {"sinks", "sources", "sink-inputs", "source-outputs"})
            out += std::string(what) + ":\n" + server->Pactl({"list", "short", what}) + "\n";
        return out;
    }
    std::int32_t Level() const { return form->PeekMeter1->Channel1().Level; }
    int Outputs(const char* What) {
        return static_cast<int>(Lines(server->Pactl({"list", "short", What})).size());
    }

    QTemporaryDir dir;
    std::unique_ptr<TPrivateSoundServer> server;
    std::unique_ptr<TPulseWave> wave;
    std::unique_ptr<TForm1> form;
    std::vector<std::unique_ptr<TPlayer>> players;
    int analysed = 0, loudLeft = 0, loudRight = 0;
};

// The server restarts: the meters fall to rest at once (no stale level shown
// as live) and move again, with the monitor playing, as soon as it is back.
TEST_P(LiveServer, ServerRestartRestsTheMetersThenTheyMoveAgain) {
    ASSERT_NO_FATAL_FAILURE(MeterS1IntoS2());
    ASSERT_TRUE(form->Streams().OutputActive);
    ASSERT_GT(Level(), 100);

    server->Stop();
    players.clear();
    Pump(1000);
    EXPECT_EQ(Level(), 0) << "a stale level is shown while the server is away";
    EXPECT_FALSE(form->PeekMeter1->toolTip().isEmpty());

    ASSERT_TRUE(StartServer()) << server->Log();
    QElapsedTimer back;
    back.start();
    Play("s1", Square(true));
    ASSERT_TRUE(PlayersLinked()) << Routes();
    const bool moving = WaitForLoud(true, 1);
    std::printf("%s: meters moving again %lld ms after the server answered\n",
                TPrivateSoundServer::Name(GetParam()), static_cast<long long>(back.elapsed()));
    EXPECT_TRUE(moving) << "the meters never move again";
    EXPECT_TRUE(WaitFor([&] { return form->Streams().OutputActive; }, 3000))
        << "the monitor stays off";
    EXPECT_EQ(Ticked(form->Inputdevice1), "Monitor of S1");
    EXPECT_EQ(Ticked(form->OutputDevice1), "S2");
    EXPECT_EQ(form->PeekMeter1->toolTip(), "Metering: Monitor of S1\nMonitor: S2");
}

// The metered source is lost while a tone plays (its sink unloaded, or the
// server stopped): the held peaks fall and the lamps go out, as silence
// would bring them, then the meters are not painted again; the tooltip names
// the device metered and says what happened.
TEST_P(LiveServer, LostSourceLetsThePeaksFallThenRests) {
    for (const bool unload : {true, false}) {
        SCOPED_TRACE(unload ? "sink unloaded" : "server stopped");
        ASSERT_NO_FATAL_FAILURE(MeterS1IntoS2());
        EXPECT_EQ(form->PeekMeter1->toolTip(), "Metering: Monitor of S1\nMonitor: S2");
        ASSERT_GT(form->PeekMeter1->Channel1().Peek, 100);
        ASSERT_GT(form->LedsMeter2->Value(), 0); // "Stereo": one channel sounds
        TPeekMeter* bars[] = {form->PeekMeter1, form->PeekMeter2, form->PeekMeter3};
        TLedsMeter* lamps[] = {form->LedsMeter1, form->LedsMeter2, form->LedsMeter3,
                               form->LedsMeter4};
        auto resting = [&] {
            if (form->PeekMeter1->Channel1().Peek > 0) return false;
            for (TPeekMeter* b : bars)
                if (!b->PeaksAtRest()) return false;
            for (TLedsMeter* l : lamps)
                if (l->Value() != 0) return false;
            return true;
        };
        if (unload) {
            ASSERT_NE(server->Pactl({"unload-module", server->ModuleWith("sink_name=s1")}), "");
        } else {
            server->Stop();
        }
        players.clear();
        EXPECT_TRUE(WaitFor(resting, 3000))
            << "peak " << form->PeekMeter1->Channel1().Peek << ", lamps "
            << form->LedsMeter1->Value() << " " << form->LedsMeter2->Value() << " "
            << form->LedsMeter3->Value();
        EXPECT_TRUE(WaitFor(
            [&] {
                const QString tip = form->PeekMeter1->toolTip();
                return unload ? tip.contains("Metering: Monitor of S1 (device gone)")
                              : tip.startsWith(
                                    "Waiting for the sound server\nMetering: Monitor of S1");
            },
            3000))
            << form->PeekMeter1->toolTip().toStdString();

        // At rest (after the feed that finds it so): nothing paints the meters.
        Pump(100);
        TPaintCounter paints;
        for (TPeekMeter* b : bars) b->installEventFilter(&paints);
        for (TLedsMeter* l : lamps) l->installEventFilter(&paints);
        Pump(500);
        EXPECT_EQ(paints.Count, 0);
        form->close();
        form.reset();
        wave.reset();
        server->Stop();
    }
}

// Started before the server: the menus learn the devices and the meters move
// on the default device once it is there.
TEST_P(LiveServer, StartedBeforeTheServerConnectsWhenItAppears) {
    Open();
    Pump(1000);
    EXPECT_EQ(Captions(form->Inputdevice1), QStringList{"[Wave mapper]"});
    EXPECT_TRUE(form->PeekMeter1->toolTip().contains("sound server"));
    ASSERT_TRUE(StartServer()) << server->Log();
    ASSERT_NE(server->Pactl({"set-default-source", "s1.monitor"}), "");
    Play("s1", Square(true));
    ASSERT_TRUE(PlayersLinked()) << Routes();
    EXPECT_TRUE(WaitForLoud(true, 10)) << "the meters never move";
    EXPECT_TRUE(WaitFor([&] { return Item(form->Inputdevice1, "Monitor of S2") != nullptr; }))
        << Captions(form->Inputdevice1).join(", ").toStdString();
    EXPECT_EQ(Ticked(form->Inputdevice1), "[Wave mapper]");
}

// A device unplugged and plugged back: the meters rest and the entry shows
// it gone, then it opens again by itself. A device loaded while the program
// runs appears in the menu and opens when picked.
TEST_P(LiveServer, DeviceUnpluggedAndBackAndANewDevice) {
    ASSERT_NO_FATAL_FAILURE(MeterS1IntoS2());

    const std::string module = server->ModuleWith("sink_name=s1");
    ASSERT_FALSE(module.empty());
    ASSERT_NE(server->Pactl({"unload-module", module}), "");
    players.clear();
    EXPECT_TRUE(WaitFor([&] { return Level() == 0; }, 2000)) << "stale level " << Level();
    EXPECT_TRUE(WaitFor(
        [&] {
            QAction* a = Item(form->Inputdevice1, "Monitor of S1");
            return a && !a->isEnabled();
        },
        3000));
    QAction* gone = Item(form->Inputdevice1, "Monitor of S1");
    ASSERT_NE(gone, nullptr) << "the chosen device vanished from the menu";
    EXPECT_FALSE(gone->isEnabled());
    EXPECT_TRUE(gone->isChecked());
    EXPECT_TRUE(form->PeekMeter1->toolTip().contains("input device"));

    ASSERT_TRUE(LoadSink("s1", "S1"));
    Play("s1", Square(true));
    ASSERT_TRUE(PlayersLinked()) << Routes();
    EXPECT_TRUE(WaitForLoud(true, 10)) << "the device came back but the meters stay still";
    EXPECT_TRUE(Item(form->Inputdevice1, "Monitor of S1")->isEnabled());

    ASSERT_TRUE(LoadSink("s3", "S3"));
    Play("s3", Square(false));
    // Picked once its player plays into it: a player that starts late on a
    // busy machine is not the meter's fault.
    ASSERT_TRUE(PlayersLinked()) << Routes();
    Pick(form->Inputdevice1, "Monitor of S3");
    EXPECT_TRUE(WaitForLoud(false, 10)) << "the new device does not open";
    EXPECT_EQ(Ticked(form->Inputdevice1), "Monitor of S3");
}

// After a device leaves and comes back the server lists it elsewhere; each
// entry still opens the device it names.
TEST_P(LiveServer, EachEntryOpensTheDeviceItNames) {
    ASSERT_TRUE(StartServer()) << server->Log();
    Play("s1", Square(true));
    Play("s2", Square(false));
    Open();
    ASSERT_TRUE(WaitFor([&] { return Item(form->Inputdevice1, "Monitor of S2") != nullptr; }));
    ASSERT_NE(server->Pactl({"unload-module", server->ModuleWith("sink_name=s1")}), "");
    ASSERT_TRUE(LoadSink("s1", "S1"));
    // The session manager may move the other sink's player onto the sink that
    // came back: both players start again on their own sinks.
    players.clear();
    Play("s1", Square(true));
    Play("s2", Square(false));
    ASSERT_TRUE(PlayersLinked()) << Routes();
    Pump(1000);
    for (const bool left : {false, true}) {
        const QString name = left ? "Monitor of S1" : "Monitor of S2";
        SCOPED_TRACE(name.toStdString());
        Pick(form->Inputdevice1, name);
        Pump(200); // the buffers of the stream before
        loudLeft = loudRight = 0;
        ASSERT_TRUE(WaitFor([&] { return loudLeft + loudRight >= 20; }))
            << analysed << " analysed, " << loudLeft << " loud left, " << loudRight
            << " loud right, level " << Level() << ", right " << form->PeekMeter1->Channel2().Level
            << ", tip " << form->PeekMeter1->toolTip().toStdString() << "\n"
            << Routes();
        EXPECT_EQ(left ? loudLeft : loudRight, loudLeft + loudRight) << "another device opened";
        EXPECT_EQ(Ticked(form->Inputdevice1), name);
    }
}

// The loudness strip of a -23 dBFS 1 kHz tone reads -23.0 LUFS; its
// measurement starts anew by the menu and on a change of input device, and
// it repaints only when a figure changes.
TEST_P(LiveServer, LoudnessStripReadsTheToneAndStartsAnew) {
    ASSERT_TRUE(StartServer()) << server->Log();
    Play("s1", ToneAtMinus23());
    Open();
    form->Loudness1->trigger();
    Pick(form->Inputdevice1, "Monitor of S1");
    TLoudnessStrip* strip = form->LoudnessStrip1;
    const QString dash = strip->ReadingText(TLoudnessItem::Integrated);
    auto text = [strip](TLoudnessItem Item) { return strip->ReadingText(Item).toStdString(); };
    auto reads = [&](const char* Want) {
        return WaitFor(
            [&] {
                return text(TLoudnessItem::Momentary) == Want &&
                       text(TLoudnessItem::ShortTerm) == Want &&
                       text(TLoudnessItem::Integrated) == Want;
            },
            15000);
    };
    EXPECT_TRUE(reads("-23.0")) << text(TLoudnessItem::Momentary) << " "
                                << text(TLoudnessItem::ShortTerm) << " "
                                << text(TLoudnessItem::Integrated);
    EXPECT_EQ(text(TLoudnessItem::Range), "0.0");
    EXPECT_FALSE(strip->Warning(TLoudnessItem::Integrated));

    // Steady figures: the strip paints no more often than its texts change.
    TPaintCounter paints;
    strip->installEventFilter(&paints);
    int changes = 0;
    std::array<QString, LoudnessItemCount> shown;
    auto note = [&] {
        std::array<QString, LoudnessItemCount> now;
        for (int i = 0; i < LoudnessItemCount; ++i)
            now[std::size_t(i)] = strip->ReadingText(TLoudnessItem(i));
        changes += now != shown;
        shown = now;
    };
    note();
    changes = 0;
    const auto link = QObject::connect(&form->Streams(), &TWaveStreams::WaveEventHandled, note);
    const int before = analysed;
    Pump(2000);
    QObject::disconnect(link);
    EXPECT_GT(analysed - before, 100);
    EXPECT_LE(paints.Count, changes + 1) << changes << " text changes";

    form->ResetLoudness1->trigger();
    EXPECT_EQ(text(TLoudnessItem::Integrated), dash.toStdString());
    EXPECT_EQ(text(TLoudnessItem::TruePeak), dash.toStdString());
    EXPECT_TRUE(reads("-23.0"));

    // Another source, silent: nothing of the tone is left in its figures.
    Pick(form->Inputdevice1, "Monitor of S2");
    Pump(1500);
    EXPECT_EQ(text(TLoudnessItem::Integrated), dash.toStdString());
    EXPECT_EQ(text(TLoudnessItem::TruePeak), dash.toStdString());
    Pick(form->Inputdevice1, "Monitor of S1");
    EXPECT_TRUE(reads("-23.0"));
}

// The record stream names the program as its desktop entry does, so that
// volume controls show the program's icon beside it, and carries the peak
// streams' name, by which recording indicators leave it out; audio flows.
TEST_P(LiveServer, RecordStreamCarriesTheApplicationIdIconAndPeakName) {
    ASSERT_TRUE(StartServer()) << server->Log();
    Play("s1", Square(true));
    Open();
    Pick(form->Inputdevice1, "Monitor of S1");
    ASSERT_TRUE(WaitForLoud(true, 5));
    const std::string streams = server->Pactl({"list", "source-outputs"});
    for (const char* property :
         {"application.id = \"com.quenlor.Velquist\"",
          "application.icon_name = \"com.quenlor.Velquist\"", "media.name = \"Peak detect\""})
        EXPECT_NE(streams.find(property), std::string::npos) << property << " in\n" << streams;
}

// A frozen server: a pick returns at once, the meters rest, nothing is left
// behind on the server, and all runs again once it thaws.
TEST_P(LiveServer, FrozenServerNeitherBlocksNorLeavesStreams) {
    ASSERT_TRUE(StartServer()) << server->Log();
    Play("s1", Square(true));
    Open();
    Pick(form->Inputdevice1, "Monitor of S1");
    ASSERT_TRUE(WaitForLoud(true, 20));

    server->Freeze(true);
    Pump(1500);
    EXPECT_EQ(Level(), 0) << "a stale level is shown while the server does not answer";
    const qint64 input = Pick(form->Inputdevice1, "Monitor of S1");
    const qint64 output = Pick(form->OutputDevice1, "S2");
    std::printf("%s frozen: picking an input took %lld ms, an output %lld ms\n",
                TPrivateSoundServer::Name(GetParam()), static_cast<long long>(input),
                static_cast<long long>(output));
    EXPECT_LT(input + output, 500) << "the window was blocked";
    Pump(3000);
    EXPECT_FALSE(form->PeekMeter1->toolTip().isEmpty());

    server->Freeze(false);
    EXPECT_TRUE(WaitForLoud(true, 10)) << "the meters stay still after the server thaws";
    EXPECT_TRUE(WaitFor([&] { return form->Streams().OutputActive; }, 3000));
    Pump(1000);
    // One capture stream, the program's own; the sink inputs are the
    // player's and the monitor's.
    EXPECT_EQ(Outputs("source-outputs"), form->Streams().InputActive ? 1 : 0);
    EXPECT_EQ(Outputs("sink-inputs"), 1 + (form->Streams().OutputActive ? 1 : 0));
}

// The monitor's latency, burst to burst, before and after its output device
// was suspended for a while (VELQUIST_SUSPEND_SECONDS, 5 by default).
TEST_P(LiveServer, MonitorLatencyIsTheSameAfterTheOutputWasSuspended) {
    const char* env = std::getenv("VELQUIST_SUSPEND_SECONDS");
    const int suspend = env ? std::atoi(env) : 5;
    ASSERT_TRUE(StartServer()) << server->Log();
    Play("s1", Bursts());
    Open();
    Pick(form->Inputdevice1, "Monitor of S1");
    Pick(form->OutputDevice1, "S2");
    ASSERT_TRUE(WaitFor([&] { return form->Streams().OutputActive; }));
    // The bursts as they enter (the input device's own monitor) and as the
    // monitor plays them (recorded afresh after the suspension, which on
    // PipeWire 0.3.65 also leaves the sink's right channel silent).
    TRecorder source("s1.monitor");
    auto played = std::make_unique<TRecorder>("s2.monitor");

    // The latency of every burst played from Since on, in milliseconds: from
    // the last burst with the same id that entered before it.
    auto latencies = [&](steady_clock::time_point Since) {
        const std::vector<TRecorder::TBurst> in = source.Bursts();
        std::vector<double> out;
        auto id = [](const TRecorder::TBurst& b) {
            return static_cast<int>(std::lround(double(b.Frames) / 441)) - 1;
        };
        for (const TRecorder::TBurst& b : played->Bursts()) {
            if (b.At < Since || id(b) < 0 || id(b) > 8) continue;
            for (auto it = in.rbegin(); it != in.rend(); ++it)
                if (id(*it) == id(b) && it->At <= b.At) {
                    out.push_back(duration<double, std::milli>(b.At - it->At).count());
                    break;
                }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    auto median = [](const std::vector<double>& v) { return v.empty() ? -1.0 : v[v.size() / 2]; };

    ASSERT_TRUE(WaitFor([&] { return played->Bursts().size() >= 2; }, 15000))
        << "the monitor plays no bursts";
    const auto beforeFrom = steady_clock::now();
    Pump(5000);
    const std::vector<double> before = latencies(beforeFrom);
    played.reset();

    ASSERT_NE(server->Pactl({"suspend-sink", "s2", "1"}), "");
    std::size_t most = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < suspend * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        most = std::max(most, form->Streams().BuffersAlive());
    }
    ASSERT_NE(server->Pactl({"suspend-sink", "s2", "0"}), "");
    played = std::make_unique<TRecorder>("s2.monitor");
    Pump(3000); // the backlog is shed within about a second
    ASSERT_TRUE(WaitFor([&] { return !played->Bursts().empty(); }, 15000))
        << "the monitor plays no bursts after the suspension";
    const auto afterFrom = steady_clock::now();
    Pump(5000);
    const std::vector<double> after = latencies(afterFrom);
    played.reset();
    source.Stop();

    std::printf("%s: monitor latency %.1f ms before, %.1f ms after %d s of suspension "
                "(%zu and %zu bursts); at most %zu buffers alive meanwhile\n",
                TPrivateSoundServer::Name(GetParam()), median(before), median(after), suspend,
                before.size(), after.size(), most);
    ASSERT_GE(before.size(), 4u);
    ASSERT_GE(after.size(), 4u);
    EXPECT_NEAR(median(after), median(before), 50.0);
    // Bounded: buffers in flight, in the chain and waiting, plus those handed
    // back and not yet handled; an unbounded backlog grows by 100 a second.
    EXPECT_LE(most, 32u);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveServer,
                         ::testing::Values(TPrivateSoundServer::PulseAudio,
                                           TPrivateSoundServer::PipeWire),
                         [](const auto& info) {
                             return std::string(TPrivateSoundServer::Name(info.param));
                         });

} // namespace
