// The controls on a screen scaled by 2 (this test runs with QT_SCALE_FACTOR=2):
// the off-screen pictures are made at device resolution and reach the screen
// pixel for pixel, while the controls keep their logical sizes.
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/LoudnessStrip.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "tests/meters/MeterPictures.h"

#include <QPixmap>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Runs each kind of control through one table of cases: a case builds the control, asks it for its
// off-screen picture, then places it in a coloured parent and grabs that area as the screen would
// show it. The two images must agree in every pixel, so a second scaling or a shift between
// painting and showing would count as differences. For two of the meters the grabbed image also
// goes through the worked examples at a ratio of 2.
TEST(MeterOnScaledScreen, ScreenShowsTheDeviceResolutionPicture) {
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    struct Case {
        const char* name;
        QSize size;
        // make and picture of one row belong together: picture casts the widget to the type that
        // make built, with no check at run time.
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QImage(QWidget&)> picture;
    } cases[] = {
        {"TPeekMeter",
         {80, 166},
         [] {
             auto m = std::make_unique<TPeekMeter>();
             ApplyMainWindowDesign(*m);
             m->SetKind(sbVertical);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TPeekMeter&>(w).PaintToImage(); }},
        {"TPhaseMeter",
         {180, 40},
         [] {
             auto m = std::make_unique<TPhaseMeter>();
             ApplyMainWindowDesign(*m);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TPhaseMeter&>(w).PaintToImage(); }},
        {"TLedsMeter",
         {45, 40},
         [] {
             auto m = std::make_unique<TLedsMeter>();
             ApplyMainWindowDesign(*m);
             m->SetCaption(QStringLiteral("Mono"));
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TLedsMeter&>(w).PaintToImage(); }},
        {"TLogoImage",
         {80, 40},
         [&logo] {
             auto m = std::make_unique<TLogoImage>();
             m->SetImage(logo);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TLogoImage&>(w).PaintToImage(); }},
        {"TLoudnessStrip",
         {300, 40},
         [] {
             auto m = std::make_unique<TLoudnessStrip>();
             ApplyMainWindowDesign(*m);
             TLoudnessReadings r;
             r.Momentary = -23;
             r.Integrated = -12.5;
             r.TruePeak = -0.3;
             m->SetReadings(r);
             return std::unique_ptr<QWidget>(std::move(m));
         },
         [](QWidget& w) { return static_cast<TLoudnessStrip&>(w).PaintToImage(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        // A colour unlike the meters' own, so that a pixel the control leaves unpainted shows up
        // in the comparison.
        pal.setColor(QPalette::Window, QColor(1, 2, 3));
        parent.setPalette(pal);
        // Leaves a margin of 5 logical pixels on each side of the control placed at (5, 5).
        parent.resize(c.size + QSize(10, 10));
        auto w = c.make();
        w->setParent(&parent);
        w->setGeometry(QRect(QPoint(5, 5), c.size));
        ASSERT_EQ(w->devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 is not in effect";

        // No ratio is passed, so the 2.0 expected below has to come from the widget itself.
        const QImage offScreen = c.picture(*w);
        EXPECT_EQ(offScreen.size(), c.size * 2);
        EXPECT_EQ(offScreen.devicePixelRatio(), 2.0);
        EXPECT_EQ(w->size(), c.size);

        // The rectangle is in logical pixels: 80 by 166 gives a pixmap of 160 by 332.
        const QPixmap shot = parent.grab(QRect(QPoint(5, 5), c.size));
        EXPECT_EQ(shot.devicePixelRatio(), 2.0);
        const QImage screen = shot.toImage();
        // Differences returns -1 for unequal sizes, so 0 also proves that the sizes match.
        EXPECT_EQ(Differences(screen, offScreen), 0);
        if (std::string(c.name) == "TPeekMeter") ExpectVerticalExampleAt2(screen);
        if (std::string(c.name) == "TPhaseMeter")
            ExpectCentreScaleExampleAt2(screen, clRed, clMaroon);
        // Detached from the parent, the control is owned by the unique_ptr alone.
        w->setParent(nullptr);
    }
}

} // namespace
