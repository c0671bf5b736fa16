// Velquist: a compact stereo level meter for the desktop.
#include "about/APropos.h"
#include "about/AboutDlg.h"
#include "about/AboutPictures.h"
#include "app/CommandLine.h"
#include "mainwindow/Unit1.h"
#include "platform/wave/PulseWave.h"
#include "platform/x11/WindowServices.h"
#include "update/VersionCheck.h"
#if VELQUIST_SELF_UPDATE
#include "update/InternetUpdateDlg.h"
#endif

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// - QT_XCB_NO_MITSHM: the meters send their few changed pixels to the X server
//   as plain image requests. With a shared-memory image Qt must wait for the
//   server (a round trip) before it paints over pixels it sent before, and the
//   meters repaint the same pixels at every buffer.
// - QT_NO_GLIB: Qt's own event dispatcher instead of GLib's. Nothing here needs
//   GLib's loop (libpulse runs on the program's own adapter to Qt's, dialogs are
//   Qt's own), and a pass of GLib's loop, with Qt's several sources to prepare
//   and check, costs about a tenth more CPU at a hundred buffers a second.
constexpr const char* OwnQtSettings[] = {"QT_XCB_NO_MITSHM", "QT_NO_GLIB"};

// The desktop entry's name, which is also the name of the installed theme icon.
const QString AppId = QStringLiteral(VELQUIST_APP_ID);

// The icon task lists and window frames show: the installed theme icon, or
// the built-in picture where none is installed (a copied program folder).
QIcon WindowIcon() {
    QIcon builtIn;
    for (const int size : {16, 32, 48, 256})
        builtIn.addPixmap(QPixmap::fromImage(ProgramIcon(size)));
    return QIcon::fromTheme(AppId, builtIn);
}

// --help, --version and a wrong argument, answered without a display.
// Returns the exit status, or -1 to run the program.
int AnswerCommandLine(int argc, char** argv) {
    const TCommandLine command = ParseCommandLine(argc, argv);
    switch (command.Action) {
    case TCommandLine::Run:
        return -1;
    case TCommandLine::Help:
        return std::fputs(UsageText().c_str(), stdout) >= 0 ? 0 : 1;
    case TCommandLine::Wrong:
        std::fprintf(stderr, "velquist: %s\n", command.Message.c_str());
        return 2;
    case TCommandLine::Version:
        break;
    }
    // The version the about box shows: the FileVersion of the program file's
    // own version data.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string version;
    if (error || !GetFileVersionText(self.string(), version)) {
        std::fprintf(stderr, "velquist: the program file carries no version data\n");
        return 1;
    }
    std::printf("Velquist %s\n", version.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const int status = AnswerCommandLine(argc, argv); status >= 0) return status;

    // Window placement and "Always on top" need an X11 window manager: on a
    // Wayland session the program runs through XWayland when it is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Qt settings of this process, read while the application object is built,
    // where the user has not chosen otherwise; not passed on to the programs
    // started from here.
    std::vector<const char*> own;
    for (const char* name : OwnQtSettings)
        if (!qEnvironmentVariableIsSet(name)) {
            qputenv(name, "1");
            own.push_back(name);
        }
    QApplication app(argc, argv);
    for (const char* name : own) qunsetenv(name);
    WindowServices::WidenSendBuffer();
    QApplication::setApplicationName(QStringLiteral("Velquist"));
    QApplication::setDesktopFileName(AppId);
    QApplication::setWindowIcon(WindowIcon());
    TPulseWave wave; // outlives the window, whose streams run on it
    TForm1 form(wave, QCoreApplication::applicationFilePath());
#if VELQUIST_SELF_UPDATE
    QObject::connect(form.APropos1, &TAPropos::InternetUpdateRequested, &ShowInternetUpdate);
#else
    // Built for an install that the package manager updates: no "Internet Update".
    form.APropos1->SetCanUpdate(false);
#endif
    form.show();
    return QApplication::exec();
}
