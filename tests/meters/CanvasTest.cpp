// The canvas's pixel rules: rectangles without their right and bottom edges,
// lines without their end point, exact thin lines, round-ended wide lines,
// no antialiasing.
#include "platform/canvas/Canvas.h"
#include "tests/meters/MeterPictures.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int, int>>;

// A picture filled with one colour and a device pixel ratio of 1, where logical and device pixels
// are the same.
QImage Blank(int W = 40, int H = 30, TColor c = clBlack) {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(QColor(RedOf(c), GreenOf(c), BlueOf(c)));
    return img;
}

// Collects the positions of all pixels with exactly this colour; a blended shade does not count.
Points PixelsOf(const QImage& img, TColor c) {
    Points p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (PixelAt(img, x, y) == c) p.insert({x, y});
    return p;
}

// The colours present in the picture. A third one beside background and pen gives antialiasing
// away.
std::set<TColor> Colours(const QImage& img) {
    std::set<TColor> s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) s.insert(PixelAt(img, x, y));
    return s;
}

// The width is R - L and the height B - T: 2, 3, 7, 5 covers 5 x 2 pixels. Equal or inverted edges
// draw nothing, and the rest is cut at the 40 x 30 picture. From INT_MIN to INT_MAX the width
// itself does not fit an int.
TEST(Canvas, FillRectCoversLeftToRightMinusOne) {
    struct {
        int L, T, R, B;
        QRect covered; // empty: nothing
    } cases[] = {
        {2, 3, 7, 5, QRect(2, 3, 5, 2)},
        {0, 0, 1, 1, QRect(0, 0, 1, 1)},
        {5, 5, 5, 9, QRect()},
        {5, 5, 9, 5, QRect()},
        {9, 5, 5, 9, QRect()},
        {-10, -10, 3, 2, QRect(0, 0, 3, 2)},
        {35, 25, 100, 100, QRect(35, 25, 5, 5)},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, QRect(0, 0, 40, 30)},
    };
    for (const auto& c : cases) {
        QImage img = Blank();
        {
            Canvas cv(img);
            cv.SetBrushColor(clRed);
            cv.FillRect(c.L, c.T, c.R, c.B);
        }
        // The bounds alone would miss holes, so the pixels are counted too. An empty QRect has
        // width and height 0 and expects none.
        EXPECT_EQ(InkBounds(img, clBlack, img.rect()), c.covered)
            << c.L << "," << c.T << "," << c.R << "," << c.B;
        EXPECT_EQ(CountColor(img, clRed, img.rect()), c.covered.width() * c.covered.height());
    }
}

