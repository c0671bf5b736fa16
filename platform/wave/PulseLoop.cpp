#include "platform/wave/PulseLoop.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>

// What every kind of event has: its loop, libpulse's userdata and destroy
// callback, and whether libpulse has freed it (then it never fires again and
// waits to be destroyed).
template <class DestroyCallback> struct TPulseLoopEvent {
    TPulseLoopEvent(TPulseLoop* L, void* U) : Loop(L), Userdata(U) {}
    TPulseLoop* Loop;
    void* Userdata;
    DestroyCallback Destroy = nullptr;
    bool Dead = false;
};

struct pa_io_event : TPulseLoopEvent<pa_io_event_destroy_cb_t> {
    pa_io_event(TPulseLoop* L, int F, pa_io_event_flags_t E, pa_io_event_cb_t C, void* U)
        : TPulseLoopEvent(L, U), Fd(F), Events(E), Callback(C) {}
    int Fd;
    pa_io_event_flags_t Events;
    pa_io_event_cb_t Callback;
    std::unique_ptr<QSocketNotifier> Read, Write; // made when first wanted
    bool HeldOff = false;                         // fired during a callback: off until it returns
};

struct pa_time_event : TPulseLoopEvent<pa_time_event_destroy_cb_t> {
    pa_time_event(TPulseLoop* L, pa_time_event_cb_t C, void* U)
        : TPulseLoopEvent(L, U), Callback(C) {}
    pa_time_event_cb_t Callback;
    timeval When{};    // as libpulse gave it, handed back to the callback
    pa_usec_t Due = 0; // on the monotonic clock
    bool Enabled = false;
    bool HeldOff = false;
    QBasicTimer Timer;
};

struct pa_defer_event : TPulseLoopEvent<pa_defer_event_destroy_cb_t> {
    pa_defer_event(TPulseLoop* L, pa_defer_event_cb_t C, void* U)
        : TPulseLoopEvent(L, U), Callback(C) {}
    pa_defer_event_cb_t Callback;
    bool Enabled = false;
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

} // namespace

TPulseLoop::TPulseLoop() {
    api.userdata = this;
    api.io_new = IoNew;
    api.io_enable = IoEnable;
    api.io_free = Free<pa_io_event>;
    api.io_set_destroy = SetDestroy<pa_io_event, pa_io_event_destroy_cb_t>;
    api.time_new = TimeNew;
    api.time_restart = TimeRestart;
    api.time_free = Free<pa_time_event>;
    api.time_set_destroy = SetDestroy<pa_time_event, pa_time_event_destroy_cb_t>;
    api.defer_new = DeferNew;
    api.defer_enable = DeferEnable;
    api.defer_free = Free<pa_defer_event>;
    api.defer_set_destroy = SetDestroy<pa_defer_event, pa_defer_event_destroy_cb_t>;
    api.quit = [](pa_mainloop_api*, int) {}; // there is no loop of libpulse's to leave
}

TPulseLoop::~TPulseLoop() {
    ++dispatching; // frees from destroy callbacks only mark
    for (pa_io_event* e : ios) DestroyEvent(e);
    for (pa_time_event* e : times) DestroyEvent(e);
    for (pa_defer_event* e : defers) DestroyEvent(e);
}

template <class E> void TPulseLoop::Free(E* e) {
    e->Dead = true;
    e->Loop->Arm(e);
    e->Loop->DestroyFreedWhenSafe();
}

template <class E> void TPulseLoop::DestroyEvent(E* e) {
    if (e->Destroy) e->Destroy(&api, e, e->Userdata);
    delete e;
}

template <class E, class F> void TPulseLoop::Dispatch(E* e, F&& Callback) {
    Q_ASSERT(!e->Dead);
    Q_ASSERT(!inCallback);
    Q_ASSERT(dispatching > 0 || hold.Empty());
    ++dispatching;
    hold.Open();
    inCallback = true;
    Callback();
    inCallback = false;
    hold.Close();
    AfterCallback();
    --dispatching;
}

