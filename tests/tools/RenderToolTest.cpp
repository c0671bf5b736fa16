// velquist-render draws what the controls draw: the worked examples checked on
// its PNG files, pixel-equal pictures against the controls themselves, and
// its refusals (one line on standard error, status 2, no file).
#include "meters/LedsMeter.h"
#include "meters/MainWindowDesign.h"
#include "meters/PeekMeter.h"
#include "tests/meters/MeterPictures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the velquist-render program as a separate process and judges it by its exit status, its
// standard error and the PNG it leaves. Tests of accepted arguments go through RenderOk, which
// calls Render and checks for status 0 and a readable picture; the refusal test calls Render
// itself and reads status and stderrText, which hold the results of the latest run only. The
// pictures are then given to the shared Expect helpers or compared with what a control set up the
// same way paints in this process.
struct RenderTool : ::testing::Test {
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    QString out = dir.filePath(QStringLiteral("out.png"));
    QString stderrText;
    int status = -1;

    QImage Render(const QStringList& Args) {
        // Runs within a test share one output path. Without the removal, a run that writes nothing
        // would hand back the previous picture, and the refusal test could not tell that no file
        // was made.
        QFile::remove(out);
        QProcess p;
        // The output option goes last, so in a case that ends in an option without its value, such
        // as "--scale", the next argument the tool sees is "-o".
        p.start(QStringLiteral(VELQUIST_RENDER), Args + QStringList{QStringLiteral("-o"), out});
        // A failed start or a run longer than 60 seconds is recorded here, but the function goes
        // on and still returns an image.
        EXPECT_TRUE(p.waitForFinished(60000));
        // A crashed tool gives -1, which matches neither the 0 of RenderOk nor the 2 of a refusal.
        status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        stderrText = QString::fromUtf8(p.readAllStandardError());
        // The image is null when the file is absent or cannot be decoded; RenderOk and the refusal
        // test both rely on that.
        return QImage(out);
    }
    // The checks do not stop the test, so a caller may get a null image after a failure has been
    // recorded.
    QImage RenderOk(const QStringList& Args) {
        QImage img = Render(Args);
        EXPECT_EQ(status, 0) << Args.join(' ').toStdString() << ": " << stderrText.toStdString();
        EXPECT_FALSE(img.isNull()) << Args.join(' ').toStdString();
        return img;
    }
    QString Bitmap(const char* Name, Qt::GlobalColor Colour) {
        // One plain colour throughout, so the picture can be scaled to any size and its pixels
        // still have a known value.
        QImage img(7, 5, QImage::Format_RGB32);
        img.fill(Colour);
        const QString path = dir.filePath(QString::fromLatin1(Name));
        EXPECT_TRUE(img.save(path, "BMP"));
        return path;
    }
};

// QImage's comparison also takes the pixel format into account, and a PNG may load in another
// format than the control paints in. Bringing both sides to RGB32 leaves only size and colours to
// compare.
QImage RGB(const QImage& i) {
    return i.convertToFormat(QImage::Format_RGB32);
}

TEST_F(RenderTool, WorkedExamplesOfTheLevelBarMeter) {
    ExpectVerticalExample(RenderOk({"TPeekMeter", "--size", "80x166", "--form"}));
    ExpectHorizontalExample(
        RenderOk({"TPeekMeter", "--size", "180x40", "--form", "--set", "Kind=sbHorizontal"}));
}

TEST_F(RenderTool, WorkedExamplesOfTheCentreScaleMeters) {
    ExpectCentreScaleExample(RenderOk({"TPhaseMeter", "--size", "180x40", "--form"}), clRed,
                             clMaroon);
    ExpectCentreScaleExample(RenderOk({"TStereoMeter", "--size", "180x40", "--form"}), clLime,
                             clGreen);
    ExpectCentreScaleExample(RenderOk({"TStereoMeter", "--size", "180x41", "--form"}), clLime,
                             clGreen);
}

