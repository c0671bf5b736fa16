/*
 * Queries and changes windows, the program's own and those of other programs, with raw xcb
 * requests beside Qt. A widget is resolved by TargetOf at the time of the call, because Qt may
 * replace the X window behind it. State that the window manager owns is changed by a client
 * message to the root window, while hints are written as properties on the window itself. No
 * window state is kept here between calls, so a query costs at least one server round trip. The
 * event tests send nothing: they only classify an event, and TWindowHints turns their answers into
 * queued calls.
 */
#include "platform/x11/WindowServices.h"

#include "platform/x11/X11Display.h"
#include "platform/x11/XcbProperties.h"
#include "platform/x11/XcbReply.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace WindowServices {

namespace {

// The display and the X window that shows Window now; both null/0 without X11.
struct TTarget {
    TX11Display* Display;
    xcb_window_t Window;
    // To be tested before Connection(), which dereferences Display unchecked. Display can be set
    // while Window is 0, as for a null widget.
    explicit operator bool() const { return Display && Window; }
    xcb_connection_t* Connection() const { return Display->Connection(); }
};

// Not a pure lookup: NativeWindow creates the native window when the widget has none yet, so even
// a query such as IsShown can bring one into being.
TTarget TargetOf(QWidget* Window) {
    return {TX11Display::Current(), NativeWindow(Window)};
}

// Asks the window manager to act on w. At most five values fit in data; those left out stay 0 from
// the initialiser, so {2, XCB_CURRENT_TIME, 0} leaves the last two at 0.
void SendClientMessage(const TX11Display& d, xcb_window_t w, xcb_atom_t type,
                       std::initializer_list<std::uint32_t> data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    int i = 0;
    for (std::uint32_t v : data) ev.data.data32[i++] = v;
    // Goes to the root window, with w named only inside the event: the manager holds the
    // substructure redirect there and so receives it. Sent to w itself, it would reach the client
    // instead.
    xcb_send_event(d.Connection(), 0, d.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    // xcb only buffers requests, so without a flush the message could lie there until something
    // else is written.
    xcb_flush(d.Connection());
}

// Gives false for a window that no longer exists, since no reply comes. A mapped window under an
// unmapped parent still counts as mapped.
bool IsMapped(xcb_connection_t* c, xcb_window_t w) {
    const TXcbReply<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return r && r->map_state != XCB_MAP_STATE_UNMAPPED;
}

std::vector<std::uint32_t> ClientList(const TX11Display& d) {
    return XcbProperties::List(d.Connection(), d.Root(), d.Atom(TXcbAtoms::NetClientList),
                               XCB_ATOM_WINDOW);
}

// Reads the list anew at each call, which the polling in CloseWindowAndWait depends on.
bool IsClient(const TX11Display& d, xcb_window_t w) {
    const std::vector<std::uint32_t> clients = ClientList(d);
    return std::ranges::find(clients, w) != clients.end();
}

// WM_CLASS holds the instance and class names, each ended by a null byte: "term\0Term\0" splits
// into "term", "Term" and an empty rest, which is dropped.
QStringList ClassNames(xcb_connection_t* c, xcb_window_t w) {
    QStringList names;
    const auto text = XcbProperties::Text(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    if (!text) return names;
    for (const QByteArray& part : QByteArray::fromStdString(*text).split('\0'))
        if (!part.isEmpty()) names << QString::fromLocal8Bit(part);
    return names;
}

std::vector<std::uint32_t> WmState(const TTarget& t) {
    return XcbProperties::List(t.Connection(), t.Window, t.Display->Atom(TXcbAtoms::NetWmState),
                               XCB_ATOM_ATOM);
}

// Takes a list already read, so that several states can be tested against one and the same
// reading, as ShownMaximised does.
bool HasState(const TTarget& t, const std::vector<std::uint32_t>& States, TXcbAtoms::TName State) {
    return std::ranges::find(States, t.Display->Atom(State)) != States.end();
}

} // namespace

// The result tells only whether the program was started; it runs on independently of this one, and
// its exit code is not seen.
bool StartProgram(const QString& Program, const QStringList& Arguments) {
    return QProcess::startDetached(Program, Arguments);
}

bool HaveX11() {
    return TX11Display::Current() != nullptr;
}

void WidenSendBuffer() {
    const TX11Display* d = TX11Display::Current();
    if (!d) return;
    // The kernel caps the request at net.core.wmem_max and then doubles it.
    const int bytes = 512 * 1024;
    // With a cap of 212992, for example, the 524288 bytes asked for are cut to 212992 and the
    // buffer becomes 425984. A refusal is ignored and leaves the old size.
    setsockopt(xcb_get_file_descriptor(d->Connection()), SOL_SOCKET, SO_SNDBUF, &bytes,
               sizeof bytes);
}

// Either name in WM_CLASS may match, in full but in any case. The first match in the manager's
// list order wins, and each window looked at costs a round trip. 0 means none was found.
std::uint32_t FindWindowByClass(const QString& Class) {
    const TX11Display* d = TX11Display::Current();
    if (!d) return 0;
    for (std::uint32_t w : ClientList(*d))
        for (const QString& name : ClassNames(d->Connection(), w))
            if (name.compare(Class, Qt::CaseInsensitive) == 0) return w;
    return 0;
}

void RaiseWindow(std::uint32_t Window) {
    const TX11Display* d = TX11Display::Current();
    if (!d || !Window) return;
    // Source indication 2: a pager-like request, which window managers honour.
    SendClientMessage(*d, Window, d->Atom(TXcbAtoms::NetActiveWindow), {2, XCB_CURRENT_TIME, 0});
}

// Blocks the calling thread. Closed means gone from the manager's client list; the program may
// take its time or refuse, and then the result is false. A timeout of 0 still sends the request
// and checks once.
bool CloseWindowAndWait(std::uint32_t Window, int TimeoutMs) {
    const TX11Display* d = TX11Display::Current();
    if (!d || !Window) return false;
    // Here the time comes first and the source indication second, the reverse of
    // _NET_ACTIVE_WINDOW in RaiseWindow.
    SendClientMessage(*d, Window, d->Atom(TXcbAtoms::NetCloseWindow), {XCB_CURRENT_TIME, 2});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < TimeoutMs) {
        if (!IsClient(*d, Window)) return true;
        QThread::msleep(20);
    }
    // Catches a window that went during the last sleep. With a timeout of 50 the checks fall at
    // about 0, 20 and 40 ms, and this one at about 60.
    return !IsClient(*d, Window);
}

std::uint32_t NativeWindow(QWidget* Window) {
    if (!Window || !HaveX11()) return 0;
    // The widget's own winId() is not renewed when Qt replaces the native
    // window under an existing QWindow; the QWindow always knows its current one.
    if (!Window->windowHandle()) Window->winId();
    QWindow* handle = Window->windowHandle();
    return handle ? static_cast<std::uint32_t>(handle->winId()) : 0;
}

void SetFrameStyle(QWidget* Window, bool TitleHidden, bool Locked, bool MaximiseAllowed) {
    const TTarget t = TargetOf(Window);
    if (!t) return;
    // Motif hints: flags (functions, decorations), functions, decorations, input mode, status.
    enum : std::uint32_t {
        // In both Motif fields bit 1 means all except those listed, so it is left out here and the
        // wanted bits are named one by one.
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
    // Unlocked gives 62, whatever MaximiseAllowed says; locked gives 22 with it and 0 without.
    // Resize and move stay in the 22 along with maximise.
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
    // The flags 1 | 2 declare only functions and decorations as valid, so the two zeros after them
    // are not taken as settings.
    const std::uint32_t hints[5] = {1 | 2, functions, decorations, 0, 0};
    const xcb_atom_t motif = t.Display->Atom(TXcbAtoms::MotifWmHints);
    xcb_change_property(t.Connection(), XCB_PROP_MODE_REPLACE, t.Window, motif, motif, 32, 5,
                        hints);
    xcb_flush(t.Connection());
}

// Once the window is mapped its state belongs to the manager, which must be asked. Before that the
// property is the window's own and the manager reads it at the map; TWindowHints takes this second
// way when it writes on the Show event.
void SetAlwaysOnTop(QWidget* Window, bool OnTop) {
    const TTarget t = TargetOf(Window);
    if (!t) return;
    const xcb_atom_t state = t.Display->Atom(TXcbAtoms::NetWmState);
    const xcb_atom_t above = t.Display->Atom(TXcbAtoms::NetWmStateAbove);
    if (IsMapped(t.Connection(), t.Window)) {
        // _NET_WM_STATE: 1 add, 0 remove; source 1, an application.
        SendClientMessage(*t.Display, t.Window, state, {OnTop ? 1u : 0u, above, 0, 1});
        return;
    }
    // Not mapped: the window's own property, kept with the other states in it.
    std::vector<std::uint32_t> atoms = WmState(t);
    // Removed first in both cases, so that switching on twice does not list the atom twice.
    std::erase(atoms, above);
    if (OnTop) atoms.push_back(above);
    xcb_change_property(t.Connection(), XCB_PROP_MODE_REPLACE, t.Window, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    xcb_flush(t.Connection());
}

// Nothing means not known yet, whereas zero margins mean known to have no frame. Callers must keep
// the two apart. The values are X pixels, not divided by the device pixel ratio.
std::optional<QMargins> FrameExtents(QWidget* Window) {
    const TTarget t = TargetOf(Window);
    if (!t) return std::nullopt;
    // A window the manager has not put into a frame of its own has none,
    // whatever the property says (mutter leaves it as it was when it takes
    // the frame away, and never writes it for a window it does not frame).
    // Once such a window is mapped, the manager has taken it in unframed.
    const TXcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(t.Connection(), xcb_query_tree(t.Connection(), t.Window), nullptr));
    // A manager that draws a frame makes the window a child of it, so a parent other than the root
    // shows a frame.
    const bool framed = tree && tree->parent != tree->root;
    if (!framed)
        return IsMapped(t.Connection(), t.Window) ? std::optional<QMargins>(QMargins())
                                                  : std::nullopt;
    const std::vector<std::uint32_t> v = XcbProperties::List(
        t.Connection(), t.Window, t.Display->Atom(TXcbAtoms::NetFrameExtents), XCB_ATOM_CARDINAL);
    // Framed, but the manager has not written the extents yet. Values of 1, 2, 30, 4 become left
    // 1, top 30, right 2, bottom 4, as QMargins takes the top second.
    if (v.size() != 4) return std::nullopt;
    // Stored as left, right, top, bottom.
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// One direction is enough, so a window maximised only vertically counts too. The answer is the
// state on the server, not Qt's.
bool ShownMaximised(QWidget* Window) {
    const TTarget t = TargetOf(Window);
    if (!t) return false;
    const std::vector<std::uint32_t> states = WmState(t);
    return HasState(t, states, TXcbAtoms::NetWmStateMaximizedVert) ||
           HasState(t, states, TXcbAtoms::NetWmStateMaximizedHorz);
}

// Only a request: the manager may decline it, and when it complies it rewrites _NET_WM_STATE,
// which IsFrameChange recognises.
void SetMaximised(QWidget* Window, bool On) {
    const TTarget t = TargetOf(Window);
    if (!t) return;
    // _NET_WM_STATE: 1 add, 0 remove, both directions at once; source 1, an application.
    SendClientMessage(*t.Display, t.Window, t.Display->Atom(TXcbAtoms::NetWmState),
                      {On ? 1u : 0u, t.Display->Atom(TXcbAtoms::NetWmStateMaximizedHorz),
                       t.Display->Atom(TXcbAtoms::NetWmStateMaximizedVert), 1});
}

void Unshade(QWidget* Window) {
    const TTarget t = TargetOf(Window);
    if (!t || !HasState(t, WmState(t), TXcbAtoms::NetWmStateShaded)) return;
    SendClientMessage(*t.Display, t.Window, t.Display->Atom(TXcbAtoms::NetWmState),
                      {0, t.Display->Atom(TXcbAtoms::NetWmStateShaded), 0, 1});
}

// The server's view, not Qt's: still false during the Show event, before the map. TWindowHints
// therefore rewrites the title only for a window already on screen.
bool IsShown(QWidget* Window) {
    const TTarget t = TargetOf(Window);
    return t && IsMapped(t.Connection(), t.Window);
}

bool IsTakenIn(const void* XcbEvent, std::uint32_t Window) {
    const TX11Display* d = TX11Display::Current();
    const auto* e = static_cast<const xcb_generic_event_t*>(XcbEvent);
    // The mask strips the top bit, which marks events that came through SendEvent; the other event
    // tests do the same.
    if (!d || !e || (e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(XcbEvent);
    // This atom is not the one the local function WmState reads, which is NetWmState. A deletion
    // of the property does not count as being taken in.
    return p->window == Window && p->atom == d->Atom(TXcbAtoms::WmState) &&
           p->state == XCB_PROPERTY_NEW_VALUE;
}

// A map counts because FrameExtents of an unframed window turns from nothing to zero margins with
// it. Deleting one of the two properties counts as well, since the kind of change is not tested.
bool IsFrameChange(const void* XcbEvent, std::uint32_t Window) {
    const TX11Display* d = TX11Display::Current();
    const auto* e = static_cast<const xcb_generic_event_t*>(XcbEvent);
    if (!d || !e) return false;
    if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY)
        return static_cast<const xcb_map_notify_event_t*>(XcbEvent)->window == Window;
    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* p = static_cast<const xcb_property_notify_event_t*>(XcbEvent);
    return p->window == Window && (p->atom == d->Atom(TXcbAtoms::NetFrameExtents) ||
                                   p->atom == d->Atom(TXcbAtoms::NetWmState));
}

// Also true when a manager merely takes its frame away and keeps the window, so TWindowHints asks
// ManagerRunning before it acts on this.
bool IsReleasedToRoot(const void* XcbEvent, std::uint32_t Window) {
    const TX11Display* d = TX11Display::Current();
    const auto* e = static_cast<const xcb_generic_event_t*>(XcbEvent);
    if (!d || !e || (e->response_type & 0x7f) != XCB_REPARENT_NOTIFY) return false;
    const auto* r = static_cast<const xcb_reparent_notify_event_t*>(XcbEvent);
    return r->window == Window && r->parent == d->Root();
}

bool ManagerRunning() {
    const TX11Display* d = TX11Display::Current();
    if (!d) return false;
    const std::vector<std::uint32_t> check = XcbProperties::List(
        d->Connection(), d->Root(), d->Atom(TXcbAtoms::NetSupportingWmCheck), XCB_ATOM_WINDOW);
    if (check.size() != 1) return false;
    // The root property can outlive the manager that wrote it, so the window it names is asked for
    // its geometry: no reply means that the window, and its manager, are gone.
    const TXcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(
        d->Connection(), xcb_get_geometry(d->Connection(), check[0]), nullptr));
    return bool(g);
}

void AdoptServerPosition(QWidget* Window) {
    const TTarget t = TargetOf(Window);
    if (!t) return;
    const TXcbReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        t.Connection(),
        xcb_translate_coordinates(t.Connection(), t.Window, t.Display->Root(), 0, 0), nullptr));
    // Window cannot be null here, because a null widget gives no target.
    QWindow* handle = Window->windowHandle();
    if (!at || !handle) return;
    const qreal ratio = handle->devicePixelRatio();
    // The server counts in device pixels, Qt in scaled ones: at a ratio of 1.5, an origin of 301,
    // 150 becomes 201, 100.
    const QPoint shown(qRound(at->dst_x / ratio), qRound(at->dst_y / ratio));
    if (handle->position() != shown) handle->setPosition(shown);
}

// The name must match exactly, including case; without a manager the answer is false.
bool ManagerReadsHintsLate() {
    TX11Display* d = TX11Display::Current();
    return d && d->ManagerName() == "Weston WM";
}

void RewriteTitle(QWidget* Window) {
    const TTarget t = TargetOf(Window);
    if (!t) return;
    const xcb_atom_t name = t.Display->Atom(TXcbAtoms::NetWmName);
    const xcb_atom_t utf8 = t.Display->Atom(TXcbAtoms::Utf8String);
    // The text goes back unchanged: the server announces a property write even when the value is
    // the same, and that notice is what reaches the manager. A window without this title is left
    // alone.
    if (const auto title = XcbProperties::Text(t.Connection(), t.Window, name, utf8, 1024))
        xcb_change_property(t.Connection(), XCB_PROP_MODE_REPLACE, t.Window, name, utf8, 8,
                            std::uint32_t(title->size()), title->data());
    xcb_flush(t.Connection());
}

void Reconfigure(QWidget* Window) {
    const TTarget t = TargetOf(Window);
    if (!t) return;
    const TXcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(
        t.Connection(), xcb_get_geometry(t.Connection(), t.Window), nullptr));
    if (!g) return;
    // Asking for the size the window already has would change nothing, so a height of 600 goes to
    // 601 and back to 600. The values are 32 bits wide, as xcb expects, so adding 1 to the 16-bit
    // height cannot wrap.
    const std::uint32_t height = g->height, taller = height + 1;
    xcb_configure_window(t.Connection(), t.Window, XCB_CONFIG_WINDOW_HEIGHT, &taller);
    xcb_configure_window(t.Connection(), t.Window, XCB_CONFIG_WINDOW_HEIGHT, &height);
    xcb_flush(t.Connection());
}

// Unlike the functions that go through TargetOf, this creates no native window: without a handle
// it does nothing. Whether the platform took up the move is not reported.
void StartSystemMove(QWidget* Window) {
    if (Window && Window->windowHandle()) Window->windowHandle()->startSystemMove();
}

} // namespace WindowServices
