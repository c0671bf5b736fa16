/*
 * Makes the one display object on demand and passes the xcb events that Qt reads from the
 * connection to the window manager's name, which may report that the manager has gone.
 */
#include "platform/x11/X11Display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace {
xcb_window_t FirstRoot(xcb_connection_t* c) {
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    return it.rem ? it.data->root : 0;
}
} // namespace

TX11Display* TX11Display::Current() {
    static QPointer<TX11Display> current;
    // Null again once the application has deleted its child; a null result below is not kept, so a
    // later call tries anew.
    if (current) return current;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    current = new TX11Display(x11->connection(), qGuiApp);
    return current;
}

TX11Display::TX11Display(xcb_connection_t* Connection, QObject* Parent)
    : QObject(Parent), FConnection(Connection), FRoot(FirstRoot(Connection)), FAtoms(Connection),
      FManagerName(Connection, FRoot, FAtoms) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TX11Display::~TX11Display() {
    // The application deletes its children after instance() has become null.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TX11Display::nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) {
    if (EventType == "xcb_generic_event_t" &&
        FManagerName.HandleEvent(static_cast<const xcb_generic_event_t*>(Message)))
        emit ManagerLeft();
    // The event is only looked at: Qt must still handle it.
    return false;
}
