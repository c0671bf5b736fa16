// The lamp's picture: brightness byte, colour mix, circle, caption, tick.
#include "meters/LedsMeter.h"
#include "meters/MainWindowDesign.h"
#include "tests/meters/MeterPictures.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// The lamp comes back through a pointer because a QWidget can be neither copied nor moved. The
// default 45 x 40 gives the circle the square from (14, 2) to (27, 15), so the pixel (21, 9) that
// several tests read lies at its middle.
std::unique_ptr<TLedsMeter> FormLamp(int W = 45, int H = 40) {
    auto m = std::make_unique<TLedsMeter>();
    ApplyMainWindowDesign(*m); // "Mono", lime
    m->resize(W, H);
    return m;
}

TEST(LedsMeterPicture, WorkedExample) {
    const struct {
        std::int32_t value;
        int green;
    } cases[] = {{0, 127}, {127, 190}, {255, 254}};
    for (const auto& c : cases) {
        auto m = FormLamp();
        m->SetValue(c.value);
        SCOPED_TRACE(c.value);
        ExpectLampExample(m->PaintToImage(), c.green);
    }
}

// The brightness byte wraps modulo 256 outside 0..Max; the lamp shows it.
TEST(LedsMeterPicture, BrightnessByteWraps) {
    // The expected bytes fit 127 + 127.5 * value / max with the fraction dropped, then taken
    // modulo 256: 600 of 255 gives 427, which wraps to 171, and -128 of 255 gives 63. A max of 0
    // counts as no offset and leaves 127. The INT_MAX and INT_MIN rows need an intermediate result
    // wider than 32 bits.
    const struct {
        std::int32_t value, max;
        int a;
    } cases[] = {
        {0, 255, 127},   {255, 255, 254}, {127, 255, 190},   {50, 100, 190},     {510, 255, 126},
        {600, 255, 171}, {765, 255, 253}, {-128, 255, 63},   {-255, 255, 0},     {-100, 100, 0},
        {5, 0, 127},     {100, -100, 0},  {INT_MAX, 1, 255}, {INT_MIN, -1, 127},
    };
    for (const auto& c : cases) {
        auto m = FormLamp();
        m->SetMax(c.max);
        m->SetValue(c.value);
        EXPECT_EQ(m->Brightness(), c.a) << c.value << " of " << c.max;
        EXPECT_EQ(PixelAt(m->PaintToImage(), 21, 9), RGBColor(0, std::uint8_t(c.a), 0))
            << c.value << " of " << c.max;
    }
}

TEST(LedsMeterPicture, MixColorsPerComponentWithRounding) {
    // Each component moves from one colour to the other by amount / 255, rounded to nearest: 1 of
    // maroon's 128 is 0.502 and becomes 1, where truncation would give 0. Red is the low byte of a
    // TColor, so 190 of clRed is 0x0000BE.
    const struct {
        std::uint8_t amount;
        TColor from, to, result;
    } cases[] = {
        {0, clRed, clBlue, clRed},          {255, clRed, clBlue, clBlue},
        {127, clBlack, clLime, 0x007F00},   {128, clBlack, clWhite, 0x808080},
        {100, clWhite, clBlack, 0x9B9B9B},  {1, clBlack, clMaroon, 0x000001},
        {254, clBlack, 0x030201, 0x030201}, {190, clBlack, clRed, 0x0000BE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLedsMeter::MixColors(c.amount, c.from, c.to), c.result) << int(c.amount);
}

TEST(LedsMeterPicture, OnColorAloneChangesTheHueNotTheBrightness) {
    auto m = FormLamp();
    m->SetOnColor(clRed);
    EXPECT_EQ(PixelAt(m->PaintToImage(), 21, 9), RGBColor(190, 0, 0));
    m->SetOnColor(clWhite);
    EXPECT_EQ(PixelAt(m->PaintToImage(), 21, 9), RGBColor(190, 190, 190));
}

TEST(LedsMeterPicture, LedSpaceLedSizeAndBorderChangeNothing) {
    auto m = FormLamp();
    const QImage before = m->PaintToImage();
    m->SetLedSpace(7);
    m->SetLedSize(-3);
    m->SetBorder(bs3D);
    EXPECT_EQ(m->PaintToImage(), before);
}

TEST(LedsMeterPicture, CircleIsCentredAboveTheTick) {
    // The circle's width is twice (H - 26) / 2 in whole numbers, while its height is H - 26
    // itself. At H = 41 that makes 14 across and 15 down.
    const struct {
        int W, H;
        QRect circle;
    } cases[] = {
        {45, 40, QRect(14, 2, 14, 14)},
        {45, 41, QRect(14, 2, 14, 15)}, // B - 26 odd: one pixel taller
        {100, 50, QRect(37, 2, 24, 24)},
    };
    for (const auto& c : cases) {
        auto m = FormLamp(c.W, c.H);
        m->SetBackColor(clBlue); // shows the black outline
        const QImage img = m->PaintToImage();
        // The searched area ends at row H - 24, two rows above the tick, so the tick cannot
        // stretch the measured bounds.
        EXPECT_EQ(InkBounds(img, clBlue, QRect(0, 0, c.W, c.H - 23)), c.circle)
            << c.W << "x" << c.H;
        const int cx = 2 + (c.W - 6) / 2;
        for (int y = c.H - 22; y < c.H - 17; ++y) EXPECT_EQ(PixelAt(img, cx, y), clWhite) << y;
    }
}

TEST(LedsMeterPicture, CaptionCentredUnderTheLamp) {
    auto m = FormLamp();
    m->SetCaption(QStringLiteral("Stereo"));
    const QImage img = m->PaintToImage();
    const QFontMetrics fm(FormFont());
    const int w = fm.horizontalAdvance(QStringLiteral("Stereo"));
    // The text is centred on column 21, the tick's column, and stands on the bottom edge. One
    // pixel of slack on either side allows for glyph edges that reach past the advance width.
    const QRect cell(21 - w / 2, 40 - fm.height(), w, fm.height());
    EXPECT_TRUE(cell.adjusted(-1, 0, 1, 0).contains(InkBounds(img, clBlack, QRect(0, 23, 45, 17))));
    EXPECT_GT(CountBright(img, cell), 10);
}

TEST(LedsMeterPicture, DegenerateSizesDrawWithoutFailing) {
    // Heights of 26 or less leave no room for a circle and widths below 6 make W - 6 negative. The
    // negative size must end up as an empty picture, and the max of 0 adds a zero divisor to each
    // case.
    const QSize sizes[] = {{0, 0}, {-4, -4}, {1, 1}, {10, 10}, {45, 24}, {45, 25}, {3, 200}};
    for (const QSize& s : sizes) {
        auto m = FormLamp(s.width(), s.height());
        m->SetMax(0);
        EXPECT_EQ(m->PaintToImage().size(), s.expandedTo(QSize(0, 0)));
    }
}

} // namespace
