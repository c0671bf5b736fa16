// Velquist: a compact stereo level meter for the desktop.
#include "about/APropos.h"
#include "about/AboutDlg.h"
#include "mainwindow/Unit1.h"
#include "platform/wave/PulseWave.h"
#if VELQUIST_SELF_UPDATE
#include "update/InternetUpdateDlg.h"
#endif

#include <QApplication>

int main(int argc, char** argv) {
    // Window placement and "Always on top" need an X11 window manager: on a
    // Wayland session the program runs through XWayland when it is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velquist"));
    QApplication::setDesktopFileName(QStringLiteral("com.quenlor.Velquist"));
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
