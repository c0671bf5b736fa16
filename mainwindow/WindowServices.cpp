#include "mainwindow/WindowServices.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

namespace WindowServices {

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The values of a 32-bit list property, or of a string property as bytes.
std::vector<std::uint32_t> ListProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                        xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr);
    if (r && r->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

QStringList ClassNames(xcb_connection_t* c, xcb_window_t w) {
    QStringList names;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (r && r->format == 8) {
        const auto* v = static_cast<const char*>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r);
        for (const QByteArray& part : QByteArray(v, n).split('\0'))
            if (!part.isEmpty()) names << QString::fromLocal8Bit(part);
    }
    std::free(r);
    return names;
}

void SendClientMessage(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    int i = 0;
    for (std::uint32_t d : data) ev.data.data32[i++] = d;
    xcb_send_event(c, 0, RootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

bool IsClient(xcb_connection_t* c, xcb_window_t w) {
    for (std::uint32_t client :
         ListProperty(c, RootWindow(c), Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        if (client == w) return true;
    return false;
}

} // namespace

void OpenUrl(const QString& Url) {
    QDesktopServices::openUrl(QUrl(Url));
}

bool StartProgram(const QString& Program, const QStringList& Arguments) {
    return QProcess::startDetached(Program, Arguments);
}

bool HaveX11() {
    return Connection() != nullptr;
}

std::uint32_t FindWindowByClass(const QString& Class) {
    xcb_connection_t* c = Connection();
    if (!c) return 0;
    for (std::uint32_t w :
         ListProperty(c, RootWindow(c), Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        for (const QString& name : ClassNames(c, w))
            if (name.compare(Class, Qt::CaseInsensitive) == 0) return w;
    return 0;
}

void RaiseWindow(std::uint32_t Window) {
    xcb_connection_t* c = Connection();
    if (!c || !Window) return;
    // Source indication 2: a pager-like request, which window managers honour.
    SendClientMessage(c, Window, Atom(c, "_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0});
}

bool CloseWindowAndWait(std::uint32_t Window, int TimeoutMs) {
    xcb_connection_t* c = Connection();
    if (!c || !Window) return false;
    SendClientMessage(c, Window, Atom(c, "_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, 2});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < TimeoutMs) {
        if (!IsClient(c, Window)) return true;
        QThread::msleep(20);
    }
    return !IsClient(c, Window);
}

void SetFrameStyle(QWidget* Window, bool TitleHidden, bool Locked) {
    xcb_connection_t* c = Connection();
    if (!c || !Window) return;
    // Motif hints: flags (functions, decorations), functions, decorations, input mode, status.
    enum : std::uint32_t {
        FuncAll = 1,
        FuncResize = 2,
        FuncMove = 4,
        FuncMinimize = 8,
        FuncMaximize = 16,
        FuncClose = 32,
        DecorAll = 1,
        DecorBorder = 2,
        DecorResizeH = 4,
        DecorTitle = 8,
        DecorMenu = 16,
        DecorMinimize = 32,
        DecorMaximize = 64
    };
    const std::uint32_t functions =
        Locked ? 0 : FuncResize | FuncMove | FuncMinimize | FuncMaximize | FuncClose;
    // Window managers drop the title only when neither a title nor a resize
    // handle is asked for; the border stays.
    const std::uint32_t decorations = TitleHidden ? DecorBorder
                                                  : DecorBorder | DecorResizeH | DecorTitle |
                                                        DecorMenu | DecorMinimize | DecorMaximize;
    const std::uint32_t hints[5] = {1 | 2, functions, decorations, 0, 0};
    const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(Window->winId()), motif,
                        motif, 32, 5, hints);
    xcb_flush(c);
}

void SetAlwaysOnTop(QWidget* Window, bool OnTop) {
    xcb_connection_t* c = Connection();
    if (!Window) return;
    if (!c || !Window->isVisible()) {
        // Before the window is mapped the flag is enough; the window manager reads it at map.
        Window->setWindowFlag(Qt::WindowStaysOnTopHint, OnTop);
        return;
    }
    // _NET_WM_STATE: 1 add, 0 remove; the window is neither moved nor activated.
    SendClientMessage(c, static_cast<xcb_window_t>(Window->winId()), Atom(c, "_NET_WM_STATE"),
                      {OnTop ? 1u : 0u, Atom(c, "_NET_WM_STATE_ABOVE"), 0, 1});
}

void StartSystemMove(QWidget* Window) {
    if (Window && Window->windowHandle()) Window->windowHandle()->startSystemMove();
}

} // namespace WindowServices
