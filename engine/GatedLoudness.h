// Integrated loudness (ITU-R BS.1770-4): the gating blocks' mean squares
// kept in a histogram of 0.02 LU bins that also sums each bin's energy, so
// the result is exact but for blocks within 0.02 LU of the relative gate, and
// memory stays the same however long the input. Pure computation, no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class TGatedLoudness {
public:
    TGatedLoudness();
    void Reset();
    // One gating block (400 ms, taken every 100 ms): its weighted mean square.
    void AddBlock(double MeanSquare);
    // LUFS over the blocks of all the histograms together; std::nullopt when
    // no block passes the gates.
    static std::optional<double> Integrated(std::span<const TGatedLoudness* const> Parts);
    std::optional<double> Integrated() const;

private:
    // The mean square of the blocks in bin From and above, 0 for none.
    static double MeanFrom(std::span<const TGatedLoudness* const> Parts, std::size_t From);

    std::vector<std::uint64_t> Counts;
    std::vector<double> Energies;
};
