// The loudness strip: its figures, dashes and warning colours, drawn in full
// and incrementally, at any device pixel ratio and size.
#include "meters/LoudnessStrip.h"
#include "meters/MainWindowDesign.h"
#include "tests/meters/MeterPictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

// In order from left to right: the layout test expects each cell to start further right than the
// one before, and Momentary, the first, to have no line at its left.
constexpr TLoudnessItem AllItems[] = {TLoudnessItem::Momentary, TLoudnessItem::ShortTerm,
                                      TLoudnessItem::Integrated, TLoudnessItem::Range,
                                      TLoudnessItem::TruePeak};

// The default size matters: tests that call this without arguments count on a width of 300 and a
// height of 40.
std::unique_ptr<TLoudnessStrip> MakeStrip(int W = 300, int H = 40) {
    auto s = std::make_unique<TLoudnessStrip>();
    ApplyMainWindowDesign(*s);
    s->resize(W, H);
    return s;
}

// Momentary and ShortTerm differ but both round to -23.0, so two cells must show the same figure.
// Integrated and TruePeak lie below the targets a new strip has, so nothing here is red.
TLoudnessReadings Known() {
    TLoudnessReadings r;
    r.Momentary = -23.04;
    r.ShortTerm = -22.96;
    r.Integrated = -16.0;
    r.Range = 5.4;
    r.TruePeak = -3.0;
    return r;
}

// The lower part of a cell, where its figure is (logical pixels).
QRect FigureBand(const TLoudnessStrip& S, TLoudnessItem Item, double Ratio = 1) {
    // The caption takes the upper two fifths of the cell. In a cell 40 high that is 16 rows, and
    // the band covers rows 17 to 39. Starting one column in leaves out the line between cells,
    // which would otherwise count as ink.
    const QRect r = S.ReadingRect(Item);
    const QRect band(r.left() + 1, r.top() + r.height() * 2 / 5 + 1, r.width() - 1,
                     r.height() - r.height() * 2 / 5 - 1);
    // Cells are given in logical pixels, the picture in device pixels, hence the scaling of both
    // corner and size.
    return QRect(band.topLeft() * Ratio, band.size() * Ratio);
}

// Pixels within Area mostly of the figure colour lime: the body of its text.
int CountLimeInk(const QImage& Image, const QRect& Area) {
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const TColor c = PixelAt(Image, x, y);
            // Smoothed edges fade from lime to black, so half the full green is enough; the limits
            // on red and blue keep white, grey and yellow out. The condition adds 0 or 1.
            n += GreenOf(c) >= 128 && RedOf(c) < 64 && BlueOf(c) < 64;
        }
    return n;
}

QImage Crop(const QImage& Image, const QRect& Area) {
    return Image.copy(Area);
}

TEST(LoudnessStrip, MissingReadingsShowADash) {
    auto s = MakeStrip();
    TLoudnessReadings r;
    // Zero is a real reading and must show as "0.0"; only an empty one shows a dash. Momentary,
    // ShortTerm and Integrated are left empty here.
    r.Range = 0.0;
    // Holds a value, yet not a finite one, so testing the optional alone would not be enough to
    // choose the dash.
    r.TruePeak = -std::numeric_limits<double>::infinity(); // never shown as a number
    s->SetReadings(r);
    for (TLoudnessItem i : AllItems) {
        const QString want =
            i == TLoudnessItem::Range ? QStringLiteral("0.0") : QStringLiteral("\u2013");
        EXPECT_EQ(s->ReadingText(i), want) << int(i);
        EXPECT_FALSE(s->Warning(i));
    }
    const QImage& img = s->PaintToImage(1.0);
    // Serves as the pattern for the other dashes. The images are equal only if size and pixels
    // agree, so the cells must also be equally wide and place the dash alike.
    const QImage momentary = Crop(img, FigureBand(*s, TLoudnessItem::Momentary));
    // Every dash is the same small mark, in the figure colour.
    for (TLoudnessItem i :
         {TLoudnessItem::ShortTerm, TLoudnessItem::Integrated, TLoudnessItem::TruePeak})
        EXPECT_EQ(Crop(img, FigureBand(*s, i)), momentary) << int(i);
    const QRect dash = InkBounds(img, clBlack, FigureBand(*s, TLoudnessItem::Momentary));
    EXPECT_FALSE(dash.isEmpty());
    EXPECT_LE(dash.height(), 3) << "a dash, not a figure";
    EXPECT_GT(CountLimeInk(img, dash), 0);
    EXPECT_EQ(CountColor(img, clRed, img.rect()), 0);
    // Guards the comparisons above, which would also hold if no cell drew anything.
    EXPECT_NE(Crop(img, FigureBand(*s, TLoudnessItem::Range)), momentary);
}

