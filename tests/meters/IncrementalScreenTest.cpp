// The controls on screen with incremental drawing: a write repaints only the
// pixels it changes, a write that changes nothing (and is due no step of the
// held peaks) paints nothing, and after every frame of writes the screen shows
// exactly the picture a fresh control draws in full, also after exposures
// that repaint only part of a control. Runs on the offscreen platform, also
// with QT_SCALE_FACTOR=2.
#include "meters/LedsMeter.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "tests/meters/MeterPictures.h"

#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QPixmap>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Counts the paints of the controls it watches and the area they cover.
struct TPaintLog : QObject {
    std::map<QObject*, int> Paints;
    std::map<QObject*, long long> Area; // logical pixels
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) {
            ++Paints[Watched];
            for (const QRect& r : static_cast<QPaintEvent*>(Event)->region())
                Area[Watched] += static_cast<long long>(r.width()) * r.height();
        }
        return false;
    }
};

// The meters of the main window's advanced view in a shown window.
struct Window : ::testing::Test {
    QWidget window;
    TPeekMeter vertical{&window}, horizontal{&window};
    TPhaseMeter phase{&window};
    TLedsMeter lamp{&window};
    TPaintLog log;

    Window() {
        for (QWidget* w : {static_cast<QWidget*>(&vertical), static_cast<QWidget*>(&horizontal),
                           static_cast<QWidget*>(&phase), static_cast<QWidget*>(&lamp)}) {
            ApplyMainWindowDesign(*w);
            w->installEventFilter(&log);
        }
        horizontal.SetKind(sbHorizontal);
        horizontal.SetCaption(QStringLiteral("Mono"));
        vertical.setGeometry(0, 0, 80, 166);
        horizontal.setGeometry(90, 0, 180, 40);
        phase.setGeometry(90, 50, 180, 40);
        lamp.setGeometry(90, 100, 45, 40);
        window.resize(280, 170);
        window.show();
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // What the window's backing store (the screen) holds of a control, in
    // device pixels.
    QImage Screen(const QWidget& w) {
        auto* store = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        if (!store) return {};
        const double s = Ratio();
        const QRect device(qRound(w.x() * s), qRound(w.y() * s), qRound(w.width() * s),
                           qRound(w.height() * s));
        return store->copy(device).convertToFormat(QImage::Format_RGB32);
    }
    double Ratio() const { return window.devicePixelRatioF(); }
};

// A fresh control with the same properties and state draws its picture in full.
QImage FreshPeek(const TPeekMeter& m, double Ratio) {
    TPeekMeter f;
    ApplyMainWindowDesign(f);
    f.SetKind(m.Kind());
    f.SetCaption(m.Caption());
    f.resize(m.size());
    f.SetChannels(m.Channel1(), m.Channel2());
    return f.PaintToImage(Ratio);
}
QImage FreshPhase(const TPhaseMeter& m, double Ratio) {
    TPhaseMeter f;
    ApplyMainWindowDesign(f);
    f.resize(m.size());
    f.SetValue(m.Value());
    return f.PaintToImage(Ratio);
}
QImage FreshLamp(const TLedsMeter& m, double Ratio) {
    TLedsMeter f;
    ApplyMainWindowDesign(f);
    f.resize(m.size());
    f.SetValue(m.Value());
    f.SetOnColor(m.OnColor());
    return f.PaintToImage(Ratio);
}

TEST_F(Window, WritesThatChangeNothingPaintNothing) {
    // Lamp and centre-scale meter: the same value again, or a value that
    // gives the same picture.
    lamp.SetValue(0);
    phase.SetValue(50);
    Settle();
    log.Paints.clear();
    lamp.SetValue(0);
    lamp.SetValue(1); // the same brightness (127) as 0
    lamp.SetOnColor(clLime);
    phase.SetValue(50);
    Settle();
    EXPECT_EQ(log.Paints[&lamp], 0);
    EXPECT_EQ(log.Paints[&phase], 0);

    // A lamp that changes colour repaints its circle only.
    log.Area.clear();
    lamp.SetValue(lamp.Max());
    Settle();
    EXPECT_EQ(log.Paints[&lamp], 1);
    EXPECT_LE(log.Area[&lamp], 18 * 18); // the circle in (14, 2, 28, 16) and its edge

    // Level bar meter: paints while the peak is held and while it falls, none
    // once it rests with the same readings.
    vertical.SetLevels(100, 100, 200, 200);
    Settle();
    std::vector<int> paints;
    for (int i = 0; i < 20; ++i) {
        log.Paints.clear();
        vertical.SetLevels(100, 100, 50, 50); // lower peaks: not taken
        Settle();
        paints.push_back(log.Paints[&vertical]);
    }
    // Held 5 more paints, then falls by 12 ten times, to 80 <= 100 - 12, and rests.
    int held_and_falling = 0;
    while (held_and_falling < int(paints.size()) && paints[held_and_falling] == 1)
        ++held_and_falling;
    EXPECT_EQ(held_and_falling, 5 + 10);
    for (std::size_t i = held_and_falling; i < paints.size(); ++i) EXPECT_EQ(paints[i], 0) << i;
    EXPECT_EQ(vertical.Channel1().Peek, 80);
    EXPECT_EQ(vertical.Channel1().Hold, 0);

    // A hold still running is due its steps even when no LED changes.
    vertical.SetLevels(100, 100, 81, 81);
    Settle();
    log.Paints.clear();
    vertical.SetLevels(100, 100, 0, 0);
    Settle();
    EXPECT_EQ(log.Paints[&vertical], 1);
    EXPECT_EQ(vertical.Channel1().Hold, 4);
}

TEST_F(Window, ScreenShowsTheFullPictureAfterEveryFrame) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int level[3] = {120, 130, 90};
    const int frames = 300;
    log.Area.clear();
    for (int frame = 0; frame < frames; ++frame) {
        // Now and then an exposure of part of a control between two frames.
        if (pick(0, 9) == 0) {
            QWidget* w[] = {&vertical, &horizontal, &phase, &lamp};
            QWidget& c = *w[pick(0, 3)];
            c.repaint(
                QRect(pick(0, c.width() - 1), pick(0, c.height() - 1), pick(1, 40), pick(1, 40)));
        }
        for (int& l : level) l = std::clamp(l + pick(-15, 15), 0, 255);
        vertical.SetLevels(level[0], level[1], level[0] + pick(0, 20), level[1] + pick(0, 20));
        horizontal.SetLevels(level[2], 0, level[2] + pick(0, 20), 0);
        phase.SetValue(std::clamp(phase.Value() + pick(-4, 4), 0, 100));
        const int r = pick(0, 3);
        lamp.SetValue(r == 0 ? 0 : r == 1 ? lamp.Max() : lamp.Value());
        // The pictures the paints of this frame must show.
        const double ratio = Ratio();
        const QImage expected[] = {FreshPeek(vertical, ratio), FreshPeek(horizontal, ratio),
                                   FreshPhase(phase, ratio), FreshLamp(lamp, ratio)};
        QApplication::processEvents();
        const QWidget* shown[] = {&vertical, &horizontal, &phase, &lamp};
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(Differences(Screen(*shown[k]), expected[k]), 0)
                << shown[k]->metaObject()->className() << " #" << k << ", frame " << frame;
    }
    // Each frame repainted only a small part of the meters.
    for (const QWidget* w : std::initializer_list<const QWidget*>{&vertical, &horizontal, &phase}) {
        const long long full = static_cast<long long>(w->width()) * w->height() * frames;
        EXPECT_LT(log.Area[const_cast<QWidget*>(w)], full / 4) << w->metaObject()->className();
    }
}

} // namespace
