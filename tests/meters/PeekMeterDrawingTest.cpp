// The level bar meter's picture: both layouts, the bar walks, zones, peak
// markers, scale marks, caption and frame.
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "tests/meters/MeterPictures.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// Kind and size are applied after the design, so the arguments decide the layout. The meter has no
// parent and belongs to the returned pointer.
std::unique_ptr<TPeekMeter> FormMeter(TScrollBarKind Kind, int W, int H) {
    auto m = std::make_unique<TPeekMeter>();
    ApplyMainWindowDesign(*m);
    m->SetKind(Kind);
    m->resize(W, H);
    return m;
}

// Zones of the worked examples' limits (main window values at these sizes).
int VerticalZone(int i) {
    return i >= 74 ? 1 : i >= 51 ? 2 : i >= 6 ? 3 : 4;
}
// The zone limits are not the tick columns: the 0 dB tick stands at x = 173, while zone 4 already
// starts above i = 167, which is drawn at x = i - 2.
int HorizontalZone(int i) {
    return i <= 94 ? 1 : i <= 118 ? 2 : i <= 167 ? 3 : 4;
}

TEST(PeekMeterPicture, VerticalWorkedExample) {
    auto m = FormMeter(sbVertical, 80, 166);
    ExpectVerticalExample(m->PaintToImage());
}

TEST(PeekMeterPicture, HorizontalWorkedExample) {
    auto m = FormMeter(sbHorizontal, 180, 40);
    ExpectHorizontalExample(m->PaintToImage());
}

// With a pitch of 1 every position is an LED, so each zone limit shows
// exactly: vertical LED i on row i - 1, horizontal LED i in column i - 3.
TEST(PeekMeterPicture, ZoneLimitsAreExactAtPitchOne) {
    // At the usual pitch of 3 the LEDs near the limit 74 are 76 and 73, so a limit off by one
    // could go unnoticed. At pitch 1 both 74 and 73 are drawn, in different zones.
    auto v = FormMeter(sbVertical, 80, 166);
    v->SetLedSize(1);
    v->SetLedSpace(0);
    const QImage vi = v->PaintToImage();
    for (int i = 3; i <= 158; ++i) // i = 159 is lit even at level 0
        EXPECT_EQ(PixelAt(vi, 10, i - 1), TPeekMeter::ZoneColor(VerticalZone(i), false)) << i;

    auto h = FormMeter(sbHorizontal, 180, 40);
    h->SetLedSize(1);
    h->SetLedSpace(0);
    const QImage hi = h->PaintToImage();
    for (int i = 3; i <= 177; ++i)
        EXPECT_EQ(PixelAt(hi, i - 3, 9), TPeekMeter::ZoneColor(HorizontalZone(i), false)) << i;
}

// The positions are loop values i, not columns; the test subtracts 2 to find the pixel. Each list
// holds the LEDs on either side of a change rather than the whole bar.
struct LitCase {
    const char* what;
    std::int32_t level, peak;
    std::vector<int> lit, unlit; // LED positions i
};

TEST(PeekMeterPicture, HorizontalBarAndPeakMarker) {
    const LitCase cases[] = {
        {"level 100 lights up to i < 68", 100, 0, {4, 67}, {70, 175}},
        {"full scale leaves R - 4 and up dark", 255, 0, {4, 172}, {175}},
        {"a full-scale peak lights the last LED", 255, 255, {172, 175}, {}},
        {"peak 200 marks the two pitches below 141", 0, 200, {136, 139}, {4, 133, 142, 175}},
        {"level and peak 0 light nothing", 0, 0, {}, {4, 70, 175}},
        {"a negative level lights nothing", -50, 0, {}, {4, 70, 175}},
        {"V of -4 or less lights every LED", 261, 0, {4, 70, 172, 175}, {}},
    };
    for (const auto& c : cases) {
        // A new meter for each case, because a held peak is not replaced by a lower one: the peak
        // of 255 in one case would still be lit in the next.
        auto m = FormMeter(sbHorizontal, 180, 40);
        m->SetLevels(c.level, 0, c.peak, 0);
        const QImage img = m->PaintToImage();
        // At level 100 the bar ends before 68. LEDs stand at 4, 7, ... 67, 70, so 67 is the last
        // lit and 70 the first dark one. For peak 200 the two pitches below 141 cover 135..140,
        // which hold the LEDs 136 and 139.
        for (int i : c.lit)
            EXPECT_EQ(PixelAt(img, i - 2, 9), TPeekMeter::ZoneColor(HorizontalZone(i), true))
                << c.what << ", i = " << i;
        for (int i : c.unlit)
            EXPECT_EQ(PixelAt(img, i - 2, 9), TPeekMeter::ZoneColor(HorizontalZone(i), false))
                << c.what << ", i = " << i;
    }
}

