// The loudness strip in the main window: the "Loudness" option and its key,
// the window unchanged while it is off, the feed of the captured audio and
// the ways the measurement starts anew.
#include "engine/LoudnessMeter.h"
#include "meters/LoudnessStrip.h"
#include "meters/PeekMeter.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Passes false to the base, so no window exists when a test body begins and form stays null until
// the test calls Start, which lets a test write its settings file first.
struct LoudnessWindow : MainWindow {
    LoudnessWindow() : MainWindow(false) {}

    // Interleaved stereo: a 1 kHz sine of peak Dbfs on both channels, from frame First on.
    static std::vector<std::int16_t> Tone(double Dbfs, std::size_t Frames, std::size_t First = 0) {
        std::vector<std::int16_t> s(2 * Frames);
        // Full scale is 32768, so Dbfs -6 gives a peak of about 16423. The level has to stay below
        // 0: at 0 the peak of 32768 would pass the largest 16-bit sample, 32767.
        const double a = 32768 * std::pow(10.0, Dbfs / 20);
        // 441 frames at 44100 Hz are 10 ms, ten whole periods of the sine, so the callers'
        // multiples of 441 end where a period ends. Adding First to the index keeps the phase for
        // a tone made in pieces.
        for (std::size_t i = 0; i < Frames; ++i)
            s[2 * i] = s[2 * i + 1] = static_cast<std::int16_t>(
                std::lrint(a * std::sin(2 * std::numbers::pi * 1000 * double(First + i) / 44100)));
        return s;
    }
    // Records Samples into the window's capture stream and lets the buffers through.
    void Record(const std::vector<std::int16_t>& Samples) {
        const std::size_t bytes = Samples.size() * sizeof(std::int16_t);
        // Splits the samples into pieces of at most CaptureBufferBytes, the last one cut to what
        // is left. An empty vector records nothing.
        for (std::size_t at = 0; at < bytes; at += CaptureBufferBytes) {
            wave.Record(form->Streams().WaveInHandle,
                        reinterpret_cast<const char*>(Samples.data()) + at,
                        std::min<std::size_t>(CaptureBufferBytes, bytes - at));
            // Sends the posted events here, before Record returns, so that a test can compare the
            // strip's readings on its next line.
            for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
        }
    }
    // What a measurement of Samples alone reads.
    static TLoudnessReadings Measured(const std::vector<std::int16_t>& Samples) {
        // A second meter, independent of the window, gives the expected values. It takes the
        // samples in one call while the window gets them in pieces, so equal readings also show
        // that the splitting does not matter. With no samples it returns the readings of a fresh
        // meter, which the tests use as the mark of a restart.
        TLoudnessMeter m(2, 44100);
        if (!Samples.empty()) m.AddFrames(Samples.data(), Samples.size() / 2);
        return m.Readings();
    }
    QImage Picture() {
        // Pending layout and paint events have to run first, or the picture could show the state
        // before the last change.
        QApplication::processEvents();
        return form->grab().toImage();
    }
};

// The first case of each view supplies the reference picture and bounds, and the later cases of
// that view are compared with them. The order of the table therefore matters: the case without the
// key has to come first in its view, at index 0 for the normal one and index 3 for the advanced
// one.
TEST_F(LoudnessWindow, OffTheWindowIsAsItWasWithoutTheKey) {
    struct TCase {
        const char* Keys;
        bool Toggle; // "Loudness" ticked and unticked again
    } cases[] = {{"", false},
                 {"Loudness=0\n", false},
                 {"", true},
                 {"Advenced=1\n", false},
                 {"Advenced=1\nLoudness=0\n", false},
                 {"Advenced=1\n", true}};
    QImage normal, advanced;
    QList<QRect> normalBounds, advancedBounds;
    for (const TCase& c : cases) {
        WriteIni(QByteArray("[velquist]\n") + c.Keys);
        Start(true);
        if (c.Toggle) {
            form->Loudness1->trigger();
            EXPECT_TRUE(form->LoudnessStrip1->isVisible());
            form->Loudness1->trigger();
        }
        EXPECT_FALSE(form->Loudness1->isChecked());
        EXPECT_FALSE(form->LoudnessStrip1->isVisible());
        // Checked for the toggled cases too: ticking and unticking has to take the tap away again,
        // besides hiding the strip.
        EXPECT_FALSE(form->Streams().CaptureTap) << "nothing is measured while off";
        QList<QRect> bounds;
        for (TGraphicControl* m : form->DisplayControls())
            if (m->isVisible()) bounds << m->geometry();
        // The view is read from the window, so a settings line that was not understood would put
        // the case in the wrong group and fail the comparison.
        const bool adv = form->Advenced1->isChecked();
        QImage& picture = adv ? advanced : normal;
        QList<QRect>& seen = adv ? advancedBounds : normalBounds;
        // A null image means that no case of this view has run yet.
        if (picture.isNull()) {
            picture = Picture();
            seen = bounds;
        } else {
            EXPECT_EQ(Picture(), picture) << c.Keys << c.Toggle;
            EXPECT_EQ(bounds, seen) << c.Keys << c.Toggle;
        }
        // Destroys the window before the next settings file is written. Without this the
        // assignment in Start would build the next window while the old one still lives. The
        // pointer form is stale until Start sets it again.
        window.reset();
    }
}

