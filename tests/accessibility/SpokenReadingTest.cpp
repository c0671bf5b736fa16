/*
 * Checks the functions that turn a meter's raw numbers into a spoken text with a value and its
 * range. The tables hold inputs close to the points where the wording or the rounding changes.
 * Input off the scale, or a scale of zero size, must still give a reading.
 */
#include "accessibility/SpokenReading.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TLevelCase {
    std::int32_t Peak, Ref;
    double Value;
    const char* Spoken;
};

// On the main window's scale (Ref 248, full scale 255): 6 dB per doubling.
TEST(SpokenReading, LevelIsTheHeldPeakInWholeDbOnTheMetersScale) {
    // The decibels are 6 x log2(Peak/Ref), rounded: 279/248 is 1.125, which gives 1.02 and so +1.
    // Clipping goes by the raw peak, not by the rounded figure, as 247 and 248 both read 0 dB.
    // Silence gets -80, well below the -48 of the smallest level, so the two stay apart.
    const TLevelCase cases[] = {
        {248, 248, 0, "peak 0 dB, clipping"}, // the Clip lamp's threshold
        {247, 248, 0, "peak 0 dB"},           // just below it
        {124, 248, -6, "peak -6 dB"},
        {128, 248, -6, "peak -6 dB"},  // a -6 dBFS tone: 6 x log2(128/248) = -5.7
        {26, 248, -20, "peak -20 dB"}, // a -20 dBFS tone: -19.5
        {25, 248, -20, "peak -20 dB"},
        {1, 248, -48, "peak -48 dB"}, // the quietest level there is
        {279, 248, 1, "peak +1 dB, clipping"},
        {255, 200, 2, "peak +2 dB, clipping"}, // another reference level
        {0, 248, -80, "peak -80 dB"},          // silence: the bottom of the scale
        {-3, 248, -80, "peak -80 dB"},
        {100, 0, -80, "peak -80 dB"}, // no scale
    };
    for (const TLevelCase& c : cases) {
        const TSpokenReading r = LevelReading(c.Peak, 255, c.Ref);
        EXPECT_EQ(r.Value, c.Value) << c.Peak << " at " << c.Ref;
        EXPECT_EQ(r.Description, c.Spoken) << c.Peak << " at " << c.Ref;
        EXPECT_EQ(r.Minimum, -80);
    }
}

TEST(SpokenReading, LevelScaleEndsAreItsBottomMarkAndFullScale) {
    const TSpokenReading r = LevelReading(100, 255, 248);
    EXPECT_EQ(r.Minimum, ScaleBottomDb);
    EXPECT_NEAR(r.Maximum, 6 * std::log2(255.0 / 248.0), 1e-12);
    EXPECT_EQ(LevelReading(100, 0, 248).Maximum, 0); // no full scale: no NaN either
}

TEST(SpokenReading, LevelDbRoundsToTheNearestDb) {
    // The first three levels are the marks' own values, 248 x 2^(dB/6), cut to whole numbers, so
    // they lie just under the mark: 175 is -3.02 dB. Rounding down would read it as -4.
    EXPECT_EQ(LevelDb(175, 248), -3); // LevelOf(-3) = 175.36
    EXPECT_EQ(LevelDb(156, 248), -4); // LevelOf(-4) = 156.23
    EXPECT_EQ(LevelDb(78, 248), -10); // LevelOf(-10) = 78.12
    EXPECT_EQ(LevelDb(2, 248), -42);  // 6 x log2(2/248) = -41.7
}

struct TScaleCase {
    std::int32_t Value, Max;
    const char* Spoken;
};

