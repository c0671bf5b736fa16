/*
 * Turns rendered meter images into numbers a test can compare, then checks pictures against worked
 * layouts. The helpers read colours through PixelAt, so comparisons are made as TColor and a
 * coordinate off the picture matches no drawn colour. The meter checks first assert the size, or
 * at least the width, then walk the LEDs by their pitch and the scale marks by coordinate sets,
 * looking both for ink and for clear pixels beside it. The At2 checks repeat this in device
 * pixels, where logical pixel n covers 2n and 2n + 1.
 */
#include "tests/meters/MeterPictures.h"

#include "meters/PeekMeter.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

TColor PixelAt(const QImage& Image, int X, int Y) {
    // Answering with a value outside the TColor range lets callers probe past an edge: a
    // comparison with clWhite simply does not match there.
    if (!Image.valid(X, Y)) return 0xFF000000u;
    const QRgb p = Image.pixel(X, Y);
    return RGBColor(std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p)));
}

int Differences(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return -1;
    int n = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) n += PixelAt(A, x, y) != PixelAt(B, x, y);
    return n;
}

QRect InkBounds(const QImage& Image, TColor Background, const QRect& Area) {
    QRect r;
    // The validity test is needed because the off-picture value differs from Background, so an
    // Area reaching past the image would otherwise count as ink.
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (Image.valid(x, y) && PixelAt(Image, x, y) != Background) r |= QRect(x, y, 1, 1);
    return r;
}

int CountColor(const QImage& Image, TColor Color, const QRect& Area) {
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (Image.valid(x, y) && PixelAt(Image, x, y) == Color) ++n;
    return n;
}

// All three components must pass, so lime, yellow and red LEDs do not count. White scale ticks do,
// so an Area meant to measure text has to leave the ticks out.
int CountBright(const QImage& Image, const QRect& Area) {
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const TColor c = PixelAt(Image, x, y);
            if (Image.valid(x, y) && RedOf(c) >= 128 && GreenOf(c) >= 128 && BlueOf(c) >= 128) ++n;
        }
    return n;
}

QFont FormFont() {
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(15);
    return f;
}

namespace {

// The limits run T1 < T2 < T3 for a vertical meter, where a low level has a large i, and T1 > T2 >
// T3 for a horizontal one. Testing T3 first matters because the first match wins. With vertical
// limits 6, 51, 74: i = 76 gives zone 1, 73 gives 2, 49 gives 3 and 4 gives 4.
int ZoneByLimits(bool Vertical, int i, int T1, int T2, int T3) {
    if (Vertical) return i >= T3 ? 1 : i >= T2 ? 2 : i >= T1 ? 3 : 4;
    return i <= T3 ? 1 : i <= T2 ? 2 : i <= T1 ? 3 : 4;
}

} // namespace

void ExpectVerticalExample(const QImage& Image) {
    // ASSERT_EQ leaves just this helper and the calling test goes on. It keeps a picture of the
    // wrong size from reporting a failure for each pixel below.
    ASSERT_EQ(Image.size(), QSize(80, 166));
    // LEDs at i = 157, 154, ... 4 (pitch 3 from the bottom B = 160), drawn on
    // row i, across x = 3..17 (left bar) and 61..75 (right bar).
    for (int i = 157; i >= 4; i -= 3) {
        // Column 10 is the middle of the left bar's 3..17 and column 68 the middle of the right
        // bar's 61..75. No level is set, so the unlit colour of each zone is expected.
        const TColor unlit = TPeekMeter::ZoneColor(ZoneByLimits(true, i, 6, 51, 74), false);
        EXPECT_EQ(PixelAt(Image, 10, i), unlit) << "left LED at y = " << i;
        EXPECT_EQ(PixelAt(Image, 68, i), unlit) << "right LED at y = " << i;
    }
    // The rows match 160 - level * 158 / 255, rounded, with 248 as 0 dB and 6 dB as a factor of
    // two. For -3 dB the level is 175.36, which gives 160 - 108.66, so row 51. Major marks are 0,
    // -3, -5, -10, -20 and -80 dB, minor ones -1, -2, -4 and -40 dB.
    const std::set<int> major{6, 51, 74, 112, 145, 160}, minor{23, 38, 63, 158};
    // Columns 21 and 58 carry every mark's tick and nothing else.
    for (int y = 0; y < 166; ++y) {
        const bool mark = major.count(y) || minor.count(y);
        EXPECT_EQ(PixelAt(Image, 21, y) == clWhite, mark) << "left tick column, y = " << y;
        EXPECT_EQ(PixelAt(Image, 58, y) == clWhite, mark) << "right tick column, y = " << y;
    }
    for (int y : major) {
        for (int x = 21; x <= 29; ++x) EXPECT_EQ(PixelAt(Image, x, y), clWhite) << x << "," << y;
        for (int x = 50; x <= 58; ++x) EXPECT_EQ(PixelAt(Image, x, y), clWhite) << x << "," << y;
        // Just the outer neighbours of a major tick are checked. Its inner neighbours, columns 30
        // and 49, belong to the strip where the labels are drawn in white.
        EXPECT_NE(PixelAt(Image, 20, y), clWhite) << y;
        EXPECT_NE(PixelAt(Image, 59, y), clWhite) << y; // end point left out
    }
    for (int y : minor) {
        for (int x = 21; x <= 25; ++x) EXPECT_EQ(PixelAt(Image, x, y), clWhite) << x << "," << y;
        for (int x = 54; x <= 58; ++x) EXPECT_EQ(PixelAt(Image, x, y), clWhite) << x << "," << y;
        EXPECT_NE(PixelAt(Image, 26, y), clWhite) << y; // end point left out
        EXPECT_NE(PixelAt(Image, 53, y), clWhite) << y;
    }
}