TEST(PeekMeterPicture, VerticalBarsAndPeakMarkers) {
    struct {
        const char* what;
        int x; // LED centre column of the bar
        // The left bar's unlit list includes 40 and 43, where the right bar has its peak marker,
        // and the right bar's includes 100 and 157, lit on the left. A mix-up of the channels
        // therefore fails.
        std::vector<int> lit, unlit;
    } bars[] = {
        {"left bar, level 100", 10, {100, 157}, {97, 40, 43, 4}},
        {"right bar, peak 200", 68, {40, 43}, {37, 46, 100, 157}},
    };
    auto m = FormMeter(sbVertical, 80, 166);
    m->SetLevels(100, 0, 0, 200);
    const QImage img = m->PaintToImage();
    for (const auto& b : bars) {
        for (int i : b.lit)
            EXPECT_EQ(PixelAt(img, b.x, i), TPeekMeter::ZoneColor(VerticalZone(i), true))
                << b.what << ", i = " << i;
        for (int i : b.unlit)
            EXPECT_EQ(PixelAt(img, b.x, i), TPeekMeter::ZoneColor(VerticalZone(i), false))
                << b.what << ", i = " << i;
    }

    // The peak of 200 set earlier is not cleared by passing 0, but it cannot disturb this check,
    // since the bar itself lights every LED.
    m->SetLevels(255, 255, 0, 0); // full scale lights every LED
    const QImage full = m->PaintToImage();
    for (int i = 157; i >= 4; i -= 3) {
        EXPECT_EQ(PixelAt(full, 10, i), TPeekMeter::ZoneColor(VerticalZone(i), true)) << i;
        EXPECT_EQ(PixelAt(full, 68, i), TPeekMeter::ZoneColor(VerticalZone(i), true)) << i;
    }
}

TEST(PeekMeterPicture, PitchOneGivesAContinuousBar) {
    auto h = FormMeter(sbHorizontal, 180, 40);
    h->SetLedSize(1);
    h->SetLedSpace(0);
    h->SetLevels(255, 0, 0, 0);
    const QImage img = h->PaintToImage();
    // A full-scale horizontal bar stops before R - 4 = 174, so the positions 174 to 177 keep their
    // unlit colour although the level equals Max.
    for (int i = 3; i <= 177; ++i)
        EXPECT_EQ(PixelAt(img, i - 3, 9), TPeekMeter::ZoneColor(HorizontalZone(i), i < 174)) << i;

    // At level 0 a vertical bar still lights its bottom LED (i = B - 1).
    auto v = FormMeter(sbVertical, 80, 166);
    v->SetLedSize(1);
    v->SetLedSpace(0);
    const QImage vi = v->PaintToImage();
    EXPECT_EQ(PixelAt(vi, 10, 158), clLime);
    EXPECT_EQ(PixelAt(vi, 10, 157), clGreen);
}

