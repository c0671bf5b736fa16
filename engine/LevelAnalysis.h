// Level analysis of one capture buffer and the feed of its readings to the
// meters. Pure computation: no allocation, no Qt.
#pragma once

#include "engine/MeterInterfaces.h"

#include <cstddef>
#include <cstdint>

// The eight readings of one buffer, in level units (255 = digital full scale).
struct TLevelReadings {
    std::int32_t PeakLeft = 0;
    std::int32_t PeakRight = 0;
    std::int32_t PeakMono = 0;
    std::int32_t PeakSurround = 0;
    std::int32_t RmsLeft = 0;
    std::int32_t RmsRight = 0;
    double RmsMono = 0;
    double RmsSurround = 0;
    bool operator==(const TLevelReadings&) const = default;
};

// Bytes per stereo 16-bit frame.
inline constexpr std::size_t FrameBytes = 4;

// Scales a signed 16-bit sample to level units: s * 255 / 32768, halves to even.
std::int32_t ScaleSample(std::int16_t Sample);

// Analyses Length bytes of interleaved signed 16-bit little-endian stereo
// frames (left first). Length div 4 frames are read. The RMS readings divide
// the sums of squares by 2 x RmsFrames (at least 1): the program's 441 frames
// whatever Length holds, so a full-scale square reads 180; an analysis of
// longer or shorter buffers passes their own frame count.
TLevelReadings AnalyzeBuffer(const void* Data, std::size_t Length, std::size_t RmsFrames = 441);

// Makes the meter calls for one buffer, in their fixed order. RmsLevel is the
// "Rms Level" option: bars show RMS levels when set, peak levels when not.
void FeedMeters(const TLevelReadings& Readings, bool RmsLevel, const TMeterSet& Meters);