void ExpectHorizontalExample(const QImage& Image) {
    ASSERT_EQ(Image.size(), QSize(180, 40));
    // LEDs at i = 175, 172, ... 4 (pitch 3 from the right end R = 178), drawn
    // at x = i - 2 from y = 3 to 15.
    for (int i = 175; i >= 4; i -= 3)
        EXPECT_EQ(PixelAt(Image, i - 2, 9),
                  TPeekMeter::ZoneColor(ZoneByLimits(false, i, 167, 118, 94), false))
            << "LED i = " << i;
    // The same decibel marks as in the vertical example, here matching 2 + level * 176 / 255,
    // rounded: -10 dB is 78.12, which gives 2 + 53.92, so column 56.
    const std::set<int> major{173, 123, 98, 56, 19, 2}, minor{154, 138, 110, 4};
    for (int x = 0; x < 180; ++x)
        EXPECT_EQ(PixelAt(Image, x, 20) == clWhite, major.count(x) + minor.count(x) > 0)
            << "tick row, x = " << x;
    for (int x : major) {
        for (int y = 19; y <= 23; ++y) EXPECT_EQ(PixelAt(Image, x, y), clWhite) << x << "," << y;
        EXPECT_NE(PixelAt(Image, x, 18), clWhite) << x;
        EXPECT_NE(PixelAt(Image, x, 24), clWhite) << x; // end point left out
    }
    for (int x : minor) {
        for (int y = 19; y <= 21; ++y) EXPECT_EQ(PixelAt(Image, x, y), clWhite) << x << "," << y;
        EXPECT_NE(PixelAt(Image, x, 22), clWhite) << x;
    }
}

void ExpectCentreScaleExample(const QImage& Image, TColor LeftLit, TColor LeftUnlit) {
    ASSERT_EQ(Image.width(), 180);
    const int H = Image.height();
    // The four lit LEDs span all three colour bands: 84 lies left of 86 and takes LeftLit, 87 and
    // 90 are yellow, and 93 lies right of 92 and is lime.
    const std::set<int> lit{84, 87, 90, 93};
    for (int x = 3; x <= 174; x += 3) {
        const bool on = lit.count(x) > 0;
        const TColor expected = x < 86   ? (on ? LeftLit : LeftUnlit)
                                : x > 92 ? (on ? clLime : clGreen)
                                         : (on ? clYellow : clOlive);
        EXPECT_EQ(PixelAt(Image, x, 9), expected) << "LED at x = " << x;
        EXPECT_EQ(PixelAt(Image, x, 4), expected) << "LED at x = " << x;
        EXPECT_EQ(PixelAt(Image, x, 14), expected) << "LED at x = " << x;
    }
    EXPECT_EQ(PixelAt(Image, 177, 9), clBlack); // nothing beyond R = 176
    const std::set<int> ticks{4, 89, 174};
    for (int x = 0; x < 180; ++x)
        EXPECT_EQ(PixelAt(Image, x, H - 20) == clWhite, ticks.count(x) > 0)
            << "tick row, x = " << x;
    // Tick rows are counted from the bottom edge, so one check serves heights 40 and 41. At H = 40
    // the tick covers rows 18 to 22.
    for (int x : ticks) {
        for (int y = H - 22; y <= H - 18; ++y)
            EXPECT_EQ(PixelAt(Image, x, y), clWhite) << x << "," << y;
        EXPECT_NE(PixelAt(Image, x, H - 23), clWhite) << x;
        EXPECT_NE(PixelAt(Image, x, H - 17), clWhite) << x; // end point left out
    }
}

