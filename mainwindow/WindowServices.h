// The desktop's shell and window-manager services the main window uses: web
// links, starting programs, finding, raising and closing another program's
// window, the title bar, the position lock, the topmost band and the
// interactive move. On X11 they speak EWMH and Motif hints to the window
// manager; elsewhere the window requests do nothing.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace WindowServices {

// Hands an address to the desktop's URL handler; a failure shows nothing.
void OpenUrl(const QString& Url);

// Starts a program without a shell; false when it could not be started.
bool StartProgram(const QString& Program, const QStringList& Arguments = {});

// Whether the window requests below reach an X11 window manager.
bool HaveX11();

// A top-level client window whose WM_CLASS instance or class equals Class
// (without regard to case), from the window manager's client list; 0 when none.
std::uint32_t FindWindowByClass(const QString& Class);

// Brings a window to the front.
void RaiseWindow(std::uint32_t Window);

// Asks a window to close and waits, at most TimeoutMs, until it is gone.
// True when it went.
bool CloseWindowAndWait(std::uint32_t Window, int TimeoutMs);

// Title bar shown or hidden, and the window manager's move, resize, minimise,
// maximise and close withdrawn while Locked.
void SetFrameStyle(QWidget* Window, bool TitleHidden, bool Locked);

// Keeps the window above normal windows, or returns it to them, without
// moving, sizing or activating it.
void SetAlwaysOnTop(QWidget* Window, bool OnTop);

// Starts the window manager's interactive move, driven by the mouse.
void StartSystemMove(QWidget* Window);

} // namespace WindowServices
