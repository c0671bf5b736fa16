/*
 * Checks the window's geometry as plain arithmetic, with no window open: ComputeLayout turns a
 * client size, the view options, the LED count and the present LED spacing into bounds, and
 * AdvancedClientWidth gives the width the advanced view asks for. Most expected values follow from
 * u, a fifth of the client height rounded down, and r, the client width less 2u. Controls that a
 * view does not show come back as empty optionals. The cases reach into zero, negative and 32-bit
 * limit values, because the results are not clamped.
 */
#include "mainwindow/MainLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Here u = 173 / 5 = 34 and r = 300 - 68 = 232. The left column is 2u = 68 wide, and each lamp
// gets 232 / 4 = 58. The five rows on the right fill 170 of the 173 pixels, while PeekMeter1 takes
// all of the 139 below the logo.
TEST(MainLayout, AdvancedViewWithLogoAt300x173) {
    const TLayout l = ComputeLayout({300, 173, true, true, 40, 1});
    EXPECT_EQ(l.LogoImage1, (TBounds{0, 0, 68, 34}));
    EXPECT_EQ(l.PeekMeter1, (TBounds{0, 34, 68, 139}));
    const std::int32_t lampLefts[4] = {68, 126, 184, 242};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l.LedsMeter[i], (TBounds{lampLefts[i], 0, 58, 34}));
    EXPECT_EQ(l.PeekMeter2, (TBounds{68, 34, 232, 34}));
    EXPECT_EQ(l.PeekMeter3, (TBounds{68, 68, 232, 34}));
    EXPECT_EQ(l.PhaseMeter1, (TBounds{68, 102, 232, 34}));
    EXPECT_EQ(l.StereoMeter1, (TBounds{68, 136, 232, 34}));
    EXPECT_EQ(l.LedSize, 4); // (232 - 40) / 40
    EXPECT_EQ(l.LedSpace, 1);
}

TEST(MainLayout, NormalViewFillsTheWindowAndKeepsHiddenControls) {
    const TLayout withLogo = ComputeLayout({200, 300, false, true, 40, 1});
    EXPECT_EQ(withLogo.LogoImage1, (TBounds{0, 0, 200, 60}));
    EXPECT_EQ(withLogo.PeekMeter1, (TBounds{0, 60, 200, 240}));
    EXPECT_EQ(withLogo.LedSize, 6); // from the whole client height: (300 - 40) / 40
    // An empty optional, not empty bounds, marks a control this view does not place.
    EXPECT_FALSE(withLogo.PeekMeter2.has_value());
    EXPECT_FALSE(withLogo.LedsMeter[0].has_value());

    const TLayout noLogo = ComputeLayout({200, 300, false, false, 40, 1});
    EXPECT_EQ(noLogo.PeekMeter1, (TBounds{0, 0, 200, 300}));
    EXPECT_FALSE(noLogo.LogoImage1.has_value());
    // Without the logo the meter starts at the top in the advanced view too, but it keeps the
    // column's width of 2 * 60 = 120.
    EXPECT_EQ(ComputeLayout({200, 300, true, false, 40, 1}).PeekMeter1, (TBounds{0, 0, 120, 300}));
}

// The last number of in is the spacing in force before the call; size and space are the values
// expected after it.
struct LedCase {
    const char* name;
    TLayoutInput in;
    std::int32_t size, space;
};

