// The controls drawn at a device pixel ratio above 1: twice the pixels at a
// ratio of 2 with everything at twice its logical place, texts and logo drawn
// at device resolution, and fractional ratios laid out on the canvas's edges.
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"
#include "platform/canvas/Canvas.h"
#include "tests/meters/MeterPictures.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

TEST(MeterAtRatio2, WorkedExamplesLandAtTwiceTheirCoordinates) {
    TPeekMeter peek;
    ApplyMainWindowDesign(peek);
    peek.SetKind(sbVertical);
    peek.resize(80, 166);
    const QImage& vertical = peek.PaintToImage(2.0);
    EXPECT_EQ(vertical.devicePixelRatio(), 2.0);
    ExpectVerticalExampleAt2(vertical);
    EXPECT_EQ(peek.size(), QSize(80, 166)); // the layout keeps its logical size

    TPhaseMeter phase;
    ApplyMainWindowDesign(phase);
    phase.resize(180, 40);
    const QImage& p = phase.PaintToImage(2.0);
    EXPECT_EQ(p.height(), 80);
    ExpectCentreScaleExampleAt2(p, clRed, clMaroon);

    TStereoMeter stereo;
    ApplyMainWindowDesign(stereo);
    stereo.resize(180, 41);
    const QImage& s = stereo.PaintToImage(2.0);
    EXPECT_EQ(s.height(), 82);
    ExpectCentreScaleExampleAt2(s, clLime, clGreen);
}

TEST(MeterAtRatio2, HorizontalMeterTicksAndLeds) {
    TPeekMeter m;
    ApplyMainWindowDesign(m);
    m.SetKind(sbHorizontal);
    m.SetCaption(QStringLiteral("Mono"));
    m.resize(180, 40);
    const QImage& img = m.PaintToImage(2.0);
    ASSERT_EQ(img.size(), QSize(360, 80));
    const std::set<int> ticks{173, 154, 138, 123, 110, 98, 56, 19, 4, 2};
    for (int x = 0; x < 360; ++x)
        EXPECT_EQ(PixelAt(img, x, 40) == clWhite, ticks.count(x / 2) > 0) << "tick row, x = " << x;
    // LED i is drawn at logical x = i - 2 (columns i - 3, i - 2): device 2i - 6 .. 2i - 3.
    for (int i : {175, 94, 4}) {
        const TColor unlit = TPeekMeter::ZoneColor(i <= 94 ? 1 : 4, false);
        for (int x = 2 * i - 6; x <= 2 * i - 3; ++x) EXPECT_EQ(PixelAt(img, x, 18), unlit) << i;
        EXPECT_EQ(PixelAt(img, 2 * i - 2, 18), clBlack) << i;
    }
    const QRect caption(0, 46, 360, 34);
    EXPECT_GT(CountBright(img, caption), 50);
    EXPECT_TRUE(HasDeviceDetail(img, caption));
}

TEST(MeterAtRatio2, LampCircleTickAndCaption) {
    TLedsMeter m;
    ApplyMainWindowDesign(m);
    m.resize(45, 40);
    const QImage& img = m.PaintToImage(2.0);
    ASSERT_EQ(img.size(), QSize(90, 80));
    EXPECT_EQ(PixelAt(img, 42, 18), RGBColor(0, 190, 0));
    // The circle fills the device square (28, 4, 56, 32) up to its edges ...
    EXPECT_EQ(InkBounds(img, clBlack, QRect(0, 0, 90, 34)), QRect(30, 6, 24, 24))
        << "the black outline, two device pixels wide, is the rest of the square";
    for (int x = 30; x <= 53; ++x) EXPECT_NE(PixelAt(img, x, 18), clBlack) << x;
    // ... and the tick from logical y = 18 to 23 is two device columns wide.
    for (int y = 36; y <= 45; ++y) {
        EXPECT_EQ(PixelAt(img, 42, y), clWhite) << y;
        EXPECT_EQ(PixelAt(img, 43, y), clWhite) << y;
        EXPECT_EQ(PixelAt(img, 41, y), clBlack) << y;
        EXPECT_EQ(PixelAt(img, 44, y), clBlack) << y;
    }
    EXPECT_EQ(PixelAt(img, 42, 34), clBlack);
    const QRect caption(0, 46, 90, 34);
    EXPECT_GT(CountBright(img, caption), 50);
    EXPECT_TRUE(HasDeviceDetail(img, caption));
}

TEST(MeterAtRatio2, LampOutlineIsTwoDevicePixelsWide) {
    TLedsMeter m;
    ApplyMainWindowDesign(m);
    m.SetBackColor(clBlue);
    m.resize(45, 40);
    const QImage& img = m.PaintToImage(2.0);
    EXPECT_EQ(InkBounds(img, clBlue, QRect(0, 0, 90, 34)), QRect(28, 4, 28, 28));
    for (int x : {28, 29, 54, 55}) EXPECT_EQ(PixelAt(img, x, 18), clBlack) << x;
    for (int x : {27, 56}) EXPECT_EQ(PixelAt(img, x, 18), clBlue) << x;
    for (int x : {30, 53}) EXPECT_EQ(PixelAt(img, x, 18), RGBColor(0, 190, 0)) << x;
}