TEST(LoudnessStrip, KnownReadingsAsFiguresToOneDecimal) {
    auto s = MakeStrip();
    s->SetReadings(Known());
    EXPECT_EQ(s->ReadingText(TLoudnessItem::Momentary), "-23.0");
    EXPECT_EQ(s->ReadingText(TLoudnessItem::ShortTerm), "-23.0");
    EXPECT_EQ(s->ReadingText(TLoudnessItem::Integrated), "-16.0");
    EXPECT_EQ(s->ReadingText(TLoudnessItem::Range), "5.4");
    EXPECT_EQ(s->ReadingText(TLoudnessItem::TruePeak), "-3.0");
    const QImage& img = s->PaintToImage(1.0);
    // The same text draws the same figure: what is drawn is the text shown.
    EXPECT_EQ(Crop(img, FigureBand(*s, TLoudnessItem::Momentary)),
              Crop(img, FigureBand(*s, TLoudnessItem::ShortTerm)));
    // A different text must give a different picture, or the equality above would prove nothing.
    EXPECT_NE(Crop(img, FigureBand(*s, TLoudnessItem::Momentary)),
              Crop(img, FigureBand(*s, TLoudnessItem::Integrated)));
    // Five cells side by side, each with its caption above its figure, lines between.
    int left = -1;
    // The start value of -1 lets the first cell begin at column 0.
    for (TLoudnessItem i : AllItems) {
        const QRect cell = s->ReadingRect(i);
        EXPECT_GT(cell.left(), left);
        left = cell.left();
        EXPECT_EQ(cell.height(), 40);
        const QRect band = FigureBand(*s, i);
        const QRect figure = InkBounds(img, clBlack, band);
        // The dash of a missing reading is at most 3 rows high, so more than 8 rows means digits.
        EXPECT_GT(figure.height(), 8) << int(i);
        EXPECT_GT(CountColor(img, clLime, band), 10) << int(i);
        // Runs from row 1 to the row above the figure's band, rows 1 to 16 at this size, clear of
        // the grey line along the top and of the one at the cell's left.
        const QRect caption(cell.left() + 1, 1, cell.width() - 1, band.top() - 1);
        EXPECT_GT(CountBright(img, caption), 5) << int(i);
        EXPECT_LT(InkBounds(img, clBlack, caption).height(), figure.height()) << int(i);
        if (i != TLoudnessItem::Momentary) {
            for (int y = 0; y < 40; ++y) EXPECT_EQ(PixelAt(img, cell.left(), y), clGray) << y;
        }
    }
    for (int x = 0; x < 300; ++x) ASSERT_EQ(PixelAt(img, x, 0), clGray) << x;
    EXPECT_EQ(CountColor(img, clRed, img.rect()), 0);
}