class LedSizes : public ::testing::TestWithParam<LedCase> {};
TEST_P(LedSizes, FollowTheLedCount) {
    const TLayout l = ComputeLayout(GetParam().in);
    EXPECT_EQ(l.LedSize, GetParam().size);
    EXPECT_EQ(l.LedSpace, GetParam().space);
}
// Below ten the count itself becomes the size, with spacing 0, even when it is negative. From ten
// on the size is (r - count * old spacing) / count: with r = 232 and ten LEDs that is 222 / 10 =
// 22 after spacing 1 but 232 / 10 = 23 after spacing 0, and the new spacing is 1 both times.
// NegativeWidth has r = 20 - 68 = -48, so -88 / 40 is cut toward zero to -2.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedSizes,
    ::testing::Values(LedCase{"N9IsTheSize", {300, 173, true, true, 9, 1}, 9, 0},
                      LedCase{"N10CountsLeds", {300, 173, true, true, 10, 1}, 22, 1},
                      LedCase{"N10AfterSmallN", {300, 173, true, true, 10, 0}, 23, 1},
                      LedCase{"N0", {300, 173, true, true, 0, 1}, 0, 0},
                      LedCase{"NegativeN", {300, 173, true, true, -3, 1}, -3, 0},
                      LedCase{"ZeroClient", {0, 0, false, true, 40, 1}, -1, 1},
                      LedCase{"NegativeWidth", {20, 173, true, true, 40, 1}, -2, 1},
                      // (-48 - 2147483647) / 2147483647, past the 32-bit range on the way.
                      LedCase{
                          "Int32MaxOnANarrowWindow", {20, 173, true, true, INT32_MAX, 1}, -1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A height of 4 gives u = 4 / 5 = 0: the logo row vanishes, and in the advanced view the left
// column has no width, so the right side begins at 0 and is 100 wide.
TEST(MainLayout, TinyHeightGivesZeroRows) {
    const TLayout l = ComputeLayout({100, 4, false, true, 40, 1});
    EXPECT_EQ(l.LogoImage1, (TBounds{0, 0, 100, 0}));
    EXPECT_EQ(l.PeekMeter1, (TBounds{0, 0, 100, 4}));
    const TLayout a = ComputeLayout({100, 4, true, true, 40, 1});
    EXPECT_EQ(a.PeekMeter1, (TBounds{0, 0, 0, 4}));
    EXPECT_EQ(a.PeekMeter2, (TBounds{0, 0, 100, 0}));
}

TEST(MainLayout, NarrowWindowGivesNegativeWidthsUnclamped) {
    const TLayout l = ComputeLayout({50, 100, true, false, 40, 1}); // u = 20, r = 10
    EXPECT_EQ(l.PeekMeter2, (TBounds{40, 20, 10, 20}));
    const TLayout n = ComputeLayout({10, 100, true, false, 40, 1}); // r = -30
    EXPECT_EQ(n.PeekMeter2->Width, -30);
    // Division cuts toward zero, so -30 / 4 is -7: the second lamp starts at 33 and is -7 wide.
    EXPECT_EQ(n.LedsMeter[1], (TBounds{40 + (-30) / 4, 0, -7, 20}));
    EXPECT_EQ(n.LedSize, (-30 - 40) / 40);
}

TEST(MainLayout, LampsLeaveOnePixelGapsWhenTheAreaIsNotAMultipleOfFour) {
    const TLayout l = ComputeLayout({2 * 20 + 7, 100, true, true, 40, 1}); // u = 20, r = 7
    // The left edge is 40 + i * 7 / 4, multiplied before it is divided: the last lamp starts at 40
    // + 21 / 4 = 45. Dividing first would put it at 43. The widths stay at 7 / 4 = 1, which leaves
    // the gaps.
    const std::int32_t lefts[4] = {40, 41, 43, 45};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l.LedsMeter[i], (TBounds{lefts[i], 0, 1, 20}));
}

TEST(MainLayout, LampEdgesOfTheWidestClientNeedNo64BitInput) {
    const TLayout l = ComputeLayout({INT32_MAX, 100, true, true, 40, 1}); // u = 20
    // 3 * r is 6442450821, too large for 32 bits, though the edge itself, 1610612745, fits. The
    // product has to be formed in 64 bits.
    const std::int64_t r = INT32_MAX - 40;
    EXPECT_EQ(l.LedsMeter[3]->Left, 40 + 3 * r / 4);
}

struct WidthCase {
    const char* name;
    std::int32_t height, ledCount, ledSize, ledSpace, meterWidth;
    // Wider than the inputs, since a count near the 32-bit limit times a size passes their range.
    std::int64_t width;
};

class AdvancedWidths : public ::testing::TestWithParam<WidthCase> {};
TEST_P(AdvancedWidths, AreExact) {
    const WidthCase& c = GetParam();
    EXPECT_EQ(AdvancedClientWidth(c.height, c.ledCount, c.ledSize, c.ledSpace, c.meterWidth),
              c.width);
}
// From ten LEDs on the width is 2u + count * size + count * spacing: 68 + 120 + 40 = 228 in the
// first case. Below ten it is three times the meter's width, and height and LED size play no part.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdvancedWidths,
    ::testing::Values(
        WidthCase{"RoomForTheLeds", 173, 40, 3, 1, 300, 68 + 40 * 3 + 40},
        WidthCase{"BelowTenThreeMeters", 173, 9, 9, 0, 68, 3 * 68},
        WidthCase{"Int32MaxLeds", 200, INT32_MAX, 2, 1, 80, 80 + 3 * std::int64_t{INT32_MAX}},
        WidthCase{"Int32MaxNegativeSize", 200, INT32_MAX, -3, 1, 80,
                  80 - 2 * std::int64_t{INT32_MAX}},
        WidthCase{"WidestMeterBelowTen", 200, 5, 5, 0, INT32_MAX, 3 * std::int64_t{INT32_MAX}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainLayout, LoudnessStripAlongTheBottomAndTheRestAboveIt) {
    TLayoutInput in{300, 200, false, true, 40, 1};
    in.Loudness = true;
    // The strip takes 200 / 5 = 40 rows from 160 on. The rest is laid out as a window 160 high:
    // the logo gets 160 / 5 = 32 and the meter the 128 left.
    EXPECT_EQ(ComputeLayout(in).LoudnessStrip1, (TBounds{0, 160, 300, 40}));
    EXPECT_EQ(ComputeLayout(in).PeekMeter1, (TBounds{0, 32, 300, 128}));
    for (const bool advanced : {false, true})
        for (const bool logo : {false, true})
            for (const auto& [w, h] : {std::pair{300, 200}, {1920, 1053}, {47, 9}, {100, 4}}) {
                TLayoutInput on{w, h, advanced, logo, 40, 1};
                on.Loudness = true;
                // The same input without the strip and with its rows taken off the height. Equal
                // bounds show that the strip only shortens the client area for the other controls.
                TLayoutInput above = on;
                above.Loudness = false;
                above.ClientHeight = h - h / 5;
                const TLayout l = ComputeLayout(on), a = ComputeLayout(above);
                // At a height of 4 the strip is 0 high but still has a value, unlike the empty
                // optional when the option is off.
                EXPECT_EQ(l.LoudnessStrip1, (TBounds{0, h - h / 5, w, h / 5})) << w << "x" << h;
                EXPECT_FALSE(a.LoudnessStrip1.has_value());
                EXPECT_EQ(l.PeekMeter1, a.PeekMeter1);
                EXPECT_EQ(l.LogoImage1, a.LogoImage1);
                EXPECT_EQ(l.PeekMeter2, a.PeekMeter2);
                EXPECT_EQ(l.StereoMeter1, a.StereoMeter1);
                EXPECT_EQ(l.LedsMeter[3], a.LedsMeter[3]);
                EXPECT_EQ(l.LedSize, a.LedSize);
            }
}

} // namespace
