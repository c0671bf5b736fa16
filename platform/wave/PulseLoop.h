// libpulse's main-loop interface (pa_mainloop_api) on the calling thread's Qt
// event loop: an I/O event is a socket notifier per direction, a time event a
// single-shot precise timer, and the enabled deferred events run from a zero
// timer, once per pass of the loop. Qt's own sources wake the thread, so a
// buffer from the server costs no extra wake-up of the loop.
//
// Callbacks are never nested, as libpulse requires: an event that fires while
// a callback runs (a nested event loop) waits until that callback returns.
// An event freed inside a dispatch (a callback or the Leave of the dispatch
// scope) is switched off at once and destroyed (its destroy callback run)
// from the loop afterwards; one freed elsewhere is destroyed at once.
//
// Thread: make, use and destroy on one thread that runs a Qt event loop.
// Ownership: the events belong to libpulse, which frees them through the
// interface; whatever is left when the loop is destroyed is destroyed then.
#pragma once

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

    // Enter runs before each outermost libpulse callback and Leave after it
    // has returned, with no libpulse code on the stack: the owner may keep
    // what a callback produces and hand it on in Leave. Either may be null.
    void SetDispatchScope(void (*Enter)(), void (*Leave)()) {
        enter = Enter;
        leave = Leave;
    }

protected:
    void timerEvent(QTimerEvent* Event) override;

private:
    static TPulseLoop& Of(pa_mainloop_api* Api) { return *static_cast<TPulseLoop*>(Api->userdata); }
    static pa_io_event* IoNew(pa_mainloop_api*, int, pa_io_event_flags_t, pa_io_event_cb_t, void*);
    static void IoEnable(pa_io_event* e, pa_io_event_flags_t Events);
    static void IoFree(pa_io_event* e);
    static void IoSetDestroy(pa_io_event* e, pa_io_event_destroy_cb_t Callback);
    static pa_time_event* TimeNew(pa_mainloop_api*, const struct timeval*, pa_time_event_cb_t,
                                  void*);
    static void TimeRestart(pa_time_event* e, const struct timeval* When);
    static void TimeFree(pa_time_event* e);
    static void TimeSetDestroy(pa_time_event* e, pa_time_event_destroy_cb_t Callback);
    static pa_defer_event* DeferNew(pa_mainloop_api*, pa_defer_event_cb_t, void*);
    static void DeferEnable(pa_defer_event* e, int On);
    static void DeferFree(pa_defer_event* e);
    static void DeferSetDestroy(pa_defer_event* e, pa_defer_event_destroy_cb_t Callback);

    // Runs one libpulse callback; the caller has checked that none runs.
    template <class F> void Run(F&& Callback);
    void Arm(pa_io_event* e);
    void Arm(pa_time_event* e);
    void FireIo(pa_io_event* e, pa_io_event_flags_t Flags);
    void FireTime(pa_time_event* e);
    void RunDefers();
    void Resume();
    void Dispose();
    void Bury();
    void KeepTurning() {
        if (!turn.isActive()) turn.start(0, this);
    }

    pa_mainloop_api api{};
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
    int depth = 0;                 // libpulse callbacks running (more than 1 never)
    int running = 0;               // dispatches running, Leave included: frees only mark
    QBasicTimer turn;              // zero timer: enabled defers, the dead
    bool turnWaiting = false;      // the turn came during a callback
    bool deadWaiting = false;      // events freed but not destroyed yet
    bool waiting = false;          // events fired during a callback
    std::vector<pa_io_event*> ios; // every event of each kind, dead ones included
    std::vector<pa_time_event*> times;
    std::vector<pa_defer_event*> defers;
    std::vector<pa_defer_event*> dueDefers; // the pass being run (kept for its capacity)
};
