/*
 * Talks to the X window manager over Qt's own xcb connection, and leaves links, program starts and
 * the interactive move to Qt. The widget functions that use X first take the connection, then the
 * widget's current X window, and give up quietly when either is missing. State is read back by
 * requests that wait for the server's reply. Changes are written as window properties or sent as
 * client messages to the root window, then flushed so that they leave at once. The only state kept
 * between calls is the table of atoms already looked up.
 */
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

#include <sys/socket.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace WindowServices {

namespace {

xcb_connection_t* Connection() {
    // Qt gives this interface only when it runs on its X11 platform, so null here is what turns
    // the X requests off elsewhere. The connection belongs to Qt and must not be closed here.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Takes the first screen of the setup data; 0 when the server lists none.
    return it.rem ? it.data->root : 0;
}

// Atoms live as long as the X server; the program has one connection.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    static std::map<std::string, xcb_atom_t> known;
    // Only the first use of a name costs a round trip to the server. The table has no lock, so
    // callers must stay on one thread.
    if (const auto it = known.find(name); it != known.end()) return it->second;
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    // A failed lookup is not remembered, so the next call asks the server again.
    if (a != XCB_ATOM_NONE) known.emplace(name, a);
    return a;
}

// The values of a 32-bit list property, or of a string property as bytes.
std::vector<std::uint32_t> ListProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop,
                                        xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    // The length 4096 counts 32-bit units, so at most 4096 entries come back. A missing property,
    // another type or a failed request gives an empty list, which callers cannot tell from a
    // property that is empty.
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr);
    if (r && r->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        // The length is in bytes: 12 bytes make 3 entries.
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
        // WM_CLASS holds the instance and the class, each ended by a zero byte: "foo\0Foo\0"
        // splits into "foo", "Foo" and an empty part, which is dropped.
        for (const QByteArray& part : QByteArray(v, n).split('\0'))
            if (!part.isEmpty()) names << QString::fromLocal8Bit(part);
    }
    std::free(r);
    return names;
}

