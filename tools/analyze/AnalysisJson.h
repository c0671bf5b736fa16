// The JSON text velquist-analyze prints: one line per buffer, the same for a
// recording and for live capture, and the device lists.
#pragma once

#include "engine/LevelAnalysis.h"
#include "engine/LoudnessMeter.h"
#include "tools/analyze/RecordingSummary.h"

#include <string>
#include <vector>

// {"buffer": Index, "readings": {"PeakLeft": 1, ..., "RmsSurround": 0.5}, "calls": CallsJson}
std::string BufferJsonLine(long long Index, const TLevelReadings& Readings,
                           const std::string& CallsJson);

// The summary of a recording cut into buffers of BufferBytes, as one line:
// {"seconds": 2.5, "buffers": 250,
//  "peak": {"left": 255, "right": 255, "mono": 255, "surround": 0}, "rms": {...},
//  "clip": {"buffers": 3, "first_buffer": 120, "first_seconds": 1.2},
//  "share": {"mono": 0.9, "stereo": 0.1, "out_of_phase": 0, "silent": 0}}
// first_buffer and first_seconds are null when no buffer lit the "Clip" lamp;
// the shares are fractions of the buffers (0 for an empty recording).
// With Loudness, the object ends with its readings as LoudnessFields gives them.
std::string SummaryJson(const TRecordingSummary& Summary, std::size_t BufferBytes,
                        const TLoudnessReadings* Loudness = nullptr);

// "integrated_lufs": -23.01, "loudness_range_lu": 0.1, "max_momentary_lufs": ...,
// "max_short_term_lufs": ..., "true_peak_dbtp": ..., "sample_peak_dbfs": ...
// to two decimals with a dot whatever the locale; null for no reading.
std::string LoudnessFields(const TLoudnessReadings& Readings);

// {"file": File, "channels": 2, "rate": 48000, "seconds": 20, <LoudnessFields>}
std::string LoudnessJsonLine(const std::string& File, int Channels, int Rate, double Seconds,
                             const TLoudnessReadings& Readings);

// {"album": true, "integrated_lufs": ..., "loudness_range_lu": ..., "true_peak_dbtp": ...}
std::string AlbumJsonLine(const TLoudnessReadings& Album);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& Text);

// ["a", "b"]
std::string JsonStringArray(const std::vector<std::string>& Items);
