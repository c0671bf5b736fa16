/*
 * Keeps the readings of the last span in a queue; the one just added guarantees a result, returned
 * by reference into that queue.
 */
#include "accessibility/HighestRecent.h"

const TSpokenReading& THighestRecent::Offer(const TSpokenReading& Reading, std::int64_t NowMs) {
    while (!FRecent.empty() && NowMs - FRecent.front().first >= FSpanMs) FRecent.pop_front();
    FRecent.emplace_back(NowMs, Reading);
    const TSpokenReading* highest = &FRecent.front().second;
    for (const auto& [at, r] : FRecent)
        if (r.Value >= highest->Value) highest = &r; // the later of equal ones
    return *highest;
}
