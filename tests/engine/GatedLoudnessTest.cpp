#include "engine/GatedLoudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Count blocks of this loudness (LUFS).
struct TBlocks {
    double Lufs;
    int Count;
};

void Add(TGatedLoudness& Histogram, const std::vector<TBlocks>& Blocks) {
    for (const TBlocks& B : Blocks)
        for (int I = 0; I < B.Count; ++I) Histogram.AddBlock(std::pow(10.0, (B.Lufs + 0.691) / 10));
}

struct TRangeCase {
    const char* Name;
    std::vector<TBlocks> Blocks;
    std::optional<double> Range; // LU
};

// Ranks of the 10th and 95th percentile round to the nearest; blocks more
// than 20 LU below the mean of those above -70 LUFS are left out.
TEST(GatedLoudness, RangeIsTheSpreadOfTheBlocksAboveTheGates) {
    const TRangeCase Cases[] = {
        {"one level", {{-23, 50}}, 0.0},
        {"two levels", {{-20, 100}, {-30, 100}}, 10.0},
        // 19 of 200 below: the 10th percentile's rank (20) is in the upper level.
        {"few quiet blocks", {{-30, 19}, {-20, 181}}, 0.0},
        {"enough quiet blocks", {{-30, 21}, {-20, 179}}, 10.0},
        // -60 LUFS is above the absolute gate but more than 20 LU below the mean.
        {"relative gate", {{-20, 100}, {-25, 100}, {-60, 60}}, 5.0},
        // -35 LUFS is more than 10 LU but less than 20 LU below the mean: it counts.
        {"within 20 LU", {{-20, 100}, {-35, 100}}, 15.0},
        {"loud outliers", {{-20, 180}, {-12, 9}, {-14, 11}}, 6.0},
        {"below the absolute gate", {{-75, 40}}, std::nullopt},
        {"none", {}, std::nullopt},
    };
    for (const TRangeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TGatedLoudness Histogram;
        Add(Histogram, Case.Blocks);
        const std::optional<double> Range = Histogram.Range();
        ASSERT_EQ(Range.has_value(), Case.Range.has_value());
        if (Range) {
            EXPECT_NEAR(*Range, *Case.Range, 1e-9);
        }
    }
}

// Several histograms read as one holding all their blocks; a reset empties one.
TEST(GatedLoudness, RangeOverPartsAndAfterReset) {
    TGatedLoudness Loud, Quiet, All;
    Add(Loud, {{-20, 100}});
    Add(Quiet, {{-30, 100}});
    Add(All, {{-20, 100}, {-30, 100}});
    const TGatedLoudness* Parts[] = {&Loud, &Quiet};
    EXPECT_NEAR(*TGatedLoudness::Range(Parts), *All.Range(), 1e-9);
    EXPECT_NEAR(*TGatedLoudness::Integrated(Parts), *All.Integrated(), 1e-9);
    EXPECT_NEAR(*Loud.Range(), 0, 1e-9);

    Loud.Reset();
    EXPECT_FALSE(Loud.Range() || Loud.Integrated());
    EXPECT_NEAR(*TGatedLoudness::Range(Parts), 0, 1e-9);
    Add(Loud, {{-40, 10}});
    EXPECT_NEAR(*Loud.Integrated(), -40, 1e-9);
}

} // namespace
