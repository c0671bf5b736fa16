// TWindowHints: what the window manager is told about the main window's
// modes (title bar, lock, topmost band), kept here and written to the X
// window that is on screen whenever a mode changes, and written again
// whenever Qt makes a new native window for the widget or shows it anew, so
// that no hint is lost to a replaced window. Reports every change of the
// frame the manager draws or of its window state (FrameChanged), and every
// time a window manager takes the window in (TakenIn); when a manager lets
// the window go, Qt learns where it left it. Where the
// manager reads the hints late (weston, see WindowServices), each write makes
// it read them, and a moment later the window's state requests that waited
// for that are made, or else the window is configured anew, so that the
// frame follows the hints.
//
// Thread: the GUI thread only. Ownership: a child of the window it serves.
// Without X11 the writes do nothing and FrameChanged is never emitted.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class QWindow;

class TWindowHints : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TWindowHints(QWidget* Window);
    ~TWindowHints() override;

    // See WindowServices::SetFrameStyle.
    void SetFrameStyle(bool TitleHidden, bool Locked, bool MaximiseAllowed);
    // See WindowServices::SetAlwaysOnTop.
    void SetAlwaysOnTop(bool OnTop);
    // Runs Request (a change of the window's state, which lays the frame out
    // anew) at once, or, while the manager has yet to read the hints written
    // last, once it has read them.
    void RunWhenHintsRead(std::function<void()> Request);

signals:
    // The window was mapped, or its frame extents or the window manager's
    // state of it changed; emitted after the X event, from the event loop.
    void FrameChanged();
    // A window manager took the window in (see WindowServices::IsTakenIn);
    // emitted after the X event, from the event loop.
    void TakenIn();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
    void WriteAll();
    void WriteFrameStyle();
    void WatchNativeWindow();
    void HintsRead();
    void ReleasedToRoot();

    QWidget* FWindow;
    QPointer<QWindow> FWatched; // the QWindow whose surface creation is watched
    bool FTitleHidden = false, FLocked = false, FMaximiseAllowed = false, FOnTop = false;
    // The Motif hints last written, and to which X window, so that an
    // unchanged write does not make the manager redo its frame.
    std::uint32_t FStyleWindow = 0;
    int FStyleWritten = -1;
    QTimer FReadTimer; // single shot: the manager has read the hints when it fires
    std::vector<std::function<void()>> FAfterRead; // requests waiting for it
};
