/*
 * Runs the main window against a settings file in a temporary folder and a simulated wave layer
 * that records its calls. A test first sets up the file, the devices and the applications, then
 * calls Start, because the window takes them in while it starts. It then triggers menu actions as
 * a user would and compares the form, the recorded calls and the bytes of the saved file. A
 * restart is played by resetting the window, clearing the recorded calls and starting again with
 * the same file.
 */
#include "tests/mainwindow/MainWindowFixture.h"

#include "mainwindow/BuiltinLogo.h"
#include "mainwindow/WindowLog.h"
#include "meters/LogoImage.h"
#include "meters/LoudnessStrip.h"
#include "meters/PeekMeter.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct SettingsFile : MainWindow {
    SettingsFile() : MainWindow(false) {}
    // Gives the position of the first ticked item, or -1 when none is ticked. Input menus begin
    // with "[Wave mapper]" for device -1, so the position is the device number plus 1; output
    // menus begin with "[None]" for -2, so it is the number plus 2.
    int CheckedIndex(QMenu* menu) const {
        const QList<QAction*> items = menu->actions();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->isChecked()) return i;
        return -1;
    }
};

// The exact bytes a save writes for an untouched window, in key order. Later tests append to it or
// replace parts of it, so a new or moved key has to be changed here too. The name keys for devices
// and applications are absent until one has been chosen.
const QByteArray InitialFile = "[velquist]\nTop=200\nLeft=200\nWidth=300\nHeight=200\n"
                               "WindowState=0\nHideTitle=0\nLockposition=0\nAdvenced=0\n"
                               "RmsLevel=0\nAlwaysOnTop=0\nLedsNumbers=40\nDeviceInput=-1\n"
                               "DeviceOutput=-2\nLogoFileName=\nLogoVisible=1\nLoudness=0\n";

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
    Start(true);
    EXPECT_EQ(form->LedCount, 40);
    EXPECT_EQ(form->Streams().InputDevice, -1);
    EXPECT_EQ(form->Streams().OutputDevice, -2);
    EXPECT_FALSE(form->HideTitle1->isChecked());
    EXPECT_TRUE(form->LogoVisible1->isChecked());
    EXPECT_TRUE(form->LogoFileName.isEmpty());
    // With no logo path set, the picture shown is the built-in one.
    EXPECT_EQ(form->LogoImage1->Image(), BuiltinLogo());
    EXPECT_EQ(form->frameGeometry(), QRect(200, 200, 300, 200));
    // Capture on the default device, no monitor stream.
    ASSERT_EQ(wave.CallsOf("InOpen").size(), 1u);
    EXPECT_EQ(wave.CallsOf("InOpen")[0].Device, ""); // the default device
    EXPECT_TRUE(wave.CallsOf("OutOpen").empty());
    EXPECT_TRUE(form->Streams().InputActive);
    EXPECT_FALSE(form->Streams().OutputActive);
    EXPECT_EQ(CheckedIndex(form->Inputdevice1), 0);  // "[Wave mapper]"
    EXPECT_EQ(CheckedIndex(form->OutputDevice1), 0); // "[None]"
}

// One settings file and what the window must look like after reading it. The keys go directly
// below the section line, so each key line carries its own line end. The name becomes part of the
// test's name and must be unique and made of letters and digits.
struct LoadCase {
    const char* name;
    QByteArray keys;
    std::function<void(TForm1&)> check;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one SettingsFile already has.
class SettingsValuesLoad : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsValuesLoad, LoadsAsTheFileSays) {
    // The section is written here with a capital, unlike in InitialFile, so every case also relies
    // on section names matching whatever their case.
    WriteIni("[Velquist]\n" + GetParam().keys);
    Start(true);
    GetParam().check(*form);
}