// Green must lie in 0..255, as it is narrowed to a byte. The points near the left and lower edge
// show that the disc has the same colour there as at its centre.
void ExpectLampExample(const QImage& Image, int Green) {
    ASSERT_EQ(Image.size(), QSize(45, 40));
    EXPECT_EQ(PixelAt(Image, 21, 9), RGBColor(0, std::uint8_t(Green), 0));
    EXPECT_EQ(PixelAt(Image, 15, 9), RGBColor(0, std::uint8_t(Green), 0));
    EXPECT_EQ(PixelAt(Image, 21, 14), RGBColor(0, std::uint8_t(Green), 0));
    // Nothing of the circle outside (14, 2, 28, 16).
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 45; ++x)
            if (x < 14 || x > 27 || y < 2 || y > 15) {
                EXPECT_EQ(PixelAt(Image, x, y), clBlack) << x << "," << y;
            }
    for (int y = 18; y <= 22; ++y) EXPECT_EQ(PixelAt(Image, 21, y), clWhite) << y;
    EXPECT_EQ(PixelAt(Image, 21, 17), clBlack);
    EXPECT_EQ(PixelAt(Image, 20, 20), clBlack);
    EXPECT_EQ(PixelAt(Image, 22, 20), clBlack);
}

void ExpectVerticalExampleAt2(const QImage& Image) {
    ASSERT_EQ(Image.size(), QSize(160, 332));
    // Each LED row i (logical rows i - 1 and i) is device rows 2i - 2 .. 2i + 1,
    // centred on the device edge 2i; the gap row i + 1 stays black.
    for (int i = 157; i >= 4; i -= 3) {
        const TColor unlit = TPeekMeter::ZoneColor(ZoneByLimits(true, i, 6, 51, 74), false);
        for (int x : {2 * 10, 2 * 10 + 1, 2 * 68, 2 * 68 + 1}) {
            for (int y = 2 * i - 2; y <= 2 * i + 1; ++y)
                EXPECT_EQ(PixelAt(Image, x, y), unlit)
                    << "LED i = " << i << " at " << x << "," << y;
            EXPECT_EQ(PixelAt(Image, x, 2 * i + 2), clBlack) << "gap below LED i = " << i;
            EXPECT_EQ(PixelAt(Image, x, 2 * i + 3), clBlack) << "gap below LED i = " << i;
        }
    }
    // Each mark at logical y is the device rows 2y and 2y + 1.
    const std::set<int> major{6, 51, 74, 112, 145, 160}, minor{23, 38, 63, 158};
    for (int y = 0; y < 332; ++y) {
        // Halving the device row gives its logical row: rows 12 and 13 both map to the mark at 6,
        // while 11 and 14 must stay clear.
        const bool mark = major.count(y / 2) || minor.count(y / 2);
        for (int x : {42, 43, 116, 117})
            EXPECT_EQ(PixelAt(Image, x, y) == clWhite, mark)
                << "tick column " << x << ", y = " << y;
    }
    for (int y : major)
        for (int dy : {0, 1}) {
            // The logical columns 21..29 become 42..59, since the last one, 29, covers device
            // columns 58 and 59.
            for (int x = 42; x <= 59; ++x)
                EXPECT_EQ(PixelAt(Image, x, 2 * y + dy), clWhite) << x << "," << 2 * y + dy;
            for (int x = 100; x <= 117; ++x)
                EXPECT_EQ(PixelAt(Image, x, 2 * y + dy), clWhite) << x << "," << 2 * y + dy;
            EXPECT_NE(PixelAt(Image, 41, 2 * y + dy), clWhite) << y;
            EXPECT_NE(PixelAt(Image, 118, 2 * y + dy), clWhite) << y; // end point left out
        }
    for (int y : minor)
        for (int dy : {0, 1}) {
            for (int x = 42; x <= 51; ++x)
                EXPECT_EQ(PixelAt(Image, x, 2 * y + dy), clWhite) << x << "," << 2 * y + dy;
            for (int x = 108; x <= 117; ++x)
                EXPECT_EQ(PixelAt(Image, x, 2 * y + dy), clWhite) << x << "," << 2 * y + dy;
            EXPECT_NE(PixelAt(Image, 52, 2 * y + dy), clWhite) << y; // end point left out
            EXPECT_NE(PixelAt(Image, 107, 2 * y + dy), clWhite) << y;
        }
    // The labels between the ticks, at device resolution.
    const QRect labels(62, 0, 36, 332);
    EXPECT_GT(CountBright(Image, labels), 100);
    EXPECT_TRUE(HasDeviceDetail(Image, labels));
}

