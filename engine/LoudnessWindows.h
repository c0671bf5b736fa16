// The momentary (400 ms) and short-term (3 s) loudness of a stream and their
// maxima: K-weighted (BS.1770-4) mean squares over sliding windows that move
// in steps of 2.5 ms; the gating blocks of the integrated loudness, a
// momentary window every 100 ms; and the blocks of the loudness range, a
// short-term window every 100 ms. Pure computation, no Qt; one thread at a time.
#pragma once

#include "engine/GatedLoudness.h"

#include <cstddef>
#include <optional>
#include <vector>

// Two channels per SSE2 register on x86-64 (its baseline: no flags needed).
#if defined(__SSE2__) || defined(_M_X64)
#define VQ_LOUDNESS_SSE2 1
#else
#define VQ_LOUDNESS_SSE2 0
#endif

class TLoudnessWindows {
public:
    // Weights[c]: channel c's weight in the sum (0 leaves it out).
    TLoudnessWindows(std::vector<double> Weights, unsigned long Rate);
    void Reset();
    // Planar[c] holds Frames samples of channel c (full scale 1.0).
    void Add(const float* const* Planar, std::size_t Frames);
    // LUFS; std::nullopt while the window is not yet full or reads below the
    // absolute gate (-70 LUFS): silence.
    std::optional<double> Momentary() const;
    std::optional<double> ShortTerm() const;
    std::optional<double> MaxMomentary() const;
    std::optional<double> MaxShortTerm() const;
    // The gating blocks since the reset.
    const TGatedLoudness& Gating() const { return Blocks; }
    // The short-term values since the reset.
    const TGatedLoudness& ShortTermGating() const { return ShortBlocks; }

private:
    struct TBiquad {
        double B0, B1, B2, A1, A2;
    };
    // Direct form I: the last two inputs, the last two outputs of the first
    // stage (the second stage's inputs) and of the second. Each output then
    // waits on the one before it for a multiply and a subtraction only, half
    // the chain of the transposed form II, which bounds the speed of the loop.
    struct TFilterState {
        double X1 = 0, X2 = 0;
        double Y01 = 0, Y02 = 0;
        double Y11 = 0, Y12 = 0;
    };
    double Filter(const float* In, std::size_t Count, TFilterState& F) const;
#if VQ_LOUDNESS_SSE2
    void FilterPair(const float* InA, const float* InB, std::size_t Count, TFilterState& A,
                    TFilterState& B, double Sums[2]) const;
#endif
    void CloseStep();
    double WindowSum(std::size_t Steps, double& Frames) const;

    std::vector<double> Weights;
    std::vector<std::size_t> Weighted; // the channels with a weight, in order
    unsigned long Rate;
    TBiquad Stages[2];
    std::vector<TFilterState> Filters;
    // Ring of the last 3 s of steps: weighted energy and frame count of each.
    std::vector<double> StepEnergy;
    std::vector<unsigned> StepFrames;
    std::size_t Steps = 0; // steps closed since the reset
    double Energy = 0;     // of the step being filled
    unsigned long long FramesIn = 0;
    unsigned long long NextStepEnd;
    double MomentarySum = 0, MomentaryFrames = 0;
    double ShortSum = 0, ShortFrames = 0;
    double MaxMomentaryMean = 0, MaxShortMean = 0;
    TGatedLoudness Blocks;
    TGatedLoudness ShortBlocks;
};
