#include "platform/wave/PulseLoop.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <climits>
#include <memory>

struct pa_io_event {
    pa_io_event(TPulseLoop* L, int F, pa_io_event_flags_t E, pa_io_event_cb_t C, void* U)
        : Loop(L), Fd(F), Events(E), Callback(C), Userdata(U) {}
    TPulseLoop* Loop;
    int Fd;
    pa_io_event_flags_t Events;
    pa_io_event_cb_t Callback;
    void* Userdata;
    pa_io_event_destroy_cb_t Destroy = nullptr;
    std::unique_ptr<QSocketNotifier> Read, Write; // made when first wanted
    bool Dead = false;
    bool Waiting = false; // fired during a callback: off until it returns
};

struct pa_time_event {
    pa_time_event(TPulseLoop* L, pa_time_event_cb_t C, void* U)
        : Loop(L), Callback(C), Userdata(U) {}
    TPulseLoop* Loop;
    pa_time_event_cb_t Callback;
    void* Userdata;
    pa_time_event_destroy_cb_t Destroy = nullptr;
    timeval When{};    // as libpulse gave it, handed back to the callback
    pa_usec_t Due = 0; // on the monotonic clock
    bool Enabled = false;
    bool Dead = false;
    bool Waiting = false;
    QBasicTimer Timer;
};

struct pa_defer_event {
    pa_defer_event(TPulseLoop* L, pa_defer_event_cb_t C, void* U)
        : Loop(L), Callback(C), Userdata(U) {}
    TPulseLoop* Loop;
    pa_defer_event_cb_t Callback;
    void* Userdata;
    pa_defer_event_destroy_cb_t Destroy = nullptr;
    bool Enabled = false;
    bool Dead = false;
};

namespace {

// libpulse marks a time on its monotonic clock (pa_rtclock_now) by setting
// this bit in tv_usec; a time without it is a wall-clock time.
constexpr long MonotonicMark = 1L << 30;

pa_usec_t Monotonic(const timeval& When) {
    timeval t = When;
    if (t.tv_usec & MonotonicMark) {
        t.tv_usec &= ~MonotonicMark;
        return pa_timeval_load(&t);
    }
    timeval now;
    pa_gettimeofday(&now);
    const pa_usec_t wall = pa_timeval_load(&now), at = pa_timeval_load(&t);
    const pa_usec_t mono = pa_rtclock_now();
    if (at >= wall) return mono + (at - wall);
    return wall - at < mono ? mono - (wall - at) : 0;
}

template <class E> void Destroy(pa_mainloop_api* Api, E* e) {
    if (e->Destroy) e->Destroy(Api, e, e->Userdata);
    delete e;
}

} // namespace

TPulseLoop::TPulseLoop() {
    api.userdata = this;
    api.io_new = IoNew;
    api.io_enable = IoEnable;
    api.io_free = IoFree;
    api.io_set_destroy = IoSetDestroy;
    api.time_new = TimeNew;
    api.time_restart = TimeRestart;
    api.time_free = TimeFree;
    api.time_set_destroy = TimeSetDestroy;
    api.defer_new = DeferNew;
    api.defer_enable = DeferEnable;
    api.defer_free = DeferFree;
    api.defer_set_destroy = DeferSetDestroy;
    api.quit = [](pa_mainloop_api*, int) {}; // there is no loop of libpulse's to leave
}

TPulseLoop::~TPulseLoop() {
    ++running; // frees from destroy callbacks only mark
    for (pa_io_event* e : ios) Destroy(&api, e);
    for (pa_time_event* e : times) Destroy(&api, e);
    for (pa_defer_event* e : defers) Destroy(&api, e);
}

template <class F> void TPulseLoop::Run(F&& Callback) {
    ++running;
    if (depth == 0 && enter) enter();
    ++depth;
    Callback();
    if (--depth == 0) {
        if (leave) leave();
        Resume();
    }
    --running;
}

