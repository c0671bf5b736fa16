// The highest of the readings of the last span of time, which is what a
// level tells: a held peak that dips for one buffer before the next peak
// raises it again (as the RMS view's peaks do) does not make the spoken
// value go up and down, and every held peak stays in what is told for the
// whole span, long enough to get past the pacing of change events. Pure
// logic: the caller gives the time.
#pragma once

#include "accessibility/SpokenReading.h"

#include <cstdint>
#include <deque>
#include <utility>

class THighestRecent {
public:
    explicit THighestRecent(std::int64_t SpanMs) : FSpanMs(SpanMs) {}

    // Takes the reading at NowMs (a steady clock, never going back) and
    // returns the one of highest value among those taken in the last span,
    // this one included; the latest of them where several share the value.
    const TSpokenReading& Offer(const TSpokenReading& Reading, std::int64_t NowMs);

private:
    std::int64_t FSpanMs;
    std::deque<std::pair<std::int64_t, TSpokenReading>> FRecent; // oldest first
};
