/*
 * Drives a whole main window through its menu actions, key events and mouse signals, then reads
 * back geometry, ticks, captions and stream state. The fixture opens the window at 300 x 173 on a
 * simulated sound service before each test body, with a fresh folder and so without a settings
 * file. Hooks on the form stand in for the window drag and the LED count dialog, which lets the
 * tests count calls and supply answers. Much of the window's work arrives through posted events,
 * so a test runs processEvents or Deliver between a change and its checks.
 */
#include "mainwindow/Unit1.h"
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/support/SimulatedWave.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Item captions of a menu, "-" for separators, submenus in brackets.
QStringList Items(const QMenu* menu) {
    QStringList out;
    // A submenu is recognised before the check mark is looked at, so it shows in brackets without
    // a tick. Checkable items show "( )" or "(x)", which makes the list a test of the default
    // settings as well.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << "-";
        else if (a->menu())
            out << "[" + a->text() + "]";
        else
            out << a->text() + (a->isCheckable() ? (a->isChecked() ? " (x)" : " ( )") : "");
    }
    return out;
}

// No settings file exists here, so the ticks are the defaults: all options off and only the logo
// visible.
TEST_F(MainWindow, ContextMenuHasTheItemsInOrder) {
    EXPECT_EQ(Items(form->PopupMenu1), (QStringList{"Show Mixer",
                                                    "[Input device]",
                                                    "[Output device]",
                                                    "-",
                                                    "Leds number",
                                                    "Rms Level ( )",
                                                    "Advenced ( )",
                                                    "Loudness ( )",
                                                    "Reset loudness",
                                                    "[Logo]",
                                                    "-",
                                                    "Always on top ( )",
                                                    "Hide Title ( )",
                                                    "Lock ( )",
                                                    "-",
                                                    "Full screen",
                                                    "Restore",
                                                    "-",
                                                    "About",
                                                    "-",
                                                    "Save config",
                                                    "Close"}));
    EXPECT_EQ(Items(form->Logo1), (QStringList{"Visible (x)", "Load image"}));
    EXPECT_EQ(form->Fullscreen1->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(form->windowTitle(), "Velquist");
}

// One trigger has to change the tick exactly once. If a handler toggled it again after Qt had done
// so, the two changes would cancel out and the first check would fail.
TEST_F(MainWindow, CheckItemsToggleOncePerClick) {
    for (QAction* a : {form->RmsLevel1, form->AlwaysOnTop1, form->HideTitle1, form->Lockposition1,
                       form->Advenced1, form->LogoVisible1}) {
        const bool before = a->isChecked();
        a->trigger();
        EXPECT_EQ(a->isChecked(), !before) << a->text().toStdString();
        a->trigger();
        EXPECT_EQ(a->isChecked(), before) << a->text().toStdString();
    }
}

TEST_F(MainWindow, AdvencedShowsTheEightControlsAndLaysThemOut) {
    form->Advenced1->trigger();
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->LedsMeter1, form->LedsMeter2, form->LedsMeter3, form->LedsMeter4,
             form->PeekMeter2, form->PeekMeter3, form->PhaseMeter1, form->StereoMeter1})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    // Taken after the switch, because showing the advanced view can resize the window. A height of
    // 173 gives u = 34 and puts PeekMeter1 at (0, 34), 68 wide and 139 high.
    const int u = form->height() / 5;
    EXPECT_EQ(form->PeekMeter1->geometry(), QRect(0, u, 2 * u, form->height() - u));
    EXPECT_EQ(form->PeekMeter2->geometry().topLeft(), QPoint(2 * u, u));
    EXPECT_EQ(form->PeekMeter2->width(), form->width() - 2 * u);
    form->Advenced1->trigger();
    EXPECT_FALSE(form->PeekMeter2->isVisible());
    EXPECT_TRUE(form->PeekMeter1->isVisible());
}

TEST_F(MainWindow, LogoVisibleHidesTheStrip) {
    form->LogoVisible1->trigger();
    EXPECT_FALSE(form->LogoImage1->isVisible());
    // With the logo gone the meter takes the logo's fifth too and fills the client area.
    EXPECT_EQ(form->PeekMeter1->geometry(), QRect(0, 0, form->width(), form->height()));
    form->LogoVisible1->trigger();
    EXPECT_TRUE(form->LogoImage1->isVisible());
    EXPECT_EQ(form->LogoImage1->geometry(), QRect(0, 0, form->width(), form->height() / 5));
}

