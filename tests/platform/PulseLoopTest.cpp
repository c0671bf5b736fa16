// libpulse's main-loop interface on Qt's event loop, driven with real pipes
// and real timers: what fires when, with which arguments; enabling,
// restarting and freeing; callbacks that never nest; the notification hold
// around them; the loop's end.
#include "platform/wave/PulseLoop.h"
#include "platform/wave/WaveEvent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <pulse/context.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// libpulse's mark for a time on its monotonic clock (in tv_usec).
constexpr long MonotonicMark = 1L << 30;

// Runs the event loop until Done() holds; false when LimitMs pass first. A
// heartbeat bounds each wait, so no test hangs. DescriptorsOnly runs no timer
// at all (it polls the descriptors instead of waiting).
bool TurnUntil(const std::function<bool()>& Done, int LimitMs = 5000,
               bool DescriptorsOnly = false) {
    QTimer heartbeat;
    if (!DescriptorsOnly) heartbeat.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.hasExpired(LimitMs)) return false;
        QCoreApplication::processEvents(DescriptorsOnly ? QEventLoop::X11ExcludeTimers
                                                        : QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void TurnFor(int Ms) {
    TurnUntil([] { return false; }, Ms);
}

// A pipe, or a socket pair, whose ends close with it. What is written to
// Write is read from Read (a socket's Read end is writable as well).
struct Pipe {
    int Read = -1, Write = -1;
    explicit Pipe(bool Socket = false) {
        int fds[2];
        const int made =
            Socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds)
                   : ::pipe2(fds, O_NONBLOCK | O_CLOEXEC);
        if (made == 0) {
            Read = fds[0];
            Write = fds[1];
        }
    }
    ~Pipe() {
        CloseWrite();
        if (Read >= 0) ::close(Read);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void Fill() { ASSERT_EQ(::write(Write, "x", 1), 1); }
    void FillUp() {
        const std::string block(4096, 'x');
        while (::write(Write, block.data(), block.size()) > 0) {
        }
    }
    void Drain() {
        char buf[64];
        while (::read(Read, buf, sizeof buf) > 0) {
        }
    }
    void CloseWrite() {
        if (Write >= 0) ::close(Write);
        Write = -1;
    }
};

// What the callbacks of the events under test all share: which run, in what
// order, and whether one ever started while another was running.
struct Trace {
    std::vector<std::string> Order;
    int Running = 0;
    int Nested = 0; // callbacks started while another ran
};

// Watches one event: its calls with their arguments, and its destruction.
struct Probe {
    Probe(Trace& T, std::string N) : Shared(T), Name(std::move(N)) {}
    Trace& Shared;
    std::string Name;
    void* Event = nullptr; // as made
    int Calls = 0, Destroys = 0;
    pa_mainloop_api* SeenApi = nullptr;
    void* SeenEvent = nullptr;
    void* SeenDestroyed = nullptr;
    int Fd = -1;
    pa_io_event_flags_t Flags = PA_IO_EVENT_NULL;
    timeval When{};
    pa_usec_t CalledAtMono = 0;      // pa_rtclock_now() on entry
    timeval CalledAtWall{};          // the wall clock on entry
    std::function<void()> OnCall;    // runs inside the callback
    std::function<void()> OnDestroy; // runs inside the destroy callback

    void Enter(pa_mainloop_api* Api, void* E) {
        CalledAtMono = pa_rtclock_now();
        pa_gettimeofday(&CalledAtWall);
        if (Shared.Running > 0) ++Shared.Nested;
        ++Shared.Running;
        Shared.Order.push_back(Name);
        SeenApi = Api;
        SeenEvent = E;
        ++Calls;
        if (OnCall) OnCall();
        --Shared.Running;
    }
    void Destroyed(void* E) {
        if (Shared.Running > 0) ++Shared.Nested;
        ++Shared.Running;
        SeenDestroyed = E;
        ++Destroys;
        if (OnDestroy) OnDestroy();
        --Shared.Running;
    }
};

void OnIo(pa_mainloop_api* Api, pa_io_event* E, int Fd, pa_io_event_flags_t Flags, void* P) {
    auto& p = *static_cast<Probe*>(P);
    p.Fd = Fd;
    p.Flags = Flags;
    p.Enter(Api, E);
}
void OnTime(pa_mainloop_api* Api, pa_time_event* E, const timeval* When, void* P) {
    auto& p = *static_cast<Probe*>(P);
    p.When = *When;
    p.Enter(Api, E);
}
void OnDefer(pa_mainloop_api* Api, pa_defer_event* E, void* P) {
    static_cast<Probe*>(P)->Enter(Api, E);
}
void OnIoDestroy(pa_mainloop_api*, pa_io_event* E, void* P) {
    static_cast<Probe*>(P)->Destroyed(E);
}
void OnTimeDestroy(pa_mainloop_api*, pa_time_event* E, void* P) {
    static_cast<Probe*>(P)->Destroyed(E);
}
void OnDeferDestroy(pa_mainloop_api*, pa_defer_event* E, void* P) {
    static_cast<Probe*>(P)->Destroyed(E);
}

timeval WallIn(pa_usec_t Delay) {
    timeval t;
    pa_gettimeofday(&t);
    pa_timeval_add(&t, Delay);
    return t;
}

timeval MonotonicAt(pa_usec_t At) {
    timeval t;
    pa_timeval_store(&t, At);
    t.tv_usec |= MonotonicMark;
    return t;
}

// True when A is not before B on the wall clock.
bool NotBefore(const timeval& A, const timeval& B) {
    return pa_timeval_cmp(&A, &B) >= 0;
}

enum class Kind { Io, Time, Defer };

std::string KindName(Kind K) {
    switch (K) {
    case Kind::Io:
        return "io";
    case Kind::Time:
        return "time";
    case Kind::Defer:
        return "defer";
    }
    return "?";
}

class PulseLoopTest : public ::testing::Test {
protected:
    std::unique_ptr<TPulseLoop> loop = std::make_unique<TPulseLoop>();
    pa_mainloop_api* api = loop->Api();
    Trace trace;
    std::deque<Probe> probes;
    std::deque<Pipe> pipes;

    // The loop goes first: its destructor still calls into the probes.
    void TearDown() override { loop.reset(); }

    Probe& NewProbe(const std::string& Name) { return probes.emplace_back(trace, Name); }

    pa_io_event* NewIo(Probe& P, int Fd, pa_io_event_flags_t Events) {
        auto* e = api->io_new(api, Fd, Events, OnIo, &P);
        api->io_set_destroy(e, OnIoDestroy);
        P.Event = e;
        return e;
    }
    pa_time_event* NewTime(Probe& P, const timeval* When) {
        auto* e = api->time_new(api, When, OnTime, &P);
        api->time_set_destroy(e, OnTimeDestroy);
        P.Event = e;
        return e;
    }
    pa_defer_event* NewDefer(Probe& P) {
        auto* e = api->defer_new(api, OnDefer, &P);
        api->defer_set_destroy(e, OnDeferDestroy);
        P.Event = e;
        return e;
    }

    // An event of the kind that fires on the loop's next pass: input on a
    // filled pipe, a time already due, an enabled deferred event.
    void* NewReady(Kind K, Probe& P) {
        switch (K) {
        case Kind::Io: {
            Pipe& pipe = pipes.emplace_back();
            pipe.Fill();
            return NewIo(P, pipe.Read, PA_IO_EVENT_INPUT);
        }
        case Kind::Time: {
            const timeval now = WallIn(0);
            return NewTime(P, &now);
        }
        case Kind::Defer:
            return NewDefer(P);
        }
        return nullptr;
    }
    void Free(Kind K, void* E) {
        switch (K) {
        case Kind::Io:
            api->io_free(static_cast<pa_io_event*>(E));
            break;
        case Kind::Time:
            api->time_free(static_cast<pa_time_event*>(E));
            break;
        case Kind::Defer:
            api->defer_free(static_cast<pa_defer_event*>(E));
            break;
        }
    }
};

// ---- I/O events

TEST_F(PulseLoopTest, IoFiresForWhatItWaitsForWithItsArguments) {
    enum class End { Read, Write };
    enum class Then { Nothing, Fill, HangUp, Drain }; // what makes the end ready
    struct Case {
        const char* Name;
        End Watched;
        bool FullFirst; // the pipe starts full: the write end is not writable
        Then Change;
        pa_io_event_flags_t Events;
        pa_io_event_flags_t Expected; // NULL: no call
    };
    constexpr auto In = PA_IO_EVENT_INPUT, Out = PA_IO_EVENT_OUTPUT, None = PA_IO_EVENT_NULL;
    const Case cases[] = {
        {"input, filled", End::Read, false, Then::Fill, In, In},
        {"input, stays empty", End::Read, false, Then::Nothing, In, None},
        {"input, hung up", End::Read, false, Then::HangUp, In, In},
        {"output, room made", End::Write, true, Then::Drain, Out, Out},
        {"output, stays full", End::Write, true, Then::Nothing, Out, None},
        {"output on a read end", End::Read, false, Then::Fill, Out, None},
        {"nothing wanted", End::Read, false, Then::Fill, None, None},
        {"both wanted, readable", End::Read, false, Then::Fill, pa_io_event_flags_t(In | Out), In},
    };
    for (const Case& c : cases)
        for (const bool viaEnable : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) +
                         (viaEnable ? ", enabled later" : ", from the start"));
            Pipe& pipe = pipes.emplace_back();
            if (c.FullFirst) pipe.FillUp();
            Probe& p = NewProbe(c.Name);
            const int fd = c.Watched == End::Read ? pipe.Read : pipe.Write;
            pa_io_event* e = NewIo(p, fd, viaEnable ? None : c.Events);
            TurnFor(20);
            ASSERT_EQ(p.Calls, 0) << "fired before its descriptor was ready";
            switch (c.Change) {
            case Then::Nothing:
                break;
            case Then::Fill:
                pipe.Fill();
                break;
            case Then::HangUp:
                pipe.CloseWrite();
                break;
            case Then::Drain:
                pipe.Drain();
                break;
            }
            if (viaEnable) api->io_enable(e, c.Events);
            if (c.Expected == None) {
                TurnFor(40);
                EXPECT_EQ(p.Calls, 0);
            } else {
                ASSERT_TRUE(TurnUntil([&] { return p.Calls > 0; }));
                EXPECT_EQ(p.Fd, fd);
                EXPECT_EQ(p.Flags, c.Expected);
                EXPECT_EQ(p.SeenEvent, e);
                EXPECT_EQ(p.SeenApi, api);
            }
            api->io_free(e);
            EXPECT_EQ(p.Destroys, 1);
        }
}