// Numbers may be decimal or hexadecimal: 0x20 and $20 both give 32. Text that is no number, a bare
// 0x, or 2147483648, one more than an int holds, leaves the default of 40 LEDs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValuesLoad,
    ::testing::Values(
        LoadCase{"LedsHex0x", "LedsNumbers=0x20\n", [](TForm1& f) { EXPECT_EQ(f.LedCount, 32); }},
        LoadCase{"LedsDollar", "ledsnumbers=$20\n", [](TForm1& f) { EXPECT_EQ(f.LedCount, 32); }},
        LoadCase{"LedsWord", "LedsNumbers=abc\n", [](TForm1& f) { EXPECT_EQ(f.LedCount, 40); }},
        LoadCase{"LedsBare0x", "LedsNumbers=0x\n", [](TForm1& f) { EXPECT_EQ(f.LedCount, 40); }},
        LoadCase{"LedsOutOfRange", "LedsNumbers=2147483648\n",
                 [](TForm1& f) { EXPECT_EQ(f.LedCount, 40); }},
        LoadCase{"HideTitleYes", "HideTitle=yes\n",
                 [](TForm1& f) {
                     // "yes" is not a number, so the default 0 applies. The title state remembered
                     // for full screen must agree with the menu tick.
                     EXPECT_FALSE(f.HideTitle1->isChecked());
                     EXPECT_FALSE(f.TitleHiddenBeforeFullScreen);
                 }},
        LoadCase{"HideTitle2", "HideTitle=2\n",
                 [](TForm1& f) {
                     // Any number but zero switches an option on, here 2.
                     EXPECT_TRUE(f.HideTitle1->isChecked());
                     EXPECT_TRUE(f.TitleHiddenBeforeFullScreen);
                 }},
        LoadCase{"DeviceInputBelowMapper", "DeviceInput=-5\n",
                 [](TForm1& f) {
                     // The unknown number is kept as it was read. It would stand for menu position
                     // -5+1=-4, so no item may be ticked.
                     EXPECT_EQ(f.Streams().InputDevice, -5);
                     for (QAction* a : f.Inputdevice1->actions()) EXPECT_FALSE(a->isChecked());
                 }},
        LoadCase{"DeviceInputTicksItsItem", "DeviceInput=0\n",
                 [](TForm1& f) {
                     EXPECT_EQ(f.Streams().InputDevice, 0);
                     // Device 0 is the first real device, one place after "[Wave mapper]".
                     EXPECT_TRUE(f.Inputdevice1->actions()[1]->isChecked());
                 }},
        // Three output items ("[None]", "[Wave mapper]", "Speakers"): 1 names none.
        LoadCase{"DeviceOutputOnePastTheLast", "DeviceOutput=1\n",
                 [](TForm1& f) {
                     EXPECT_EQ(f.Streams().OutputDevice, 1);
                     for (QAction* a : f.OutputDevice1->actions()) EXPECT_FALSE(a->isChecked());
                 }},
        // Device numbers at the ends of the integer range name no item; the
        // item index is counted without overflowing.
        LoadCase{"DeviceInputLargest", "DeviceInput=2147483647\n",
                 [](TForm1& f) {
                     EXPECT_EQ(f.Streams().InputDevice, 2147483647);
                     for (QAction* a : f.Inputdevice1->actions()) EXPECT_FALSE(a->isChecked());
                 }},
        LoadCase{"DeviceInputSmallest", "DeviceInput=-2147483648\n",
                 [](TForm1& f) {
                     // 2147483648 does not fit an int, so the smallest int is written as a
                     // difference to keep the constant an int.
                     EXPECT_EQ(f.Streams().InputDevice, -2147483647 - 1);
                     for (QAction* a : f.Inputdevice1->actions()) EXPECT_FALSE(a->isChecked());
                 }},
        LoadCase{"DeviceOutputLargest", "DeviceOutput=2147483646\nDeviceInput=2147483646\n",
                 [](TForm1& f) {
                     // The output position is the number plus 2, which already passes the largest
                     // int from 2147483646, while the input position, plus 1, just reaches it.
                     // Both menus are therefore tried with this number.
                     EXPECT_EQ(f.Streams().OutputDevice, 2147483646);
                     EXPECT_EQ(f.Streams().InputDevice, 2147483646);
                     for (QAction* a : f.OutputDevice1->actions()) EXPECT_FALSE(a->isChecked());
                     for (QAction* a : f.Inputdevice1->actions()) EXPECT_FALSE(a->isChecked());
                 }},
        LoadCase{"DeviceOutputHighest", "DeviceOutput=2147483647\n",
                 [](TForm1& f) {
                     EXPECT_EQ(f.Streams().OutputDevice, 2147483647);
                     for (QAction* a : f.OutputDevice1->actions()) EXPECT_FALSE(a->isChecked());
                 }},
        LoadCase{"DeviceOutputSmallest", "DeviceOutput=-2147483648\n",
                 [](TForm1& f) {
                     EXPECT_EQ(f.Streams().OutputDevice, -2147483647 - 1);
                     // A number below -2 is neither "[None]" nor a device, and no monitor stream
                     // may start for it.
                     EXPECT_FALSE(f.Streams().OutputActive);
                     for (QAction* a : f.OutputDevice1->actions()) EXPECT_FALSE(a->isChecked());
                 }},
        LoadCase{"DeviceOutputNone", "DeviceOutput=-2\n",
                 [](TForm1& f) {
                     EXPECT_TRUE(f.OutputDevice1->actions()[0]->isChecked());
                     EXPECT_FALSE(f.Streams().OutputActive);
                 }},
        LoadCase{"AdvencedAndRms", "Advenced=1\nRmsLevel=1\nLogoVisible=0\n",
                 [](TForm1& f) {
                     EXPECT_TRUE(f.Advenced1->isChecked());
                     // isVisibleTo asks whether the widget would show along with the form, so the
                     // answer does not depend on the form being on screen.
                     EXPECT_TRUE(f.PeekMeter2->isVisibleTo(&f));
                     EXPECT_TRUE(f.RmsLevel1->isChecked());
                     EXPECT_FALSE(f.LogoImage1->isVisibleTo(&f));
                 }},
        LoadCase{"LoudnessOn", "Loudness=1\n",
                 [](TForm1& f) {
                     EXPECT_TRUE(f.Loudness1->isChecked());
                     EXPECT_TRUE(f.LoudnessStrip1->isVisibleTo(&f));
                 }},
        LoadCase{"LoudnessWord", "Loudness=on\n",
                 [](TForm1& f) { EXPECT_FALSE(f.Loudness1->isChecked()); }},
        LoadCase{"MissingLogoKeepsItsPath", "LogoFilename=/no/such/logo.jpg\n",
                 [](TForm1& f) {
                     // The path outlives the failed load, so a later save does not wipe the user's
                     // choice while the picture is merely out of reach.
                     EXPECT_EQ(f.LogoFileName, "/no/such/logo.jpg");
                     EXPECT_EQ(f.LogoImage1->Image(), BuiltinLogo());
                 }},
        LoadCase{"Placement", "Top=40\nLeft=30\nWidth=420\nHeight=260\n",
                 [](TForm1& f) { EXPECT_EQ(f.frameGeometry(), QRect(30, 40, 420, 260)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO that hands the given bytes to every reader that opens it, until the
// end of the test: a loader that opens it blocking (or reads what it gives)
// gets those bytes, one that reads only regular files gets nothing.
class ServedFifo {
public:
    // The FIFO is made before the thread starts, so the server's first open already finds it.
    ServedFifo(const QString& Path, QByteArray Bytes) : FPath(QFile::encodeName(Path)) {
        EXPECT_EQ(::mkfifo(FPath.constData(), 0600), 0);
        // Started in the constructor body, when all members are initialised, because the thread
        // reads FPath and FStop at once. The bytes are captured by value and need no member.
        FServer = std::thread([this, Bytes] {
            // A reader that closes early gives EPIPE here, not a signal.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            // The mask belongs to this thread alone; the rest of the test process keeps its own
            // handling of SIGPIPE.
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            while (!FStop) {
                // Succeeds only while a reader has the FIFO open.
                const int fd = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                // A non-blocking open for writing fails at once while nobody reads. A blocking one
                // would wait in the kernel, where the thread could not notice FStop and the
                // destructor would hang in join. The short sleep keeps the retries from using a
                // whole core.
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                ::fcntl(fd, F_SETFL, 0);
                (void)!::write(fd, Bytes.constData(), size_t(Bytes.size()));
                ::close(fd);
            }
        });
    }
    ~ServedFifo() {
        // The flag has to be set before the join, since the loop ends only when it sees it. A
        // joinable std::thread that is destroyed ends the program.
        FStop = true;
        FServer.join();
    }

private:
    QByteArray FPath;
    // Atomic because the destructor writes it while the server thread reads it.
    std::atomic<bool> FStop{false};
    std::thread FServer;
};

TEST_F(SettingsFile, FifoInPlaceOfTheSettingsFileOrTheLogoReadsAsMissing) {
    // A real picture, so that a loader which did read the FIFO would show red instead of the
    // built-in logo and the test would fail.
    QImage picture(8, 8, QImage::Format_RGB888);
    picture.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    const ServedFifo logo(dir.filePath("logo.bmp"), bmp);
    // 77 differs from the default of 40, so a window that read these bytes would give itself away.
    // Both servers must live through Start and LoadLogo, hence they are locals of the whole test.
    const ServedFifo settings(IniFile(), "[velquist]\nLedsNumbers=77\nLogoFileName=" +
                                             QFile::encodeName(dir.filePath("logo.bmp")) + "\n");
    Start(true);
    EXPECT_EQ(form->LedCount, 40); // the defaults, as for a missing file
    EXPECT_TRUE(form->LogoFileName.isEmpty());
    // The settings were not read, so the logo FIFO has not been tried yet; this call does it
    // directly.
    form->LoadLogo(dir.filePath("logo.bmp"));
    EXPECT_EQ(form->LogoImage1->Image(), BuiltinLogo()); // as for a picture that cannot be read
    EXPECT_EQ(form->LogoFileName, dir.filePath("logo.bmp"));
}

TEST_F(SettingsFile, MaximisedWithoutTitleComesBackSoAndRestoreKeepsTheTitleHidden) {
    WriteIni("[velquist]\nWindowState=2\nHideTitle=1\nWidth=350\n");
    Start(true);
    EXPECT_EQ(form->CurrentWindowState(), TWindowState::Maximized);
    EXPECT_TRUE(form->HideTitle1->isChecked());
    // While the window is maximised, the width from the file is held in SavedPlacement as the size
    // to go back to.
    EXPECT_EQ(form->SavedPlacement.Width, 350);
    // Escape leaves the maximised state but must not bring the title back, as it was hidden by its
    // own setting.
    Key(Qt::Key_Escape);
    EXPECT_EQ(form->CurrentWindowState(), TWindowState::Normal);
    EXPECT_TRUE(form->HideTitle1->isChecked());
}

TEST_F(SettingsFile, InitialStateIsWrittenInOrderAndASecondSaveChangesNothing) {
    Start(true);
    form->Saveconfig1->trigger();
    EXPECT_EQ(ReadIni(), InitialFile);
    // The first save creates the file and the second one updates an existing file, so both ways of
    // writing must give the same bytes.
    form->Saveconfig1->trigger();
    EXPECT_EQ(ReadIni(), InitialFile);
    EXPECT_TRUE(saveErrors.isEmpty());
}

// A save edits the file in place. The section and the keys already there keep their spelling and
// position, with only the value rewritten: "$20" becomes 32 and "yes" becomes 0. Missing keys go
// in after the section's last line, before the blank line that parts it from [last]. Comments, the
// unknown key Extra and the Top of [other] stay as they were.
TEST_F(SettingsFile, SaveNormalisesValuesAndKeepsEverythingElse) {
    const QByteArray before = "; my meters\n[other]\nTop=1\n\n[VELQUIST]\nledsnumbers = $20\n"
                              "HideTitle=yes\n# note\nLogoFilename=/pics/a.jpg\nExtra=keep me\n\n"
                              "[last]\nx=y\n";
    WriteIni(before);
    Start(true);
    form->Saveconfig1->trigger();
    EXPECT_EQ(ReadIni(), "; my meters\n[other]\nTop=1\n\n[VELQUIST]\nledsnumbers=32\n"
                         "HideTitle=0\n# note\nLogoFilename=/pics/a.jpg\nExtra=keep me\nTop=200\n"
                         "Left=200\nWidth=300\nHeight=200\nWindowState=0\nLockposition=0\n"
                         "Advenced=0\nRmsLevel=0\nAlwaysOnTop=0\nDeviceInput=-1\nDeviceOutput=-2\n"
                         "LogoVisible=1\nLoudness=0\n\n[last]\nx=y\n");
}

// Delivers queued events without running an event loop. The extra rounds give work that was posted
// while handling an earlier event its turn.
void Deliver() {
    for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
}

// A chosen named device is kept by the server's name too, in a key of its
// own after the others; choosing no named device empties it again.
TEST_F(SettingsFile, NamedDevicesAreSavedByNameAfterTheOtherKeys) {
    Start(true);
    form->Inputdevice1->actions()[1]->trigger();  // "Microphone"
    form->OutputDevice1->actions()[2]->trigger(); // "Speakers"
    form->Saveconfig1->trigger();
    QByteArray expected = InitialFile;
    // Position 1 of the input menu and position 2 of the output menu both mean device 0, since the
    // output menu has two entries ahead of its devices.
    expected.replace("DeviceInput=-1\nDeviceOutput=-2\n", "DeviceInput=0\nDeviceOutput=0\n");
    EXPECT_EQ(ReadIni(), expected + "DeviceInputName=Microphone\nDeviceOutputName=Speakers\n");
    form->Inputdevice1->actions()[0]->trigger();  // "[Wave mapper]"
    form->OutputDevice1->actions()[0]->trigger(); // "[None]"
    form->Saveconfig1->trigger();
    // The name keys stay in the file with nothing after the equals sign; were the old names left
    // there, they would no longer belong to the chosen numbers.
    EXPECT_EQ(ReadIni(), InitialFile + "DeviceInputName=\nDeviceOutputName=\n");
    EXPECT_TRUE(saveErrors.isEmpty());
}

// A chosen application is kept by its name in a key of its own (escaped as
// device names are), the device keys as they were; after a restart its
// stream is metered again, and picking a device empties the key.
TEST_F(SettingsFile, ChosenApplicationIsSavedByNameAndMeteredAfterARestart) {
    // The ampersand and the tab are chosen because menu text and the settings file each treat them
    // differently from plain letters.
    wave.SetApplications({{7, "Rock & Roll\tRadio", "Song", "Speakers"}});
    Start(true);
    // Applications are listed after the devices, so with a single one it is the last item.
    QAction* item = form->Inputdevice1->actions().back();
    // In a Qt menu text a single & marks the shortcut letter and a tab starts the shortcut column.
    // The & is therefore doubled and the tab replaced, in the shown text only.
    EXPECT_EQ(item->text(), QStringLiteral(u"Rock && Roll\uFFFDRadio"));
    item->trigger();
    EXPECT_EQ(wave.CallsOf("InOpen").back().Device, "application 7");
    form->Saveconfig1->trigger();
    // The tab must be escaped as \x09, and a value with any escape also starts with one: R becomes
    // \x52. The & needs none.
    EXPECT_EQ(ReadIni(), InitialFile + "InputApplicationName=\\x52ock & Roll\\x09Radio\n");
    window.reset();

    // Cleared so that the calls looked at below can only come from the second run.
    wave.Calls.clear();
    wave.SetApplications({{8, "Rock & Roll\tRadio", "Next song", "Speakers"}});
    Start(true);
    // The number went from 7 to 8 and the song changed as well, so only the stored name can have
    // led to this stream.
    EXPECT_EQ(wave.CallsOf("InOpen").back().Device, "application 8");
    EXPECT_EQ(CheckedIndex(form->Inputdevice1), form->Inputdevice1->actions().size() - 1);
    form->Inputdevice1->actions()[0]->trigger(); // "[Wave mapper]"
    form->Saveconfig1->trigger();
    EXPECT_EQ(ReadIni(), InitialFile + "InputApplicationName=\n");
    EXPECT_TRUE(saveErrors.isEmpty());
}

// Any name the server gives a device reads back as the same name after
// "Save config" and a restart: the device opens and stays available. Names
// the file reads back as themselves are written as they are.
TEST_F(SettingsFile, EveryDeviceNameReadsBackIdentical) {
    // A leading \x tells the reader that the value is escaped. A backslash further in can thus
    // stay as it is, whereas a name that itself starts with \x41 is written as \x5Cx41. Spaces at
    // either end, quotes at the ends and control characters need escaping.
    const struct {
        std::string name;
        QByteArray written;
    } cases[] = {
        {"alsa_input.usb-Rock_&_Roll.analog-stereo", "alsa_input.usb-Rock_&_Roll.analog-stereo"},
        {"mid\\dle backslash", "mid\\dle backslash"},
        {" lead space.monitor", "\\x20lead space.monitor"},
        {"trailing space ", "\\x74railing space\\x20"},
        {"line\nbreak", "\\x6Cine\\x0Abreak"},
        {"tab\tname", "\\x74ab\\x09name"},
        {"\"quoted\"", "\\x22quoted\\x22"},
        {"\\x41", "\\x5Cx41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first string is the server's name and the second the label in the menu, so the item
        // can be picked as "Odd" whatever the name holds.
        wave.SetDevices({{"Microphone", "Microphone"}, {c.name, "Odd"}},
                        {{"Speakers", "Speakers"}});
        // Each name starts without a file, so nothing from the case before can be read back.
        QFile::remove(IniFile());
        Start(true);
        form->Inputdevice1->actions()[2]->trigger(); // "Odd"
        form->Saveconfig1->trigger();
        EXPECT_TRUE(saveErrors.isEmpty()) << saveErrors.join('\n').toStdString();
        // No output device was chosen, so no output name is written and the input name is the last
        // line.
        EXPECT_TRUE(ReadIni().endsWith("\nDeviceInputName=" + c.written + "\n"))
            << ReadIni().toStdString();
        window.reset();

        wave.Calls.clear();
        Start(true);
        Deliver();
        // Calling back() on an empty list is undefined, so the test stops here if nothing was
        // opened.
        ASSERT_FALSE(wave.CallsOf("InOpen").empty());
        EXPECT_EQ(wave.CallsOf("InOpen").back().Device, c.name);
        EXPECT_EQ(CheckedIndex(form->Inputdevice1), 2);
        EXPECT_TRUE(form->Inputdevice1->actions()[2]->isEnabled());
        window.reset();
    }
}

// The ticks are menu positions, not device numbers. An empty "opened" stands for the default
// device, which differs from "-", where no capture may succeed.
struct DeviceCase {
    const char* name;
    QByteArray keys;
    int inputTick, outputTick; // -1: none
    std::string opened;        // the capture device opened ("-": none opens)
};

class SettingsDevices : public SettingsFile, public ::testing::WithParamInterface<DeviceCase> {};

// The server lists "a" then "b" (and sinks "x", "y"), in another order than
// when the file was saved: a stored name wins over the stored number.
TEST_P(SettingsDevices, StoredDevicesAreFoundByName) {
    wave.SetDevices({{"a", "Mic A"}, {"b", "Mic B"}}, {{"x", "Out X"}, {"y", "Out Y"}});
    WriteIni("[velquist]\n" + GetParam().keys);
    Start(true);
    Deliver();
    // The same search as CheckedIndex, with -1 for no ticked item.
    auto tick = [](QMenu* m) {
        const QList<QAction*> items = m->actions();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->isChecked()) return i;
        return -1;
    };
    EXPECT_EQ(tick(form->Inputdevice1), GetParam().inputTick);
    EXPECT_EQ(tick(form->OutputDevice1), GetParam().outputTick);
    const auto opens = wave.CallsOf("InOpen");
    if (GetParam().opened == "-") {
        EXPECT_FALSE(form->Streams().InputActive);
        // The window may try to open a device, but no attempt may succeed.
        for (const auto& c : opens) EXPECT_NE(c.Result, WaveOk);
    } else {
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].Device, GetParam().opened);
    }
}

// In NameWins the number 0 alone would mean "a" at position 1, but the name "b" gives position 2;
// for the output, number 1 would be "y" at 3 and the name "x" gives 2. A name counts only beside a
// real device number: with -1 the mapper stays chosen and "b" is ignored. The missing "usb" gets
// an extra item after the two devices, at position 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDevices,
    ::testing::Values(
        DeviceCase{"NameWins",
                   "DeviceInput=0\nDeviceInputName=b\nDeviceOutput=1\n"
                   "DeviceOutputName=x\n",
                   2, 2, "b"},
        DeviceCase{"NumberWithoutName", "DeviceInput=1\nDeviceOutput=0\n", 2, 2, "b"},
        DeviceCase{"StaleNameWithTheMapper", "DeviceInput=-1\nDeviceInputName=b\n", 0, 0, ""},
        // A device that is gone stays chosen, shown unavailable at the end.
        DeviceCase{"GoneDevice", "DeviceInput=0\nDeviceInputName=usb\n", 3, 0, "-"},
        DeviceCase{"LargestNumbers", "DeviceInput=2147483647\nDeviceOutput=2147483647\n", -1, -1,
                   "-"},
        DeviceCase{"SmallestNumbers", "DeviceInput=-2147483648\nDeviceOutput=-2147483648\n", -1, -1,
                   "-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, ClosingNeverWritesTheFile) {
    WriteIni("[velquist]\nLedsNumbers=12\n");
    Start(true);
    // Changed in memory only; closing drops it instead of saving it.
    form->LedCount = 20;
    form->close();
    EXPECT_EQ(ReadIni(), "[velquist]\nLedsNumbers=12\n");
}

// The settings file cannot be replaced (here a folder stands in its place, which
// no user, root included, can write over): the error names the file, nothing
// is lost and the program goes on.
TEST_F(SettingsFile, UnwritableFileShowsTheErrorAndLosesNothing) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("velquist.ini"));
    // The entry keeps the folder from being removed as an empty one, and shows afterwards that its
    // contents survived.
    ASSERT_TRUE(QFile(IniFile() + "/keep").open(QIODevice::WriteOnly));
    Start(true);
    form->LedCount = 12;
    form->Saveconfig1->trigger();
    ASSERT_EQ(saveErrors.size(), 1);
    EXPECT_TRUE(saveErrors[0].contains(IniFile())) << saveErrors[0].toStdString();
    EXPECT_TRUE(QFile::exists(IniFile() + "/keep"));
    EXPECT_EQ(form->LedCount, 12); // the program goes on with its state
    EXPECT_TRUE(form->isVisible());
}

// Keys are written in the order of InitialFile and the save stops at the first that fails.
// DeviceOutput comes before the logo path and is in the file; LogoVisible comes after it and is
// not. Unlike device names, a path is not escaped.
TEST_F(SettingsFile, KeyThatCannotBeWrittenStopsTheSaveAfterTheKeysBeforeIt) {
    Start(true);
    form->LoadLogo("/pics/line\nbreak.jpg"); // no INI line can hold it
    form->Saveconfig1->trigger();
    ASSERT_EQ(saveErrors.size(), 1);
    const QByteArray written = ReadIni();
    EXPECT_TRUE(written.contains("DeviceOutput=-2\n"));
    EXPECT_FALSE(written.contains("LogoFileName"));
    EXPECT_FALSE(written.contains("LogoVisible"));
}

TEST_F(SettingsFile, LoadImageShowsThePictureAndFallsBackForABadOne) {
    Start(true);
    QImage good(64, 32, QImage::Format_RGB888);
    good.fill(Qt::red);
    // The capital extension checks that the picture type is recognised whatever its case.
    const QString goodPath = dir.filePath("logo.BMP");
    ASSERT_TRUE(good.save(goodPath, "BMP"));
    const QString badPath = dir.filePath("broken.jpg");
    QFile bad(badPath);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first four bytes are those of a JPEG file, so the failure comes from decoding and not
    // from the file's start. The space after \xE0 also ends that escape.
    bad.write("\xFF\xD8\xFF\xE0 not really a JPEG");
    bad.close();

    QString answer = goodPath;
    // Stands in for the file dialog: it fills in the name and returns true, or returns false for a
    // cancelled choice. It captures by reference, so changing answer below changes the next
    // choice.
    form->ChoosePicture = [&](QString& fileName) {
        fileName = answer;
        return true;
    };
    form->Loadimage1->trigger();
    EXPECT_EQ(form->LogoFileName, goodPath);
    EXPECT_EQ(form->LogoImage1->Image().size(), QSize(64, 32));
    answer = badPath;
    form->Loadimage1->trigger();
    EXPECT_EQ(form->LogoFileName, badPath);
    EXPECT_EQ(form->LogoImage1->Image(), BuiltinLogo());
    form->ChoosePicture = [](QString&) { return false; }; // cancelled: nothing changes
    form->Loadimage1->trigger();
    EXPECT_EQ(form->LogoFileName, badPath);
}

// The messages of the window's logging category while one is alive; off
// below warnings otherwise.
class WindowLogCapture {
public:
    WindowLogCapture() {
        Messages().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("velquist.window=true"));
        previous = qInstallMessageHandler(&Keep);
    }
    ~WindowLogCapture() {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Static because a Qt message handler is a plain function with no object passed to it. The
    // list outlives a capture, so the constructor empties it.
    static QStringList& Messages() {
        static QStringList messages;
        return messages;
    }

private:
    static void Keep(QtMsgType, const QMessageLogContext& Context, const QString& Text) {
        // Compares the text of the category, not the pointer. Messages of other categories are
        // dropped while a capture is alive, as they are not passed on to the previous handler.
        if (QByteArrayView(Context.category) == "velquist.window") Messages() << Text;
    }
    QtMessageHandler previous;
};

// What the user would want to know why: the file read and written, a stored
// device the window waits for, the window state asked for.
TEST_F(SettingsFile, WindowLogNamesTheFileTheMissingDeviceAndTheState) {
    // Has to exist before Start, which already logs the file that was read and the missing device.
    const WindowLogCapture log;
    WriteIni("[velquist]\nDeviceInput=0\nDeviceInputName=Gone\nWindowState=2\n");
    Start(true);
    form->Saveconfig1->trigger();
    const QStringList& m = WindowLogCapture::Messages();
    EXPECT_TRUE(m.contains("settings read from " + IniFile())) << m.join('|').toStdString();
    EXPECT_TRUE(m.contains("Waiting for the input device: Gone")) << m.join('|').toStdString();
    EXPECT_TRUE(m.contains("window state maximised asked for")) << m.join('|').toStdString();
    EXPECT_TRUE(m.contains("settings written to " + IniFile())) << m.join('|').toStdString();
}

TEST_F(SettingsFile, WindowLogIsSilentUnlessAskedFor) {
    // Holds only while no capture is alive, since a capture switches the whole category on.
    EXPECT_FALSE(lcWindow().isInfoEnabled());
    EXPECT_TRUE(lcWindow().isWarningEnabled());
    EXPECT_STREQ(lcWindow().categoryName(), "velquist.window");
}

} // namespace
