// Velquist: a compact stereo level meter for the desktop.
#include "about/APropos.h"
#include "about/AboutDlg.h"
#include "mainwindow/Unit1.h"
#include "platform/wave/PulseWave.h"
#include "update/InternetUpdateDlg.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Window placement and "Always on top" need an X11 window manager: on a
    // Wayland session the program runs through XWayland when it is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The meters send their few changed pixels to the X server as plain image
    // requests. With a shared-memory image Qt must wait for the server (a round
    // trip) before it paints over pixels it sent before, and the meters repaint
    // the same pixels at every buffer. Read when the connection opens; not
    // passed on to the programs started from here.
    const bool ownNoShm = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (ownNoShm) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (ownNoShm) qunsetenv("QT_XCB_NO_MITSHM");
    QApplication::setApplicationName(QStringLiteral("Velquist"));
    QApplication::setDesktopFileName(QStringLiteral("com.quenlor.Velquist"));
    TPulseWave wave; // outlives the window, whose streams run on it
    TForm1 form(wave, QCoreApplication::applicationFilePath());
    QObject::connect(form.APropos1, &TAPropos::InternetUpdateRequested, &ShowInternetUpdate);
    form.show();
    return QApplication::exec();
}