TEST(PeekMeterPicture, MarksAboveMaxAreSkipped) {
    // Ref 200: +1 and +2 dB fall inside the strip, +3 dB (282.8) does not.
    auto h = FormMeter(sbHorizontal, 180, 40);
    h->SetRef(200);
    const QImage hi = h->PaintToImage();
    // The columns match 2 + level * 176 / 255. With Ref 200, +2 dB is 251.98 and lands on 176,
    // still within Max 255; +1 dB is 224.49 and lands on 157. At 282.8, +3 dB exceeds Max and must
    // leave no white to the right of 176.
    EXPECT_EQ(PixelAt(hi, 176, 20), clWhite); // +2 dB
    EXPECT_EQ(PixelAt(hi, 157, 20), clWhite); // +1 dB
    EXPECT_EQ(PixelAt(hi, 140, 20), clWhite); // 0 dB
    EXPECT_EQ(CountColor(hi, clWhite, QRect(177, 0, 3, 40)), 0);

    auto v = FormMeter(sbVertical, 80, 166);
    v->SetRef(200);
    const QImage vi = v->PaintToImage();
    EXPECT_EQ(PixelAt(vi, 21, 4), clWhite);  // +2 dB
    EXPECT_EQ(PixelAt(vi, 21, 21), clWhite); // +1 dB
    for (int y = 0; y < 4; ++y) EXPECT_NE(PixelAt(vi, 21, y), clWhite) << y;

    // Ref 248: the worked example's strip ends at 0 dB.
    auto v248 = FormMeter(sbVertical, 80, 166);
    // Column 21 carries ticks and nothing else, so its first ink is the highest mark. With Ref
    // 248, +1 dB would be 278.37, above Max.
    EXPECT_EQ(InkBounds(v248->PaintToImage(), clBlack, QRect(21, 0, 1, 166)).top(), 6);
}

TEST(PeekMeterPicture, SunkenFrameOnEachBarArea) {
    struct {
        TScrollBarKind kind;
        int W, H;
        std::vector<QRect> areas;
    } cases[] = {
        {sbHorizontal, 180, 40, {QRect(QPoint(2, 2), QPoint(177, 17))}},
        {sbVertical,
         80,
         166,
         {QRect(QPoint(2, 2), QPoint(19, 159)), QRect(QPoint(60, 2), QPoint(77, 159))}},
    };
    for (const auto& c : cases) {
        auto m = FormMeter(c.kind, c.W, c.H);
        m->SetLevels(255, 255, 0, 0);
        m->SetBorder(bs3D);
        const QImage img = m->PaintToImage();
        for (const QRect& a : c.areas) {
            // The offsets leave two corners unchecked, top right and bottom left, where a gray
            // edge meets a white one. The other two are covered: gray at top left and white at
            // bottom right.
            for (int x = a.left(); x < a.right(); ++x) {
                EXPECT_EQ(PixelAt(img, x, a.top()), clGray) << x;
                EXPECT_EQ(PixelAt(img, x + 1, a.bottom()), clWhite) << x;
            }
            for (int y = a.top(); y < a.bottom(); ++y) {
                EXPECT_EQ(PixelAt(img, a.left(), y), clGray) << y;
                EXPECT_EQ(PixelAt(img, a.right(), y + 1), clWhite) << y;
            }
            EXPECT_NE(PixelAt(img, a.left() - 1, a.top() + 5), clGray); // outermost pixels only
            EXPECT_NE(PixelAt(img, a.left() + 1, a.top() + 5), clGray);
        }
    }
}

TEST(PeekMeterPicture, CaptionUnderAHorizontalMeterOnly) {
    auto h = FormMeter(sbHorizontal, 180, 40);
    h->SetCaption(QStringLiteral("Surround"));
    const QImage img = h->PaintToImage();
    const QFontMetrics fm(FormFont());
    const int w = fm.horizontalAdvance(QStringLiteral("Surround")), th = fm.height();
    // The caption is centred on the 176-pixel strip that starts at x = 2 and rests on the bottom
    // edge. The comparison below allows one pixel on either side, as antialiased glyphs can reach
    // slightly past their advance width.
    const QRect cell(2 + 176 / 2 - w / 2, 40 - th, w, th);
    const QRect below(0, 24, 180, 16); // under the ticks
    EXPECT_TRUE(cell.adjusted(-1, 0, 1, 0).contains(InkBounds(img, clBlack, below)));
    EXPECT_GT(CountBright(img, cell), 20);

    auto v = FormMeter(sbVertical, 80, 166);
    const QImage without = v->PaintToImage();
    v->SetCaption(QStringLiteral("Surround"));
    // Whole images can be compared because no level is set, so the extra paint has no peak to
    // move.
    EXPECT_EQ(v->PaintToImage(), without);
}

