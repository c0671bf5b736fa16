#include "engine/TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace {

// Inputs each interpolated value is made of: half before, half after it.
constexpr std::size_t TapsPerPhase = 12;
constexpr std::size_t History = TapsPerPhase - 1;
constexpr double KaiserBeta = 6.0;

double BesselI0(double X) {
    double Sum = 1, Term = 1;
    for (int K = 1; K < 30; ++K) {
        Term *= (X / (2 * K)) * (X / (2 * K));
        Sum += Term;
    }
    return Sum;
}

float AbsPeak(const float* Samples, std::size_t Count) {
    float Peak = 0;
    for (std::size_t I = 0; I < Count; ++I) Peak = std::max(Peak, std::fabs(Samples[I]));
    return Peak;
}

} // namespace

TTruePeakMeter::TTruePeakMeter(unsigned Channels, unsigned long Rate)
    : Oversampling(Rate < 96000    ? 4
                   : Rate < 192000 ? 2
                                   : 1),
      Windows(Channels, std::vector<float>(History + BlockFrames, 0.0f)) {
    // Kaiser-windowed sinc cut off at the input's Nyquist frequency. Phase p
    // sits p / Oversampling of a frame after the window's centre input, so
    // phase 0 passes the samples through unchanged.
    Taps.resize(Oversampling * TapsPerPhase);
    constexpr double HalfSpan = TapsPerPhase / 2.0;
    for (unsigned P = 0; P < Oversampling; ++P) {
        double Sum = 0;
        for (std::size_t K = 0; K < TapsPerPhase; ++K) {
            // Input K of the window lies at K - (HalfSpan - 1) frames from the centre.
            const double T =
                static_cast<double>(P) / Oversampling - (static_cast<double>(K) - (HalfSpan - 1));
            const double Sinc =
                T == 0 ? 1 : std::sin(std::numbers::pi * T) / (std::numbers::pi * T);
            const double R = T / HalfSpan;
            const double Window = std::abs(R) >= 1 ? 0
                                                   : BesselI0(KaiserBeta * std::sqrt(1 - R * R)) /
                                                         BesselI0(KaiserBeta);
            Taps[P * TapsPerPhase + K] = static_cast<float>(Sinc * Window);
            Sum += Sinc * Window;
        }
        // Each phase passes a constant unchanged.
        double AbsSum = 0;
        for (std::size_t K = 0; K < TapsPerPhase; ++K) {
            float& Tap = Taps[P * TapsPerPhase + K];
            Tap = static_cast<float>(Tap / Sum);
            AbsSum += std::fabs(Tap);
        }
        PhaseGain = std::max(PhaseGain, AbsSum);
    }
}

void TTruePeakMeter::Reset() {
    for (auto& Window : Windows) std::fill(Window.begin(), Window.end(), 0.0f);
    TruePeakValue = 0;
    SamplePeakValue = 0;
}

void TTruePeakMeter::Add(const float* const* Planar, std::size_t Frames) {
    AddBlocks(Planar, Frames, nullptr);
}

void TTruePeakMeter::Add(const float* const* Planar, std::size_t Frames,
                         const float* const* BlockPeaks) {
    AddBlocks(Planar, Frames, BlockPeaks);
}

void TTruePeakMeter::AddBlocks(const float* const* Planar, std::size_t Frames,
                               const float* const* BlockPeaks) {
    for (std::size_t Done = 0; Done < Frames;) {
        const std::size_t Count = std::min(BlockFrames, Frames - Done);
        for (std::size_t C = 0; C < Windows.size(); ++C) {
            float* Window = Windows[C].data();
            std::copy_n(Planar[C] + Done, Count, Window + History);
            const double Peak =
                BlockPeaks ? BlockPeaks[C][Done / BlockFrames] : AbsPeak(Window + History, Count);
            SamplePeakValue = std::max(SamplePeakValue, Peak);
            TruePeakValue = std::max(TruePeakValue, Peak);
            // A block whose inputs, times the largest phase gain, stay at or
            // below the peak found so far cannot raise it; nor can a run of
            // its values whose inputs stay there.
            if (Oversampling > 1 &&
                std::max<double>(Peak, AbsPeak(Window, History)) * PhaseGain > TruePeakValue)
                InterpolateRuns(Window, Count);
            std::copy_n(Window + Count, History, Window);
        }
        Done += Count;
    }
}

void TTruePeakMeter::InterpolateRuns(const float* Window, std::size_t Frames) {
    // The values from output n on are formed of Window[n] onwards: a run of
    // RunFrames of them, of RunFrames + History inputs.
    for (std::size_t Start = 0; Start < Frames; Start += RunFrames) {
        const std::size_t Count = std::min(RunFrames, Frames - Start);
        if (AbsPeak(Window + Start, Count + History) * PhaseGain > TruePeakValue)
            Interpolate(Window + Start, Count);
    }
}

void TTruePeakMeter::Interpolate(const float* Window, std::size_t Frames) {
    // A full run has a count known to the compiler, whose loops then run on
    // vectors at any optimisation level.
    const float Peak = Frames == RunFrames
                           ? PhasesPeak(Window, std::integral_constant<std::size_t, RunFrames>{})
                           : PhasesPeak(Window, Frames);
    TruePeakValue = std::max<double>(TruePeakValue, Peak);
}

template <class TCount> float TTruePeakMeter::PhasesPeak(const float* Window, TCount Frames) const {
    // Output n's window starts at Window[n]: the new input Window[n + History]
    // is its last, so every value between the inputs of this block and the
    // previous one is formed once. Tap by tap over the run, so that the loops
    // run on vectors; each output still sums its products in tap order.
    float Out[RunFrames];
    float Peak = 0;
    for (unsigned P = 1; P < Oversampling; ++P) {
        const float* Phase = Taps.data() + P * TapsPerPhase;
        std::fill_n(Out, std::size_t(Frames), 0.0f);
        for (std::size_t K = 0; K < TapsPerPhase; ++K) {
            const float Tap = Phase[K];
            const float* In = Window + K;
            for (std::size_t N = 0; N < Frames; ++N) Out[N] += Tap * In[N];
        }
        Peak = std::max(Peak, AbsPeak(Out, Frames));
    }
    return Peak;
}