TEST_F(LoudnessWindow, TheKeyTurnsTheStripOnAndIsSavedAsItIs) {
    WriteIni("[velquist]\nLoudness=1\n");
    Start(true);
    EXPECT_TRUE(form->Loudness1->isChecked());
    ASSERT_TRUE(form->LoudnessStrip1->isVisible());
    const QRect client = form->rect();
    const QRect strip = form->LoudnessStrip1->geometry();
    // The strip takes the bottom fifth, rounded down: at a height of 173 it would be 34 high with
    // its top at 139.
    EXPECT_EQ(strip,
              QRect(0, client.height() - client.height() / 5, client.width(), client.height() / 5));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the meter ends exactly
    // where the strip begins, with neither gap nor overlap.
    EXPECT_EQ(form->PeekMeter1->geometry().bottom() + 1, strip.top());
    form->Saveconfig1->trigger();
    // Matching from the start of the file also fixes the place of the key, directly below the
    // section line.
    EXPECT_TRUE(ReadIni().startsWith("[velquist]\nLoudness=1\n")) << ReadIni().toStdString();
    form->Loudness1->trigger();
    form->Saveconfig1->trigger();
    // Turned off, the option is written as 0; the line is not dropped.
    EXPECT_TRUE(ReadIni().startsWith("[velquist]\nLoudness=0\n")) << ReadIni().toStdString();
    window.reset();
    Start(true);
    EXPECT_FALSE(form->Loudness1->isChecked());
    EXPECT_FALSE(form->LoudnessStrip1->isVisible());
}

TEST_F(LoudnessWindow, TheStripShowsTheMeasurementOfTheCapturedAudio) {
    Start();
    // Half a second at another level than the tone below; if any of it were counted, the
    // comparison with Measured(tone) would fail.
    const std::vector<std::int16_t> before = Tone(-10, 441 * 50);
    Record(before); // while off: measured by nobody
    form->Loudness1->trigger();
    EXPECT_EQ(form->LoudnessStrip1->Readings(), Measured({}));
    // 441 * 300 frames are three seconds. A sine's mean square lies 3 dB below its peak and two
    // equal channels add 3 dB again, so a peak of -23 reads -23.0 at 1 kHz.
    const std::vector<std::int16_t> tone = Tone(-23, 441 * 300);
    Record(tone);
    const TLoudnessReadings shown = form->LoudnessStrip1->Readings();
    EXPECT_EQ(shown, Measured(tone));
    ASSERT_TRUE(shown.Integrated.has_value());
    EXPECT_EQ(form->LoudnessStrip1->ReadingText(TLoudnessItem::Integrated), "-23.0");
    // Off and on again: a new measurement.
    form->Loudness1->trigger();
    form->Loudness1->trigger();
    EXPECT_EQ(form->LoudnessStrip1->Readings(), Measured({}));
}

TEST_F(LoudnessWindow, MenuDoubleClickAndDeviceChangeStartTheMeasurementAnew) {
    Start();
    form->Loudness1->trigger();
    // Two seconds each, 24 dB apart, so that a remainder of the loud tone would show in the
    // readings of the quiet one.
    const std::vector<std::int16_t> loud = Tone(-6, 441 * 200), quiet = Tone(-30, 441 * 200);
    struct TReset {
        const char* Name;
        bool OtherStream; // a stream closed by the reset hands back what it had recorded
        std::function<void()> Run;
    } resets[] = {
        {"menu", false, [&] { form->ResetLoudness1->trigger(); }},
        {"double click", false,
         [&] {
             const QPointF at(10, 10);
             QMouseEvent e(QEvent::MouseButtonDblClick, at, form->mapToGlobal(at), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(form->LoudnessStrip1, &e);
         }},
        {"device", true, [&] { form->Inputdevice1->actions()[1]->trigger(); }},
        {"device back", true, [&] { form->Inputdevice1->actions()[0]->trigger(); }},
    };
    for (const TReset& r : resets) {
        Record(loud);
        ASSERT_EQ(form->LoudnessStrip1->Readings(), Measured(loud)) << r.Name;
        // Leaves 1000 bytes, 250 stereo frames, in the old stream without sending events, so that
        // the device change meets audio not yet handed over. None of it may reach the new
        // measurement.
        if (r.OtherStream) wave.Record(form->Streams().WaveInHandle, loud.data(), 1000);
        // Compared after the reset, since the double click is also a mouse action on a meter and
        // must not move the window.
        const int drags0 = drags;
        r.Run();
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
        EXPECT_EQ(drags, drags0) << r.Name << ": no drag";
        EXPECT_EQ(form->LoudnessStrip1->Readings(), Measured({})) << r.Name;
        Record(quiet);
        EXPECT_EQ(form->LoudnessStrip1->Readings(), Measured(quiet)) << r.Name;
        // Drops the quiet tone; otherwise the next pass would measure quiet and loud together and
        // stop at its ASSERT_EQ.
        form->ResetLoudness1->trigger();
    }
    // The strip is a meter like the others: a press drags (once the pointer
    // moves), the menu opens from it.
    EXPECT_TRUE(form->DisplayControls().contains(form->LoudnessStrip1));
    EXPECT_EQ(form->LoudnessStrip1->contextMenuPolicy(), Qt::CustomContextMenu);
    const int drags0 = drags;
    const QPointF at(10, 10), to(40, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, form->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->LoudnessStrip1, &press);
    // In a move event the button is NoButton and the held one stands in the buttons argument. The
    // pointer goes 30 pixels to the right, and press and move together have to give exactly one
    // drag.
    QMouseEvent move(QEvent::MouseMove, to, form->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form->LoudnessStrip1, &move);
    EXPECT_EQ(drags, drags0 + 1);
}

} // namespace
