#include "engine/LoudnessWindows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if VQ_LOUDNESS_SSE2
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned long StepsPerSecond = 400;
constexpr std::size_t MomentarySteps = StepsPerSecond * 4 / 10;
constexpr std::size_t ShortSteps = StepsPerSecond * 3;
constexpr std::size_t BlockSteps = StepsPerSecond / 10; // a gating block every 100 ms

std::optional<double> Gated(double MeanSquare, bool Full) {
    if (!Full || !(MeanSquare > 0)) return std::nullopt;
    const double Value = Lufs(MeanSquare);
    if (Value < AbsoluteGate) return std::nullopt;
    return Value;
}

} // namespace

TLoudnessWindows::TLoudnessWindows(std::vector<double> ChannelWeights, unsigned long SampleRate)
    : Weights(std::move(ChannelWeights)), Rate(SampleRate), Filters(Weights.size()),
      StepEnergy(ShortSteps), StepFrames(ShortSteps) {
    for (std::size_t C = 0; C < Weights.size(); ++C)
        if (Weights[C] != 0) Weighted.push_back(C);
    // The two K-weighting stages for this rate: the high-frequency shelf, then
    // the high-pass, from their analogue prototypes by the bilinear transform.
    const double Fs = static_cast<double>(Rate);
    {
        const double F0 = 1681.974450955533, Gain = 3.999843853973347, Q = 0.7071752369554196;
        const double K = std::tan(std::numbers::pi * F0 / Fs);
        const double Vh = std::pow(10.0, Gain / 20.0);
        const double Vb = std::pow(Vh, 0.4996667741545416);
        const double A0 = 1.0 + K / Q + K * K;
        Stages[0] = {(Vh + Vb * K / Q + K * K) / A0, 2.0 * (K * K - Vh) / A0,
                     (Vh - Vb * K / Q + K * K) / A0, 2.0 * (K * K - 1.0) / A0,
                     (1.0 - K / Q + K * K) / A0};
    }
    {
        const double F0 = 38.13547087602444, Q = 0.5003270373238773;
        const double K = std::tan(std::numbers::pi * F0 / Fs);
        const double A0 = 1.0 + K / Q + K * K;
        // Numerator 1, -2, 1 at every rate: the filters take it as given.
        Stages[1] = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / A0, (1.0 - K / Q + K * K) / A0};
    }
    Reset();
}

void TLoudnessWindows::Reset() {
    std::fill(Filters.begin(), Filters.end(), TFilterState{});
    std::fill(StepEnergy.begin(), StepEnergy.end(), 0.0);
    std::fill(StepFrames.begin(), StepFrames.end(), 0u);
    Steps = 0;
    Energy = 0;
    FramesIn = 0;
    NextStepEnd = Rate / StepsPerSecond;
    MomentarySum = MomentaryFrames = ShortSum = ShortFrames = 0;
    MaxMomentaryMean = MaxShortMean = 0;
    Blocks.Reset();
    ShortBlocks.Reset();
}

// Both K-weighting stages over Count samples of one channel; returns the sum
// of the squared outputs. The shelf: y = b0 x + b1 x1 + b2 x2 - a2 y2 - a1 y1,
// summed with the newest output last. The high-pass's numerator is
// (1 - z^-1)^2 at every rate: x - 2 x1 + x2 - a2 y2 - a1 y1, what the general
// sum gives bit for bit, as its products by 1 and -2 are exact.
double TLoudnessWindows::Filter(const float* In, std::size_t Count, TFilterState& F) const {
    const TBiquad& S0 = Stages[0];
    const TBiquad& S1 = Stages[1];
    double X1 = F.X1, X2 = F.X2, Y01 = F.Y01, Y02 = F.Y02, Y11 = F.Y11, Y12 = F.Y12;
    double Sum = 0;
    for (std::size_t I = 0; I < Count; ++I) {
        const double X = In[I];
        const double Y0 = S0.B0 * X + S0.B1 * X1 + S0.B2 * X2 - S0.A2 * Y02 - S0.A1 * Y01;
        const double Y1 = Y0 - 2 * Y01 + Y02 - S1.A2 * Y12 - S1.A1 * Y11;
        X2 = X1, X1 = X;
        Y02 = Y01, Y01 = Y0;
        Y12 = Y11, Y11 = Y1;
        Sum += Y1 * Y1;
    }
    F = {X1, X2, Y01, Y02, Y11, Y12};
    return Sum;
}

