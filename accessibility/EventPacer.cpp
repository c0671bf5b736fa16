/*
 * Takes the first text as a silent baseline; the first change after it passes without waiting, as
 * FToldAtMs is unset.
 */
#include "accessibility/EventPacer.h"

bool TEventPacer::Offer(const std::string& Spoken, std::int64_t NowMs) {
    if (!FTold) {
        FTold = Spoken;
        return false;
    }
    if (Spoken == *FTold) return false;
    if (FToldAtMs && NowMs - *FToldAtMs < FIntervalMs) return false;
    FTold = Spoken;
    FToldAtMs = NowMs;
    return true;
}
