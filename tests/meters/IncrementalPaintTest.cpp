// Incremental drawing: the controls keep their picture between paints and
// redraw only what changed. After every paint of a long random run of level
// and value writes and property changes, the picture must be exactly the one a
// fresh control draws in full from the same state.
#include "meters/LedsMeter.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"
#include "tests/meters/MeterPictures.h"

#include <QMetaProperty>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies every property the control class publishes, and the size.
void CopyProperties(const QWidget& From, QWidget& To) {
    // QMetaObject numbers inherited properties first, so starting at QWidget's own count leaves
    // just those added by the classes derived from it. The indices belong to From's class, so To
    // has to be of the same class.
    const QMetaObject* mo = From.metaObject();
    for (int i = QWidget::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (p.isWritable()) p.write(&To, p.read(&From));
    }
    // The size is a property of QWidget itself, which the loop skips, so it is carried over
    // separately.
    To.resize(From.size());
}

// Where two pictures first differ, or an empty text when they are the same.
std::string FirstDifference(const QImage& a, const QImage& b) {
    // The caller passes the control's picture as a and the reference as b. An empty result means
    // equal, so each way of being different has to return some text.
    if (a.size() != b.size()) return "sizes differ";
    if (a == b) return {};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (PixelAt(a, x, y) != PixelAt(b, x, y)) {
                std::ostringstream s;
                // The coordinates are written before std::hex takes effect, so they read as
                // decimal and both colours as hexadecimal.
                s << "device pixel (" << x << ", " << y << "): " << std::hex << PixelAt(a, x, y)
                  << " instead of " << PixelAt(b, x, y);
                return s.str();
            }
    // Reached when == found a difference that no PixelAt comparison shows. The text keeps the
    // result from being taken for a match.
    return "formats differ";
}

QFont BigFont() { // texts large enough to reach into the LEDs
    QFont f = FormFont();
    f.setPixelSize(38);
    return f;
}

// A property and the values the random run may give it. Name has to be a declared property:
// setProperty with an unknown name just adds a dynamic property and leaves the control as it was.
struct TChoice {
    const char* Name;
    std::vector<QVariant> Values;
};

std::vector<TChoice> CommonChoices() {
    return {{"LedSpace", {1, 0, 2, 5}},
            {"LedSize", {2, 1, 3, 4, 9}},
            {"BackColor", {quint32(clBlack), quint32(0x123456)}},
            {"Border", {QVariant::fromValue(bsNone), QVariant::fromValue(bs3D)}},
            {"Font", {FormFont(), BigFont()}},
            {"FontColor", {quint32(clWhite), quint32(clYellow)}}};
}

// One kind of control under test: how to make it, feed it one random write,
// and draw the reference picture of a fresh control in its state.
struct TSubject {
    const char* Name;
    std::function<std::unique_ptr<QWidget>()> Make;
    std::vector<TChoice> Choices;
    std::function<void(QWidget&, std::mt19937&)> Feed;
    std::function<QImage(QWidget&, double)> Paint;
    // The picture a fresh control draws in full from the state Control had
    // before its paint.
    std::function<QImage(const QWidget&, double)> Reference;
};

// Both ends are included and Low must not exceed High, so lists indexed through this must not be
// empty. The standard does not fix how the distribution maps the generator's output, so one seed
// can give other runs with another standard library.
int Pick(std::mt19937& Rng, int Low, int High) {
    return std::uniform_int_distribution<int>(Low, High)(Rng);
}

// Levels that wander like music over the meter's scale, with jumps, repeats
// and values out of range.
struct TLevelWalk {
    int Level[2] = {400, 480}; // in thousandths of Max
    // Levels of the two channels first, then their second readings. All are zero at first, so a
    // repeat drawn before any other write sends zeros.
    int Last[4] = {};
    void Feed(TPeekMeter& m, std::mt19937& Rng) {
        // One roll chooses the kind of write: 0 to 14 repeats, 15 to 19 jumps, the rest drifts.
        const int r = Pick(Rng, 0, 99);
        if (r < 15) { // the very same readings again
            m.SetLevels(Last[0], Last[1], Last[2], Last[3]);
            return;
        }
        // Widened so that the products below are formed in 64 bits. With Max 255 a Level of 400
        // gives 102000 / 1000 = 102; with Max 0 each reading is 0.
        const std::int64_t max = m.Max();
        for (int k = 0; k < 2; ++k) {
            if (r < 20)
                Level[k] = Pick(Rng, -100, 1200);
            else
                Level[k] = std::clamp(Level[k] + Pick(Rng, -50, 50), -50, 1100);
            Last[k] = int(Level[k] * max / 1000);
            // The second reading lies from 40 thousandths below the level to 120 above. At Level
            // 400, Max 255 and an offset of 120 it is 520 * 255 / 1000 = 132, the fraction
            // dropped.
            Last[2 + k] = int((Level[k] + Pick(Rng, -40, 120)) * max / 1000);
        }
        m.SetLevels(Last[0], Last[1], Last[2], Last[3]);
    }
};

