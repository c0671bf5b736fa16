// The desktop's window-manager services the program uses: starting programs,
// finding, raising and closing another program's window, the title bar, the
// position lock, the topmost band and the interactive move. On X11 they speak
// EWMH and Motif hints to the window manager, on the application's connection
// (TX11Display); elsewhere the window requests do nothing.
//
// Thread: the GUI thread only.
#pragma once

#include <QMargins>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QWidget;

namespace WindowServices {

// Starts a program without a shell; false when it could not be started.
bool StartProgram(const QString& Program, const QStringList& Arguments = {});

// Whether the window requests below reach an X11 window manager.
bool HaveX11();

// Lets the connection to the X server hold a whole frame of the full-screen
// meters (a few hundred kilobytes of pixels) while the server reads it, so the
// program does not wait part-way through each paint; best effort.
void WidenSendBuffer();

// A top-level client window whose WM_CLASS instance or class equals Class
// (without regard to case), from the window manager's client list; 0 when none.
std::uint32_t FindWindowByClass(const QString& Class);

// Brings a window to the front.
void RaiseWindow(std::uint32_t Window);

// Asks a window to close and waits, at most TimeoutMs, until it is gone.
// True when it went.
bool CloseWindowAndWait(std::uint32_t Window, int TimeoutMs);

// The requests below go to the X window that shows Window at the moment of
// the call: Qt may replace a widget's native window (a window-flag change
// does), and QWidget::winId() can then still name the destroyed one. Window
// is a top-level widget; its native window is created when it has none yet.

// The X window that shows Window now; 0 without X11.
std::uint32_t NativeWindow(QWidget* Window);

// Title bar shown or hidden, and the window manager's move, resize, minimise,
// maximise and close withdrawn while Locked. MaximiseAllowed (used only while
// Locked) leaves the window manager maximise, with the move and resize that
// managers require before they maximise a window even on its own request.
void SetFrameStyle(QWidget* Window, bool TitleHidden, bool Locked, bool MaximiseAllowed);

// Keeps the window above normal windows, or returns it to them, without
// moving, sizing or activating it. A window not mapped yet carries the state
// in its own _NET_WM_STATE, which the window manager reads when it maps it.
void SetAlwaysOnTop(QWidget* Window, bool OnTop);

// The window manager's frame around Window (_NET_FRAME_EXTENTS, none while
// the window is mapped outside a frame window); nothing before a manager has
// taken the window in (framed without extents yet, or not mapped), or
// without X11.
std::optional<QMargins> FrameExtents(QWidget* Window);

// Whether the window manager shows Window maximised (its _NET_WM_STATE), which
// may lag behind the state Qt reports at once after a request.
bool ShownMaximised(QWidget* Window);

// Asks the window manager to show Window maximised or not (_NET_WM_STATE),
// whatever state Qt holds for the window: Qt asks only when its own state
// changes, and a request made while no manager ran reached none.
void SetMaximised(QWidget* Window, bool On);

// Rolls Window down when the window manager has rolled it up into its title
// bar (_NET_WM_STATE_SHADED).
void Unshade(QWidget* Window);

// Whether the window manager has mapped Window.
bool IsShown(QWidget* Window);

// Whether an xcb event (from a native event filter) tells that a window
// manager took the X window Window in: it wrote the window's WM_STATE, as it
// does when it maps the window, shows it again after minimising, and adopts
// it when the manager starts on a display where the window is shown.
bool IsTakenIn(const void* XcbEvent, std::uint32_t Window);

// Whether an xcb event (from a native event filter) tells that the X window
// Window was mapped, or that its frame extents or window-manager state changed.
bool IsFrameChange(const void* XcbEvent, std::uint32_t Window);

// Whether an xcb event (from a native event filter) tells that the X window
// Window was put straight on the root window: a window manager that framed
// it has let it go, as each one does when it ends.
bool IsReleasedToRoot(const void* XcbEvent, std::uint32_t Window);

// Whether a window manager runs on the display: the check window that the
// root window's _NET_SUPPORTING_WM_CHECK names exists (a manager that ended
// may leave the property behind).
bool ManagerRunning();

// Has Qt take the position that Window's X window has on the screen now.
// The X server reports a reparenting with no configure event, so a window
// that its leaving manager put elsewhere (mutter puts the window where its
// frame was) stays where Qt last saw it as far as Qt knows: menus then open
// away from the pointer, and the bounds the program records are wrong. Qt
// configures the window at that same place and learns the position from the
// reply; nothing happens when Qt already knows it.
void AdoptServerPosition(QWidget* Window);

// Whether the window manager reads a window's Motif hints only when it
// repaints the window's frame (on a title change, a configuration, a state
// change), and lays the frame out by them only when the window is configured
// or changes state: weston's X11 window manager. The manager's name is read
// from the server once per manager (TWindowManagerName).
bool ManagerReadsHintsLate();

// Writes Window's title again as it is, which makes such a manager repaint
// the frame, and so read the hints.
void RewriteTitle(QWidget* Window);

// Asks the window manager to configure Window one pixel taller and then at
// its own size again, which makes it lay the frame out anew. The size stays.
void Reconfigure(QWidget* Window);

// Starts the window manager's interactive move, driven by the mouse.
void StartSystemMove(QWidget* Window);

} // namespace WindowServices
