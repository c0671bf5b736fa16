/*
 * Sorts blocks by loudness into fixed bins and derives gated results from the bins instead of from
 * stored blocks. AddBlock applies the absolute gate on entry, so the bins and totals hold only
 * blocks that passed it. A query first has GateBin turn the overall mean into a starting bin, then
 * sums or ranks the blocks from there up. Several histograms are read as one by adding their bins,
 * which works because they share the same bin layout.
 */
#include "engine/GatedLoudness.h"

#include <algorithm>
#include <cmath>

namespace {

// LU below the mean of the blocks above the absolute gate
constexpr double IntegratedGate = -10;
constexpr double RangeGate = -20;
constexpr double LowPercentile = 0.10, HighPercentile = 0.95;
constexpr double BinWidth = 0.02;      // LU
constexpr double HighestLoudness = 30; // LUFS; louder blocks go to the last bin
// 100 LU at 0.02 LU a bin: 5000 bins.
constexpr std::size_t Bins = static_cast<std::size_t>((HighestLoudness - AbsoluteGate) / BinWidth);

} // namespace

// FirstUsed at Bins and EndUsed at 0 mark an empty histogram: the first block's min and max set
// both, and loops over the used bins do nothing until then.
TGatedLoudness::TGatedLoudness()
    : Counts(Bins), Energies(Bins), FirstUsed(Bins), EndUsed(0), TotalCount(0), TotalEnergy(0) {}

void TGatedLoudness::Reset() {
    std::fill(Counts.begin(), Counts.end(), 0);
    std::fill(Energies.begin(), Energies.end(), 0.0);
    FirstUsed = Bins;
    EndUsed = 0;
    TotalCount = 0;
    TotalEnergy = 0;
}

void TGatedLoudness::AddBlock(double MeanSquare) {
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(MeanSquare > 0)) return;
    const double Loudness = Lufs(MeanSquare);
    if (!(Loudness > AbsoluteGate)) return;
    // A block of -22.99 LUFS lies 47.01 LU above the gate: 47.01 / 0.02 = 2350.5, bin 2350.
    const auto Bin = static_cast<std::size_t>((Loudness - AbsoluteGate) / BinWidth);
    const std::size_t I = std::min(Bin, Bins - 1);
    ++Counts[I];
    // The unrounded mean square is summed, so the bin width affects which blocks are chosen but
    // not the energy they contribute.
    Energies[I] += MeanSquare;
    FirstUsed = std::min(FirstUsed, I);
    EndUsed = std::max(EndUsed, I + 1);
    ++TotalCount;
    TotalEnergy += MeanSquare;
}

TGatedLoudness::TSums TGatedLoudness::SumsFrom(std::span<const TGatedLoudness* const> Parts,
                                               std::size_t From) {
    TSums Sums;
    for (const TGatedLoudness* Part : Parts)
        for (std::size_t I = std::max(From, Part->FirstUsed); I < Part->EndUsed; ++I) {
            Sums.Count += Part->Counts[I];
            Sums.Energy += Part->Energies[I];
        }
    return Sums;
}

std::optional<std::size_t> TGatedLoudness::GateBin(std::span<const TGatedLoudness* const> Parts,
                                                   double Gate) {
    TSums All;
    for (const TGatedLoudness* Part : Parts) {
        All.Count += Part->TotalCount;
        All.Energy += Part->TotalEnergy;
    }
    if (All.Count == 0 || !(All.Energy > 0)) return std::nullopt;
    // The relative gate's bin: its blocks, all within one bin of the gate, count.
    const double Mean = All.Energy / static_cast<double>(All.Count);
    // A mean of -20 LUFS with Gate -10 puts the gate at -30: 40 / 0.02 = bin 2000. A gate below
    // -70 comes out negative and becomes bin 0, since a negative number must not be cast to an
    // unsigned type.
    const double From = std::floor((Lufs(Mean) + Gate - AbsoluteGate) / BinWidth);
    return From <= 0 ? 0 : static_cast<std::size_t>(From);
}

std::optional<double> TGatedLoudness::Integrated(std::span<const TGatedLoudness* const> Parts) {
    const auto From = GateBin(Parts, IntegratedGate);
    if (!From) return std::nullopt;
    const TSums Gated = SumsFrom(Parts, *From);
    if (Gated.Count == 0 || !(Gated.Energy > 0)) return std::nullopt;
    return Lufs(Gated.Energy / static_cast<double>(Gated.Count));
}

std::optional<double> TGatedLoudness::Integrated() const {
    const TGatedLoudness* Self[] = {this};
    return Integrated(Self);
}

std::optional<double> TGatedLoudness::Range(std::span<const TGatedLoudness* const> Parts) {
    const auto From = GateBin(Parts, RangeGate);
    if (!From) return std::nullopt;
    const std::uint64_t Gated = SumsFrom(Parts, *From).Count;
    if (Gated == 0) return std::nullopt;
    // The percentiles' ranks among the gated blocks in order, rounded to the
    // nearest; a bin's mean stands for each of its blocks.
    const auto Rank = [Gated](double Percentile) {
        // Ranks count from 0: 101 blocks give ranks 10 and 95, and a single block gives 0 twice, a
        // range of 0.
        return static_cast<std::uint64_t>(static_cast<double>(Gated - 1) * Percentile + 0.5);
    };
    const std::uint64_t Ranks[] = {Rank(LowPercentile), Rank(HighPercentile)};
    double Means[2] = {0, 0};
    std::size_t Found = 0;
    std::size_t Begin = Bins, End = 0;
    for (const TGatedLoudness* Part : Parts) {
        Begin = std::min(Begin, Part->FirstUsed);
        End = std::max(End, Part->EndUsed);
    }
    std::uint64_t Below = 0;
    for (std::size_t I = std::max(*From, Begin); I < End && Found < 2; ++I) {
        TSums Bin;
        for (const TGatedLoudness* Part : Parts) {
            Bin.Count += Part->Counts[I];
            Bin.Energy += Part->Energies[I];
        }
        Below += Bin.Count;
        // Both ranks may fall in one bin, hence a loop. An empty bin leaves Below unchanged, so it
        // never gets here to divide by a zero count.
        for (; Found < 2 && Ranks[Found] < Below; ++Found)
            Means[Found] = Bin.Energy / static_cast<double>(Bin.Count);
    }
    return Lufs(Means[1]) - Lufs(Means[0]);
}

std::optional<double> TGatedLoudness::Range() const {
    const TGatedLoudness* Self[] = {this};
    return Range(Self);
}