TEST_F(RenderTool, WorkedExampleOfTheLamp) {
    const struct {
        const char* value;
        int green;
    } cases[] = {{"Value=0", 127}, {"Value=127", 190}, {"Value=255", 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ExpectLampExample(RenderOk({"TLedsMeter", "--size", "45x40", "--form", "--set", c.value}),
                          c.green);
    }
}

TEST_F(RenderTool, WorkedExamplesOfTheLogoPanel) {
    const QString bmp = Bitmap("logo.bmp", Qt::red);
    const QString image = QStringLiteral("Image=") + bmp;
    // The square is the panel's height less 2 pixels above and below, 40 - 4 = 36, and is centred
    // across the width: (80 - 36) / 2 = 22 here and (200 - 36) / 2 = 82 for the wide panel below.
    // The 7 by 5 source picture does not keep its proportions.
    ExpectLogoSquare(RenderOk({"TLogoImage", "--size", "80x40", "--form", "--set", image}),
                     QRect(22, 2, 36, 36), clRed, clBlack);
    ExpectLogoSquare(
        RenderOk({"TLogoImage", "--size", "200x40", "--set", image, "--set", "BackColor=clBlue"}),
        QRect(82, 2, 36, 36), clRed, clBlue);
}

// JPEG logos load through the program's picture loader, whatever the letter case.
TEST_F(RenderTool, LogoPanelTakesJpegPictures) {
    QImage picture(40, 40, QImage::Format_RGB888);
    picture.fill(Qt::red);
    const QString jpeg = dir.filePath(QStringLiteral("logo.JPG"));
    ASSERT_TRUE(picture.save(jpeg, "JPEG", 95));
    const QImage png = RenderOk(
        {"TLogoImage", "--size", "80x40", "--form", "--set", QStringLiteral("Image=") + jpeg});
    const QColor centre = png.pixelColor(40, 20);
    // JPEG is lossy, so the centre only has to be close to pure red.
    EXPECT_GT(centre.red(), 240);
    EXPECT_LT(centre.green() + centre.blue(), 30);
    // Column 10 lies left of the logo square, which starts at 22 for this size, so the background
    // must show there.
    EXPECT_EQ(png.pixelColor(10, 20), QColor(Qt::black));
}

// Settings in order, every --levels call in order and several paints give
// exactly the picture of a control treated the same way.
TEST_F(RenderTool, SameAsTheControlAfterLevelsAndPaints) {
    // Some values are written differently from the calls below on purpose: "+20" must be read as
    // 20, and 0x00FFFF must give clYellow, which means that the lowest byte of the number is red.
    // Read the other way round it would be cyan.
    const QImage png = RenderOk({"TPeekMeter", "--size",
                                 "180x40",     "--form",
                                 "--set",      "Kind=sbHorizontal",
                                 "--set",      "Caption=Mono",
                                 "--set",      "Border=bs3D",
                                 "--set",      "FontColor=0x00FFFF",
                                 "--set",      "PeekSpeed=+20",
                                 "--levels",   "100,0,200,0",
                                 "--levels",   "50,0,150,0",
                                 "--paints",   "9"});
    TPeekMeter m;
    ApplyMainWindowDesign(m);
    m.resize(180, 40);
    m.SetKind(sbHorizontal);
    m.SetCaption(QStringLiteral("Mono"));
    m.SetBorder(bs3D);
    m.SetFontColor(clYellow);
    m.SetPeekSpeed(20);
    m.SetLevels(100, 0, 200, 0);
    m.SetLevels(50, 0, 150, 0);
    QImage mine;
    // Painting moves the peak along, so the control needs as many paints as the tool was told to
    // make; only the last picture is compared. The peak starts from the 200 of the first
    // SetLevels, and 200 - 3 x 20 = 140.
    for (int i = 0; i < 9; ++i) mine = m.PaintToImage();
    EXPECT_EQ(m.Channel1().Peek, 140); // held for 6 paints, then fell 3 times by 20
    EXPECT_EQ(RGB(png), RGB(mine));

    TLedsMeter lamp;
    ApplyMainWindowDesign(lamp);
    lamp.resize(60, 50);
    lamp.SetOnColor(clRed);
    // The degree sign checks that a character outside ASCII gets through the command line
    // unchanged.
    lamp.SetCaption(QStringLiteral("Phase \u00B0"));
    EXPECT_EQ(RGB(RenderOk({"TLedsMeter", "--size", "60x50", "--form", "--set", "OnColor=clRed",
                            "--set", "Caption=Phase \u00B0"})),
              RGB(lamp.PaintToImage()));
}

// --scale F draws at device pixel ratio F: W x F by H x F pixels with the
// layout of W by H, the same picture as the control's own at that ratio.
TEST_F(RenderTool, ScaleDrawsAtDeviceResolution) {
    ExpectVerticalExampleAt2(
        RenderOk({"TPeekMeter", "--size", "80x166", "--form", "--scale", "2"}));
    ExpectCentreScaleExampleAt2(
        RenderOk({"TPhaseMeter", "--size", "180x40", "--form", "--scale", "2.0"}), clRed, clMaroon);
    // A ratio of 1 must change nothing against leaving the option out.
    EXPECT_EQ(RGB(RenderOk({"TLedsMeter", "--size", "45x40", "--form", "--scale", "1"})),
              RGB(RenderOk({"TLedsMeter", "--size", "45x40", "--form"})));

    const QImage png =
        RenderOk({"TPeekMeter", "--size", "180x40", "--form", "--set", "Kind=sbHorizontal", "--set",
                  "Caption=Mono", "--levels", "100,0,200,0", "--paints", "3", "--scale", "1.5"});
    // 180 x 1.5 = 270 and 40 x 1.5 = 60.
    EXPECT_EQ(png.size(), QSize(270, 60));
    TPeekMeter m;
    ApplyMainWindowDesign(m);
    m.resize(180, 40);
    m.SetKind(sbHorizontal);
    m.SetCaption(QStringLiteral("Mono"));
    m.SetLevels(100, 0, 200, 0);
    QImage mine;
    // The control keeps its size of 180 by 40; the ratio is given to each paint instead, as a
    // resize to 270 by 60 would change the layout.
    for (int i = 0; i < 3; ++i) mine = m.PaintToImage(1.5);
    EXPECT_EQ(RGB(png), RGB(mine));

    const QString bmp = Bitmap("logo.bmp", Qt::red);
    // The square of the 80 by 40 panel with its place and size doubled: 22 becomes 44, 2 becomes 4
    // and 36 becomes 72.
    ExpectLogoSquare(RenderOk({"TLogoImage", "--size", "80x40", "--form", "--set",
                               QStringLiteral("Image=") + bmp, "--scale", "2"}),
                     QRect(44, 4, 72, 72), clRed, clBlack);
}

TEST_F(RenderTool, RefusesWithOneLineAndNoFile) {
    const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
    const QString notBmp = dir.filePath(QStringLiteral("text.bmp"));
    const QString notJpeg = dir.filePath(QStringLiteral("text.jpeg"));
    // These two exist and have a picture's suffix but no picture inside; the missing path is never
    // created, so failing to open and failing to decode are both tried.
    for (const QString& path : {notBmp, notJpeg}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a picture\n");
    }
    // Apart from the fault under test the arguments are ordinary. Several sit just past a limit:
    // 2147483648 is one more than a signed 32-bit number holds, and 0x1000000 is one more than
    // three colour bytes hold. Others name something that only another control takes, such as
    // OnColor and --levels, which belong to TLedsMeter and TPeekMeter. 8000x8000 at scale 2 would
    // be 16000 x 16000 = 256 million pixels, and 80 x 0.001 leaves less than one.
    const QStringList cases[] = {
        {"TBogusMeter", "--size", "80x40"},
        {"TPeekMeter", "--size", "80x40", "--set", "Bogus=1"},
        {"TPeekMeter", "--size", "80x40", "--set", "width=10"}, // not a published property
        {"TPeekMeter", "--size", "80x40", "--set", "OnColor=clRed"},
        {"TPeekMeter", "--size", "80x40", "--set", "Max=abc"},
        {"TPeekMeter", "--size", "80x40", "--set", "Max=2147483648"},
        {"TPeekMeter", "--size", "80x40", "--set", "Max="},
        {"TPeekMeter", "--size", "80x40", "--set", "BackColor=clPink"},
        {"TPeekMeter", "--size", "80x40", "--set", "BackColor=0x1000000"},
        {"TPeekMeter", "--size", "80x40", "--set", "Border=bsFancy"},
        {"TPeekMeter", "--size", "80x40", "--set", "Kind"},
        {"TPeekMeter", "--size", "80x40", "--levels", "1,2,3"},
        {"TPeekMeter", "--size", "80x40", "--levels", "1,2,3,4,5"},
        {"TPeekMeter", "--size", "80x40", "--levels", "1,2,x,4"},
        {"TLedsMeter", "--size", "80x40", "--levels", "1,2,3,4"},
        {"TPeekMeter", "--size", "0x40"},
        {"TPeekMeter", "--size", "80"},
        {"TPeekMeter", "--size", "80x-4"},
        {"TPeekMeter", "--size", "20000x20000"},
        {"TPeekMeter", "--size", "80x40", "--paints", "0"},
        {"TPeekMeter", "--size", "80x40", "--frobnicate"},
        {"TPeekMeter", "--size", "80x40", "--scale", "0"},
        {"TPeekMeter", "--size", "80x40", "--scale", "-2"},
        {"TPeekMeter", "--size", "80x40", "--scale", "two"},
        {"TPeekMeter", "--size", "80x40", "--scale", "2x"},
        {"TPeekMeter", "--size", "80x40", "--scale", "nan"},
        {"TPeekMeter", "--size", "80x40", "--scale", "17"},
        {"TPeekMeter", "--size", "80x40", "--scale", "0.001"}, // no pixel left
        {"TPeekMeter", "--size", "8000x8000", "--scale", "2"}, // too many pixels
        {"TPeekMeter", "--size", "80x40", "--scale"},
        {"TPeekMeter"},
        {"TLogoImage", "--size", "80x40", "--set", "Image=" + missing},
        {"TLogoImage", "--size", "80x40", "--set", "Image=" + notBmp},
        {"TLogoImage", "--size", "80x40", "--set", "Image=" + notJpeg},
    };
    for (const QStringList& args : cases) {
        const QImage img = Render(args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_EQ(status, 2) << what;
        EXPECT_TRUE(img.isNull()) << what;
        EXPECT_FALSE(QFile::exists(out)) << what;
        // One newline together with the prefix checked below means a single, finished line of the
        // tool's own.
        EXPECT_EQ(stderrText.count('\n'), 1) << what << ": " << stderrText.toStdString();
        EXPECT_TRUE(stderrText.startsWith(QStringLiteral("velquist-render: "))) << what;
    }
}

} // namespace
