/*
 * Checks the peak meter's state from paint to paint, its property values, and its level and colour
 * conversions. The fixture gives a new meter a hold of 6 paints and a fall of 12; a test then sets
 * levels and paints, because painting is what counts the hold down and lets the peak fall. The
 * expected numbers therefore follow from how many paints have run, and an added paint shifts them.
 */
#include "meters/PeekMeter.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A meter with the main window's ballistics: held 6 paints, falls 12 per paint.
struct FormMeter : ::testing::Test {
    TPeekMeter meter;
    FormMeter() {
        meter.SetPeekDelai(6);
        meter.SetPeekSpeed(12);
        meter.SetRef(248);
        meter.resize(20, 100);
    }
    // The value is read after the paint, so it already includes that paint's fall.
    std::int32_t PaintAndPeek() {
        meter.PaintToImage();
        return meter.Channel1().Peek;
    }
};

TEST_F(FormMeter, EqualPeakDoesNotRestartTheHold) {
    std::vector<std::int32_t> peaks;
    for (int i = 0; i < 14; ++i) {
        // The same peak arrives before each paint but does not reload the hold, so six paints use
        // it up and the seventh falls to 188. Now 200 is higher than the stored peak and takes
        // over with a new hold, which repeats the cycle after seven paints.
        meter.SetLevels(100, 0, 200, 0);
        peaks.push_back(PaintAndPeek());
    }
    EXPECT_EQ(peaks, (std::vector<std::int32_t>{200, 200, 200, 200, 200, 200, 188, 200, 200, 200,
                                                200, 200, 200, 188}));
}

TEST_F(FormMeter, HeldPeakFallsUntilItRestsBelowTheLevel) {
    meter.SetLevels(100, 0, 150, 0);
    std::vector<std::int32_t> peaks;
    for (int i = 0; i < 12; ++i) peaks.push_back(PaintAndPeek());
    // Held 6 paints, then falls 12 per paint while above Level - PeekSpeed = 88;
    // it comes to rest at 78, between 76 (exclusive) and 88 (inclusive).
    EXPECT_EQ(peaks, (std::vector<std::int32_t>{150, 150, 150, 150, 150, 150, 138, 126, 114, 102,
                                                90, 78}));
    EXPECT_EQ(PaintAndPeek(), 78); // 78 <= 88: at rest
}

TEST_F(FormMeter, ZeroDelayFallsAtTheFirstPaint) {
    // Set before SetLevels, because the hold is loaded when a peak is taken over.
    meter.SetPeekDelai(0);
    meter.SetLevels(0, 0, 100, 0);
    EXPECT_EQ(meter.Channel1().Hold, 0);
    EXPECT_EQ(PaintAndPeek(), 88);
}

TEST_F(FormMeter, ZeroSpeedKeepsThePeakAfterTheHold) {
    meter.SetPeekSpeed(0);
    meter.SetLevels(0, 0, 100, 0);
    for (int i = 0; i < 20; ++i) PaintAndPeek();
    EXPECT_EQ(meter.Channel1().Peek, 100);
}

TEST_F(FormMeter, LowerPeakIsIgnoredHigherPeakTakesOverWithAFreshHold) {
    meter.SetLevels(10, 20, 100, 50);
    PaintAndPeek();
    PaintAndPeek();
    meter.SetLevels(30, 40, 90, 60); // channel 1 lower, channel 2 higher
    EXPECT_EQ(meter.Channel1().Peek, 100);
    EXPECT_EQ(meter.Channel1().Hold, 4);
    EXPECT_EQ(meter.Channel1().Level, 30);
    EXPECT_EQ(meter.Channel2().Peek, 60);
    EXPECT_EQ(meter.Channel2().Hold, 6);
    EXPECT_EQ(meter.Channel2().Level, 40);
}

TEST_F(FormMeter, HorizontalMeterKeepsChannel2UntilItTurnsVertical) {
    meter.SetKind(sbHorizontal);
    meter.SetLevels(0, 50, 0, 120);
    // Ten paints would use up a hold of 6 if a horizontal meter advanced channel 2 as well.
    for (int i = 0; i < 10; ++i) meter.PaintToImage();
    EXPECT_EQ(meter.Channel2().Peek, 120);
    EXPECT_EQ(meter.Channel2().Hold, 6);
    meter.SetKind(sbVertical);
    meter.PaintToImage();
    EXPECT_EQ(meter.Channel2().Peek, 120);
    EXPECT_EQ(meter.Channel2().Hold, 5);
}