// Back from the outermost callback: what fired meanwhile is switched on again
// (a ready descriptor fires again; a due timer at once).
void TPulseLoop::Resume() {
    if (waiting) {
        waiting = false;
        for (pa_io_event* e : ios)
            if (e->Waiting) {
                e->Waiting = false;
                Arm(e);
            }
        for (pa_time_event* e : times)
            if (e->Waiting) {
                e->Waiting = false;
                Arm(e);
            }
    }
    if (turnWaiting || deadWaiting) {
        turnWaiting = false;
        KeepTurning();
    }
}

void TPulseLoop::timerEvent(QTimerEvent* Event) {
    const int id = Event->timerId();
    if (id == turn.timerId()) {
        turn.stop();
        if (depth > 0) {
            turnWaiting = true;
            return;
        }
        RunDefers();
        Bury();
        return;
    }
    const auto it = std::find_if(times.begin(), times.end(),
                                 [id](pa_time_event* e) { return e->Timer.timerId() == id; });
    if (it != times.end()) FireTime(*it);
}

// ---- I/O events

pa_io_event* TPulseLoop::IoNew(pa_mainloop_api* Api, int Fd, pa_io_event_flags_t Events,
                               pa_io_event_cb_t Callback, void* Userdata) {
    TPulseLoop& loop = Of(Api);
    auto* e = new pa_io_event(&loop, Fd, Events, Callback, Userdata);
    loop.ios.push_back(e);
    loop.Arm(e);
    return e;
}

void TPulseLoop::IoEnable(pa_io_event* e, pa_io_event_flags_t Events) {
    e->Events = Events;
    e->Loop->Arm(e);
}

void TPulseLoop::IoFree(pa_io_event* e) {
    e->Dead = true;
    e->Loop->Arm(e);
    e->Loop->Dispose();
}

void TPulseLoop::IoSetDestroy(pa_io_event* e, pa_io_event_destroy_cb_t Callback) {
    e->Destroy = Callback;
}

// Switches the event's notifiers to what it waits for. Toggling a notifier
// changes the poll set, so each is touched only when it must change.
void TPulseLoop::Arm(pa_io_event* e) {
    const bool live = !e->Dead && !e->Waiting;
    const auto set = [&](std::unique_ptr<QSocketNotifier>& Notifier, QSocketNotifier::Type Type,
                         pa_io_event_flags_t Flag) {
        const bool on = live && (e->Events & Flag);
        if (!Notifier) {
            if (!on) return;
            Notifier = std::make_unique<QSocketNotifier>(e->Fd, Type);
            connect(Notifier.get(), &QSocketNotifier::activated, this,
                    [this, e, Flag] { FireIo(e, Flag); });
        }
        if (Notifier->isEnabled() != on) Notifier->setEnabled(on);
    };
    // Qt's read notifier also wakes on a hang-up or an error; the read that
    // follows tells libpulse.
    set(e->Read, QSocketNotifier::Read, PA_IO_EVENT_INPUT);
    set(e->Write, QSocketNotifier::Write, PA_IO_EVENT_OUTPUT);
}

void TPulseLoop::FireIo(pa_io_event* e, pa_io_event_flags_t Flags) {
    if (e->Dead || e->Waiting) return;
    if (depth > 0) {
        e->Waiting = true;
        waiting = true;
        Arm(e);
        return;
    }
    Run([&] { e->Callback(&api, e, e->Fd, Flags, e->Userdata); });
}

// ---- time events

pa_time_event* TPulseLoop::TimeNew(pa_mainloop_api* Api, const struct timeval* When,
                                   pa_time_event_cb_t Callback, void* Userdata) {
    TPulseLoop& loop = Of(Api);
    auto* e = new pa_time_event(&loop, Callback, Userdata);
    loop.times.push_back(e);
    TimeRestart(e, When);
    return e;
}

void TPulseLoop::TimeRestart(pa_time_event* e, const struct timeval* When) {
    e->Enabled = When != nullptr;
    if (When) {
        e->When = *When;
        e->Due = Monotonic(*When);
    }
    e->Loop->Arm(e);
}

