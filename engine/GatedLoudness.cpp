#include "engine/GatedLoudness.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double AbsoluteGate = -70; // LUFS
constexpr double RelativeGate = -10; // LU below the mean of the blocks above the absolute gate
constexpr double BinWidth = 0.02;    // LU
constexpr double Highest = 30;       // LUFS; louder blocks go to the last bin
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

std::optional<double> TGatedLoudness::Integrated(std::span<const TGatedLoudness* const> Parts) {
    const double Ungated = MeanFrom(Parts, 0);
    if (!(Ungated > 0)) return std::nullopt;
    // The relative gate's bin: its blocks, all within one bin of the gate, count.
    const double Gate = Lufs(Ungated) + RelativeGate;
    const double From = std::floor((Gate - AbsoluteGate) / BinWidth);
    const double Gated = MeanFrom(Parts, From <= 0 ? 0 : static_cast<std::size_t>(From));
    if (!(Gated > 0)) return std::nullopt;
    return Lufs(Gated);
}

std::optional<double> TGatedLoudness::Integrated() const {
    const TGatedLoudness* Self[] = {this};
    return Integrated(Self);
}
