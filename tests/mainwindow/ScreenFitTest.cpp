/*
 * Checks how a requested window rectangle is turned into one the user can see and grab, and how
 * many LEDs a meter area can hold. Each table row goes through FitOuterBounds with the same
 * minimum size, default size and pair of screens, and the resulting QRect is compared whole. Two
 * further tests cover an empty screen list and a default size smaller than the minimum.
 */
#include "mainwindow/ScreenFit.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

constexpr std::int64_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int32_t>::min();
// A 1280x800 primary screen and a 1024x768 one to its right; the outer
// minimum of a client minimum in a frame.
const TScreenAreas TwoScreens{{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)},
                              QRect(0, 0, 1280, 800)};
constexpr QSize Minimum{52, 125};
constexpr QSize Default{300, 200};

struct FitCase {
    const char* name;
    TWideBounds asked;
    QRect fitted;
};

class FitOuterBoundsCases : public ::testing::TestWithParam<FitCase> {};
TEST_P(FitOuterBoundsCases, KeepTheWindowUsable) {
    EXPECT_EQ(FitOuterBounds(GetParam().asked, Minimum, Default, TwoScreens), GetParam().fitted);
}
// Replacement positions are centred on the primary screen with halves rounded down: 300x200 lands
// at (1280-300)/2=490 and (800-200)/2=300, and 52x125 at 614 and 337. A size no screen can hold
// gives the default size, while one too tall only for its own screen is cut to it (790 to 768). A
// corner at 2282,746 leaves just 22x22 pixels showing and counts as off screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitOuterBoundsCases,
    ::testing::Values(
        FitCase{"FitsAsAsked", {210, 230, 330, 210}, QRect(210, 230, 330, 210)},
        FitCase{"PartlyOffButUsable", {-200, 100, 330, 210}, QRect(-200, 100, 330, 210)},
        FitCase{"OnTheSecondScreen", {1500, 100, 330, 210}, QRect(1500, 100, 330, 210)},
        FitCase{"ExactlyTheScreen", {0, 0, 1280, 800}, QRect(0, 0, 1280, 800)},
        FitCase{
            "TallerThanItsScreenNotThePrimary", {1500, 100, 330, 790}, QRect(1500, 0, 330, 768)},
        FitCase{"TallerThanEveryScreen", {1500, 100, 330, 801}, QRect(490, 300, 300, 200)},
        FitCase{"WiderThanEveryScreen", {0, 0, 1281, 300}, QRect(490, 300, 300, 200)},
        FitCase{"Huge", {200, 200, 30000, 30000}, QRect(490, 300, 300, 200)},
        FitCase{"Int32Max", {200, 200, Max, Max}, QRect(490, 300, 300, 200)},
        FitCase{"Zero", {200, 200, 0, 0}, QRect(200, 200, 52, 125)},
        FitCase{"One", {200, 200, 1, 1}, QRect(200, 200, 52, 125)},
        FitCase{"Negative", {200, 200, -100, -100}, QRect(200, 200, 52, 125)},
        FitCase{"HeightBelowTheFrame", {200, 200, 300, 24}, QRect(200, 200, 300, 125)},
        FitCase{"EveryKeyInt32Min", {Min, Min, Min, Min}, QRect(614, 337, 52, 125)},
        FitCase{"PositionInt32Max", {Max, Max, 330, 210}, QRect(475, 295, 330, 210)},
        FitCase{"PositionMinusInt32Max", {-Max, -Max, 330, 210}, QRect(475, 295, 330, 210)},
        FitCase{"BeyondEveryScreen", {2000, 1500, 330, 210}, QRect(475, 295, 330, 210)},
        FitCase{"A22PixelCorner", {2282, 746, 330, 210}, QRect(475, 295, 330, 210)},
        FitCase{"BelowTheSecondScreen", {1500, 780, 330, 210}, QRect(475, 295, 330, 210)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitOuterBounds, WithoutScreensKeepsEdgesWithin32Bits) {
    const QRect r = FitOuterBounds({Max, Min, Max, -5}, Minimum, Default, TScreenAreas{});
    // Max/2 is 1073741823, so position plus size ends at 2147483645 and the right edge still fits
    // 32 bits.
    EXPECT_EQ(r, QRect(Max / 2, -(Max / 2), Max / 2, 125));
    EXPECT_EQ(std::int64_t{r.right()}, std::int64_t{r.left()} + r.width() - 1);
}

TEST(FitOuterBounds, DefaultBelowTheMinimumIsRaisedToIt) {
    EXPECT_EQ(FitOuterBounds({0, 0, 5000, 5000}, Minimum, QSize(10, 10), TwoScreens),
              QRect(614, 337, 52, 125));
}

TEST(MaxLedCount, OneLedAndOneGapPerPixelPairAlongTheLongerSide) {
    EXPECT_EQ(MaxLedCount(QRect(0, 0, 1280, 800)), 640);
    // 1921/2 rounds down to 960: an odd last pixel holds no LED.
    EXPECT_EQ(MaxLedCount(QRect(0, 0, 600, 1921)), 960);
}

} // namespace
