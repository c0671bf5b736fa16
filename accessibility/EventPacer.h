// When a reading's change is told to assistive technology: only when the
// text it speaks differs from the one told last, and at most once an
// interval, so that a moving meter does not flood the screen reader. A
// change that comes too soon is told once the interval is over, when it is
// offered again. Pure logic: the caller gives the time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TEventPacer {
public:
    explicit TEventPacer(std::int64_t IntervalMs = 250) : FIntervalMs(IntervalMs) {}

    // The spoken text now, at NowMs on a steady clock. The first text offered
    // is what the listener read for itself: taken as told, not told again.
    // True when Spoken is to be told now; it is then the text told last.
    bool Offer(const std::string& Spoken, std::int64_t NowMs);

private:
    std::int64_t FIntervalMs;
    std::optional<std::string> FTold;
    std::optional<std::int64_t> FToldAtMs; // none until a change was told
};
