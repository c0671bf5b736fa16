#include "engine/LoudnessWindows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

void TLoudnessWindows::Add(const float* const* Planar, std::size_t Frames) {
    for (std::size_t Done = 0; Done < Frames;) {
        const std::size_t Count = static_cast<std::size_t>(
            std::min<unsigned long long>(NextStepEnd - FramesIn, Frames - Done));
        for (std::size_t C = 0; C < Weights.size(); ++C) {
            if (Weights[C] == 0) continue;
            TFilterState& F = Filters[C];
            const TBiquad& S0 = Stages[0];
            const TBiquad& S1 = Stages[1];
            double Z10 = F.Z1[0], Z20 = F.Z2[0], Z11 = F.Z1[1], Z21 = F.Z2[1];
            double Sum = 0;
            const float* In = Planar[C] + Done;
            for (std::size_t I = 0; I < Count; ++I) {
                const double X = In[I];
                const double Y0 = S0.B0 * X + Z10;
                Z10 = S0.B1 * X - S0.A1 * Y0 + Z20;
                Z20 = S0.B2 * X - S0.A2 * Y0;
                const double Y1 = S1.B0 * Y0 + Z11;
                Z11 = S1.B1 * Y0 - S1.A1 * Y1 + Z21;
                Z21 = S1.B2 * Y0 - S1.A2 * Y1;
                Sum += Y1 * Y1;
            }
            F.Z1[0] = Z10, F.Z2[0] = Z20, F.Z1[1] = Z11, F.Z2[1] = Z21;
            Energy += Weights[C] * Sum;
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