TEST(SpokenReading, PhaseSpeaksItsAngleAndWords) {
    // The angle falls evenly from 180 degrees at 0 to 0 at Max: 80 of 100 gives 0.2 x 180 = 36.
    // The words change near 60 and 120 degrees, between 67 and 66 and between 34 and 33. With Max
    // 0 the middle is spoken.
    const TScaleCase cases[] = {
        {100, 100, "in phase, 0 degrees"},      {80, 100, "in phase, 36 degrees"},
        {67, 100, "in phase, 59 degrees"},      {66, 100, "uncorrelated, 61 degrees"},
        {50, 100, "uncorrelated, 90 degrees"},  {34, 100, "uncorrelated, 119 degrees"},
        {33, 100, "out of phase, 121 degrees"}, {0, 100, "out of phase, 180 degrees"},
        {255, 255, "in phase, 0 degrees"},      {5, 0, "uncorrelated, 90 degrees"},
    };
    for (const TScaleCase& c : cases) {
        const TSpokenReading r = PhaseReading(c.Value, c.Max);
        EXPECT_EQ(r.Description, c.Spoken) << c.Value << " of " << c.Max;
        EXPECT_EQ(r.Value, c.Value);
        EXPECT_EQ(r.Minimum, 0);
        EXPECT_EQ(r.Maximum, c.Max);
    }
}

TEST(SpokenReading, BalanceSpeaksTheSideAndHowFar) {
    // The percentage is the distance from the middle over half the scale: 30 of 100 is 20/50, left
    // 40%; 128 of 255 is 0.5/127.5, which rounds to 0 and is the centre. A position at or past an
    // end names the side alone.
    const TScaleCase cases[] = {
        {50, 100, "centre"},   {0, 100, "left"},       {100, 100, "right"}, {30, 100, "left 40%"},
        {51, 100, "right 2%"}, {99, 100, "right 98%"}, {-20, 100, "left"},  {125, 255, "left 2%"},
        {128, 255, "centre"},  {0, 0, "centre"},
    };
    for (const TScaleCase& c : cases) {
        const TSpokenReading r = BalanceReading(c.Value, c.Max);
        EXPECT_EQ(r.Description, c.Spoken) << c.Value << " of " << c.Max;
        // The value stays as given even for -20; only the text is held to the scale.
        EXPECT_EQ(r.Value, c.Value);
        EXPECT_EQ(r.Maximum, c.Max);
    }
}

TEST(SpokenReading, LampIsOnFromHalfWayBetweenDarkAndLit) {
    // Halfway between 127 and 254 is 190.5, so 191 is the first brightness that counts as on.
    const std::pair<std::uint8_t, const char*> cases[] = {{254, "on"},  {191, "on"},  {190, "off"},
                                                          {127, "off"}, {126, "off"}, {0, "off"},
                                                          {255, "on"}};
    for (const auto& [brightness, spoken] : cases) {
        const TSpokenReading r = LampReading(brightness);
        EXPECT_EQ(r.Description, spoken) << int(brightness);
        EXPECT_EQ(r.Value, r.Description == "on" ? 1 : 0);
        EXPECT_EQ(r.Minimum, 0);
        EXPECT_EQ(r.Maximum, 1);
    }
}

TEST(SpokenReading, LoudnessSpeaksItsFigureAndUnitOrNoReading) {
    const TSpokenReading i = LoudnessReading(-23.0, "LUFS", -70, 0);
    EXPECT_EQ(i.Description, "-23.0 LUFS");
    EXPECT_EQ(i.Value, -23.0);
    EXPECT_EQ(i.Minimum, -70);
    EXPECT_EQ(i.Maximum, 0);
    EXPECT_EQ(LoudnessReading(7.4, "LU", 0, 50).Description, "7.4 LU");
    EXPECT_EQ(LoudnessReading(0.5, "dBTP", -70, 6).Description, "0.5 dBTP");
    EXPECT_EQ(LoudnessReading(-1.25, "dBTP", -70, 6).Description, "-1.2 dBTP"); // to one decimal
    // A missing figure, minus infinity and NaN share one answer, whose value is still a finite
    // number.
    for (const std::optional<double> none :
         {std::optional<double>(), std::optional<double>(-HUGE_VAL), std::optional<double>(NAN)}) {
        const TSpokenReading r = LoudnessReading(none, "LUFS", -70, 0);
        EXPECT_EQ(r.Description, "no reading");
        EXPECT_EQ(r.Value, -70) << "the scale's bottom";
    }
}

} // namespace