// Every run of full screen saves the present title state and then hides the title. The first run
// saves "shown"; the second finds the title already hidden and saves that, so Escape brings back
// the normal window but not its title.
TEST_F(MainWindow, FullScreenTwiceThenRestoreKeepsTheTitleHidden) {
    Key(Qt::Key_F11);
    EXPECT_TRUE(form->HideTitle1->isChecked());
    EXPECT_TRUE(form->TitleHiddenBeforeFullScreen == false);
    EXPECT_EQ(form->CurrentWindowState(), TWindowState::Maximized);
    form->Fullscreen1->trigger();
    EXPECT_TRUE(form->TitleHiddenBeforeFullScreen);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(form->HideTitle1->isChecked());
    EXPECT_EQ(form->CurrentWindowState(), TWindowState::Normal);
}

// Restore applies the saved title state even when full screen never ran. Three triggers leave the
// title hidden while the saved value is still false, so Restore shows it again.
TEST_F(MainWindow, RestoreWithoutFullScreenPutsBackTheSavedTitleState) {
    form->HideTitle1->trigger();
    form->HideTitle1->trigger();
    form->HideTitle1->trigger(); // hidden now; the saved state is "shown"
    form->Restore1->trigger();
    EXPECT_FALSE(form->HideTitle1->isChecked());
    EXPECT_EQ(form->CurrentWindowState(), TWindowState::Normal);
}

TEST_F(MainWindow, F11OnceRunsFullScreenOnce) {
    form->HideTitle1->trigger(); // hidden before: a second run would save "hidden" again
    form->HideTitle1->trigger();
    // The two triggers above leave the title shown, so a single run saves false. A second run from
    // the same key press would find the title hidden by the first and save true.
    Key(Qt::Key_F11);
    EXPECT_FALSE(form->TitleHiddenBeforeFullScreen);
}

// The keyboard: the window has the focus first, Tab goes through the shown
// meters in their order and back to the window, Shift+Tab the other way;
// Shift+F10 opens the menu at the focused meter, F11 still reaches the window.
TEST_F(MainWindow, TabGoesFromMeterToMeterAndShiftF10OpensTheMenuThere) {
    form->SetAdvenced(true);
    form->activateWindow();
    QApplication::processEvents();
    // An ASSERT, since press below sends to the focused widget and would pass a null pointer if
    // the window had no focus.
    ASSERT_EQ(QApplication::focusWidget(), form);
    // Sends the key to whatever has the focus at that moment and returns the widget focused
    // afterwards, so successive calls walk along the chain. The events run in between to let menus
    // and focus changes take effect.
    auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &e);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };
    // One full round starting from the window, which is why form stands last. The logo is left out
    // because it takes no focus.
    const std::vector<QWidget*> order = {
        form->PeekMeter1, form->PeekMeter2, form->PeekMeter3, form->PhaseMeter1, form->StereoMeter1,
        form->LedsMeter1, form->LedsMeter2, form->LedsMeter3, form->LedsMeter4,  form};
    for (QWidget* next : order)
        EXPECT_EQ(press(Qt::Key_Tab), next) << next->objectName().toStdString();
    // The round above ended on the window, so one step back goes to the last lamp.
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), form->LedsMeter4);
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), form->LedsMeter3);

    // The logo takes no focus; a hidden meter is passed over.
    form->SetAdvenced(false);
    // The focus was on LedsMeter3, which is hidden now. The next Tab still has to land on the
    // first meter, and from there the round has just two stops, the meter and the window.
    QApplication::processEvents();
    EXPECT_EQ(press(Qt::Key_Tab), form->PeekMeter1);
    EXPECT_EQ(press(Qt::Key_Tab), form);
    EXPECT_EQ(press(Qt::Key_Tab), form->PeekMeter1);

    EXPECT_FALSE(form->PopupMenu1->isVisible());
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    // The menu has to cover the centre of the focused meter. This tells a menu opened by the
    // keyboard at the meter from one opened at the mouse pointer.
    EXPECT_TRUE(form->PopupMenu1->geometry().contains(
        form->PeekMeter1->mapToGlobal(form->PeekMeter1->rect().center())));
    // The open menu has to be gone and its events handled before the meter gets the focus back; an
    // open popup takes the keys for itself.
    form->PopupMenu1->close();
    QApplication::processEvents();
    form->PeekMeter1->setFocus(Qt::TabFocusReason);
    // The key goes to the meter, not to the window, so full screen starts only if the key is
    // passed on from there.
    press(Qt::Key_F11);
    EXPECT_TRUE(form->HideTitle1->isChecked()) << "full screen hides the title";
}

