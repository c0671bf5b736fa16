// Loudness as EBU R128 (ITU-R BS.1770-4, EBU Tech 3341 and 3342) measures it:
// momentary, short-term and integrated loudness, loudness range, true peak.
// Pure computation, no Qt. One thread at a time: the live meter feeds and reads
// it on the GUI thread. Memory stays constant however long it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/LoudnessWindows.h"
#include "engine/TruePeakMeter.h"

// Loudness readings; std::nullopt: no reading yet (no gated block, silence, too short).
struct TLoudnessReadings {
    std::optional<double> Momentary;    // LUFS, the last 400 ms
    std::optional<double> ShortTerm;    // LUFS, the last 3 s
    std::optional<double> Integrated;   // LUFS, gated, since the last reset
    std::optional<double> Range;        // LU, since the last reset
    std::optional<double> TruePeak;     // dBTP, the highest since the last reset
    std::optional<double> MaxMomentary; // LUFS, highest momentary since the last reset
    std::optional<double> MaxShortTerm; // LUFS, highest short-term since the last reset
    std::optional<double> SamplePeak;   // dBFS, highest since the last reset
    bool operator==(const TLoudnessReadings&) const = default;
};

// The five readings a display shows, in its order from the left.
enum class TLoudnessItem { Momentary, ShortTerm, Integrated, Range, TruePeak };
inline constexpr int LoudnessItemCount = 5;
// The reading of Readings that Item names.
const std::optional<double>& ReadingOf(const TLoudnessReadings& Readings, TLoudnessItem Item);

// What a channel carries, for its BS.1770 weight.
enum class TLoudnessChannel { Left, Right, Centre, Lfe, LeftSurround, RightSurround, Other };

class TLoudnessMeter {
public:
    static constexpr unsigned MaxChannels = 6;
    static constexpr unsigned long MinRate = 400;
    static constexpr unsigned long MaxRate = 768000;
    // Whether a meter can be made for this stream.
    static bool Supports(unsigned Channels, unsigned long Rate);

    // Channels 1..6 in file order L R C LFE Ls Rs (BS.1770 weights: L R C 1.0,
    // surrounds 1.41, LFE left out); measured at Rate, never resampled.
    TLoudnessMeter(unsigned Channels, unsigned long Rate);
    // One role per channel, in the order of the frames (1..6 channels);
    // Lfe and Other are left out of the loudness, not the peaks.
    TLoudnessMeter(std::vector<TLoudnessChannel> Layout, unsigned long Rate);
    ~TLoudnessMeter();
    TLoudnessMeter(const TLoudnessMeter&) = delete;
    TLoudnessMeter& operator=(const TLoudnessMeter&) = delete;

    void Reset();                                                        // start anew
    void AddFrames(const std::int16_t* Interleaved, std::size_t Frames); // live capture
    void AddFrames(const float* Interleaved, std::size_t Frames);        // files
    TLoudnessReadings Readings() const; // cheap: fine 100x a second

    // Integrated loudness, loudness range and true peak of several meters'
    // input taken together (an album); the other readings are the highest of
    // the meters'.
    static TLoudnessReadings Album(std::span<const TLoudnessMeter* const> Meters);

private:
    template <typename TSample> void AddChunked(const TSample* Interleaved, std::size_t Frames);

    std::vector<TLoudnessChannel> Layout;
    unsigned long Rate;
    TLoudnessWindows Windows;
    TTruePeakMeter Peaks;
    std::vector<std::vector<float>> Planar;
    std::vector<float*> PlanarOut;
    std::vector<const float*> PlanarPointers;
    // Of 16-bit input: each chunk's block peaks, per channel.
    std::vector<std::vector<float>> PlanarPeaks;
    std::vector<float*> PeakPointers;
};