TEST_F(FormMeter, AnyPaintAdvancesTheHold) {
    meter.SetLevels(0, 0, 100, 0);
    meter.show();
    QApplication::processEvents(); // the paint requested by SetLevels and the show
    // Showing the window may cause more than one paint, so the test records the hold here and
    // afterwards expects the single synchronous repaint to lower it by exactly one.
    const auto afterShow = meter.Channel1().Hold;
    EXPECT_LT(afterShow, 6);
    meter.repaint(); // an exposure, not a new level
    EXPECT_EQ(meter.Channel1().Hold, afterShow - 1);
}

TEST_F(FormMeter, PaintFillsWithBackColorAndKeepsItsSize) {
    // TColor keeps red in the lowest byte, so 0x123456 is red 0x56, green 0x34 and blue 0x12.
    meter.SetBackColor(0x123456);
    const QImage& img = meter.PaintToImage();
    ASSERT_EQ(img.size(), QSize(20, 100));
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0x56, 0x34, 0x12));
    meter.resize(0, 0);
    EXPECT_TRUE(meter.PaintToImage().isNull());
}

TEST(PeekMeter, ConstructionValues) {
    TPeekMeter m;
    EXPECT_EQ(m.size(), QSize(100, 300));
    EXPECT_EQ(m.Max(), 255);
    EXPECT_EQ(m.Ref(), 200);
    // The combined bits are 0 just when all three values are 0.
    EXPECT_EQ(m.AjdB1() | m.AjdB2() | m.AjdB3(), 0);
    EXPECT_EQ(m.LedSpace(), 1);
    EXPECT_EQ(m.LedSize(), 1);
    EXPECT_EQ(m.PeekDelai(), 3);
    EXPECT_EQ(m.PeekSpeed(), 5);
    EXPECT_EQ(m.BackColor(), clBlack);
    EXPECT_EQ(m.Border(), bsNone);
    EXPECT_EQ(m.Kind(), sbHorizontal);
    EXPECT_TRUE(m.Caption().isEmpty());
}

TEST(PeekMeter, PropertiesStoreValuesUncheckedByName) {
    TPeekMeter m;
    // setProperty returns true for a declared, writable property whose type accepts the value, so
    // a renamed property fails here.
    EXPECT_TRUE(m.setProperty("Max", -7));
    EXPECT_TRUE(m.setProperty("LedSize", -3));
    EXPECT_TRUE(m.setProperty("Border", QVariant::fromValue(bs3D)));
    EXPECT_TRUE(m.setProperty("Kind", QVariant::fromValue(sbVertical)));
    EXPECT_TRUE(m.setProperty("BackColor", QVariant::fromValue<quint32>(clLime)));
    EXPECT_EQ(m.Max(), -7);
    EXPECT_EQ(m.LedSize(), -3);
    EXPECT_EQ(m.Border(), bs3D);
    EXPECT_EQ(m.Kind(), sbVertical);
    EXPECT_EQ(m.BackColor(), clLime);
}

TEST(PeekMeter, LevelOfCountsSixDbAsAFactorOfTwo) {
    TPeekMeter m;
    m.SetRef(248);
    struct {
        int dB;
        long double level;
    } cases[] = {{0, 248},     {-1, 220.94}, {-2, 196.84}, {-3, 175.36}, {-4, 156.23},
                 {-5, 139.19}, {-6, 124},    {-10, 78.12}, {-20, 24.60}, {-40, 2.44},
                 {-80, 0.02},  {1, 278.37},  {12, 992}};
    // The level is Ref * 2^(dB / 6): -6 dB gives 124 and 12 dB gives 992. The usual 10^(dB / 20)
    // would give 124.29 at -6 dB, well outside this tolerance.
    for (const auto& c : cases) EXPECT_NEAR(m.LevelOf(c.dB), c.level, 0.005L) << c.dB << " dB";
}

TEST(PeekMeter, ZoneColoursComeInLitAndUnlitPairs) {
    EXPECT_EQ(TPeekMeter::ZoneColor(1, true), clLime);
    EXPECT_EQ(TPeekMeter::ZoneColor(1, false), clGreen);
    EXPECT_EQ(TPeekMeter::ZoneColor(2, true), clYellow);
    EXPECT_EQ(TPeekMeter::ZoneColor(2, false), clOlive);
    EXPECT_EQ(TPeekMeter::ZoneColor(3, true), clRed);
    EXPECT_EQ(TPeekMeter::ZoneColor(3, false), clMaroon);
    EXPECT_EQ(TPeekMeter::ZoneColor(4, true), clWhite);
    EXPECT_EQ(TPeekMeter::ZoneColor(4, false), clGray);
}

} // namespace
