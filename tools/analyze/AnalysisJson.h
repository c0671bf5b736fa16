// The JSON text velquist-analyze prints: one line per buffer, the same for a
// recording and for live capture, and the device lists.
#pragma once

#include "engine/LevelAnalysis.h"

#include <string>
#include <vector>

// {"buffer": Index, "readings": {"PeakLeft": 1, ..., "RmsSurround": 0.5}, "calls": CallsJson}
std::string BufferJsonLine(long long Index, const TLevelReadings& Readings,
                           const std::string& CallsJson);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& Text);

// ["a", "b"]
std::string JsonStringArray(const std::vector<std::string>& Items);