TEST_F(MainWindow, DragOnlyWithTheLeftButtonUnlockedInTheNormalState) {
    struct {
        Qt::MouseButton button;
        bool locked;
        TWindowState state;
        int drags;
    } cases[] = {{Qt::LeftButton, false, TWindowState::Normal, 1},
                 {Qt::RightButton, false, TWindowState::Normal, 0},
                 {Qt::MiddleButton, false, TWindowState::Normal, 0},
                 {Qt::LeftButton, true, TWindowState::Normal, 0},
                 {Qt::LeftButton, false, TWindowState::Maximized, 0}};
    for (const auto& c : cases) {
        // A trigger toggles, so it is sent only when the lock differs from what the case wants.
        if (form->Lockposition1->isChecked() != c.locked) form->Lockposition1->trigger();
        form->SetWindowState(c.state);
        QApplication::processEvents();
        // Cleared after the state change, so that only the presses below are counted.
        drags = 0;
        // Emits the signal on each control directly, the hidden ones included, so each must be
        // connected to the drag. One allowed press per control gives as many drags as there are
        // controls, and a refused case gives 0.
        for (TGraphicControl* control : form->DisplayControls())
            emit control->MouseDown(c.button, {}, 1, 1);
        EXPECT_EQ(drags, c.drags * form->DisplayControls().size())
            << "button " << c.button << " locked " << c.locked;
    }
}

// Leading blanks, a sign and "$" for hexadecimal are accepted: "$1F" is 1 * 16 + 15 = 31. Text
// with a rest behind the number, empty text and 2147483648, one past the 32-bit range, leave the
// count as it was. So does "99" when the dialog is cancelled.
TEST_F(MainWindow, LedsNumberConversions) {
    struct {
        const char* text;
        bool ok;
        std::int32_t ledCount;
    } cases[] = {{"12abc", true, 40},      {"  12", true, 12}, {"$1F", true, 31},
                 {"-3", true, -3},         {"", true, 40},     {"99", false, 40},
                 {"2147483648", true, 40}, {"+7", true, 7}};
    for (const auto& c : cases) {
        // Set anew for each case, so that a refused text leaves 40 and not the result of the case
        // before.
        form->LedCount = 40;
        QString shown;
        // Stands in for the dialog. The text comes in holding the present count and goes out
        // holding the answer; the return value tells whether it was accepted.
        form->AskLedsNumber = [&](QString& text) {
            shown = text;
            text = QString::fromLatin1(c.text);
            return c.ok;
        };
        form->Ledsnumber1->trigger();
        EXPECT_EQ(shown, "40");
        EXPECT_EQ(form->LedCount, c.ledCount) << c.text;
    }
}

TEST_F(MainWindow, LedsNumberBelowTenIsTheLedSize) {
    form->AskLedsNumber = [](QString& text) {
        text = "9";
        return true;
    };
    form->Ledsnumber1->trigger();
    // The three meters take the count as their LED size and lose the spacing, the rule
    // ComputeLayout follows for counts below ten.
    for (TPeekMeter* m : {form->PeekMeter1, form->PeekMeter2, form->PeekMeter3}) {
        EXPECT_EQ(m->LedSize(), 9);
        EXPECT_EQ(m->LedSpace(), 0);
    }
    EXPECT_EQ(form->PhaseMeter1->LedSize(), 9);
    EXPECT_EQ(form->LedsMeter1->LedSize(), 1); // the lamps keep theirs
}

TEST_F(MainWindow, AdvencedResizesTheWindowForTheView) {
    // LedCount 40 with the layout's LED size s and spacing 1.
    const int h = form->height();
    // Read before the switch, because the new view lays the meters out again. At a height of 173
    // the size is (173 - 40) / 40 = 3, so with spacing 1 the expected width is 68 + 120 + 40 =
    // 228.
    const int size = form->PeekMeter1->LedSize(), space = form->PeekMeter1->LedSpace();
    form->Advenced1->trigger();
    EXPECT_EQ(form->width(), (h / 5) * 2 + 40 * size + 40 * space);
    // Below ten: three times the left/right meter's width.
    form->Advenced1->trigger();
    form->LedCount = 5;
    // Read in the normal view, where the meter spans the whole client width; the advanced view
    // would give only its narrow column.
    const int meterWidth = form->PeekMeter1->width();
    form->Advenced1->trigger();
    EXPECT_EQ(form->width(), 3 * meterWidth);
}