void TPulseLoop::TimeFree(pa_time_event* e) {
    e->Dead = true;
    e->Timer.stop();
    e->Loop->Dispose();
}

void TPulseLoop::TimeSetDestroy(pa_time_event* e, pa_time_event_destroy_cb_t Callback) {
    e->Destroy = Callback;
}

void TPulseLoop::Arm(pa_time_event* e) {
    if (!e->Enabled || e->Dead || e->Waiting) {
        e->Timer.stop();
        return;
    }
    const pa_usec_t now = pa_rtclock_now();
    const pa_usec_t left = e->Due > now ? e->Due - now : 0;
    e->Timer.start(static_cast<int>(std::min<pa_usec_t>((left + 999) / 1000, INT_MAX)),
                   Qt::PreciseTimer, this);
}

void TPulseLoop::FireTime(pa_time_event* e) {
    e->Timer.stop();
    if (e->Dead || !e->Enabled) return;
    if (pa_rtclock_now() < e->Due) { // not yet: a timer counts whole milliseconds
        Arm(e);
        return;
    }
    if (depth > 0) {
        e->Waiting = true;
        waiting = true;
        return;
    }
    e->Enabled = false; // once, unless the callback restarts it
    const timeval when = e->When;
    Run([&] { e->Callback(&api, e, &when, e->Userdata); });
}

// ---- deferred events

pa_defer_event* TPulseLoop::DeferNew(pa_mainloop_api* Api, pa_defer_event_cb_t Callback,
                                     void* Userdata) {
    TPulseLoop& loop = Of(Api);
    auto* e = new pa_defer_event(&loop, Callback, Userdata);
    loop.defers.push_back(e);
    DeferEnable(e, 1);
    return e;
}

void TPulseLoop::DeferEnable(pa_defer_event* e, int On) {
    e->Enabled = On != 0;
    if (e->Enabled) e->Loop->KeepTurning();
}

void TPulseLoop::DeferFree(pa_defer_event* e) {
    e->Dead = true;
    e->Enabled = false;
    e->Loop->Dispose();
}

void TPulseLoop::DeferSetDestroy(pa_defer_event* e, pa_defer_event_destroy_cb_t Callback) {
    e->Destroy = Callback;
}

// One pass: each deferred event enabled now runs once; the loop turns again
// while any is still enabled.
void TPulseLoop::RunDefers() {
    dueDefers.clear();
    for (pa_defer_event* e : defers)
        if (e->Enabled && !e->Dead) dueDefers.push_back(e);
    for (pa_defer_event* e : dueDefers)
        if (e->Enabled && !e->Dead) Run([&] { e->Callback(&api, e, e->Userdata); });
    if (std::any_of(defers.begin(), defers.end(),
                    [](pa_defer_event* e) { return e->Enabled && !e->Dead; }))
        KeepTurning();
}

// A freed event is destroyed at once, or from the loop when freed within a
// dispatch.
void TPulseLoop::Dispose() {
    deadWaiting = true;
    if (running == 0)
        Bury();
    else
        KeepTurning();
}

// Destroys the freed events, outside any callback and any notifier's signal.
void TPulseLoop::Bury() {
    if (!deadWaiting || running > 0) return;
    deadWaiting = false;
    ++running; // a destroy callback's frees only mark
    ++depth;
    const auto bury = [this](auto& List) {
        const auto dead =
            std::stable_partition(List.begin(), List.end(), [](auto* e) { return !e->Dead; });
        const std::vector<std::remove_reference_t<decltype(*dead)>> gone(dead, List.end());
        List.erase(dead, List.end());
        for (auto* e : gone) Destroy(&api, e);
    };
    bury(ios);
    bury(times);
    bury(defers);
    --running;
    // Destroy callbacks are callbacks: what fired meanwhile runs now.
    if (--depth == 0) Resume();
}