template <class E> bool TPulseLoop::HoldOffInCallback(E* e) {
    if (!inCallback) return false;
    e->HeldOff = true;
    anyHeldOff = true;
    Arm(e);
    return true;
}

// Back from a callback: what fired meanwhile is switched on again (a ready
// descriptor fires again; a due timer at once), and a turn that came
// meanwhile or freed events waiting for it are taken next.
void TPulseLoop::AfterCallback() {
    Q_ASSERT(!inCallback);
    if (anyHeldOff) {
        anyHeldOff = false;
        const auto rearm = [this](auto& List) {
            for (auto* e : List)
                if (e->HeldOff) {
                    e->HeldOff = false;
                    Arm(e);
                }
        };
        rearm(ios);
        rearm(times);
    }
    if (turnMissed || freedPending) {
        turnMissed = false;
        ScheduleTurn();
    }
}

void TPulseLoop::timerEvent(QTimerEvent* Event) {
    const int id = Event->timerId();
    if (id == turn.timerId()) {
        turn.stop();
        if (inCallback) {
            turnMissed = true;
            return;
        }
        RunEnabledDefers();
        DestroyFreedEvents();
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

// Toggling a notifier changes the poll set, so each is touched only when it
// must change.
void TPulseLoop::Arm(pa_io_event* e) {
    const bool live = !e->Dead && !e->HeldOff;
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
    if (e->Dead || e->HeldOff || HoldOffInCallback(e)) return;
    Dispatch(e, [&] { e->Callback(&api, e, e->Fd, Flags, e->Userdata); });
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

void TPulseLoop::Arm(pa_time_event* e) {
    if (!e->Enabled || e->Dead || e->HeldOff) {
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
    if (HoldOffInCallback(e)) return;
    e->Enabled = false; // once, unless the callback restarts it
    const timeval when = e->When;
    Dispatch(e, [&] { e->Callback(&api, e, &when, e->Userdata); });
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
    e->Loop->Arm(e);
}

void TPulseLoop::Arm(pa_defer_event* e) {
    if (e->Enabled && !e->Dead) ScheduleTurn();
}

// One pass: each deferred event enabled now runs once; the loop turns again
// while any is still enabled.
void TPulseLoop::RunEnabledDefers() {
    const auto due = [](pa_defer_event* e) { return e->Enabled && !e->Dead; };
    dueDefers.clear();
    std::copy_if(defers.begin(), defers.end(), std::back_inserter(dueDefers), due);
    for (pa_defer_event* e : dueDefers)
        if (due(e)) Dispatch(e, [&] { e->Callback(&api, e, e->Userdata); });
    if (std::any_of(defers.begin(), defers.end(), due)) ScheduleTurn();
}

// ---- freed events

// A freed event is destroyed at once, or from the loop's next turn when freed
// within a dispatch.
void TPulseLoop::DestroyFreedWhenSafe() {
    freedPending = true;
    if (dispatching == 0)
        DestroyFreedEvents();
    else
        ScheduleTurn();
}

// Destroys the freed events, outside any callback and any notifier's signal.
void TPulseLoop::DestroyFreedEvents() {
    if (!freedPending || dispatching > 0) return;
    Q_ASSERT(!inCallback);
    freedPending = false;
    ++dispatching; // a destroy callback's frees only mark
    inCallback = true;
    const auto destroyFreed = [this](auto& List) {
        const auto dead =
            std::stable_partition(List.begin(), List.end(), [](auto* e) { return !e->Dead; });
        const std::vector<std::remove_reference_t<decltype(*dead)>> gone(dead, List.end());
        List.erase(dead, List.end());
        for (auto* e : gone) DestroyEvent(e);
    };
    destroyFreed(ios);
    destroyFreed(times);
    destroyFreed(defers);
    --dispatching;
    // Destroy callbacks are callbacks: what fired meanwhile runs now.
    inCallback = false;
    AfterCallback();
}