void ExpectCentreScaleExampleAt2(const QImage& Image, TColor LeftLit, TColor LeftUnlit) {
    ASSERT_EQ(Image.width(), 360);
    const int H = Image.height(); // twice the logical height
    const std::set<int> lit{84, 87, 90, 93};
    // The LED at logical x (columns x - 1 and x) is device columns 2x - 2 .. 2x + 1;
    // the gap column x + 1 stays black.
    for (int x = 3; x <= 174; x += 3) {
        const bool on = lit.count(x) > 0;
        const TColor expected = x < 86   ? (on ? LeftLit : LeftUnlit)
                                : x > 92 ? (on ? clLime : clGreen)
                                         : (on ? clYellow : clOlive);
        for (int y : {8, 18, 28})
            for (int dx = -2; dx <= 1; ++dx)
                EXPECT_EQ(PixelAt(Image, 2 * x + dx, y), expected) << "LED x = " << x << ", " << y;
        EXPECT_EQ(PixelAt(Image, 2 * x + 2, 18), clBlack) << "gap after LED x = " << x;
        EXPECT_EQ(PixelAt(Image, 2 * x + 3, 18), clBlack) << "gap after LED x = " << x;
    }
    EXPECT_EQ(PixelAt(Image, 354, 18), clBlack); // nothing beyond R = 176
    const std::set<int> ticks{4, 89, 174};
    for (int x = 0; x < 360; ++x)
        EXPECT_EQ(PixelAt(Image, x, H - 40) == clWhite, ticks.count(x / 2) > 0)
            << "tick row, x = " << x;
    for (int x : ticks)
        for (int dx : {0, 1}) {
            // Doubling the logical rows H - 22 to H - 18 gives ten device rows. For a picture 80
            // high they are 36 to 45, with 35 and 46 clear.
            for (int y = H - 44; y <= H - 35; ++y)
                EXPECT_EQ(PixelAt(Image, 2 * x + dx, y), clWhite) << 2 * x + dx << "," << y;
            EXPECT_NE(PixelAt(Image, 2 * x + dx, H - 45), clWhite) << x;
            EXPECT_NE(PixelAt(Image, 2 * x + dx, H - 34), clWhite) << x; // end point left out
        }
    const QRect texts(0, H - 34, 360, 34);
    EXPECT_GT(CountBright(Image, texts), 100);
    EXPECT_TRUE(HasDeviceDetail(Image, texts));
}

bool HasDeviceDetail(const QImage& Image, const QRect& Area) {
    // Blocks start at even coordinates because an image enlarged by two repeats logical pixel n at
    // 2n and 2n + 1. Starting at an odd coordinate would straddle two logical pixels and find a
    // difference in an enlarged picture too. For an odd edge such as 5, the walk starts at 4.
    for (int y = Area.top() & ~1; y + 1 <= Area.bottom(); y += 2)
        for (int x = Area.left() & ~1; x + 1 <= Area.right(); x += 2) {
            const TColor c = PixelAt(Image, x, y);
            if (PixelAt(Image, x + 1, y) != c || PixelAt(Image, x, y + 1) != c ||
                PixelAt(Image, x + 1, y + 1) != c)
                return true;
        }
    return false;
}

void ExpectLogoSquare(const QImage& Image, const QRect& Square, TColor Picture, TColor BackColor) {
    // Mismatches are counted and reported once, so a square shifted by one pixel gives one message
    // instead of one for each wrong pixel.
    int wrong = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (PixelAt(Image, x, y) != (Square.contains(x, y) ? Picture : BackColor)) ++wrong;
    EXPECT_EQ(wrong, 0) << "pixels off the square " << Square.x() << "," << Square.y() << " "
                        << Square.width() << "x" << Square.height();
}
