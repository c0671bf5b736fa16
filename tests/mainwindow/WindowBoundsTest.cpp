// The main window's bounds and LED count against values that no screen can
// show: from the settings file, the "Leds number" dialog and screen changes.
#include "mainwindow/ScreenFit.h"
#include "mainwindow/Unit1.h"
#include "meters/PeekMeter.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <string>

namespace {

// Asked anew on each call, since the form may have moved to another screen.
QRect Available(const TForm1* Form) {
    return Form->screen()->availableGeometry();
}

// The outer bounds lie on the screen, with at least the minimum client area.
void ExpectUsable(const TForm1* Form, const char* What) {
    // The position check takes the frame with its borders, the two size checks the client area
    // without them.
    EXPECT_TRUE(Available(Form).contains(Form->frameGeometry()))
        << What << ": " << Form->frameGeometry().x() << "," << Form->frameGeometry().y() << " "
        << Form->width() << "x" << Form->height();
    EXPECT_GE(Form->width(), MinimumClientSize.width()) << What;
    EXPECT_GE(Form->height(), MinimumClientSize.height()) << What;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The keys are whole lines of the [velquist] section, each ending in a newline.
struct BoundsCase {
    const char* name;
    const char* keys;
};

struct SavedBounds : MainWindow, ::testing::WithParamInterface<BoundsCase> {
    SavedBounds() : MainWindow(false) {}
};

TEST_P(SavedBounds, GiveAUsableWindowAndStayInTheFile) {
    const QByteArray text = QByteArray("[velquist]\n") + GetParam().keys;
    WriteIni(text);
    // The file has to be written before this call, as the bounds under test come from it.
    Start(true);
    ExpectUsable(form, GetParam().name);
    // The placement held in memory follows the corrected window, measured with its frame, while
    // the file keeps the unusable values.
    EXPECT_EQ(form->SavedPlacement.Width, form->frameGeometry().width());
    EXPECT_EQ(ReadIni(), text); // until the user saves
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedBounds,
    ::testing::Values(
        BoundsCase{"Huge", "Left=200\nTop=200\nWidth=30000\nHeight=30000\n"},
        BoundsCase{"Int32Max", "Width=2147483647\nHeight=2147483647\n"},
        BoundsCase{"Zero", "Width=0\nHeight=0\n"}, BoundsCase{"One", "Width=1\nHeight=1\n"},
        BoundsCase{"Minus100", "Width=-100\nHeight=-100\n"}, BoundsCase{"Height24", "Height=24\n"},
        BoundsCase{"EveryKeyInt32Min",
                   "Top=-2147483648\nLeft=-2147483648\nWidth=-2147483648\n"
                   "Height=-2147483648\nWindowState=-2147483648\nLedsNumbers=-2147483648\n"},
        BoundsCase{"PositionInt32Max", "Left=2147483647\nTop=2147483647\n"},
        BoundsCase{"PositionMinusInt32Max", "Left=-2147483647\nTop=-2147483647\n"},
        BoundsCase{"BeyondTheScreen", "Left=2000\nTop=1500\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, SavedSizeOfNoScreenOpensAtTheDefaultSizeOnThePrimaryScreen) {
    // A default-constructed placement supplies the size expected below.
    const TSavedPlacement design;
    // One impossible side is enough: in the second case Height=100 is dropped along with the
    // width. The saved position (20, 20) goes too, as the window is centred.
    for (const char* keys : {"Width=30000\nHeight=30000\n", "Width=2147483647\nHeight=100\n"}) {
        // The window of the previous round must be gone before the file is rewritten, so that the
        // next start reads this round's keys.
        window.reset();
        const QByteArray text = QByteArray("[velquist]\nLeft=20\nTop=20\n") + keys;
        WriteIni(text);
        Start(true);
        EXPECT_EQ(form->frameGeometry().size(), QSize(design.Width, design.Height)) << keys;
        EXPECT_EQ(form->frameGeometry().center(),
                  QGuiApplication::primaryScreen()->availableGeometry().center())
            << keys;
        EXPECT_EQ(ReadIni(), text);
    }
}

TEST_F(MainWindow, SavedSizeIsKeptWhereOnlyThePositionIsOffTheScreen) {
    window.reset();
    WriteIni("[velquist]\nLeft=5000\nTop=4000\nWidth=330\nHeight=210\n");
    Start(true);
    // Width and Height in the file count the frame, so they are compared with the frame's size.
    EXPECT_EQ(form->frameGeometry().size(), QSize(330, 210));
    ExpectUsable(form, "moved");
}

TEST_F(MainWindow, LedsNumberRefusesMoreLedsThanTheScreenShows) {
    QStringList refusals;
    // These two callbacks take the place of the dialogs, so the test runs without a user. The
    // answer is captured by reference and read at each trigger; returning true accepts it.
    form->ShowLedsRefusal = [&](const QString& text) { refusals << text; };
    QString answer;
    form->AskLedsNumber = [&](QString& text) {
        text = answer;
        return true;
    };
    const std::int32_t most = form->LedCountLimit();
    EXPECT_EQ(most, MaxLedCount(Available(form)));
    answer = "2147483647";
    form->Ledsnumber1->trigger();
    // A refused answer leaves the count as it was; it is not cut to the limit.
    EXPECT_EQ(form->LedCount, 40);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QString::number(most))) << refusals[0].toStdString();
    form->Advenced1->trigger();
    ExpectUsable(form, "advanced");

    answer = QString::number(most); // the largest count is taken
    form->Ledsnumber1->trigger();
    EXPECT_EQ(form->LedCount, most);
    // Still the one refusal from before: the limit itself is allowed.
    EXPECT_EQ(refusals.size(), 1);
}

TEST_F(MainWindow, AdvencedWidthNeverLeavesTheScreen) {
    // Counts the dialog refuses, straight into the option state.
    for (std::int32_t count : {100000, INT32_MAX}) {
        // Setting the field directly passes by the dialog's check, so the width must be bounded
        // when the view is laid out, even for a count whose width in pixels would overflow 32
        // bits.
        form->LedCount = count;
        form->Advenced1->trigger();
        // Lets pending resize events take effect before the width is read.
        QApplication::processEvents();
        EXPECT_LE(form->frameGeometry().width(), Available(form).width()) << count;
        EXPECT_GE(form->width(), MinimumClientSize.width()) << count;
        // The second trigger switches the view back, where the minimum width must hold as well.
        form->Advenced1->trigger();
        QApplication::processEvents();
        EXPECT_GE(form->width(), MinimumClientSize.width()) << count;
    }
}

TEST_F(MainWindow, LoadCutsTheLedCountToTheScreen) {
    window.reset();
    const QByteArray text = "[velquist]\nLedsNumbers=2147483647\nAdvenced=1\n";
    WriteIni(text);
    Start(true);
    // Unlike the dialog, which refuses such a number and keeps the old count, loading takes the
    // largest count that fits. The file still holds the large number afterwards.
    EXPECT_EQ(form->LedCount, form->LedCountLimit());
    ExpectUsable(form, "advanced from the file");
    EXPECT_EQ(ReadIni(), text);
}

TEST_F(MainWindow, ScreenChangeBringsBackAWindowLeftOutside) {
    const QRect area = Available(form);
    // QRect::right() is the last column inside, so columns right - 100 to right, 101 of them,
    // remain visible.
    form->move(area.right() - 100, area.top() + 20); // usable: stays
    QApplication::processEvents();
    // Read back after the events, as the window system may place the window differently from what
    // was asked.
    const QPoint partly = form->pos();
    form->KeepOnScreen();
    EXPECT_EQ(form->pos(), partly);
    form->move(area.right() + 500, area.bottom() + 300); // as after a screen shrank under it
    QApplication::processEvents();
    // Taken before the correction, to show below that the window is only moved and not resized.
    const QSize size = form->frameGeometry().size();
    form->KeepOnScreen();
    QApplication::processEvents();
    ExpectUsable(form, "brought back");
    EXPECT_EQ(form->frameGeometry().size(), size);
}

} // namespace
