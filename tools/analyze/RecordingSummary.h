// What velquist-analyze --summary tells of a whole recording, gathered buffer
// by buffer from the readings and from the calls the meters received, so that
// the lamps count exactly as the program lights them.
#pragma once

#include "engine/LevelAnalysis.h"
#include "engine/MeterCallLog.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The highest reading of each bar, in level units.
struct TBarReadings {
    std::int32_t Left = 0, Right = 0, Mono = 0, Surround = 0;
};

struct TRecordingSummary {
    long long Buffers = 0;
    unsigned long long Bytes = 0;    // of the recording, without the padding of a last buffer
    TBarReadings Peak;               // PeakLeft, PeakRight, PeakMono, PeakSurround
    TBarReadings Rms;                // RmsLeft, RmsRight and the rounded RmsMono, RmsSurround
    long long ClipBuffers = 0;       // buffers that lit the "Clip" lamp
    long long FirstClip = -1;        // index of the first of them; -1 for none
    long long MonoBuffers = 0;       // the "Mono" lamp lit
    long long StereoBuffers = 0;     // the "Stereo" lamp lit
    long long OutOfPhaseBuffers = 0; // the "Phase" lamp lit red
    long long SilentBuffers = 0;     // every scaled sample 0: the feed leaves the lamps alone

    // The next buffer: its readings, the feed's calls for it and how many of
    // its bytes came from the recording.
    void Add(const TLevelReadings& Readings, const std::vector<TMeterCall>& Calls,
             std::size_t RecordingBytes);
};