TEST_F(MainWindow, PlacementRecordFollowsTheNormalWindowOnly) {
    form->move(40, 50);
    form->resize(320, 180);
    QApplication::processEvents();
    EXPECT_EQ(form->SavedPlacement.WindowState, TWindowState::Normal);
    // The record holds the size with the window frame, not the client size passed to resize.
    EXPECT_EQ(form->SavedPlacement.Width, form->frameGeometry().width());
    EXPECT_EQ(form->SavedPlacement.Height, form->frameGeometry().height());
    // A copy, since the record goes on changing with the window. Maximizing may change the
    // recorded state but not the recorded size, or a later return to normal would come back at the
    // maximized size.
    const TSavedPlacement normal = form->SavedPlacement;
    form->SetWindowState(TWindowState::Maximized);
    QApplication::processEvents();
    EXPECT_EQ(form->SavedPlacement.WindowState, TWindowState::Maximized);
    EXPECT_EQ(form->SavedPlacement.Width, normal.Width);
    EXPECT_EQ(form->SavedPlacement.Height, normal.Height);
}

// The advanced view is needed here, as it alone subtracts the left column from the width. At 10 x
// 300 the column is 2 * 60 = 120 wide, which leaves the right side -110.
TEST_F(MainWindow, ZeroAndNegativeSizesLayOutWithoutFailing) {
    form->Advenced1->trigger();
    for (QSize s : {QSize(0, 0), QSize(1, 1), QSize(10, 300), QSize(3, 4)}) {
        form->resize(s);
        QApplication::processEvents();
        // Paints at once, so the drawing code runs at this very size before the next resize.
        form->repaint();
    }
    form->resize(300, 173);
    QApplication::processEvents();
    // The odd sizes must leave nothing behind: back at 300 x 173 the right side is 300 - 68 = 232
    // wide again.
    EXPECT_EQ(form->PeekMeter2->width(), 300 - 2 * 34);
}

void Deliver() {
    // Sends only the events already posted within the program, such as notices from the simulated
    // server, and does not wait for the window system.
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
}

QStringList Captions(const QMenu* menu) {
    QStringList out;
    // Unlike Items it adds nothing for an unticked entry and marks a disabled one as "(gone)". A
    // chosen device that has vanished therefore reads "(x) (gone)".
    for (QAction* a : menu->actions())
        out << a->text() + (a->isChecked() ? " (x)" : "") + (a->isEnabled() ? "" : " (gone)");
    return out;
}

// The device submenus follow the server; the tick stays on its device, a
// chosen device that is gone is shown unavailable, and the meters' tooltip
// says what the program waits for and which devices it meters and monitors.
TEST_F(MainWindow, DeviceMenusFollowTheServerAndTellWhatIsAwaited) {
    const QString mapper = "Metering: [Wave mapper] (the server's default device)";
    // The output menu starts with "[None]" and "[Wave mapper]", so the first real device has index
    // 2.
    form->OutputDevice1->actions()[2]->trigger(); // "Speakers"
    EXPECT_EQ(form->PeekMeter1->toolTip(), mapper + "\nMonitor: Speakers");
    // Each entry is an identifier and a shown name, inputs first and outputs second. The empty
    // second list takes the chosen output device away.
    wave.SetDevices({{"Microphone", "Microphone"}, {"usb", "Headset"}}, {});
    Deliver();
    EXPECT_EQ(Captions(form->Inputdevice1),
              (QStringList{"[Wave mapper] (x)", "Microphone", "Headset"}));
    EXPECT_EQ(Captions(form->OutputDevice1),
              (QStringList{"[None]", "[Wave mapper]", "Speakers (x) (gone)"}));
    // The stream stops, but the choice stays; that is what lets it resume below without another
    // pick.
    EXPECT_FALSE(form->Streams().OutputActive);
    EXPECT_EQ(form->LedsMeter1->toolTip(), "Waiting for the output device: Speakers\n" + mapper +
                                               "\nMonitor: Speakers (device gone)");

    // The picked item opens the device it names, wherever it moves to.
    form->Inputdevice1->actions()[2]->trigger();
    // The device is opened by its identifier "usb", not by its name or place in the menu, so a
    // changed order cannot lead to another device.
    EXPECT_EQ(wave.CallsOf("InOpen").back().Device, "usb");
    // Swaps the inputs and brings the output back in one step. The tick has to move along with the
    // headset, from the third entry to the second.
    wave.SetDevices({{"usb", "Headset"}, {"Microphone", "Microphone"}}, {{"Speakers", "Speakers"}});
    Deliver();
    EXPECT_EQ(Captions(form->Inputdevice1),
              (QStringList{"[Wave mapper]", "Headset (x)", "Microphone"}));
    EXPECT_EQ(Captions(form->OutputDevice1),
              (QStringList{"[None]", "[Wave mapper]", "Speakers (x)"}));
    // Active again with no menu action in between: the return of the chosen device is enough.
    EXPECT_TRUE(form->Streams().OutputActive);
    // Counts the server's devices alone, so the headset is 0 here although its menu entry, after
    // "[Wave mapper]", is 1.
    EXPECT_EQ(form->Streams().InputDevice, 0);
    EXPECT_EQ(form->PeekMeter1->toolTip(), "Metering: Headset\nMonitor: Speakers");

    wave.SetServer(false);
    Deliver();
    // Without a server the unchosen microphone disappears, while the chosen headset stays in the
    // menu, ticked and disabled.
    EXPECT_EQ(Captions(form->Inputdevice1), (QStringList{"[Wave mapper]", "Headset (x) (gone)"}));
    EXPECT_TRUE(form->PeekMeter1->toolTip().startsWith("Waiting for the sound server"));
    EXPECT_FALSE(form->Inputdevice1->actions()[0]->toolTip().isEmpty());
    // Both choices outlast the loss of the server, and both streams start again by themselves.
    wave.SetServer(true, {{"usb", "Headset"}}, {{"Speakers", "Speakers"}});
    Deliver();
    EXPECT_TRUE(form->Streams().InputActive);
    EXPECT_TRUE(form->Streams().OutputActive);
    EXPECT_EQ(form->PeekMeter1->toolTip(), "Metering: Headset\nMonitor: Speakers");
}