// A descriptor that stays ready fires again on later passes (libpulse reads
// only part of a large buffer at a time); switched to nothing from its
// callback it stays quiet at once, even when both directions were ready in
// the same pass; switched back it fires again.
TEST_F(PulseLoopTest, IoFiresWhileReadyUntilSwitchedOff) {
    struct Case {
        const char* Name;
        bool Socket;
        pa_io_event_flags_t Events;
    };
    const Case cases[] = {
        {"input on a pipe", false, PA_IO_EVENT_INPUT},
        {"both on a socket", true, pa_io_event_flags_t(PA_IO_EVENT_INPUT | PA_IO_EVENT_OUTPUT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Pipe& pipe = pipes.emplace_back(c.Socket);
        pipe.Fill();
        Probe& p = NewProbe(c.Name);
        pa_io_event* e = NewIo(p, pipe.Read, c.Events);
        ASSERT_TRUE(TurnUntil([&] { return p.Calls >= 4; }));

        int offAt = 0;
        p.OnCall = [&] {
            api->io_enable(e, PA_IO_EVENT_NULL);
            offAt = p.Calls;
            p.OnCall = nullptr;
        };
        ASSERT_TRUE(TurnUntil([&] { return offAt > 0; }));
        TurnFor(50);
        EXPECT_EQ(p.Calls, offAt) << "fired while switched off";

        api->io_enable(e, PA_IO_EVENT_INPUT);
        ASSERT_TRUE(TurnUntil([&] { return p.Calls > offAt; }));
        EXPECT_EQ(p.Flags, PA_IO_EVENT_INPUT);
        EXPECT_EQ(p.Destroys, 0);
    }
}

// ---- time events

TEST_F(PulseLoopTest, TimeFiresOnceNotBeforeItIsDueWithItsTimeval) {
    constexpr pa_usec_t Delay = 30 * PA_USEC_PER_MSEC;
    struct Case {
        const char* Name;
        bool Monotonic;
        long long Offset; // from now, in microseconds
    };
    const Case cases[] = {
        {"wall clock, ahead", false, Delay},
        {"monotonic, ahead", true, Delay},
        {"wall clock, past", false, -1000000},
        {"monotonic, past", true, -1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Probe& p = NewProbe(c.Name);
        timeval when;
        if (c.Monotonic) {
            when = MonotonicAt(pa_rtclock_now() + c.Offset);
        } else {
            pa_gettimeofday(&when);
            if (c.Offset >= 0)
                pa_timeval_add(&when, pa_usec_t(c.Offset));
            else
                pa_timeval_sub(&when, pa_usec_t(-c.Offset));
        }
        pa_time_event* e = NewTime(p, &when);
        ASSERT_TRUE(TurnUntil([&] { return p.Calls > 0; }));
        if (c.Monotonic) {
            timeval bare = when;
            bare.tv_usec &= ~MonotonicMark;
            EXPECT_GE(p.CalledAtMono, pa_timeval_load(&bare));
        } else {
            EXPECT_TRUE(NotBefore(p.CalledAtWall, when));
        }
        EXPECT_EQ(p.When.tv_sec, when.tv_sec);
        EXPECT_EQ(p.When.tv_usec, when.tv_usec) << "the timeval is handed back as given";
        EXPECT_EQ(p.SeenEvent, e);
        EXPECT_EQ(p.SeenApi, api);
        TurnFor(40);
        EXPECT_EQ(p.Calls, 1) << "fired again without a restart";
        api->time_free(e);
    }
}

// The times libpulse itself makes for a context on this loop.
TEST_F(PulseLoopTest, TimeFromLibpulseFiresNotBeforeItIsDue) {
    pa_context* context = pa_context_new(api, "velquist-loop-test");
    ASSERT_NE(context, nullptr);
    Probe& p = NewProbe("rttime");
    const pa_usec_t due = pa_rtclock_now() + 30 * PA_USEC_PER_MSEC;
    pa_time_event* e = pa_context_rttime_new(context, due, OnTime, &p);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(TurnUntil([&] { return p.Calls > 0; }));
    EXPECT_GE(p.CalledAtMono, due);
    api->time_free(e);
    pa_context_unref(context);
}

TEST_F(PulseLoopTest, TimeRestartMovesOrStopsIt) {
    constexpr pa_usec_t Ms = PA_USEC_PER_MSEC;

    // Earlier: a far time brought to now fires well within the guard.
    Probe& sooner = NewProbe("sooner");
    const timeval far = WallIn(60 * PA_USEC_PER_SEC);
    pa_time_event* e1 = NewTime(sooner, &far);
    TurnFor(10);
    const timeval near = WallIn(10 * Ms);
    api->time_restart(e1, &near);
    ASSERT_TRUE(TurnUntil([&] { return sooner.Calls > 0; }));
    EXPECT_EQ(sooner.When.tv_sec, near.tv_sec);
    EXPECT_EQ(sooner.When.tv_usec, near.tv_usec);

    // Later: not before the new time.
    Probe& later = NewProbe("later");
    const pa_usec_t start = pa_rtclock_now();
    const timeval first = MonotonicAt(start + 10 * Ms);
    pa_time_event* e2 = NewTime(later, &first);
    const timeval second = MonotonicAt(start + 120 * Ms);
    api->time_restart(e2, &second);
    ASSERT_TRUE(TurnUntil([&] { return later.Calls > 0; }));
    EXPECT_GE(later.CalledAtMono, start + 120 * Ms);
    EXPECT_EQ(later.When.tv_usec, second.tv_usec);

    // NULL: never, until restarted with a time again.
    Probe& stopped = NewProbe("stopped");
    const timeval soon = WallIn(10 * Ms);
    pa_time_event* e3 = NewTime(stopped, &soon);
    api->time_restart(e3, nullptr);
    TurnFor(60);
    EXPECT_EQ(stopped.Calls, 0);
    const timeval now = WallIn(0);
    api->time_restart(e3, &now);
    EXPECT_TRUE(TurnUntil([&] { return stopped.Calls > 0; }));

    // A time made without one waits for a restart.
    Probe& idle = NewProbe("idle");
    pa_time_event* e4 = NewTime(idle, nullptr);
    TurnFor(30);
    EXPECT_EQ(idle.Calls, 0);
    api->time_restart(e4, &now);
    EXPECT_TRUE(TurnUntil([&] { return idle.Calls > 0; }));
}

// libpulse's periodic timers restart themselves from their callback.
TEST_F(PulseLoopTest, TimeRestartedFromItsCallbackFiresAgainWhenDue) {
    Probe& p = NewProbe("periodic");
    const timeval now = WallIn(0);
    pa_time_event* e = NewTime(p, &now);
    pa_usec_t nextDue = 0;
    p.OnCall = [&] {
        if (p.Calls > 1) return;
        nextDue = pa_rtclock_now() + 40 * PA_USEC_PER_MSEC;
        const timeval next = MonotonicAt(nextDue);
        api->time_restart(e, &next);
    };
    ASSERT_TRUE(TurnUntil([&] { return p.Calls == 2; }));
    EXPECT_GE(p.CalledAtMono, nextDue);
    TurnFor(60);
    EXPECT_EQ(p.Calls, 2);
}

// ---- deferred events

// An event that stays enabled runs once per pass of the loop and does not
// starve the rest: descriptors and Qt's own timers still get their turn.
TEST_F(PulseLoopTest, DeferRunsOncePerPassWithoutStarvingTheLoop) {
    Probe& d = NewProbe("defer");
    pa_defer_event* e = NewDefer(d);
    for (int pass = 0; pass < 50; ++pass) {
        const int before = d.Calls;
        QCoreApplication::processEvents();
        ASSERT_LE(d.Calls - before, 1) << "pass " << pass;
    }
    EXPECT_GT(d.Calls, 0);
    EXPECT_EQ(d.SeenEvent, e);
    EXPECT_EQ(d.SeenApi, api);

    Pipe pipe;
    pipe.Fill();
    Probe& io = NewProbe("io");
    NewIo(io, pipe.Read, PA_IO_EVENT_INPUT);
    bool qtTimer = false;
    QTimer::singleShot(20, [&] { qtTimer = true; });
    EXPECT_TRUE(TurnUntil([&] { return qtTimer && io.Calls > 0; }));
    EXPECT_GT(d.Calls, 1);
}

TEST_F(PulseLoopTest, DeferStopsWhenDisabledAndRunsWhenEnabled) {
    // Disabled by its own callback on its third run.
    Probe& self = NewProbe("self");
    pa_defer_event* selfEvent = NewDefer(self);
    self.OnCall = [&] {
        if (self.Calls == 3) api->defer_enable(selfEvent, 0);
    };
    ASSERT_TRUE(TurnUntil([&] { return self.Calls == 3; }));
    TurnFor(40);
    EXPECT_EQ(self.Calls, 3);

    // Disabled right after it is made (as libpulse does): never runs until
    // another event's callback enables it; then it runs on a later pass.
    Probe& target = NewProbe("target");
    pa_defer_event* targetEvent = NewDefer(target);
    api->defer_enable(targetEvent, 0);
    target.OnCall = [&] { api->defer_enable(targetEvent, 0); };
    TurnFor(40);
    EXPECT_EQ(target.Calls, 0);

    Probe& trigger = NewProbe("trigger");
    pa_defer_event* triggerEvent = NewDefer(trigger);
    trigger.OnCall = [&] {
        api->defer_enable(triggerEvent, 0);
        api->defer_enable(targetEvent, 1);
    };
    ASSERT_TRUE(TurnUntil([&] { return target.Calls > 0; }));
    TurnFor(40);
    EXPECT_EQ(trigger.Calls, 1);
    EXPECT_EQ(target.Calls, 1);
    EXPECT_EQ(trace.Order.back(), "target");
}

// ---- freeing

// Freed outside callbacks: destroyed at once. Freed in its own callback:
// quiet from then on, destroyed once, after the callback has returned.
TEST_F(PulseLoopTest, FreeDestroysOnceAndNeverDuringItsOwnCallback) {
    for (const Kind k : {Kind::Io, Kind::Time, Kind::Defer}) {
        SCOPED_TRACE(KindName(k));

        Probe& outside = NewProbe("outside");
        void* e1 = NewReady(k, outside);
        Free(k, e1);
        EXPECT_EQ(outside.Destroys, 1);
        EXPECT_EQ(outside.SeenDestroyed, e1);

        Probe& inside = NewProbe("inside");
        void* e2 = NewReady(k, inside);
        int destroysInCallback = -1;
        inside.OnCall = [&] {
            Free(k, e2);
            destroysInCallback = inside.Destroys;
        };
        ASSERT_TRUE(TurnUntil([&] { return inside.Destroys > 0; }));
        EXPECT_EQ(destroysInCallback, 0);
        EXPECT_EQ(inside.SeenDestroyed, e2);
        TurnFor(30);
        EXPECT_EQ(inside.Calls, 1) << "fired after it was freed";
        EXPECT_EQ(inside.Destroys, 1);
        EXPECT_EQ(outside.Calls, 0);
    }
}

// ---- no nesting

// A callback that spins a nested event loop while other events are ready:
// neither they nor the callback's own still-ready descriptor are called
// until it returns; then they run. One freed meanwhile never runs.
TEST_F(PulseLoopTest, CallbacksNeverNest) {
    for (const Kind k : {Kind::Io, Kind::Time, Kind::Defer})
        for (const bool freeIt : {false, true}) {
            SCOPED_TRACE(KindName(k) + (freeIt ? ", freed in the nested loop" : ""));
            trace = {};
            Pipe& pipe = pipes.emplace_back();
            Probe& outer = NewProbe("outer");
            Probe& other = NewProbe("other");
            void* otherEvent = nullptr;
            bool nestedRan = false;
            outer.OnCall = [&] {
                if (outer.Calls > 1) return;
                otherEvent = NewReady(k, other);
                QEventLoop nested;
                QTimer::singleShot(60, &nested, [&] {
                    nestedRan = true;
                    if (freeIt) Free(k, otherEvent);
                    nested.quit();
                });
                nested.exec();
                pipe.Drain();
            };
            pa_io_event* outerEvent = NewIo(outer, pipe.Read, PA_IO_EVENT_INPUT);
            pipe.Fill();
            ASSERT_TRUE(TurnUntil([&] { return outer.Calls > 0 && !trace.Running; }));
            EXPECT_TRUE(nestedRan);
            if (freeIt) {
                ASSERT_TRUE(TurnUntil([&] { return other.Destroys > 0; }));
                TurnFor(30);
                EXPECT_EQ(other.Calls, 0);
                EXPECT_EQ(other.Destroys, 1);
            } else {
                ASSERT_TRUE(TurnUntil([&] { return other.Calls > 0; }));
                EXPECT_EQ(trace.Order.at(0), "outer");
                EXPECT_EQ(trace.Order.at(1), "other");
                Free(k, otherEvent);
            }
            EXPECT_EQ(trace.Nested, 0);
            EXPECT_EQ(outer.Calls, 1);
            api->io_free(outerEvent);
        }
}

// A destroy callback is a callback too: one that spins a nested event loop
// holds the others back until it returns, and they run afterwards.
TEST_F(PulseLoopTest, DestroyCallbacksDoNotNestEither) {
    for (const Kind k : {Kind::Io, Kind::Time, Kind::Defer})
        for (const bool inCallback : {false, true}) {
            SCOPED_TRACE(KindName(k) +
                         (inCallback ? ", freed in a callback" : ", freed outside callbacks"));
            trace = {};
            Probe& dying = NewProbe("dying");
            Probe& other = NewProbe("other");
            auto* dyingEvent = NewDefer(dying);
            api->defer_enable(dyingEvent, 0);
            bool nestedRan = false;
            dying.OnDestroy = [&] {
                NewReady(k, other);
                QEventLoop nested;
                QTimer::singleShot(60, &nested, [&] {
                    nestedRan = true;
                    nested.quit();
                });
                nested.exec();
            };
            pa_defer_event* killerEvent = nullptr;
            if (inCallback) {
                Probe& killer = NewProbe("killer");
                killerEvent = NewDefer(killer);
                killer.OnCall = [&] {
                    api->defer_free(killerEvent);
                    api->defer_free(dyingEvent);
                };
            } else {
                api->defer_free(dyingEvent);
            }
            EXPECT_TRUE(TurnUntil([&] { return other.Calls > 0; }, 2000));
            EXPECT_TRUE(nestedRan);
            EXPECT_EQ(trace.Nested, 0);
            EXPECT_EQ(dying.Destroys, 1);
            Free(k, other.Event);
        }
}

// ---- the notification hold

// Records the events it gets: "W<handle>" for a wave notification, "M" for
// anything else.
class Receiver : public QObject {
public:
    std::vector<std::string> Seen;
    bool event(QEvent* Event) override {
        if (Event->type() == TWaveEvent::InDataType())
            Seen.push_back("W" + std::to_string(static_cast<TWaveEvent*>(Event)->Handle));
        else
            Seen.push_back("M");
        return true;
    }
};

// What a callback posts through the loop's hold waits while it runs and
// reaches its receiver as soon as it returns, ahead of what the callback
// posted to the event queue before it.
TEST_F(PulseLoopTest, CallbackNotificationsArriveOnceItReturns) {
    for (const Kind k : {Kind::Io, Kind::Time, Kind::Defer}) {
        SCOPED_TRACE(KindName(k));
        Receiver receiver;
        EXPECT_FALSE(loop->Hold().IsOpen());
        Probe& p = NewProbe("posting");
        void* e = nullptr;
        std::vector<std::string> seenInCallback{"?"};
        bool openInCallback = false;
        p.OnCall = [&] {
            if (p.Calls > 1) return;
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
            loop->Hold().Post(&receiver, TWaveEvent::InDataType(), 7);
            openInCallback = loop->Hold().IsOpen();
            seenInCallback = receiver.Seen;
            Free(k, e);
        };
        e = NewReady(k, p);
        ASSERT_TRUE(TurnUntil([&] { return receiver.Seen.size() == 2; }));
        EXPECT_TRUE(openInCallback);
        EXPECT_EQ(seenInCallback, std::vector<std::string>{});
        EXPECT_EQ(receiver.Seen, (std::vector<std::string>{"W7", "M"}));
        EXPECT_FALSE(loop->Hold().IsOpen());
        EXPECT_TRUE(loop->Hold().Empty());
    }
}

// ---- the loop's end

// The destructor destroys every event left, once each: live ones of each
// kind, one freed in a callback and not destroyed yet (the loop destroys the
// freed from a timer, which has not run), and one that another's destroy
// callback frees on the way.
TEST_F(PulseLoopTest, DestructorDestroysWhatIsLeftOnce) {
    Pipe pipe;
    const timeval far = WallIn(60 * PA_USEC_PER_SEC);
    Probe& io = NewProbe("io");
    Probe& time = NewProbe("time");
    Probe& defer = NewProbe("defer");
    Probe& chained = NewProbe("freed by a destroy callback");
    Probe& doomed = NewProbe("freed in a callback");
    Probe& killer = NewProbe("killer");

    NewIo(io, pipes.emplace_back().Read, PA_IO_EVENT_INPUT);
    NewTime(time, &far);
    NewDefer(defer);
    auto* chainedEvent = NewTime(chained, &far);
    io.OnDestroy = [this, chainedEvent] { api->time_free(chainedEvent); };
    auto* doomedEvent = NewIo(doomed, pipes.emplace_back().Read, PA_IO_EVENT_INPUT);
    killer.OnCall = [&] {
        pipe.Drain();
        api->io_free(doomedEvent);
    };
    NewIo(killer, pipe.Read, PA_IO_EVENT_INPUT);
    pipe.Fill();
    ASSERT_TRUE(TurnUntil([&] { return killer.Calls > 0; }, 5000, true));
    ASSERT_EQ(doomed.Destroys, 0);

    loop.reset();
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.Name);
        EXPECT_EQ(p.Destroys, 1);
        EXPECT_EQ(p.SeenDestroyed, p.Event);
    }
}

} // namespace
