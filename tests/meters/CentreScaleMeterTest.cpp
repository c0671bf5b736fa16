// The phase and stereo meters' picture: LED row, marker, zones, texts, ticks, frame.
#include "meters/MainWindowDesign.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"
#include "tests/meters/MeterPictures.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

template <class T> std::unique_ptr<T> FormMeter(int W = 180, int H = 40) {
    auto m = std::make_unique<T>();
    ApplyMainWindowDesign(*m);
    m->resize(W, H);
    return m;
}

TEST(CentreScalePicture, PhaseMeterWorkedExample) {
    auto m = FormMeter<TPhaseMeter>();
    ExpectCentreScaleExample(m->PaintToImage(), clRed, clMaroon);
}

TEST(CentreScalePicture, StereoMeterWorkedExample) {
    auto m = FormMeter<TStereoMeter>(180, 40);
    ExpectCentreScaleExample(m->PaintToImage(), clLime, clGreen);
    m->resize(180, 41); // its size in the main window's design
    ExpectCentreScaleExample(m->PaintToImage(), clLime, clGreen);
}

TEST(CentreScalePicture, MarkerAtTheEnds) {
    struct {
        std::int32_t value;
        std::vector<int> lit; // LED columns lit; all others dark
    } cases[] = {
        {0, {3, 6}},       // closer than 2 x p to L
        {100, {171, 174}}, // closer than 2 x p to R
        {-100, {}},        // past the left end
        {250, {}},         // past the right end
        {INT_MAX, {}},
    };
    for (const auto& c : cases) {
        auto m = FormMeter<TPhaseMeter>();
        m->SetValue(c.value);
        const QImage img = m->PaintToImage();
        for (int x = 3; x <= 174; x += 3) {
            const bool on = std::find(c.lit.begin(), c.lit.end(), x) != c.lit.end();
            const TColor expected = x < 86   ? (on ? clRed : clMaroon)
                                    : x > 92 ? (on ? clLime : clGreen)
                                             : (on ? clYellow : clOlive);
            EXPECT_EQ(PixelAt(img, x, 9), expected) << "Value " << c.value << ", x = " << x;
        }
    }
}

// With a pitch of 1 (LED i drawn in column i + 1) the centre zone shows whole:
// the positions from c - p to c + p, 2p + 1 of them when Wd is even, 2p when odd.
TEST(CentreScalePicture, CentreZoneWidth) {
    struct {
        int W;
        int first, count; // first centre-zone position i, number of them
    } cases[] = {{180, 88, 3}, {181, 89, 2}, {100, 48, 3}, {27, 12, 2}};
    for (const auto& c : cases) {
        auto m = FormMeter<TStereoMeter>(c.W, 40);
        m->SetLedSize(1);
        m->SetLedSpace(0);
        m->SetValue(-1000); // nothing lit
        const QImage img = m->PaintToImage();
        int olive = 0, first = -1;
        for (int i = 2; i <= c.W - 4; ++i)
            if (PixelAt(img, i + 1, 9) == clOlive) {
                ++olive;
                if (first < 0) first = i;
            }
        EXPECT_EQ(olive, c.count) << "W = " << c.W;
        EXPECT_EQ(first, c.first) << "W = " << c.W;
    }
}

TEST(CentreScalePicture, TextsAlongTheBottomEdge) {
    auto m = FormMeter<TPhaseMeter>();
    const QImage img = m->PaintToImage();
    const QFontMetrics fm(FormFont());
    const int h = fm.height(), wd = 174;
    const QString left = QStringLiteral("180\u00B0"), centre = QStringLiteral("90\u00B0"),
                  right = QStringLiteral("0\u00B0");
    const QRect cells[] = {
        QRect(2, 40 - h, fm.horizontalAdvance(left), h),
        QRect(2 + wd / 2 - fm.horizontalAdvance(centre) / 2, 40 - h, fm.horizontalAdvance(centre),
              h),
        QRect(176 - fm.horizontalAdvance(right), 40 - h, fm.horizontalAdvance(right), h),
    };
    QRect all;
    for (const QRect& cell : cells) {
        EXPECT_GT(CountBright(img, cell), 5);
        all |= cell.adjusted(-1, 0, 1, 0);
    }
    const QRect ink = InkBounds(img, clBlack, QRect(0, 23, 180, 17));
    EXPECT_TRUE(all.contains(ink));
    for (int x = 0; x < 180; ++x) { // no ink between the cells
        bool inCell = false;
        for (const QRect& cell : cells) inCell |= cell.adjusted(-1, 0, 1, 0).contains(x, 35);
        if (!inCell) {
            EXPECT_EQ(CountColor(img, clBlack, QRect(x, 24, 1, 16)), 16) << x;
        }
    }
}

TEST(CentreScalePicture, FrameAroundTheLedRowOnly) {
    auto plain = FormMeter<TStereoMeter>();
    auto framed = FormMeter<TStereoMeter>();
    framed->SetBorder(bs3D);
    const QImage a = plain->PaintToImage(), b = framed->PaintToImage();
    // The frame is on (2, 2, 178, 18): left and top grey, right and bottom white.
    EXPECT_EQ(PixelAt(b, 2, 10), clGray);
    EXPECT_EQ(PixelAt(b, 100, 2), clGray);
    EXPECT_EQ(PixelAt(b, 177, 10), clWhite);
    EXPECT_EQ(PixelAt(b, 100, 17), clWhite);
    // Nothing else changes: not the row's inside, nor the texts and ticks.
    int differences = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 180; ++x)
            if (PixelAt(a, x, y) != PixelAt(b, x, y)) {
                ++differences;
                EXPECT_TRUE(x == 2 || x == 177 || y == 2 || y == 17) << x << "," << y;
            }
    EXPECT_GT(differences, 0);
}

TEST(CentreScalePicture, DegenerateValuesDrawWithoutFailing) {
    struct {
        int W, H, LedSize, LedSpace, Max, Value;
    } cases[] = {
        {0, 0, 2, 1, 100, 50},       {-3, -3, 2, 1, 100, 50},
        {5, 5, 2, 1, 100, 50},       {180, 21, 2, 1, 100, 50},
        {180, 40, 0, 0, 100, 50},    {180, 40, -4, 1, 100, 50},
        {180, 40, -4, -4, 100, 50},  {180, 40, INT_MAX, 1, 100, 50},
        {180, 40, 2, 1, 0, 50},      {180, 40, 2, 1, -100, 50},
        {180, 40, 2, 1, 1, INT_MIN}, {180, 40, 100000, 100000, 100, 50},
    };
    for (const auto& c : cases) {
        auto m = FormMeter<TPhaseMeter>(c.W, c.H);
        m->SetLedSize(c.LedSize);
        m->SetLedSpace(c.LedSpace);
        m->SetMax(c.Max);
        m->SetValue(c.Value);
        const QImage& img = m->PaintToImage();
        EXPECT_EQ(img.size(), QSize(std::max(c.W, 0), std::max(c.H, 0)))
            << c.W << "x" << c.H << " LedSize " << c.LedSize << " Max " << c.Max;
        if (c.W == 180 && c.H == 40) {
            EXPECT_EQ(PixelAt(img, 89, 20), clWhite); // the centre tick
        }
    }
}

} // namespace