std::vector<TSubject> Subjects() {
    auto peekChoices = CommonChoices();
    peekChoices.insert(
        peekChoices.end(),
        {{"Max", {255, 100, 30, 0}},
         {"Ref", {248, 200, 60}},
         {"AjdB1", {0, 3, -2}},
         {"AjdB2", {-3, 0, -8}},
         {"AjdB3", {-5, -12}},
         {"PeekDelai", {6, 0, 2}},
         {"PeekSpeed", {12, 0, 5, 40}},
         {"Kind", {QVariant::fromValue(sbVertical), QVariant::fromValue(sbHorizontal)}},
         {"Caption", {QString(), QStringLiteral("Mono"), QStringLiteral("Surround")}}});
    auto scaleChoices = CommonChoices();
    scaleChoices.push_back({"Max", {100, 255, 7, 0}});
    auto lampChoices = CommonChoices();
    lampChoices.insert(lampChoices.end(),
                       {{"Max", {255, 100, 0}}, {"Caption", {QStringLiteral("Mono"), QString()}}});

    // Copies of the Feed function share this one walk, so the levels go on from write to write.
    // Each call of Subjects() starts a new one.
    auto walk = std::make_shared<TLevelWalk>();
    auto scaleFeed = [](QWidget& w, std::mt19937& Rng) {
        auto& m = static_cast<TCentreScaleMeter&>(w);
        const int r = Pick(Rng, 0, 99);
        // The steps scale with Max: 100 gives jumps within -20 to 120 and drifts of up to 10, held
        // to -5 to 105. With Max 7 the drift is 7 / 10 = 0, so the value then moves by jumps or by
        // the clamp alone.
        const int max = m.Max();
        if (r < 20)
            m.SetValue(m.Value()); // unchanged
        else if (r < 30)
            m.SetValue(Pick(Rng, -max / 5, max + max / 5));
        else
            m.SetValue(std::clamp(m.Value() + Pick(Rng, -max / 10, max / 10), -5, max + 5));
    };
    auto scalePaint = [](QWidget& w, double Ratio) {
        return static_cast<TCentreScaleMeter&>(w).PaintToImage(Ratio);
    };
    auto peekPaint = [](QWidget& w, double Ratio) {
        return static_cast<TPeekMeter&>(w).PaintToImage(Ratio);
    };
    // Builds a Reference function from a factory. Fresh must return a new object of the control's
    // own class each time, since the unique_ptr deletes it and CopyProperties relies on matching
    // classes.
    auto scaleReference = [](std::function<TCentreScaleMeter*()> Fresh) {
        return [Fresh](const QWidget& w, double Ratio) {
            std::unique_ptr<TCentreScaleMeter> f(Fresh());
            CopyProperties(w, *f);
            return QImage(f->PaintToImage(Ratio));
        };
    };
    return {
        {"TPeekMeter",
         [] {
             auto m = std::make_unique<TPeekMeter>();
             ApplyMainWindowDesign(*m);
             m->resize(80, 166);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         peekChoices,
         [walk](QWidget& w, std::mt19937& Rng) { walk->Feed(static_cast<TPeekMeter&>(w), Rng); },
         peekPaint,
         [](const QWidget& w, double Ratio) {
             const auto& m = static_cast<const TPeekMeter&>(w);
             TPeekMeter fresh;
             CopyProperties(m, fresh);
             // The channels' state is handed over directly, so the fresh meter draws from the
             // tested meter's channels and not from its own initial ones.
             fresh.SetChannels(m.Channel1(), m.Channel2());
             return QImage(fresh.PaintToImage(Ratio));
         }},
        {"TPhaseMeter",
         [] {
             auto m = std::make_unique<TPhaseMeter>();
             ApplyMainWindowDesign(*m);
             m->resize(180, 40);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         scaleChoices, scaleFeed, scalePaint,
         scaleReference([]() -> TCentreScaleMeter* { return new TPhaseMeter; })},
        {"TStereoMeter",
         [] {
             auto m = std::make_unique<TStereoMeter>();
             ApplyMainWindowDesign(*m);
             m->resize(180, 41);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         scaleChoices, scaleFeed, scalePaint,
         scaleReference([]() -> TCentreScaleMeter* { return new TStereoMeter; })},
        {"TLedsMeter",
         [] {
             auto m = std::make_unique<TLedsMeter>();
             ApplyMainWindowDesign(*m);
             m->resize(45, 40);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         lampChoices,
         [](QWidget& w, std::mt19937& Rng) {
             auto& m = static_cast<TLedsMeter&>(w);
             // Below 15 the lit colour changes, below 35 the value is rewritten unchanged, below
             // 60 it goes to 0 or Max, and otherwise anywhere from -300 to 600, past both ends of
             // the scale.
             const int r = Pick(Rng, 0, 99);
             if (r < 15)
                 m.SetOnColor(r < 5 ? clRed : clLime);
             else if (r < 35)
                 m.SetValue(m.Value());
             else if (r < 60)
                 m.SetValue(r < 50 ? 0 : m.Max());
             else
                 m.SetValue(Pick(Rng, -300, 600));
         },
         [](QWidget& w, double Ratio) { return static_cast<TLedsMeter&>(w).PaintToImage(Ratio); },
         [](const QWidget& w, double Ratio) {
             // Nothing but properties and size is passed on here, so the pictures can agree only
             // if the colour and value that Feed writes are published properties.
             TLedsMeter fresh;
             CopyProperties(w, fresh);
             return QImage(fresh.PaintToImage(Ratio));
         }},
    };
}

TEST(IncrementalPicture, EveryPaintMatchesAFullRedrawOfAFreshControl) {
    // Shared by all subjects, so each control is also drawn at sizes chosen for the others.
    const QSize sizes[] = {{80, 166}, {180, 40}, {260, 70}, {120, 240}, {45, 40}, {50, 26}};
    // At 1.5 logical edges can fall between device pixels: a width of 45 becomes 67.5.
    for (const double ratio : {1.0, 2.0, 1.5}) {
        for (const TSubject& s : Subjects()) {
            // The fixed seed, set anew for each subject and ratio, makes a failing step
            // repeatable.
            std::mt19937 rng(20240611);
            auto control = s.Make();
            std::string last = "start";
            // Guards against a control that simply redraws everything, which would pass each
            // comparison. More than 600 / 8 = 75 paints must be partial.
            int partial = 0; // paints that redrew some LEDs (or the lamp) only
            const int steps = 600;
            for (int step = 0; step < steps; ++step) {
                // Out of 100, 6 steps set a property, 2 resize, 85 write and 7 paint with nothing
                // changed. Rolls 8 to 19 write twice.
                const int r = Pick(rng, 0, 99);
                if (r < 6) {
                    const TChoice& c = s.Choices[Pick(rng, 0, int(s.Choices.size()) - 1)];
                    const QVariant& v = c.Values[Pick(rng, 0, int(c.Values.size()) - 1)];
                    control->setProperty(c.Name, v);
                    last = std::string(c.Name) + " := " + v.toString().toStdString();
                } else if (r < 8) {
                    control->resize(sizes[Pick(rng, 0, std::size(sizes) - 1)]);
                    last = "resize";
                } else if (r < 93) {
                    s.Feed(*control, rng);
                    if (r < 20) s.Feed(*control, rng); // two writes before one paint
                    last = "write";
                } else {
                    last = "paint without a write";
                }
                // Has to come before the control's own paint: should painting move the state on, a
                // later reference would show the wrong moment.
                const QImage reference = s.Reference(*control, ratio);
                const QImage picture = s.Paint(*control, ratio);
                const QRegion redrawn = static_cast<TGraphicControl&>(*control).ChangedRegion();
                // An empty region means nothing was redrawn and the full rectangle means a
                // complete redraw, so neither counts as partial.
                if (!redrawn.isEmpty() && redrawn != QRegion(control->rect())) ++partial;
                const std::string diff = FirstDifference(picture, reference);
                // ASSERT ends the test at the first mismatch. The control keeps its picture, so a
                // wrong pixel could otherwise be reported again at many later steps.
                ASSERT_TRUE(diff.empty()) << s.Name << " at ratio " << ratio << ", step " << step
                                          << " after " << last << ": " << diff;
            }
            // Many paints took the incremental path.
            EXPECT_GT(partial, steps / 8) << s.Name << " at ratio " << ratio;
        }
    }
}

} // namespace