TEST(LoudnessStrip, IntegratedAndTruePeakWarnAboveTheirTargets) {
    // The reading is compared as it is shown, to one decimal, and warns only when above the
    // target. With the target -14, a reading of -13.96 shows as -14.0 and does not warn, though
    // the raw value is higher; -13.9 does.
    struct TCase {
        double Target, Reading;
        bool Warns;
    } integrated[] = {{-14, -14.0, false}, {-14, -13.9, true}, {-14, -13.96, false},
                      {-14, -30, false},   {-23, -22.9, true}, {-23, -23.04, false}},
      truePeak[] = {{-1, -1.0, false},
                    {-1, -0.9, true},
                    {-1, 0.5, true},
                    {-2, -1.5, true},
                    {-1, -1.04, false}};
    // Each case gets a new strip, so no colour is left over from the case before. The reading not
    // under test stays at its quiet value from Known(), which lets the last check demand that all
    // red lies in one band.
    auto check = [](TLoudnessItem Item, const TCase& c) {
        auto s = MakeStrip();
        TLoudnessReadings r = Known();
        if (Item == TLoudnessItem::Integrated) {
            s->SetIntegratedTarget(c.Target);
            r.Integrated = c.Reading;
        } else {
            s->SetTruePeakTarget(c.Target);
            r.TruePeak = c.Reading;
        }
        s->SetReadings(r);
        EXPECT_EQ(s->Warning(Item), c.Warns) << int(Item) << " " << c.Target << " " << c.Reading;
        const QImage& img = s->PaintToImage(1.0);
        const QRect band = FigureBand(*s, Item);
        // Only pixels of the pure colour count, and smoothed edges are not pure, so the test asks
        // for more than 10 and not for an exact number.
        EXPECT_EQ(CountColor(img, clRed, band) > 10, c.Warns) << c.Reading;
        EXPECT_EQ(CountColor(img, clLime, band) > 10, !c.Warns) << c.Reading;
        // Only that figure warns.
        EXPECT_EQ(CountColor(img, clRed, img.rect()), CountColor(img, clRed, band));
    };
    for (const TCase& c : integrated) check(TLoudnessItem::Integrated, c);
    for (const TCase& c : truePeak) check(TLoudnessItem::TruePeak, c);
    {
        // A target moved under a standing reading recolours its figure.
        auto s = MakeStrip();
        TLoudnessReadings r = Known();
        r.Integrated = -16.0;
        s->SetReadings(r);
        const QRect band = FigureBand(*s, TLoudnessItem::Integrated);
        EXPECT_EQ(CountColor(s->PaintToImage(1.0), clRed, band), 0);
        s->SetIntegratedTarget(-18);
        // The same readings again, after the target has moved: no text changes, but the figure
        // must still be redrawn, now in red because -16 is above -18.
        s->SetReadings(r);
        EXPECT_GT(CountColor(s->PaintToImage(1.0), clRed, band), 10);
        s->SetIntegratedTarget(-14);
        // No readings are set after this change of target, so the target alone must cause the
        // redraw.
        EXPECT_EQ(CountColor(s->PaintToImage(1.0), clRed, band), 0);
    }
    // Momentary, short-term and range never warn, however high.
    auto s = MakeStrip();
    TLoudnessReadings r;
    r.Momentary = r.ShortTerm = 3.0;
    r.Range = 40;
    s->SetReadings(r);
    EXPECT_EQ(CountColor(s->PaintToImage(1.0), clRed, s->rect()), 0);
}