TEST(MeterAtRatio2, LogoIsStretchedAtDeviceResolution) {
    TLogoImage m;
    QImage solid(4, 4, QImage::Format_RGB32);
    solid.fill(Qt::red);
    m.SetImage(solid);
    m.resize(80, 40);
    const QImage img = m.PaintToImage(2.0);
    ASSERT_EQ(img.size(), QSize(160, 80));
    EXPECT_EQ(img.devicePixelRatio(), 2.0);
    ExpectLogoSquare(img, QRect(44, 4, 72, 72), clRed, clBlack);

    // A gradient of 2 x 2 pixels is smoothed over the 72 device pixels of
    // the square, not over its 36 logical pixels.
    QImage gradient(2, 2, QImage::Format_RGB32);
    gradient.setPixel(0, 0, qRgb(0, 0, 0));
    gradient.setPixel(1, 0, qRgb(255, 0, 0));
    gradient.setPixel(0, 1, qRgb(0, 255, 0));
    gradient.setPixel(1, 1, qRgb(255, 255, 0));
    m.SetImage(gradient);
    EXPECT_TRUE(HasDeviceDetail(m.PaintToImage(2.0), QRect(44, 4, 72, 72)));
    EXPECT_EQ(InkBounds(m.PaintToImage(2.0), clBlack, QRect(0, 0, 160, 80)).size(), QSize(72, 72));
}

// A device pixel ratio that is not a positive finite number draws the picture
// of a ratio of 1, and is that picture: a paint at 1 after it redraws nothing.
TEST(MeterAtInvalidRatio, DrawsTheRatio1Picture) {
    const double ratios[] = {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (const double r : ratios) {
        SCOPED_TRACE(r);
        auto check = [&](auto& Meter, auto&& Expect) {
            const QImage img = Meter.PaintToImage(r);
            EXPECT_EQ(img.devicePixelRatio(), 1.0);
            Expect(img);
            Meter.PaintToImage(1.0);
            EXPECT_TRUE(Meter.ChangedRegion().isEmpty());
        };
        TPeekMeter peek;
        ApplyMainWindowDesign(peek);
        peek.SetKind(sbVertical);
        peek.resize(80, 166);
        check(peek, ExpectVerticalExample);

        TPhaseMeter phase;
        ApplyMainWindowDesign(phase);
        phase.resize(180, 40);
        check(phase, [](const QImage& img) { ExpectCentreScaleExample(img, clRed, clMaroon); });

        TLedsMeter lamp;
        ApplyMainWindowDesign(lamp);
        lamp.SetValue(127);
        lamp.resize(45, 40);
        check(lamp, [](const QImage& img) { ExpectLampExample(img, 190); });

        TLogoImage logo;
        QImage solid(4, 4, QImage::Format_RGB32);
        solid.fill(Qt::red);
        logo.SetImage(solid);
        logo.resize(80, 40);
        const QImage img = logo.PaintToImage(r);
        EXPECT_EQ(img.devicePixelRatio(), 1.0);
        ExpectLogoSquare(img, QRect(22, 2, 36, 36), clRed, clBlack);
    }
}

// At a ratio of 1.5 every logical edge v lies on device edge floor(1.5 v + 1/2):
// rows and columns of one logical pixel are one or two device pixels.
TEST(MeterAtFractionalRatio, EdgesFollowTheCanvasRounding) {
    const double r = 1.5;
    auto d = [&](int v) { return int(Canvas::DeviceCoord(v, r)); };
    TPeekMeter m;
    ApplyMainWindowDesign(m);
    m.SetKind(sbVertical);
    m.resize(80, 166);
    const QImage& img = m.PaintToImage(r);
    ASSERT_EQ(img.size(), QSize(120, 249));
    EXPECT_EQ(img.devicePixelRatio(), r);
    // The 0 dB mark (logical row 6) and the -10 dB mark (row 112) on the left tick column.
    for (int y : {6, 112})
        for (int dy = d(y); dy < d(y + 1); ++dy) EXPECT_EQ(PixelAt(img, d(21), dy), clWhite) << y;
    EXPECT_NE(PixelAt(img, d(21), d(6) - 1), clWhite);
    EXPECT_NE(PixelAt(img, d(21), d(7)), clWhite);
    // LEDs centred on device edge d(i), zone colours by the logical limits.
    for (int i : {157, 73, 52, 7})
        EXPECT_EQ(PixelAt(img, d(10), d(i) - 1), TPeekMeter::ZoneColor(i >= 74   ? 1
                                                                       : i >= 51 ? 2
                                                                       : i >= 6  ? 3
                                                                                 : 4,
                                                                       false))
            << i;
    // The frame colour around the bar areas reaches the picture's edges.
    EXPECT_EQ(PixelAt(img, 119, 248), clBlack);
    EXPECT_EQ(PixelAt(img, d(2), d(160)), clBlack);
}

} // namespace