TEST(PeekMeterPicture, ScaleLabelsAreCentredOnTheControl) {
    auto v = FormMeter(sbVertical, 80, 166);
    const QImage img = v->PaintToImage();
    const QFontMetrics fm(FormFont());
    const struct {
        QString text;
        int y;
    } labels[] = {{"0", 6}, {"-3", 51}, {"-10", 112}, {"-20", 145}};
    for (const auto& l : labels) {
        const int w = fm.horizontalAdvance(l.text);
        // Each label is centred vertically on its mark. For a text 10 pixels wide the cell starts
        // at (80 - 10 - 2) / 2 = 34. The search for ink stays within columns 30..49, because major
        // ticks fill the columns up to 29 and from 50.
        const QRect cell((80 - w - 2) / 2, l.y - fm.height() / 2, w, fm.height());
        const QRect between(30, cell.top(), 20, cell.height()); // between the ticks
        EXPECT_TRUE(cell.adjusted(-1, 0, 1, 0).contains(InkBounds(img, clBlack, between)))
            << l.text.toStdString();
        EXPECT_GT(CountBright(img, cell), 5) << l.text.toStdString();
    }
}

TEST(PeekMeterPicture, TurningVerticalShowsTheStoredSecondChannel) {
    auto m = FormMeter(sbHorizontal, 80, 166);
    m->SetLevels(0, 255, 0, 0);
    m->PaintToImage();
    m->SetKind(sbVertical);
    // Channel 2 was given its level while the meter was horizontal and did not draw it. Now the
    // right bar is lit from bottom to top, white in zone 4, while the left bar stays dark.
    const QImage img = m->PaintToImage();
    EXPECT_EQ(PixelAt(img, 68, 157), clLime);
    EXPECT_EQ(PixelAt(img, 68, 4), clWhite);
    EXPECT_EQ(PixelAt(img, 10, 100), clGreen);
}

// Sizes, LED sizes and scales that leave no room or make no sense draw
// without failing and without walking more than the picture.
TEST(PeekMeterPicture, DegenerateValuesDrawWithoutFailing) {
    // LedSize and LedSpace add up to the pitch of the bar walk. The rows 0 + 0 and -1 + 1 give a
    // pitch of 0, which would never advance a plain loop, and INT_MAX + INT_MAX does not fit in an
    // int.
    struct {
        int W, H, LedSize, LedSpace, Max, Ref, Level;
    } cases[] = {
        {0, 0, 2, 1, 255, 248, 100},           {-5, -9, 2, 1, 255, 248, 100},
        {45, 24, 2, 1, 255, 248, 100},         {10, 10, 2, 1, 255, 248, 100},
        {180, 40, 0, 0, 255, 248, 100},        {180, 40, -1, 1, 255, 248, 100},
        {180, 40, -7, -3, 255, 248, 100},      {180, 40, INT_MAX, INT_MAX, 255, 248, 100},
        {180, 40, INT_MIN, -1, 255, 248, 100}, {180, 40, 100000, 1, 255, 248, 100},
        {180, 40, 2, 1, 0, 248, 100},          {180, 40, 2, 1, -255, 248, 100},
        {180, 40, 2, 1, 255, 0, 100},          {180, 40, 2, 1, 255, -248, 100},
        {180, 40, 2, 1, 1, INT_MAX, INT_MAX},  {180, 40, 2, 1, 255, 248, INT_MIN},
    };
    for (auto kind : {sbHorizontal, sbVertical})
        for (const auto& c : cases) {
            auto m = FormMeter(kind, c.W, c.H);
            m->SetLedSize(c.LedSize);
            m->SetLedSpace(c.LedSpace);
            m->SetMax(c.Max);
            m->SetRef(c.Ref);
            m->SetLevels(c.Level, c.Level, c.Level, c.Level);
            const QImage& img = m->PaintToImage();
            // Qt limits a negative widget size to 0, so resizing to -5 by -9 is expected to give
            // an empty picture.
            EXPECT_EQ(img.size(), QSize(std::max(c.W, 0), std::max(c.H, 0)))
                << c.W << "x" << c.H << " LedSize " << c.LedSize << " Max " << c.Max;
            if (c.W == 180 && c.LedSize == 2) {
                EXPECT_EQ(PixelAt(img, 0, 0), clBlack) << "Max " << c.Max << " Ref " << c.Ref;
            }
        }
}

} // namespace