// After every paint of a random run of readings the picture is the one a new
// strip draws in full from the same readings, and only the changed cells'
// figures were redrawn.
TEST(LoudnessStrip, IncrementalPaintEqualsFullPaint) {
    // The fixed seed makes a failing step come back at the same place in each run.
    std::mt19937 rng(7);
    // One draw in eight is a missing reading, and one in eight is -14.1, -14.0 or -13.9, to cross
    // the warning limit often. The rest run from -60.0 to 9.9. The cast to int comes before the
    // subtraction because the generator's numbers are unsigned and 0 - 1 would wrap round.
    auto reading = [&]() -> std::optional<double> {
        const int k = int(rng() % 8);
        if (k == 0) return std::nullopt;
        if (k == 1) return -14.0 + (int(rng() % 3) - 1) * 0.1; // round the target
        return -60.0 + double(rng() % 700) / 10.0;
    };
    // At ratio 1.5 a strip of 301 x 43 would need 451.5 x 64.5 device pixels, so edges fall
    // between pixels, where a partial redraw most easily differs from a full one.
    for (double ratio : {1.0, 2.0, 1.5}) {
        auto s = MakeStrip(301, 43);
        TLoudnessReadings last;
        s->SetReadings(last);
        // The first paint draws everything. Doing it before the loop makes each step a change to
        // an existing picture, with the readings in last as the ones it shows.
        s->PaintToImage(ratio);
        for (int step = 0; step < 150; ++step) {
            TLoudnessReadings r = last;
            std::optional<double>* fields[] = {&r.Momentary, &r.ShortTerm, &r.Integrated, &r.Range,
                                               &r.TruePeak};
            // Each reading changes with a chance of one in three, so steps range from no new
            // reading to five.
            for (auto* f : fields)
                if (rng() % 3 == 0) *f = reading();
            s->SetReadings(r);
            const QImage got = s->PaintToImage(ratio);
            auto fresh = MakeStrip(301, 43);
            fresh->SetReadings(r);
            ASSERT_EQ(got, fresh->PaintToImage(ratio)) << "ratio " << ratio << ", step " << step;
            QRegion allowed;
            // The strip under test already holds the new readings, so a second one, never painted,
            // gives the texts and warnings of the step before.
            TLoudnessStrip before;
            ApplyMainWindowDesign(before);
            before.resize(301, 43);
            before.SetReadings(last);
            // A cell may be redrawn if its text or its warning changed, with a margin of 2 pixels
            // beyond its edges.
            for (TLoudnessItem i : AllItems)
                if (s->ReadingText(i) != before.ReadingText(i) ||
                    s->Warning(i) != before.Warning(i))
                    allowed += s->ReadingRect(i).adjusted(-2, -2, 2, 2);
            // This catches redrawing too much; a cell that should have been redrawn but was not
            // fails the picture comparison above.
            EXPECT_TRUE(s->ChangedRegion().subtracted(allowed).isEmpty())
                << "ratio " << ratio << ", step " << step;
            last = r;
        }
    }
    // Readings that change no text redraw nothing.
    auto s = MakeStrip();
    s->SetReadings(Known());
    s->PaintToImage(1.0);
    TLoudnessReadings same = Known();
    // -23.04 and -23.01 both show as "-23.0".
    same.Momentary = -23.01;
    same.MaxMomentary = -10; // not shown
    s->SetReadings(same);
    s->PaintToImage(1.0);
    EXPECT_TRUE(s->ChangedRegion().isEmpty());

    // A figure drawn before and after a new size, ratio or typeface (new
    // text sizes) is placed as a new strip places it.
    struct TChange {
        int W, H;
        double Ratio;
        const char* Family;
    };
    // After the first row, each row changes one thing: the size, then the ratio, then the
    // typeface. A null family leaves the font as it is.
    const TChange changes[] = {{301, 43, 1.0, nullptr},
                               {640, 90, 1.0, nullptr},
                               {640, 90, 2.0, nullptr},
                               {640, 90, 2.0, "Monospace"}};
    // One strip goes through all the rows, so text sizes or positions kept from an earlier row
    // would show as a difference from the fresh strip.
    auto kept = MakeStrip(301, 43);
    TLoudnessReadings r = Known();
    for (const TChange& c : changes) {
        kept->resize(c.W, c.H);
        if (c.Family) kept->SetFont(QFont(QString::fromLatin1(c.Family)));
        kept->SetReadings(Known());
        // This paint settles the strip at the new size, so that the next one changes two figures
        // in an existing picture while the other three stay from here.
        kept->PaintToImage(c.Ratio);
        r.Momentary = -31.7;
        r.TruePeak = -8.8;
        kept->SetReadings(r);
        const QImage got = kept->PaintToImage(c.Ratio);
        auto fresh = MakeStrip(c.W, c.H);
        if (c.Family) fresh->SetFont(QFont(QString::fromLatin1(c.Family)));
        fresh->SetReadings(r);
        EXPECT_EQ(got, fresh->PaintToImage(c.Ratio)) << c.W << "x" << c.H << " at " << c.Ratio;
    }
}