// Device names are plain text in the menus: '&' shows as itself and makes no
// shortcut, a control character neither cuts the name nor breaks the line, a
// long name is elided in the middle and shown whole in the item's tooltip;
// the tooltip of the meters names the device metered in the same form.
TEST_F(MainWindow, DeviceNamesShowAsPlainText) {
    // 4 + 992 + 4 = 1000 characters, with different ends so that the elided form can be seen to
    // keep both.
    const std::string longName = "Long" + std::string(992, 'x') + "Tail";
    wave.SetDevices({{"rock", "Rock & Roll"},
                     {"co", "&Speakers && Co"},
                     {"tab", "Left\tRight"},
                     {"nl", "Line\nBreak"},
                     {" lead", " lead space"},
                     {"long", longName}},
                    {{"Speakers", "Speakers"}});
    Deliver();
    // 4 + 25 + 1 + 26 + 4 = 60 characters, the one in the middle being the ellipsis.
    const QString elided = "Long" + QString(25, 'x') + QChar(0x2026) + QString(26, 'x') + "Tail";
    // Qt reads a single '&' in a menu text as a shortcut mark, so each one is doubled: "&&" in a
    // name becomes "&&&&". Tab and line break turn into U+FFFD, since a tab would split off a
    // shortcut column.
    const QString menuText[] = {"Rock && Roll",    "&&Speakers &&&& Co", "Left\uFFFDRight",
                                "Line\uFFFDBreak", " lead space",        elided};
    const QList<QAction*> items = form->Inputdevice1->actions();
    // The mapper entry and six devices. The loop below skips the mapper with i + 1, and the ASSERT
    // keeps its indexing within the list.
    ASSERT_EQ(items.size(), 7);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i + 1]->text(), menuText[i]);
        EXPECT_TRUE(QKeySequence::mnemonic(items[i + 1]->text()).isEmpty());
    }
    EXPECT_EQ(items[6]->toolTip(), QString::fromStdString(longName));
    const QFontMetrics metrics(form->Inputdevice1->font());
    // The unshortened name would need far more room than a hundred letters, so this fails if the
    // elision does not reach the menu.
    EXPECT_LT(form->Inputdevice1->sizeHint().width(), metrics.horizontalAdvance(QString(100, 'x')));

    items[6]->trigger();
    // The shortening touches only what is shown; the stream is opened with the full identifier.
    EXPECT_EQ(wave.CallsOf("InOpen").back().Device, "long");
    EXPECT_EQ(form->PeekMeter1->toolTip(), "Metering: " + elided);
    // The pointers in items belong to the menu before the pick and must not be used from here on,
    // so the action is fetched afresh.
    form->Inputdevice1->actions()[2]->trigger(); // the menu is made again at each pick
    // A tooltip has no shortcut marks, so the name keeps its '&' characters undoubled.
    EXPECT_EQ(form->PeekMeter1->toolTip(), "Metering: &Speakers && Co");
}

} // namespace
