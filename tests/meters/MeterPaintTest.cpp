// The controls on screen: a paint shows exactly the off-screen picture, over
// every pixel, and repaint requests are merged.
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"
#include "tests/meters/MeterPictures.h"

#include <QApplication>
#include <QPixmap>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(MeterPaint, ScreenShowsTheOffScreenPicture) {
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    // PaintToImage is called on the concrete type, so each row pairs a factory with a function
    // that casts back. The static_cast is valid only while both name the same class; change them
    // together.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QImage(QWidget&)> picture;
    } cases[] = {
        {"TPeekMeter",
         [] {
             auto m = std::make_unique<TPeekMeter>();
             ApplyMainWindowDesign(*m);
             // The last two arguments are peaks. Passing 0 raises none, whereas a raised peak
             // would step down with on-screen paints and could make the two pictures differ.
             m->SetLevels(120, 200, 0, 0);
             m->resize(80, 166);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TPeekMeter&>(w).PaintToImage(); }},
        {"TPhaseMeter",
         [] {
             auto m = std::make_unique<TPhaseMeter>();
             ApplyMainWindowDesign(*m);
             m->resize(180, 40);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TPhaseMeter&>(w).PaintToImage(); }},
        {"TStereoMeter",
         [] {
             auto m = std::make_unique<TStereoMeter>();
             ApplyMainWindowDesign(*m);
             m->resize(180, 41);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TStereoMeter&>(w).PaintToImage(); }},
        {"TLedsMeter",
         [] {
             auto m = std::make_unique<TLedsMeter>();
             ApplyMainWindowDesign(*m);
             m->resize(45, 40);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TLedsMeter&>(w).PaintToImage(); }},
        {"TLogoImage",
         [&logo] {
             auto m = std::make_unique<TLogoImage>();
             m->SetImage(logo);
             m->SetBackColor(clBlue);
             m->resize(80, 40);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TLogoImage&>(w).PaintToImage(); }},
    };
    for (const auto& c : cases) {
        auto w = c.make();
        // The off-screen picture is taken while the control has no parent, at the size its factory
        // set; the parent is then built around that size.
        const QImage offScreen = c.picture(*w);
        // A window of another colour behind it: every pixel must come from the control.
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, QColor(1, 2, 3));
        parent.setPalette(pal);
        parent.resize(w->size() + QSize(10, 10));
        w->setParent(&parent);
        w->move(5, 5);
        // The parent is 10 pixels larger each way and the control sits at (5, 5), so the grabbed
        // rectangle covers the control exactly and none of the border around it.
        const QImage screen = parent.grab(QRect(QPoint(5, 5), w->size())).toImage();
        EXPECT_EQ(Differences(screen, offScreen), 0) << c.name;
        // A parent widget deletes its children, and parent is destroyed before w at the end of the
        // pass. Without this release the control would be deleted twice. The check above is an
        // EXPECT, so a failed comparison still gets here.
        w->setParent(nullptr);
    }
}

TEST(MeterPaint, RepaintRequestsAreMerged) {
    TPeekMeter m;
    m.resize(40, 100);
    m.show();
    // The paints caused by showing the window are worked off first; one left pending would
    // otherwise take a step of the peak set below.
    QApplication::processEvents();
    QApplication::processEvents();
    // With no delay and a speed of 10, a paint lowers the peak by 10 at once, which turns the peak
    // into a paint counter: one paint leaves 90, two would leave 80.
    m.SetPeekDelai(0);
    m.SetPeekSpeed(10);
    m.SetLevels(0, 0, 100, 0);
    for (int i = 0; i < 5; ++i) {
        m.SetLevels(0, 0, 50, 0); // lower peaks: stored levels only, one more request each
        m.SetBackColor(clBlack);
    }
    // Still 100 after all the calls, so none of them painted straight away; the requests wait for
    // the event loop.
    EXPECT_EQ(m.Channel1().Peek, 100);
    QApplication::processEvents();
    EXPECT_EQ(m.Channel1().Peek, 90); // one paint for all of them
}

} // namespace