// Figures that come back, in any cell, in either colour, are shown as a new
// strip draws them, also after a new size or ratio drew the strip anew.
TEST(LoudnessStrip, FiguresThatComeBackShowAsDrawnFresh) {
    // -23.0 and -13.9 occur twice, so figures come back within a cycle as well as from one round
    // to the next.
    const double values[] = {-23.0, -13.9, -0.5, -23.0, 0.0, -13.9};
    std::vector<TLoudnessReadings> cycle;
    for (std::size_t k = 0; k < std::size(values); ++k) {
        TLoudnessReadings r;
        // The same value in both cells: where it is above the integrated target, one text is
        // needed in lime and in red within the same picture.
        r.Momentary = r.Integrated = values[k];
        // The shifted index moves figures through the cells: -13.9 is in ShortTerm at k = 0 and in
        // Momentary at k = 1. The remainder wraps the last entries round to the start.
        r.ShortTerm = values[(k + 1) % std::size(values)];
        r.TruePeak = values[(k + 2) % std::size(values)];
        // Left empty at k = 0 and k = 3, so this cell changes between a dash and 7.5.
        if (k % 3) r.Range = 7.5;
        cycle.push_back(r);
    }
    auto s = MakeStrip(301, 43);
    for (const auto& [w, h, ratio] : {std::tuple{301, 43, 1.0}, {301, 43, 1.5}, {640, 90, 2.0}}) {
        s->resize(w, h);
        // The first round at a size draws its figures for the first time there; the later rounds
        // show them again.
        for (int round = 0; round < 3; ++round)
            for (const TLoudnessReadings& r : cycle) {
                s->SetReadings(r);
                const QImage got = s->PaintToImage(ratio);
                auto fresh = MakeStrip(w, h);
                fresh->SetReadings(r);
                ASSERT_EQ(got, fresh->PaintToImage(ratio))
                    << w << "x" << h << " at " << ratio << ", round " << round;
            }
    }
}

TEST(LoudnessStrip, AtRatio2EverythingLandsAtTwiceItsPlace) {
    auto s = MakeStrip();
    s->SetReadings(Known());
    // Kept as an image of its own, because the strip is painted again at another ratio before this
    // one is used.
    const QImage one = s->PaintToImage(1.0);
    const QImage& two = s->PaintToImage(2.0);
    ASSERT_EQ(two.size(), QSize(600, 80));
    EXPECT_EQ(s->size(), QSize(300, 40));
    for (TLoudnessItem i : AllItems) {
        const QRect cell = s->ReadingRect(i);
        if (i != TLoudnessItem::Momentary) {
            // A line one logical pixel wide covers two device columns: for a cell at x = 60 these
            // are 120 and 121.
            for (int y = 0; y < 80; ++y)
                for (int x : {2 * cell.left(), 2 * cell.left() + 1})
                    EXPECT_EQ(PixelAt(two, x, y), clGray) << x << " " << y;
        }
        const QRect band2 = FigureBand(*s, i, 2), band1 = FigureBand(*s, i);
        const QRect ink2 = InkBounds(two, clBlack, band2), ink1 = InkBounds(one, clBlack, band1);
        // Text is drawn for its new size and not stretched, so rounding may shift it slightly; 3
        // device pixels are allowed.
        EXPECT_NEAR(ink2.center().x(), 2 * ink1.center().x(), 3) << int(i);
        EXPECT_NEAR(ink2.height(), 2 * ink1.height(), 3) << int(i);
        // A stretched copy of the picture at ratio 1 would pass the checks of place and height, so
        // the figure is also tested for detail of its own.
        EXPECT_TRUE(HasDeviceDetail(two, band2)) << int(i);
    }
}

