// Gated loudness over a stream's blocks: the integrated loudness of the
// gating blocks (ITU-R BS.1770-4) or the loudness range of the short-term
// values (EBU Tech 3342). The blocks' mean squares are kept in a histogram of
// 0.02 LU bins that also sums each bin's energy, so a result is exact but for
// blocks within 0.02 LU of the relative gate (and, for the range, the spread
// within the percentiles' bins), and memory stays the same however long the
// input. Pure computation, no Qt.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Blocks and windows quieter than this (LUFS) count as silence.
inline constexpr double AbsoluteGate = -70;

// The loudness (LUFS) of a K-weighted, channel-weighted mean square.
inline double Lufs(double MeanSquare) {
    return -0.691 + 10 * std::log10(MeanSquare);
}

class TGatedLoudness {
public:
    TGatedLoudness();
    void Reset();
    // One block (a gating block, or a short-term value): its weighted mean square.
    void AddBlock(double MeanSquare);
    // LUFS over the blocks of all the histograms together; std::nullopt when
    // no block passes the gates.
    static std::optional<double> Integrated(std::span<const TGatedLoudness* const> Parts);
    std::optional<double> Integrated() const;
    // LU between the 10th and the 95th percentile of the blocks above the
    // relative gate of -20 LU, over all the histograms together;
    // std::nullopt when no block passes the absolute gate.
    static std::optional<double> Range(std::span<const TGatedLoudness* const> Parts);
    std::optional<double> Range() const;

private:
    struct TSums {
        std::uint64_t Count = 0;
        double Energy = 0;
    };
    // The blocks in bin From and above.
    static TSums SumsFrom(std::span<const TGatedLoudness* const> Parts, std::size_t From);
    // The first bin above the relative gate Gate LU below the mean of all blocks;
    // std::nullopt when there are none.
    static std::optional<std::size_t> GateBin(std::span<const TGatedLoudness* const> Parts,
                                              double Gate);

    std::vector<std::uint64_t> Counts;
    std::vector<double> Energies;
    // The bins that hold blocks lie in [FirstUsed, EndUsed): the searches
    // skip the rest.
    std::size_t FirstUsed;
    std::size_t EndUsed;
    std::uint64_t TotalCount; // all the blocks
    double TotalEnergy;
};