#if VQ_LOUDNESS_SSE2
// Filter for two channels at once, one per lane: the same operations in the
// same order as Filter, so the sums come out bit for bit the same. Compiled
// twice, the loader taking the AVX build where the processor has it: the
// same instructions (no fused multiply-add, so the same sums) in their
// three-operand forms, without the register copies the two-operand ones need.
__attribute__((target_clones("avx", "default"))) void
TLoudnessWindows::FilterPair(const float* InA, const float* InB, std::size_t Count, TFilterState& A,
                             TFilterState& B, double Sums[2]) const {
    const TBiquad& S = Stages[0];
    const __m128d B0 = _mm_set1_pd(S.B0), B1 = _mm_set1_pd(S.B1), B2 = _mm_set1_pd(S.B2);
    const __m128d A01 = _mm_set1_pd(S.A1), A02 = _mm_set1_pd(S.A2);
    const __m128d A11 = _mm_set1_pd(Stages[1].A1), A12 = _mm_set1_pd(Stages[1].A2);
    const __m128d Two = _mm_set1_pd(2);
    const auto Shelf = [&](__m128d X, __m128d X1, __m128d X2, __m128d Y1, __m128d Y2) {
        __m128d V = _mm_add_pd(_mm_mul_pd(B0, X), _mm_mul_pd(B1, X1));
        V = _mm_add_pd(V, _mm_mul_pd(B2, X2));
        V = _mm_sub_pd(V, _mm_mul_pd(A02, Y2));
        return _mm_sub_pd(V, _mm_mul_pd(A01, Y1));
    };
    const auto HighPass = [&](__m128d X, __m128d X1, __m128d X2, __m128d Y1, __m128d Y2) {
        __m128d V = _mm_add_pd(_mm_sub_pd(X, _mm_mul_pd(Two, X1)), X2);
        V = _mm_sub_pd(V, _mm_mul_pd(A12, Y2));
        return _mm_sub_pd(V, _mm_mul_pd(A11, Y1));
    };
    const auto Input = [&](std::size_t I) { return _mm_set_pd(InB[I], InA[I]); };
    __m128d X1 = _mm_set_pd(B.X1, A.X1), X2 = _mm_set_pd(B.X2, A.X2);
    __m128d Y01 = _mm_set_pd(B.Y01, A.Y01), Y02 = _mm_set_pd(B.Y02, A.Y02);
    __m128d Y11 = _mm_set_pd(B.Y11, A.Y11), Y12 = _mm_set_pd(B.Y12, A.Y12);
    __m128d Sum = _mm_setzero_pd();
    // One frame in, the histories moved on.
    const auto Step = [&](std::size_t I) {
        const __m128d X = Input(I);
        const __m128d Y0 = Shelf(X, X1, X2, Y01, Y02);
        const __m128d Y1 = HighPass(Y0, Y01, Y02, Y11, Y12);
        Sum = _mm_add_pd(Sum, _mm_mul_pd(Y1, Y1));
        X2 = X1, X1 = X;
        Y02 = Y01, Y01 = Y0;
        Y12 = Y11, Y11 = Y1;
    };
    std::size_t I = 0;
    for (; I + 2 <= Count; I += 2) {
        Step(I);
        Step(I + 1);
    }
    if (I < Count) Step(I);
    const auto Store = [](__m128d V, double& Low, double& High) {
        _mm_storel_pd(&Low, V);
        _mm_storeh_pd(&High, V);
    };
    Store(X1, A.X1, B.X1);
    Store(X2, A.X2, B.X2);
    Store(Y01, A.Y01, B.Y01);
    Store(Y02, A.Y02, B.Y02);
    Store(Y11, A.Y11, B.Y11);
    Store(Y12, A.Y12, B.Y12);
    Store(Sum, Sums[0], Sums[1]);
}
#endif