TEST(LoudnessStrip, TextsGrowWithTheStrip) {
    // The large strip is 6.4 times as wide and 5.4 times as high, so asking for more than 4 times
    // the text height leaves room for rounding.
    auto small = MakeStrip(300, 40), large = MakeStrip(1920, 216);
    small->SetReadings(Known());
    large->SetReadings(Known());
    const QImage& a = small->PaintToImage(1.0);
    const QImage& b = large->PaintToImage(1.0);
    for (TLoudnessItem i : AllItems) {
        const QRect inkA = InkBounds(a, clBlack, FigureBand(*small, i));
        const QRect inkB = InkBounds(b, clBlack, FigureBand(*large, i));
        EXPECT_GT(inkB.height(), 4 * inkA.height()) << int(i);
        EXPECT_TRUE(FigureBand(*large, i).contains(inkB)) << int(i);
    }
    // A narrow strip keeps its figures within their cells.
    auto narrow = MakeStrip(120, 60);
    narrow->SetReadings(Known());
    const QImage& n = narrow->PaintToImage(1.0);
    for (TLoudnessItem i : AllItems) {
        const QRect band = FigureBand(*narrow, i);
        const QRect ink = InkBounds(n, clBlack, band);
        EXPECT_FALSE(ink.isEmpty()) << int(i);
        // Strictly inside on both sides: a figure cut off at the cell's edge would touch the
        // border of the band.
        EXPECT_GT(ink.left(), band.left()) << int(i);
        EXPECT_LT(ink.right(), band.right()) << int(i);
    }
}

// A press of the left button is reported once the pointer moves with it held;
// a double click asks for a reset and reports no press.
TEST(LoudnessStrip, DoubleClickAsksForAResetAndAPressDragsOnceItMoves) {
    auto s = MakeStrip();
    std::vector<std::tuple<Qt::MouseButton, int, int>> presses;
    int doubles = 0;
    QObject::connect(s.get(), &TGraphicControl::MouseDown,
                     [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
                         presses.emplace_back(b, x, y);
                     });
    QObject::connect(s.get(), &TLoudnessStrip::DoubleClicked, [&] { ++doubles; });
    // Button is the one that changed and Held those down after the event, so a move passes
    // NoButton with the left button held. sendEvent delivers at once, and the results can be
    // checked on the next line.
    auto send = [&](QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Held) {
        QMouseEvent e(Type, At, s->mapToGlobal(At), Button, Held, Qt::NoModifier);
        QCoreApplication::sendEvent(s.get(), &e);
    };
    // The second point is 1 pixel away, the third exactly the start distance of a drag, which must
    // already be enough.
    const QPointF at(20, 20), near(21, 20), far(20 + QApplication::startDragDistance(), 20);
    using E = QEvent;
    send(E::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(E::MouseMove, near, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(presses.empty()) << "not moved far enough yet";
    send(E::MouseMove, far, Qt::NoButton, Qt::LeftButton);
    // Further movement under the same press must not report it again.
    send(E::MouseMove, far + QPointF(30, 0), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0], std::make_tuple(Qt::LeftButton, 20, 20)) << "where it was pressed";
    send(E::MouseButtonRelease, far, Qt::LeftButton, Qt::NoButton);

    // A click, then a double click: no press reported, one reset asked for.
    presses.clear();
    send(E::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(E::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // A double click arrives as press, release, double click, release. The button is down again
    // from here, yet the move that follows must not count as a drag.
    send(E::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    send(E::MouseMove, far, Qt::NoButton, Qt::LeftButton);
    send(E::MouseButtonRelease, far, Qt::LeftButton, Qt::NoButton);
    // With no button held, a move must not bring an earlier press back.
    send(E::MouseMove, far + QPointF(30, 0), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(doubles, 1);

    // Other buttons are reported at once, as on every meter, and never reset.
    send(E::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    // The count stays at one below: this event neither reports a second press nor asks for a
    // reset.
    send(E::MouseButtonDblClick, at, Qt::RightButton, Qt::RightButton);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(std::get<0>(presses[0]), Qt::RightButton);
    EXPECT_EQ(doubles, 1);
}

} // namespace