void SendClientMessage(xcb_connection_t* c, xcb_window_t w, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> data) {
    // Zeroed first, so values not given in data go out as 0. The message has room for five 32-bit
    // values, so data must not be longer.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    int i = 0;
    for (std::uint32_t d : data) ev.data.data32[i++] = d;
    // Goes to the root window, while ev.window names the window meant. With these two masks the
    // event reaches the window manager, which is the client that listens there for substructure
    // requests.
    xcb_send_event(c, 0, RootWindow(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

bool IsMapped(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    // A window that is mapped under an unmapped parent also counts as mapped. No reply, as for a
    // destroyed window, counts as not mapped.
    const bool mapped = r && r->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(r);
    return mapped;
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

void WidenSendBuffer() {
    xcb_connection_t* c = Connection();
    if (!c) return;
    // The kernel caps the request at net.core.wmem_max and then doubles it.
    const int bytes = 512 * 1024;
    // The result is ignored: when the kernel refuses, the buffer keeps its size and drawing still
    // works.
    setsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

std::uint32_t FindWindowByClass(const QString& Class) {
    xcb_connection_t* c = Connection();
    if (!c) return 0;
    // The manager lists windows in the order they were first mapped, so the oldest of several
    // matches is returned.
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
    // Here the time comes first and the source indication second, the reverse of
    // _NET_ACTIVE_WINDOW.
    SendClientMessage(c, Window, Atom(c, "_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, 2});
    QElapsedTimer t;
    t.start();
    // Looks at the client list every 20 ms and blocks the calling thread meanwhile; a timeout of
    // 1000 allows about 50 looks.
    while (t.elapsed() < TimeoutMs) {
        if (!IsClient(c, Window)) return true;
        QThread::msleep(20);
    }
    // One last look catches a window that went during the final sleep, and gives a timeout of 0 a
    // single check.
    return !IsClient(c, Window);
}

std::uint32_t NativeWindow(QWidget* Window) {
    if (!Window || !Connection()) return 0;
    // The widget's own winId() is not renewed when Qt replaces the native
    // window under an existing QWindow; the QWindow always knows its current one.
    if (!Window->windowHandle()) Window->winId();
    QWindow* handle = Window->windowHandle();
    return handle ? static_cast<std::uint32_t>(handle->winId()) : 0;
}

void SetFrameStyle(QWidget* Window, bool TitleHidden, bool Locked, bool MaximiseAllowed) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    if (!c || !w) return;
    // Motif hints: flags (functions, decorations), functions, decorations, input mode, status.
    enum : std::uint32_t {
        FuncResize = 2,
        FuncMove = 4,
        FuncMinimize = 8,
        FuncMaximize = 16,
        FuncClose = 32,
        DecorBorder = 2,
        DecorResizeH = 4,
        DecorTitle = 8,
        DecorMenu = 16,
        DecorMinimize = 32,
        DecorMaximize = 64
    };
    // Unlocked gives 2+4+8+16+32 = 62, locked with maximise 2+4+16 = 22, and locked alone 0. Bit 1
    // stays clear because in Motif it means all functions and turns the other bits into
    // exceptions.
    const std::uint32_t functions =
        !Locked           ? FuncResize | FuncMove | FuncMinimize | FuncMaximize | FuncClose
        : MaximiseAllowed ? FuncResize | FuncMove | FuncMaximize
                          : 0;
    // Without a title no decoration is asked for: some managers (xfwm4) keep
    // the title bar for as long as a border is asked for. The lock leaves the
    // frame as it is, so that locking does not change the window's bounds.
    const std::uint32_t decorations = TitleHidden ? 0
                                                  : DecorBorder | DecorResizeH | DecorTitle |
                                                        DecorMenu | DecorMinimize | DecorMaximize;
    // Flags 1 | 2 declare both the functions and the decorations field valid, so a 0 in either
    // means none rather than not specified.
    const std::uint32_t hints[5] = {1 | 2, functions, decorations, 0, 0};
    const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, motif, motif, 32, 5, hints);
    xcb_flush(c);
}

void SetAlwaysOnTop(QWidget* Window, bool OnTop) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    if (!c || !w) return;
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t above = Atom(c, "_NET_WM_STATE_ABOVE");
    // Once a window is mapped, the manager owns its _NET_WM_STATE, so the change has to be
    // requested by message. Before that, no manager is keeping the property and it is written
    // directly.
    if (IsMapped(c, w)) {
        // _NET_WM_STATE: 1 add, 0 remove; source 1, an application.
        SendClientMessage(c, w, state, {OnTop ? 1u : 0u, above, 0, 1});
        return;
    }
    // Not mapped: the window's own property, kept with the other states in it.
    std::vector<std::uint32_t> atoms = ListProperty(c, w, state, XCB_ATOM_ATOM);
    // Removed first in both cases, so that turning the state on twice does not list it twice.
    std::erase(atoms, above);
    if (OnTop) atoms.push_back(above);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    xcb_flush(c);
}

std::optional<QMargins> FrameExtents(QWidget* Window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    if (!c || !w) return std::nullopt;
    // A window the manager has not put into a frame of its own has none,
    // whatever the property says (mutter leaves it as it was when it takes
    // the frame away, and never writes it for a window it does not frame).
    // Once such a window is mapped, the manager has taken it in unframed.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    // A framing manager makes the window a child of its frame, so a parent other than the root
    // means framed.
    const bool framed = tree && tree->parent != tree->root;
    std::free(tree);
    if (!framed) return IsMapped(c, w) ? std::optional<QMargins>(QMargins()) : std::nullopt;
    const std::vector<std::uint32_t> v =
        ListProperty(c, w, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    // QMargins takes left, top, right, bottom, so the middle values change places: 1, 2, 30, 4
    // becomes QMargins(1, 30, 2, 4).
    if (v.size() != 4) return std::nullopt;
    // Stored as left, right, top, bottom.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// Reads the property from the server on every call, so it shows what the manager has set so far,
// not what was last requested.
bool HasWmState(QWidget* Window, const char* State) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    if (!c || !w) return false;
    for (std::uint32_t a : ListProperty(c, w, Atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM))
        if (a == Atom(c, State)) return true;
    return false;
}

// One direction is enough: a window maximised only in height or only in width counts too.
bool ShownMaximised(QWidget* Window) {
    return HasWmState(Window, "_NET_WM_STATE_MAXIMIZED_VERT") ||
           HasWmState(Window, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

void Unshade(QWidget* Window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    // Without the shaded state nothing is sent, so calling this on an unrolled window is harmless.
    if (!c || !w || !HasWmState(Window, "_NET_WM_STATE_SHADED")) return;
    SendClientMessage(c, w, Atom(c, "_NET_WM_STATE"), {0, Atom(c, "_NET_WM_STATE_SHADED"), 0, 1});
}

bool IsShown(QWidget* Window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    return c && w && IsMapped(c, w);
}

bool IsFrameChange(const void* XcbEvent, std::uint32_t Window) {
    xcb_connection_t* c = Connection();
    const auto* e = static_cast<const xcb_generic_event_t*>(XcbEvent);
    if (!c || !e) return false;
    // The top bit marks an event sent by another client and is masked off, so 0x9c and 0x1c both
    // read as 28, a property change.
    if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY)
        return static_cast<const xcb_map_notify_event_t*>(XcbEvent)->window == Window;
    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(XcbEvent);
    return p->window == Window &&
           (p->atom == Atom(c, "_NET_FRAME_EXTENTS") || p->atom == Atom(c, "_NET_WM_STATE"));
}

bool ManagerReadsHintsLate() {
    xcb_connection_t* c = Connection();
    if (!c) return false;
    // An EWMH manager puts the id of a small window of its own in this root property, and its name
    // on that window. Without exactly one id the manager is unknown and the answer is false.
    const std::vector<std::uint32_t> check =
        ListProperty(c, RootWindow(c), Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (check.size() != 1) return false;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, check[0], Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 0, 64),
        nullptr);
    QByteArray name;
    if (r && r->format == 8)
        name = QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                          xcb_get_property_value_length(r));
    std::free(r);
    // The whole name must match, including case; an unreadable name stays empty and gives false.
    return name == "Weston WM";
}

void RewriteTitle(QWidget* Window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    if (!c || !w) return;
    const xcb_atom_t name = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING");
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, utf8, 0, 1024), nullptr);
    // The server announces a property write even when the value is unchanged, and that notice is
    // what the manager reacts to. A window without a UTF-8 title gets no write.
    if (r && r->format == 8)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, name, utf8, 8,
                            std::uint32_t(xcb_get_property_value_length(r)),
                            xcb_get_property_value(r));
    std::free(r);
    xcb_flush(c);
}

void Reconfigure(QWidget* Window) {
    xcb_connection_t* c = Connection();
    const xcb_window_t w = NativeWindow(Window);
    if (!c || !w) return;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g) return;
    // Copied out before the reply is freed, and widened to 32 bits so that adding one cannot wrap.
    const std::uint32_t height = g->height, taller = height + 1;
    std::free(g);
    // Asking for the present height alone would change nothing, so a height of 300 goes to 301 and
    // back to 300. The order matters: the last request decides the final size.
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_HEIGHT, &taller);
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_HEIGHT, &height);
    xcb_flush(c);
}

void StartSystemMove(QWidget* Window) {
    // Goes through Qt rather than a client message. Unlike the functions above, it does not create
    // a native window for a widget that has none.
    if (Window && Window->windowHandle()) Window->windowHandle()->startSystemMove();
}

} // namespace WindowServices