void TLoudnessWindows::Add(const float* const* Planar, std::size_t Frames) {
    for (std::size_t Done = 0; Done < Frames;) {
        const std::size_t Count = static_cast<std::size_t>(
            std::min<unsigned long long>(NextStepEnd - FramesIn, Frames - Done));
        // The weighted channels two by two where the processor takes pairs;
        // each channel's sum still enters the energy in channel order.
        std::size_t K = 0;
#if VQ_LOUDNESS_SSE2
        for (; K + 1 < Weighted.size(); K += 2) {
            const std::size_t A = Weighted[K], B = Weighted[K + 1];
            double Sums[2];
            FilterPair(Planar[A] + Done, Planar[B] + Done, Count, Filters[A], Filters[B], Sums);
            Energy += Weights[A] * Sums[0];
            Energy += Weights[B] * Sums[1];
        }
#endif
        for (; K < Weighted.size(); ++K) {
            const std::size_t C = Weighted[K];
            Energy += Weights[C] * Filter(Planar[C] + Done, Count, Filters[C]);
        }
        Done += Count;
        FramesIn += Count;
        if (FramesIn == NextStepEnd) CloseStep();
    }
}

void TLoudnessWindows::CloseStep() {
    const std::size_t Slot = Steps % ShortSteps;
    const unsigned long long Start = Steps * static_cast<unsigned long long>(Rate) / StepsPerSecond;
    const auto Frames = static_cast<unsigned>(FramesIn - Start);
    // The steps that leave the windows; the ring holds zeros until it is full.
    const std::size_t MomentaryOut = (Slot + ShortSteps - MomentarySteps) % ShortSteps;
    MomentarySum += Energy - StepEnergy[MomentaryOut];
    MomentaryFrames += static_cast<double>(Frames) - StepFrames[MomentaryOut];
    ShortSum += Energy - StepEnergy[Slot];
    ShortFrames += static_cast<double>(Frames) - StepFrames[Slot];
    StepEnergy[Slot] = Energy;
    StepFrames[Slot] = Frames;
    ++Steps;
    Energy = 0;
    NextStepEnd = (Steps + 1) * static_cast<unsigned long long>(Rate) / StepsPerSecond;
    // Summed afresh once a ring turn, so that rounding cannot build up over hours.
    if (Steps % ShortSteps == 0) {
        MomentarySum = WindowSum(MomentarySteps, MomentaryFrames);
        ShortSum = WindowSum(ShortSteps, ShortFrames);
    }
    if (Steps >= MomentarySteps && MomentaryFrames > 0) {
        const double Mean = MomentarySum / MomentaryFrames;
        MaxMomentaryMean = std::max(MaxMomentaryMean, Mean);
        if ((Steps - MomentarySteps) % BlockSteps == 0) Blocks.AddBlock(Mean);
    }
    if (Steps >= ShortSteps && ShortFrames > 0) {
        const double Mean = ShortSum / ShortFrames;
        MaxShortMean = std::max(MaxShortMean, Mean);
        if ((Steps - ShortSteps) % BlockSteps == 0) ShortBlocks.AddBlock(Mean);
    }
}

double TLoudnessWindows::WindowSum(std::size_t Count, double& Frames) const {
    double Sum = 0;
    Frames = 0;
    for (std::size_t I = 1; I <= std::min(Count, Steps); ++I) {
        const std::size_t Slot = (Steps - I) % ShortSteps;
        Sum += StepEnergy[Slot];
        Frames += StepFrames[Slot];
    }
    return Sum;
}

std::optional<double> TLoudnessWindows::Momentary() const {
    return Gated(MomentaryFrames > 0 ? MomentarySum / MomentaryFrames : 0, Steps >= MomentarySteps);
}

std::optional<double> TLoudnessWindows::ShortTerm() const {
    return Gated(ShortFrames > 0 ? ShortSum / ShortFrames : 0, Steps >= ShortSteps);
}

std::optional<double> TLoudnessWindows::MaxMomentary() const {
    return Gated(MaxMomentaryMean, true);
}

std::optional<double> TLoudnessWindows::MaxShortTerm() const {
    return Gated(MaxShortMean, true);
}
