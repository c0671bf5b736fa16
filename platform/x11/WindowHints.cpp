#include "platform/x11/WindowHints.h"

#include "platform/x11/WindowServices.h"
#include "platform/x11/X11Display.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

namespace {
// Long enough for a manager that reads the hints late to have read them.
constexpr int HintsReadMs = 100;
} // namespace

TWindowHints::TWindowHints(QWidget* Window) : QObject(Window), FWindow(Window) {
    FReadTimer.setSingleShot(true);
    FReadTimer.setInterval(HintsReadMs);
    connect(&FReadTimer, &QTimer::timeout, this, &TWindowHints::HintsRead);
    FWindow->installEventFilter(this);
    if (TX11Display* display = TX11Display::Current()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // A manager that ends lets the window go before or after its check
        // window is destroyed: whichever comes last finds no manager. The
        // name is read so that the check window is watched.
        connect(display, &TX11Display::ManagerLeft, this, &TWindowHints::ReleasedToRoot,
                Qt::QueuedConnection);
        display->ManagerName();
    }
}

void TWindowHints::ReleasedToRoot() {
    // A manager that takes the frame away while it keeps the window (mutter
    // does, for a window without decorations) places the window itself.
    if (!WindowServices::ManagerRunning()) WindowServices::AdoptServerPosition(FWindow);
}

TWindowHints::~TWindowHints() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void TWindowHints::SetFrameStyle(bool TitleHidden, bool Locked, bool MaximiseAllowed) {
    FTitleHidden = TitleHidden;
    FLocked = Locked;
    FMaximiseAllowed = MaximiseAllowed;
    WriteFrameStyle();
}

void TWindowHints::SetAlwaysOnTop(bool OnTop) {
    FOnTop = OnTop;
    if (!WindowServices::HaveX11()) return;
    WatchNativeWindow();
    WindowServices::SetAlwaysOnTop(FWindow, FOnTop);
}

void TWindowHints::WriteFrameStyle() {
    if (!WindowServices::HaveX11()) return;
    WatchNativeWindow();
    const std::uint32_t window = WindowServices::NativeWindow(FWindow);
    const int style = int(FTitleHidden) | int(FLocked) << 1 | int(FMaximiseAllowed) << 2;
    if (window == FStyleWindow && style == FStyleWritten) return;
    WindowServices::SetFrameStyle(FWindow, FTitleHidden, FLocked, FMaximiseAllowed);
    FStyleWindow = window;
    FStyleWritten = style;
    if (WindowServices::IsShown(FWindow) && WindowServices::ManagerReadsHintsLate()) {
        WindowServices::RewriteTitle(FWindow);
        FReadTimer.start();
    }
}

void TWindowHints::RunWhenHintsRead(std::function<void()> Request) {
    if (FReadTimer.isActive())
        FAfterRead.push_back(std::move(Request));
    else
        Request();
}

void TWindowHints::HintsRead() {
    std::vector<std::function<void()>> requests;
    requests.swap(FAfterRead);
    if (requests.empty()) WindowServices::Reconfigure(FWindow);
    for (const auto& request : requests) request();
}

void TWindowHints::WriteAll() {
    FStyleWritten = -1; // a new or newly shown window: the manager reads everything again
    WriteFrameStyle();
    SetAlwaysOnTop(FOnTop);
}

void TWindowHints::WatchNativeWindow() {
    QWindow* handle = FWindow->windowHandle();
    if (!handle || handle == FWatched) return;
    if (FWatched) FWatched->removeEventFilter(this);
    FWatched = handle;
    handle->installEventFilter(this);
}

bool TWindowHints::eventFilter(QObject* Watched, QEvent* Event) {
    // Sees every event of the window (100 paints a second): the cheap tests
    // come first.
    const QEvent::Type type = Event->type();
    if (type != QEvent::Show && type != QEvent::PlatformSurface) return false;
    if (!WindowServices::HaveX11()) return false;
    if (Watched == FWindow && type == QEvent::Show) {
        // Before the window is mapped: the manager reads the hints at the map.
        WriteAll();
    } else if (Watched == FWatched && type == QEvent::PlatformSurface &&
               static_cast<QPlatformSurfaceEvent*>(Event)->surfaceEventType() ==
                   QPlatformSurfaceEvent::SurfaceCreated) {
        // Qt made a new native window, with its own default hints: ours go on
        // top of them once Qt has finished with it.
        QMetaObject::invokeMethod(this, &TWindowHints::WriteAll, Qt::QueuedConnection);
    }
    return false;
}

bool TWindowHints::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
    if (EventType != "xcb_generic_event_t" || !FWindow->windowHandle()) return false;
    const std::uint32_t window = WindowServices::NativeWindow(FWindow);
    if (WindowServices::IsFrameChange(Message, window))
        QMetaObject::invokeMethod(this, &TWindowHints::FrameChanged, Qt::QueuedConnection);
    else if (WindowServices::IsTakenIn(Message, window))
        QMetaObject::invokeMethod(this, &TWindowHints::TakenIn, Qt::QueuedConnection);
    else if (WindowServices::IsReleasedToRoot(Message, window))
        QMetaObject::invokeMethod(this, &TWindowHints::ReleasedToRoot, Qt::QueuedConnection);
    return false;
}
