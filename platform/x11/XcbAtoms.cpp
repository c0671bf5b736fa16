/*
 * Fills the atom table by sending the requests for the names in one loop and collecting the
 * replies in another, both by the index that TName gives.
 */
#include "platform/x11/XcbAtoms.h"

#include "platform/x11/XcbReply.h"

#include <string_view>

namespace {
// In the order of TXcbAtoms::TName.
constexpr std::array<std::string_view, TXcbAtoms::Count> AtomNames = {
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST",
    "_NET_CLOSE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_NAME",
    "_NET_WM_STATE",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_SHADED",
    "_MOTIF_WM_HINTS",
    "WM_STATE",
    "UTF8_STRING",
};
} // namespace

TXcbAtoms::TXcbAtoms(xcb_connection_t* Connection) {
    std::array<xcb_intern_atom_cookie_t, Count> cookies;
    // Only-if-exists is 0, so the server creates an atom it does not have yet; XCB_ATOM_NONE then
    // comes from a failed request alone.
    for (int i = 0; i < Count; ++i)
        cookies[i] =
            xcb_intern_atom(Connection, 0, std::uint16_t(AtomNames[i].size()), AtomNames[i].data());
    for (int i = 0; i < Count; ++i) {
        const TXcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(Connection, cookies[i], nullptr));
        FAtoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}
