// libpulse's main-loop interface (pa_mainloop_api) on the calling thread's Qt
// event loop: an I/O event is a socket notifier per direction, a time event a
// single-shot precise timer, and the enabled deferred events run from a zero
// timer (the turn), once per pass of the loop. Qt's own sources wake the
// thread, so a buffer from the server costs no extra wake-up of the loop.
//
// Callbacks are never nested, as libpulse requires: an event that fires while
// a callback runs (a nested event loop) is held off until that callback
// returns. An event freed inside a dispatch (a callback or the close of the
// notification hold after it) is switched off at once and destroyed (its
// destroy callback run) from the loop afterwards; one freed elsewhere is
// destroyed at once.
//
// Each outermost callback runs with the loop's notification hold open: what
// is posted through Hold() meanwhile reaches its receivers once the callback
// has returned, with no libpulse code on the stack.
//
// Thread: make, use and destroy on one thread that runs a Qt event loop.
// Ownership: the events belong to libpulse, which frees them through the
// interface; whatever is left when the loop is destroyed is destroyed then.
#pragma once

#include "platform/wave/WaveEventHold.h"

#include <QBasicTimer>
#include <QObject>

#include <pulse/mainloop-api.h>

#include <vector>

class TPulseLoop : public QObject {
public:
    TPulseLoop();
    ~TPulseLoop() override;
    TPulseLoop(const TPulseLoop&) = delete;
    TPulseLoop& operator=(const TPulseLoop&) = delete;

    // The interface to give pa_context_new (valid for the loop's lifetime).
    pa_mainloop_api* Api() { return &api; }

    // The hold open around each outermost libpulse callback (valid for the
    // loop's lifetime). Post a callback's notifications through it.
    TWaveEventHold& Hold() { return hold; }

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    static TPulseLoop& Of(pa_mainloop_api* Api) { return *static_cast<TPulseLoop*>(Api->userdata); }
    static pa_io_event* IoNew(pa_mainloop_api*, int, pa_io_event_flags_t, pa_io_event_cb_t, void*);
    static void IoEnable(pa_io_event* e, pa_io_event_flags_t Events);
    static pa_time_event* TimeNew(pa_mainloop_api*, const struct timeval*, pa_time_event_cb_t,
                                  void*);
    static void TimeRestart(pa_time_event* e, const struct timeval* When);
    static pa_defer_event* DeferNew(pa_mainloop_api*, pa_defer_event_cb_t, void*);
    static void DeferEnable(pa_defer_event* e, int On);
    // The same for every kind of event.
    template <class E> static void Free(E* e);
    template <class E, class C> static void SetDestroy(E* e, C Callback) { e->Destroy = Callback; }

    // Switches the event's Qt source to what it waits for now.
    void Arm(pa_io_event* e);
    void Arm(pa_time_event* e);
    void Arm(pa_defer_event* e);
    // Runs the callback of a live event; none may be running.
    template <class E, class F> void Dispatch(E* e, F&& Callback);
    // Within a callback: switches the fired event off until it returns.
    template <class E> bool HoldOffInCallback(E* e);
    void AfterCallback();
    void FireIo(pa_io_event* e, pa_io_event_flags_t Flags);
    void FireTime(pa_time_event* e);
    void RunEnabledDefers();
    void DestroyFreedWhenSafe();
    void DestroyFreedEvents();
    template <class E> void DestroyEvent(E* e);
    void ScheduleTurn() {
        if (!turn.isActive()) turn.start(0, this);
    }

    pa_mainloop_api api{};
    TWaveEventHold hold;
    bool inCallback = false;       // a callback (or a destroy callback) is running
    int dispatching = 0;           // dispatches on the stack, the hold's close included
    QBasicTimer turn;              // zero timer: enabled defers, then the freed
    bool turnMissed = false;       // the turn came during a callback: taken after it
    bool freedPending = false;     // events freed and not destroyed yet
    bool anyHeldOff = false;       // events fired during a callback, held off
    std::vector<pa_io_event*> ios; // every event of each kind, freed ones included
    std::vector<pa_time_event*> times;
    std::vector<pa_defer_event*> defers;
    std::vector<pa_defer_event*> dueDefers; // the pass being run (kept for its capacity)
};
