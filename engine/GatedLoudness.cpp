#include "engine/GatedLoudness.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double AbsoluteGate = -70; // LUFS
// LU below the mean of the blocks above the absolute gate
constexpr double IntegratedGate = -10;
constexpr double RangeGate = -20;
constexpr double LowPercentile = 0.10, HighPercentile = 0.95;
constexpr double BinWidth = 0.02; // LU
constexpr double Highest = 30;    // LUFS; louder blocks go to the last bin
constexpr std::size_t Bins = static_cast<std::size_t>((Highest - AbsoluteGate) / BinWidth);

double Lufs(double MeanSquare) {
    return -0.691 + 10 * std::log10(MeanSquare);
}

} // namespace

TGatedLoudness::TGatedLoudness() : Counts(Bins), Energies(Bins) {}

void TGatedLoudness::Reset() {
    std::fill(Counts.begin(), Counts.end(), 0);
    std::fill(Energies.begin(), Energies.end(), 0.0);
}

void TGatedLoudness::AddBlock(double MeanSquare) {
    if (!(MeanSquare > 0)) return;
    const double Loudness = Lufs(MeanSquare);
    if (!(Loudness > AbsoluteGate)) return;
    const auto Bin = static_cast<std::size_t>((Loudness - AbsoluteGate) / BinWidth);
    const std::size_t I = std::min(Bin, Bins - 1);
    ++Counts[I];
    Energies[I] += MeanSquare;
}

double TGatedLoudness::MeanFrom(std::span<const TGatedLoudness* const> Parts, std::size_t From) {
    double Energy = 0;
    std::uint64_t Count = 0;
    for (const TGatedLoudness* Part : Parts)
        for (std::size_t I = From; I < Bins; ++I) {
            Count += Part->Counts[I];
            Energy += Part->Energies[I];
        }
    return Count ? Energy / static_cast<double>(Count) : 0;
}

std::optional<std::size_t> TGatedLoudness::GateBin(std::span<const TGatedLoudness* const> Parts,
                                                   double Gate) {
    const double Ungated = MeanFrom(Parts, 0);
    if (!(Ungated > 0)) return std::nullopt;
    // The relative gate's bin: its blocks, all within one bin of the gate, count.
    const double From = std::floor((Lufs(Ungated) + Gate - AbsoluteGate) / BinWidth);
    return From <= 0 ? 0 : static_cast<std::size_t>(From);
}

std::optional<double> TGatedLoudness::Integrated(std::span<const TGatedLoudness* const> Parts) {
    const auto From = GateBin(Parts, IntegratedGate);
    if (!From) return std::nullopt;
    const double Gated = MeanFrom(Parts, *From);
    if (!(Gated > 0)) return std::nullopt;
    return Lufs(Gated);
}

std::optional<double> TGatedLoudness::Integrated() const {
    const TGatedLoudness* Self[] = {this};
    return Integrated(Self);
}

double TGatedLoudness::Ranked(std::span<const TGatedLoudness* const> Parts, std::size_t From,
                              std::uint64_t Rank) {
    std::uint64_t Below = 0;
    for (std::size_t I = From; I < Bins; ++I) {
        std::uint64_t Count = 0;
        double Energy = 0;
        for (const TGatedLoudness* Part : Parts) {
            Count += Part->Counts[I];
            Energy += Part->Energies[I];
        }
        Below += Count;
        // The bin's mean stands for each of its blocks.
        if (Rank < Below) return Energy / static_cast<double>(Count);
    }
    return 0;
}

std::optional<double> TGatedLoudness::Range(std::span<const TGatedLoudness* const> Parts) {
    const auto From = GateBin(Parts, RangeGate);
    if (!From) return std::nullopt;
    std::uint64_t Count = 0;
    for (const TGatedLoudness* Part : Parts)
        for (std::size_t I = *From; I < Bins; ++I) Count += Part->Counts[I];
    if (Count == 0) return std::nullopt;
    // The percentiles' ranks among the gated blocks in order, rounded to the nearest.
    const auto Rank = [Count](double Percentile) {
        return static_cast<std::uint64_t>(static_cast<double>(Count - 1) * Percentile + 0.5);
    };
    return Lufs(Ranked(Parts, *From, Rank(HighPercentile))) -
           Lufs(Ranked(Parts, *From, Rank(LowPercentile)));
}

std::optional<double> TGatedLoudness::Range() const {
    const TGatedLoudness* Self[] = {this};
    return Range(Self);
}