// A line has as many pixels as the larger of its two distances, and the other coordinate is
// rounded at each step. From 0,0 to 5,2 that is five pixels with y at 0, 0.4, 0.8, 1.2 and 1.6,
// giving 0, 0, 1, 1, 2. A line to its own start draws nothing.
TEST(Canvas, ThinLinesLeaveOutTheirEndPoint) {
    struct {
        int x1, y1, x2, y2;
        Points expected;
    } cases[] = {
        {2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {6, 5, 2, 5, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        {3, 1, 3, 4, {{3, 1}, {3, 2}, {3, 3}}},
        {3, 4, 3, 1, {{3, 4}, {3, 3}, {3, 2}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {5, 0, 3, 6, {{5, 0}, {5, 1}, {4, 2}, {4, 3}, {4, 4}, {3, 5}}},
        {4, 4, 4, 4, {}},
        {4, 4, 5, 4, {{4, 4}}},
    };
    for (const auto& c : cases) {
        QImage img = Blank();
        {
            Canvas cv(img);
            cv.SetPenColor(clWhite);
            cv.MoveTo(c.x1, c.y1);
            cv.LineTo(c.x2, c.y2);
        }
        EXPECT_EQ(PixelsOf(img, clWhite), c.expected)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

// The corner 4,1 left out by the first line is drawn as the start of the second, so a chain has no
// gaps. Only the last end point, 1,3, stays empty: 3 + 2 + 3 pixels in all.
TEST(Canvas, LineToContinuesFromItsEndPoint) {
    QImage img = Blank();
    Canvas cv(img);
    cv.SetPenColor(clWhite);
    cv.MoveTo(1, 1);
    cv.LineTo(4, 1);
    cv.LineTo(4, 3);
    cv.LineTo(1, 3);
    EXPECT_EQ(PixelsOf(img, clWhite),
              (Points{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {3, 3}, {2, 3}}));
}

// Walking four thousand million steps would take far too long, so the visible part has to be
// computed. The distance from INT_MIN to INT_MAX also exceeds an int.
TEST(Canvas, LinesFarOutsideAreClippedWithoutWalkingThem) {
    QImage img = Blank();
    Canvas cv(img);
    cv.SetPenColor(clWhite);
    cv.MoveTo(-2000000000, -2000000000);
    cv.LineTo(2000000000, 2000000000); // the diagonal through the picture
    cv.MoveTo(INT_MIN, 7);
    cv.LineTo(INT_MAX, 7);
    const Points p = PixelsOf(img, clWhite);
    for (int k = 0; k < 30; ++k) EXPECT_TRUE(p.count({k, k})) << k;
    for (int x = 0; x < 40; ++x) EXPECT_TRUE(p.count({x, 7})) << x;
    // 30 pixels of the diagonal and 40 of the row share one, at 7,7.
    EXPECT_EQ(p.size(), 30u + 40u - 1u);
}

// Unlike a thin line, a wide one covers its end point as well, because the pen is set down there.
TEST(Canvas, WidePensAreWidePixelsAcrossWithRoundEnds) {
    for (int width : {2, 3, 4, 6, 7}) {
        QImage img = Blank(60, 60);
        {
            Canvas cv(img);
            cv.SetPenColor(clLime);
            cv.SetPenWidth(width);
            cv.MoveTo(30, 10);
            cv.LineTo(30, 40);
        }
        const QRect ink = InkBounds(img, clBlack, img.rect());
        EXPECT_EQ(ink.width(), width) << width;
        // The pen's centre column and row lie on the end points.
        EXPECT_EQ(ink.left(), 30 - width / 2) << width;
        EXPECT_EQ(ink.top(), 10 - width / 2) << width;
        // The last row of the pen placed at y = 40. For width 3 that is 40 - 1 + 3 - 1 = 41.
        EXPECT_EQ(ink.bottom(), 40 - width / 2 + width - 1) << width;
        // Full width in the middle; narrower at the very ends once the pen is
        // wide enough for a round end to show.
        EXPECT_EQ(CountColor(img, clLime, QRect(0, 25, 60, 1)), width);
        const int top = CountColor(img, clLime, QRect(0, ink.top(), 60, 1));
        // At widths 2 and 3 the end row still has the pen's full width.
        if (width >= 4) {
            EXPECT_LT(top, width);
        } else {
            EXPECT_EQ(top, width);
        }
        EXPECT_EQ(Colours(img), (std::set<TColor>{clBlack, clLime})) << "antialiased";
    }
}

// Draws the same line down one picture and across the other with x and y exchanged, so one must be
// the mirror of the other along the diagonal.
TEST(Canvas, WidePenIsTheSameAlongEitherAxis) {
    QImage a = Blank(60, 60), b = Blank(60, 60);
    {
        Canvas cv(a);
        cv.SetPenColor(clRed);
        cv.SetPenWidth(5);
        cv.MoveTo(20, 8);
        cv.LineTo(20, 50);
    }
    {
        Canvas cv(b);
        cv.SetPenColor(clRed);
        cv.SetPenWidth(5);
        cv.MoveTo(8, 20);
        cv.LineTo(50, 20);
    }
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(PixelAt(a, x, y), PixelAt(b, y, x)) << x << "," << y;
    // Two empty pictures would also match; this makes sure that something was drawn.
    EXPECT_GT(CountColor(a, clRed, a.rect()), 5 * 40);
}

// Widths below 1 are raised to 1, so the line from 1,1 to 1,4 has its usual three pixels. A pen of
// INT_MAX must cover the whole picture without its size being walked or overflowing.
TEST(Canvas, PenWidthBelowOneDrawsOnePixelAndHugeWidthsFillQuickly) {
    QImage img = Blank();
    Canvas cv(img);
    cv.SetPenWidth(0);
    EXPECT_EQ(cv.PenWidth(), 1);
    cv.SetPenWidth(-7);
    cv.SetPenColor(clWhite);
    cv.MoveTo(1, 1);
    cv.LineTo(1, 4);
    EXPECT_EQ(CountColor(img, clWhite, img.rect()), 3);
    cv.SetPenWidth(INT_MAX);
    cv.SetPenColor(clRed);
    cv.MoveTo(20, 15);
    cv.LineTo(21, 15);
    EXPECT_EQ(CountColor(img, clRed, img.rect()), 40 * 30);
}

// The inside of an outlined ellipse found by its colour and filled anew is
// the ellipse drawn in the new colour: the pixels the brush covers do not
// depend on the colour, through the painter (ratio 1) or the canvas's own
// rows (other ratios). Spans are clipped like any other drawing.
TEST(Canvas, SpansOfAColourRecolourAnEllipseInside) {
    for (const double ratio : {1.0, 1.5, 2.0}) {
        for (const QRect& r : {QRect(3, 2, 30, 24), QRect(10, 5, 7, 7), QRect(1, 1, 38, 28)}) {
            auto drawn = [&](TColor fill) {
                QImage img = Blank();
                // This sets the scale without changing the 40 x 30 device pixels. At a ratio of 2
                // only 20 x 15 logical pixels fit, so the larger ellipses are cut at the edge and
                // their spans must be cut likewise.
                img.setDevicePixelRatio(ratio);
                {
                    Canvas cv(img);
                    cv.SetPenColor(clBlack);
                    cv.SetBrushColor(fill);
                    // QRect::right and bottom name the last pixel inside, while Ellipse takes the
                    // edge after it, hence the added 1.
                    cv.Ellipse(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
                }
                return img;
            };
            // The probe colour differs from the black of the outline and background, so the spans
            // found hold only the inside.
            QImage probe = drawn(0x010203);
            Canvas cv(probe);
            const auto spans = cv.SpansOf(probe.rect(), 0x010203);
            ASSERT_FALSE(spans.empty());
            // The same spans are filled again and again. The last colour, 0x4080C0, is what the
            // rows outside the clip must still show further down, so the order matters.
            for (const TColor fill : {clLime, clRed, TColor(0x4080C0)}) {
                cv.FillSpans(spans, fill);
                EXPECT_EQ(Differences(probe, drawn(fill)), 0) << ratio << " " << fill;
            }
            // Within a clip only the clipped rows change.
            const int half = probe.height() / 2;
            // Clip and spans both count device pixels, whatever the ratio.
            cv.SetClip(QRect(0, 0, probe.width(), half));
            cv.FillSpans(spans, clWhite);
            cv.ClearClip();
            // X1 is the first column after the span. Rows from half on lie outside the clip and
            // keep the earlier fill.
            for (const Canvas::DeviceSpan& sp : spans)
                for (int x = sp.X0; x < sp.X1; ++x)
                    ASSERT_EQ(PixelAt(probe, x, sp.Y), sp.Y < half ? clWhite : TColor(0x4080C0));
        }
    }
}

TEST(Canvas, EllipseIsInscribedInItsRectangleAndAliased) {
    QImage img = Blank(45, 40, clBlue);
    {
        Canvas cv(img);
        cv.SetPenColor(clBlack);
        cv.SetBrushColor(clLime);
        cv.Ellipse(14, 2, 28, 16);
    }
    // 28 - 14 gives 14 pixels across, columns 14 to 27; the right and bottom edges are left out as
    // for rectangles.
    EXPECT_EQ(InkBounds(img, clBlue, img.rect()), QRect(14, 2, 14, 14));
    EXPECT_EQ(PixelAt(img, 21, 9), clLime);
    EXPECT_EQ(PixelAt(img, 14, 9), clBlack);
    EXPECT_EQ(PixelAt(img, 27, 9), clBlack);
    EXPECT_EQ(PixelAt(img, 21, 2), clBlack);
    EXPECT_EQ(PixelAt(img, 21, 15), clBlack);
    EXPECT_EQ(PixelAt(img, 14, 2), clBlue); // a circle, not a box
    // Background, outline and inside only, so no blended edge pixels.
    EXPECT_EQ(Colours(img), (std::set<TColor>{clBlue, clBlack, clLime}));

    QImage none = Blank(45, 40, clBlue);
    {
        // No colours are set here, so whatever pen and brush a new canvas has, these two calls
        // must leave the picture alone.
        Canvas cv(none);
        cv.Ellipse(28, 2, 14, 16); // inverted
        cv.Ellipse(14, 2, 14, 16); // empty
    }
    EXPECT_EQ(InkBounds(none, clBlue, none.rect()), QRect());
}

// With a solid brush the whole text cell is painted, so the changed area equals the cell. With a
// clear brush only glyph pixels change, and they must stay inside the cell.
TEST(Canvas, TextOutPutsTheCellTopLeftAtThePointTransparentOrFilled) {
    const QString text = QStringLiteral("Mono");
    for (bool filled : {false, true}) {
        QImage img = Blank(80, 40, clBlue);
        int w = 0, h = 0;
        {
            Canvas cv(img);
            cv.SetFont(FormFont());
            cv.SetFontColor(clWhite);
            cv.SetBrushColor(clRed);
            cv.SetBrushStyle(filled ? Canvas::BrushStyle::Solid : Canvas::BrushStyle::Clear);
            w = cv.TextWidth(text);
            h = cv.TextHeight(text);
            QFontMetrics fm(FormFont());
            EXPECT_EQ(w, fm.horizontalAdvance(text));
            EXPECT_EQ(h, fm.height());
            cv.TextOut(10, 12, text);
        }
        const QRect cell(10, 12, w, h);
        const QRect ink = InkBounds(img, clBlue, img.rect());
        EXPECT_TRUE(cell.contains(ink)) << filled;
        // A low limit that shows glyphs were drawn without tying the test to one font's exact
        // shapes.
        EXPECT_GT(CountBright(img, cell), 10) << filled;
        // Red, the brush colour, may appear only when the cell is filled.
        EXPECT_EQ(CountColor(img, clRed, img.rect()) > 0, filled);
        if (filled) {
            EXPECT_EQ(ink, cell);
        }
    }
}

TEST(Canvas, DrawAndStretchDrawPlacePicturesExactly) {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QImage img = Blank();
    {
        Canvas cv(img);
        cv.Draw(5, 6, picture);
        // 31 - 20 by 20 - 3 gives 11 x 17 pixels.
        cv.StretchDraw(20, 3, 31, 20, picture);
        cv.StretchDraw(30, 3, 20, 20, picture); // inverted: nothing
    }
    // The picture is split at column 15 so that each drawing is measured alone.
    EXPECT_EQ(InkBounds(img, clBlack, QRect(0, 0, 15, 30)), QRect(5, 6, 3, 2));
    EXPECT_EQ(InkBounds(img, clBlack, QRect(15, 0, 25, 30)), QRect(20, 3, 11, 17));
    // 6 pixels from the plain copy and 187 from the stretched one. Red is counted exactly, so
    // stretching may not blend the edges.
    EXPECT_EQ(CountColor(img, clRed, img.rect()), 6 + 11 * 17);
}

// A null image has no pixels to draw on. Every call must return quietly and leave it null, while
// measuring text still has to work.
TEST(Canvas, AnEmptyPictureTakesEveryOperation) {
    QImage img;
    Canvas cv(img);
    cv.SetBrushColor(clRed);
    cv.FillRect(0, 0, 10, 10);
    cv.MoveTo(0, 0);
    cv.LineTo(5, 5);
    cv.SetPenWidth(9);
    cv.LineTo(0, 9);
    cv.Ellipse(0, 0, 5, 5);
    cv.TextOut(0, 0, QStringLiteral("x"));
    cv.StretchDraw(0, 0, 4, 4, Blank(2, 2));
    EXPECT_TRUE(img.isNull());
    EXPECT_GT(cv.TextWidth(QStringLiteral("x")), 0);
}

// High-resolution pictures: the image's device pixel ratio is the scale.

QImage BlankAt(double Scale, int W, int H, TColor c = clBlack) {
    // The sizes given are logical; the image is made with the matching number of device pixels, so
    // W = 40 at a scale of 2 gives 80 columns.
    QImage img(Canvas::DeviceSize(W, H, Scale), QImage::Format_RGB32);
    img.fill(QColor(RedOf(c), GreenOf(c), BlueOf(c)));
    img.setDevicePixelRatio(Scale);
    return img;
}

// Halves are rounded upwards, towards the larger number: 67.5 gives 68, 4.5 gives 5 and -4.5 gives
// -4. Negative sizes become 0.
TEST(ScaledCanvas, DeviceEdgesAndSizes) {
    EXPECT_EQ(Canvas::DeviceSize(80, 166, 2), QSize(160, 332));
    EXPECT_EQ(Canvas::DeviceSize(45, 40, 1.5), QSize(68, 60));
    EXPECT_EQ(Canvas::DeviceSize(-3, 0, 2), QSize(0, 0));
    EXPECT_EQ(Canvas::DeviceSize(45, 40, 0), QSize(45, 40)); // no positive ratio: 1
    EXPECT_EQ(Canvas::DeviceCoord(3, 1.5), 5);
    EXPECT_EQ(Canvas::DeviceCoord(-3, 1.5), -4);
    // Twice INT_MAX does not fit an int, so device coordinates are 64 bits wide.
    EXPECT_EQ(Canvas::DeviceCoord(INT_MAX, 2), 2 * std::int64_t(INT_MAX));
    QImage img = BlankAt(2, 45, 40);
    Canvas cv(img);
    EXPECT_EQ(cv.Scale(), 2.0);
    // The canvas reports logical sizes, here 90 device columns divided by 2.
    EXPECT_EQ(cv.Width(), 45);
    EXPECT_EQ(cv.Height(), 40);
}

// Rectangles and one-pixel lines at a ratio of 2 cover exactly the 2 x 2
// device blocks of their logical pixels: lines two device pixels wide, the
// end point left out.
TEST(ScaledCanvas, RectanglesAndThinLinesAtRatio2AreTheLogicalPixelsDoubled) {
    // One drawing step, either a line from a,b to c,d or a filled rectangle with those edges.
    struct Op {
        bool line;
        int a, b, c, d;
    };
    // Each entry is a list of steps drawn on one canvas, so the chained lines also check that the
    // corners join at a ratio of 2.
    const std::vector<Op> cases[] = {
        {{false, 2, 3, 7, 5}},
        {{false, -10, -10, 3, 2}},
        {{false, 35, 25, 100, 100}},
        {{false, INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {{false, 9, 5, 5, 9}},
        {{true, 2, 5, 6, 5}},
        {{true, 6, 5, 2, 5}},
        {{true, 3, 1, 3, 4}},
        {{true, 3, 4, 3, 1}},
        {{true, 0, 0, 5, 2}},
        {{true, 5, 0, 3, 6}},
        {{true, 4, 4, 4, 4}},
        {{true, 1, 1, 4, 1}, {true, 4, 1, 4, 3}, {true, 4, 3, 1, 3}},
        {{true, -2000000000, -2000000000, 2000000000, 2000000000}},
        {{true, INT_MIN, 7, INT_MAX, 7}},
    };
    for (const auto& ops : cases) {
        QImage one = Blank(), two = BlankAt(2, 40, 30);
        // The same calls draw both pictures; the one at ratio 1 is the reference, its own rules
        // being checked by the tests above.
        for (QImage* img : {&one, &two}) {
            Canvas cv(*img);
            cv.SetBrushColor(clRed);
            cv.SetPenColor(clWhite);
            for (const Op& o : ops) {
                if (o.line) {
                    cv.MoveTo(o.a, o.b);
                    cv.LineTo(o.c, o.d);
                } else {
                    cv.FillRect(o.a, o.b, o.c, o.d);
                }
            }
        }
        ASSERT_EQ(two.size(), QSize(80, 60));
        int wrong = 0;
        // Device pixel x, y belongs to logical pixel x / 2, y / 2 and must have its colour.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) wrong += PixelAt(two, x, y) != PixelAt(one, x / 2, y / 2);
        EXPECT_EQ(wrong, 0) << ops[0].line << " " << ops[0].a << "," << ops[0].b << " " << ops[0].c
                            << "," << ops[0].d;
    }
}

TEST(ScaledCanvas, WidePensAtRatio2AreTwiceAsWideAroundTwiceTheirCentre) {
    for (int width : {2, 3, 4, 7}) {
        QImage img = BlankAt(2, 60, 60);
        {
            Canvas cv(img);
            cv.SetPenColor(clLime);
            cv.SetPenWidth(width);
            cv.MoveTo(30, 10);
            cv.LineTo(30, 40);
        }
        const QRect ink = InkBounds(img, clBlack, img.rect());
        // The pen's logical box is doubled. Width 3 covers logical columns 29 to 31, which are
        // device columns 58 to 63.
        EXPECT_EQ(ink.left(), 2 * (30 - width / 2)) << width;
        EXPECT_EQ(ink.width(), 2 * width) << width;
        EXPECT_EQ(ink.top(), 2 * (10 - width / 2)) << width;
        // Twice the logical edge after the last row, less one: for width 3 that is 2 * 42 - 1 =
        // 83.
        EXPECT_EQ(ink.bottom(), 2 * (40 - width / 2 + width) - 1) << width;
        // Device row 50 is logical row 25, well away from both round ends.
        EXPECT_EQ(CountColor(img, clLime, QRect(0, 50, 120, 1)), 2 * width);
        // Round ends at device resolution: the end rows are narrower.
        EXPECT_LT(CountColor(img, clLime, QRect(0, ink.top(), 120, 1)), 2 * width) << width;
        EXPECT_EQ(Colours(img), (std::set<TColor>{clBlack, clLime})) << "antialiased";
    }
}

// At a ratio of 1.5 logical pixels are one or two device pixels across;
// neighbouring rectangles still meet without gap or overlap.
TEST(ScaledCanvas, RectanglesAtAFractionalRatioTileThePicture) {
    const double r = 1.5;
    QImage img = BlankAt(r, 41, 31, clBlue);
    // 61.5 and 46.5 are rounded up.
    ASSERT_EQ(img.size(), QSize(62, 47));
    long long red = 0;
    {
        Canvas cv(img);
        EXPECT_EQ(cv.Width(), 42); // the last device column holds part of logical column 41
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 42; ++x) {
                // A chessboard, so neighbouring cells differ in colour and an overlap would change
                // the red count.
                const bool isRed = (x + y) % 2 == 0;
                cv.SetBrushColor(isRed ? clRed : clLime);
                cv.FillRect(x, y, x + 1, y + 1);
                // The cell's width in device pixels, taken from its rounded edges and cut at the
                // picture. Column 0 runs from 0 to 2 and is two pixels wide; column 1 runs from 2
                // to 3 and is one wide.
                const auto w = std::min<std::int64_t>(Canvas::DeviceCoord(x + 1, r), 62) -
                               Canvas::DeviceCoord(x, r);
                const auto h = std::min<std::int64_t>(Canvas::DeviceCoord(y + 1, r), 47) -
                               Canvas::DeviceCoord(y, r);
                EXPECT_GE(w, 0);
                if (isRed) red += std::max<std::int64_t>(w, 0) * std::max<std::int64_t>(h, 0);
            }
    }
    // No background left means no gaps; the exact red and lime counts below rule out overlaps.
    EXPECT_EQ(CountColor(img, clBlue, img.rect()), 0);
    EXPECT_EQ(CountColor(img, clRed, img.rect()), red);
    EXPECT_EQ(CountColor(img, clLime, img.rect()), 62 * 47 - red);
}

TEST(ScaledCanvas, TextAtRatio2KeepsLogicalMetricsWithDeviceGlyphs) {
    const QString text = QStringLiteral("Mono");
    QFontMetrics fm(FormFont());
    for (bool filled : {false, true}) {
        QImage img = BlankAt(2, 80, 40, clBlue);
        {
            Canvas cv(img);
            cv.SetFont(FormFont());
            cv.SetFontColor(clWhite);
            cv.SetBrushColor(clRed);
            cv.SetBrushStyle(filled ? Canvas::BrushStyle::Solid : Canvas::BrushStyle::Clear);
            // Layout code works in logical pixels, so the measures must not grow with the ratio.
            EXPECT_EQ(cv.TextWidth(text), fm.horizontalAdvance(text));
            EXPECT_EQ(cv.TextHeight(text), fm.height());
            cv.TextOut(10, 12, text);
        }
        // The logical cell at 10,12 with its position and size doubled.
        const QRect cell(20, 24, 2 * fm.horizontalAdvance(text), 2 * fm.height());
        const QRect ink = InkBounds(img, clBlue, img.rect());
        EXPECT_TRUE(cell.contains(ink)) << filled;
        EXPECT_GT(CountBright(img, cell), 40) << filled;
        // Glyphs merely doubled from ratio 1 would have no detail finer than 2 x 2 blocks.
        EXPECT_TRUE(HasDeviceDetail(img, cell)) << filled;
        if (filled) {
            EXPECT_EQ(ink, cell);
        }
    }
}

TEST(ScaledCanvas, EllipseAndPicturesAtRatio2) {
    for (bool solid : {true, false}) {
        QImage img = BlankAt(2, 45, 40, clBlue);
        {
            Canvas cv(img);
            cv.SetPenColor(clBlack);
            cv.SetBrushColor(clLime);
            cv.SetBrushStyle(solid ? Canvas::BrushStyle::Solid : Canvas::BrushStyle::Clear);
            cv.Ellipse(14, 2, 28, 16);
            cv.Ellipse(28, 2, 14, 16); // inverted: nothing
        }
        // Logical 14 to 28 and 2 to 16, doubled. The inverted ellipse after it must not add to the
        // bounds.
        EXPECT_EQ(InkBounds(img, clBlue, img.rect()), QRect(28, 4, 28, 28)) << solid;
        // A two device pixels wide outline on each side, the inside in the brush.
        for (int x : {28, 29, 54, 55}) EXPECT_EQ(PixelAt(img, x, 18), clBlack) << x;
        for (int y : {4, 5, 30, 31}) EXPECT_EQ(PixelAt(img, 42, y), clBlack) << y;
        // With a clear brush the outline is drawn but the inside keeps the background.
        const TColor inside = solid ? clLime : clBlue;
        for (int x : {30, 42, 53}) EXPECT_EQ(PixelAt(img, x, 18), inside) << x;
        EXPECT_EQ(PixelAt(img, 28, 4), clBlue); // a circle, not a box
        // Symmetric about the centre of the device rectangle.
        for (int y = 4; y < 32; ++y)
            for (int x = 28; x < 56; ++x)
                ASSERT_EQ(PixelAt(img, x, y), PixelAt(img, 83 - x, 35 - y)) << x << "," << y;
    }

    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QImage img = BlankAt(2, 40, 30);
    {
        Canvas cv(img);
        cv.Draw(5, 6, picture);
        cv.StretchDraw(20, 3, 31, 20, picture);
    }
    EXPECT_EQ(InkBounds(img, clBlack, QRect(0, 0, 30, 60)), QRect(10, 12, 6, 4));
    EXPECT_EQ(InkBounds(img, clBlack, QRect(30, 0, 50, 60)), QRect(40, 6, 22, 34));
    // Each logical pixel is 2 x 2 device pixels, hence the factor 4.
    EXPECT_EQ(CountColor(img, clRed, img.rect()), 4 * (6 + 11 * 17));
}

// Drawing operations of every kind, for the bounds and clip checks.
struct TOperation {
    const char* Name;
    bool Painter; // drawn through the painter (text, and the ellipse at ratio 1)
    std::function<void(Canvas&)> Draw;
};

// Builds the list shared by the bounds and clip tests. FillRect has to stay first, because the
// check with tracking off uses entry 0. No operation may draw in blue, which those tests use as
// the untouched background.
std::vector<TOperation> Operations() {
    auto line = [](int Width, int X0, int Y0, int X1, int Y1) {
        // Copies the numbers into the returned function, since the parameters are gone when it is
        // called.
        return [=](Canvas& c) {
            c.SetPenColor(clYellow);
            c.SetPenWidth(Width);
            c.MoveTo(X0, Y0);
            c.LineTo(X1, Y1);
        };
    };
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return {
        {"FillRect", false,
         [](Canvas& c) {
             c.SetBrushColor(clRed);
             c.FillRect(3, 4, 17, 9);
         }},
        {"thin line along x", false, line(1, 2, 5, 30, 5)},
        {"thin line along y", false, line(1, 7, 28, 7, 1)},
        {"thin slanted line", false, line(1, 1, 2, 33, 21)},
        {"pen 2 along y", false, line(2, 10, 3, 10, 20)},
        {"pen 3 along x", false, line(3, 4, 12, 25, 12)},
        {"pen 9 slanted", false, line(9, 8, 6, 26, 19)},
        {"pen 5 point", false, line(5, 20, 15, 20, 15)},
        {"pen 4 over the edge", false, line(4, -5, 28, 50, 28)},
        {"text", true,
         [](Canvas& c) {
             QFont f = FormFont();
             // Slanted letters can reach beyond their advance width, which puts the tracked
             // rectangle to a harder test than upright text.
             f.setItalic(true);
             c.SetFont(f);
             c.SetFontColor(clWhite);
             c.SetBrushStyle(Canvas::BrushStyle::Clear);
             c.TextOut(6, 8, QStringLiteral("-80 jf"));
         }},
        {"ellipse", true,
         [](Canvas& c) {
             c.SetBrushColor(clLime);
             c.SetPenColor(clBlack);
             c.Ellipse(5, 4, 30, 25);
         }},
        {"stretched picture", true, [picture](Canvas& c) { c.StretchDraw(9, 7, 21, 16, picture); }},
    };
}

// A blue picture of 40 x 30 logical pixels at the given ratio, so 60 x 45 device pixels at 1.5.
QImage Marked(double Ratio) {
    QImage img = Blank(int(40 * Ratio + 0.5), int(30 * Ratio + 0.5), clBlue);
    img.setDevicePixelRatio(Ratio);
    return img;
}

// The tracked rectangle must hold all the ink and stay within the picture. It may be larger than
// the ink only for drawings made by the painter.
TEST(CanvasBounds, TouchedHoldsEveryPixelDrawnAndOnlyThoseTheCanvasWrites) {
    for (const double ratio : {1.0, 2.0, 1.5}) {
        for (const TOperation& op : Operations()) {
            QImage img = Marked(ratio);
            QRect touched;
            {
                Canvas c(img);
                // Tracking has to be on before drawing, as the end of this test shows that earlier
                // drawing is not recorded otherwise.
                c.SetTracking(true);
                op.Draw(c);
                touched = c.TakeTouched();
                EXPECT_TRUE(c.TakeTouched().isEmpty()) << op.Name << ": taking empties it";
            }
            const QRect ink = InkBounds(img, clBlue, img.rect());
            // Guards against an operation that draws nothing, for which the checks below would say
            // little.
            ASSERT_FALSE(ink.isEmpty()) << op.Name;
            EXPECT_TRUE(touched.contains(ink)) << op.Name << " at " << ratio;
            EXPECT_TRUE(img.rect().contains(touched)) << op.Name << " at " << ratio;
            // Pixels the canvas writes itself count exactly; the painter's
            // drawings by a rectangle around them. The ellipse at a ratio
            // other than 1 is the canvas's own.
            if (!op.Painter || (ratio != 1.0 && std::string(op.Name) == "ellipse")) {
                EXPECT_EQ(touched, ink) << op.Name << " at " << ratio;
            }
        }
    }
    // Nothing is tracked while tracking is off.
    QImage img = Marked(1);
    Canvas c(img);
    Operations()[0].Draw(c);
    EXPECT_TRUE(c.TakeTouched().isEmpty());
}

// Draws each operation once without a clip as the reference and once for each clip, then compares
// all device pixels: the reference inside the clip, the blue background outside.
TEST(CanvasClip, DrawsInsideTheClipExactlyWhatItDrawsWithoutAndNothingElse) {
    // Device pixel rectangles: a plain one, a three-row strip wider than some of the pictures, a
    // single column, and one over the top left corner of which only 7 x 7 pixels lie in the
    // picture.
    const QRect clips[] = {{8, 6, 9, 7}, {0, 10, 80, 3}, {20, 0, 1, 60}, {-5, -5, 12, 12}};
    for (const double ratio : {1.0, 2.0, 1.5}) {
        for (const TOperation& op : Operations()) {
            QImage whole = Marked(ratio);
            {
                Canvas c(whole);
                op.Draw(c);
            }
            for (const QRect& clip : clips) {
                QImage part = Marked(ratio);
                {
                    Canvas c(part);
                    c.SetClip(clip);
                    op.Draw(c);
                    c.ClearClip();
                    c.SetBrushColor(clRed);
                    // Covers only the pixel at -1,-1, which is off the picture, so the comparison
                    // below still holds.
                    c.FillRect(-1, -1, 0, 0); // nothing after the clip is lifted
                }
                // Clips reaching past the picture are cut here too, so the reference is only asked
                // for pixels it has.
                const QRect inside = clip & part.rect();
                for (int y = 0; y < part.height(); ++y) {
                    for (int x = 0; x < part.width(); ++x) {
                        const TColor want =
                            inside.contains(x, y) ? PixelAt(whole, x, y) : TColor(clBlue);
                        ASSERT_EQ(PixelAt(part, x, y), want)
                            << op.Name << " at " << ratio << ", clip " << clip.x() << ","
                            << clip.y() << " " << clip.width() << "x" << clip.height()
                            << ", device pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

// The red fill asks for the whole picture but gets the 2 x 2 clip, 4 pixels. The lime one lies
// wholly outside the old clip and would draw nothing if that were still in force.
TEST(CanvasClip, ClearedClipDrawsEverywhereAgain) {
    QImage img = Blank();
    Canvas c(img);
    c.SetClip(QRect(0, 0, 2, 2));
    c.SetBrushColor(clRed);
    c.FillRect(0, 0, 40, 30);
    c.ClearClip();
    c.SetBrushColor(clLime);
    c.FillRect(10, 10, 12, 12);
    EXPECT_EQ(PixelsOf(img, clRed).size(), 4u);
    EXPECT_EQ(PixelsOf(img, clLime).size(), 4u);
}

} // namespace
