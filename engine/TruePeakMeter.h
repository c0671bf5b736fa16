// The highest true peak (BS.1770-4 Annex 2) and sample peak of a stream.
// Pure computation, no Qt; one thread at a time.
#pragma once

#include <cstddef>
#include <vector>

class TTruePeakMeter {
public:
    // Frames checked at once against the peak found so far; Add starts its
    // blocks at its first frame.
    static constexpr std::size_t BlockFrames = 64;

    // Oversamples 4x below 96 kHz, 2x below 192 kHz, not at all above.
    TTruePeakMeter(unsigned Channels, unsigned long Rate);
    void Reset();
    // Planar[c] holds Frames samples of channel c (full scale 1.0).
    void Add(const float* const* Planar, std::size_t Frames);
    // The same, with BlockPeaks[c][b]: the largest absolute sample of channel
    // c in its frames b * BlockFrames up to (b + 1) * BlockFrames, found by
    // the caller (cheaper on the integer input).
    void Add(const float* const* Planar, std::size_t Frames, const float* const* BlockPeaks);
    // Linear peaks, 0 for none yet; the true peak is never below the sample peak.
    double TruePeak() const { return TruePeakValue; }
    double SamplePeak() const { return SamplePeakValue; }
    unsigned Factor() const { return Oversampling; }
    // The largest sum of absolute taps over the phases: no interpolated value
    // exceeds the input's peak times this gain.
    double PhaseGainBound() const { return PhaseGain; }

private:
    void AddBlocks(const float* const* Planar, std::size_t Frames, const float* const* BlockPeaks);
    // Interpolates the values of a block of Frames inputs (Window as in
    // Windows) in runs, leaving out each run that cannot raise the peak.
    void InterpolateRuns(const float* Window, std::size_t Frames);
    // Interpolates Frames (up to RunFrames) values of a run into the peak.
    void Interpolate(const float* Window, std::size_t Frames);
    // The run's largest absolute interpolated value; TCount: std::size_t, or
    // an integral constant.
    template <class TCount> float PhasesPeak(const float* Window, TCount Frames) const;
    // Values checked at once within a block.
    static constexpr std::size_t RunFrames = 16;

    unsigned Oversampling;
    double PhaseGain = 1;
    // Taps[p * TapsPerPhase + k]: phase p's weight of the k-th input of its window.
    std::vector<float> Taps;
    // Per channel: the last TapsPerPhase - 1 inputs, then the block being added.
    std::vector<std::vector<float>> Windows;
    double TruePeakValue = 0;
    double SamplePeakValue = 0;
};
