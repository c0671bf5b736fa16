/*
 * Folds one buffer at a time into running totals: the highest levels come from the readings, the
 * lamp counts from the logged meter calls. Add first raises the maxima, then reduces the calls to
 * one flag per lamp, and last turns the flags into counts. Buffers doubles as the index of the
 * buffer in hand, so it grows only after FirstClip has used it.
 */
#include "tools/analyze/RecordingSummary.h"

#include "common/Types.h"

#include <algorithm>
#include <cmath>

namespace {

void Raise(std::int32_t& Highest, std::int32_t Value) {
    Highest = std::max(Highest, Value);
}

} // namespace

void TRecordingSummary::Add(const TLevelReadings& Readings, const std::vector<TMeterCall>& Calls,
                            std::size_t RecordingBytes) {
    Raise(Peak.Left, Readings.PeakLeft);
    Raise(Peak.Right, Readings.PeakRight);
    Raise(Peak.Mono, Readings.PeakMono);
    Raise(Peak.Surround, Readings.PeakSurround);
    Raise(Rms.Left, Readings.RmsLeft);
    Raise(Rms.Right, Readings.RmsRight);
    Raise(Rms.Mono, static_cast<std::int32_t>(std::lrint(Readings.RmsMono)));
    Raise(Rms.Surround, static_cast<std::int32_t>(std::lrint(Readings.RmsSurround)));

    // The flags start afresh for each buffer; if a lamp is set twice in one buffer, the later call
    // decides.
    bool clip = false, mono = false, stereo = false, red = false, phaseLit = false, lamps = false;
    for (const TMeterCall& c : Calls) {
        const bool lit = !c.Args.empty() && c.Args[0] != 0;
        if (c.Name == "LedsMeter4.Value") clip = lit;
        if (c.Name == "LedsMeter1.Value") {
            mono = lit;
            lamps = true; // the feed sets the "Mono" lamp for every buffer that is not silent
        }
        if (c.Name == "LedsMeter2.Value") stereo = lit;
        if (c.Name == "LedsMeter3.OnColor") red = c.Args[0] == static_cast<std::int32_t>(clRed);
        if (c.Name == "LedsMeter3.Value") phaseLit = lit;
    }
    if (clip) {
        // At the third buffer Buffers is still 2, so FirstClip becomes 2.
        if (FirstClip < 0) FirstClip = Buffers;
        ++ClipBuffers;
    }
    MonoBuffers += mono;
    StereoBuffers += stereo;
    // The colour is set apart from the value, so a red lamp that is not lit does not count.
    OutOfPhaseBuffers += red && phaseLit;
    SilentBuffers += !lamps;
    ++Buffers;
    Bytes += RecordingBytes;
}
