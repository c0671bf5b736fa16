#include "platform/x11/WindowManagerName.h"

#include "platform/x11/XcbProperties.h"
#include "platform/x11/XcbReply.h"

namespace {
// Enough for the names managers give themselves.
constexpr std::uint32_t NameLength = 64;
} // namespace

TWindowManagerName::TWindowManagerName(xcb_connection_t* Connection, xcb_window_t Root,
                                       const TXcbAtoms& Atoms)
    : FConnection(Connection), FRoot(Root), FAtoms(Atoms) {
    AddEventMask(FRoot, XCB_EVENT_MASK_PROPERTY_CHANGE);
}

void TWindowManagerName::AddEventMask(xcb_window_t Window, std::uint32_t Mask) {
    // The connection's own mask on the window, which other parts of the
    // program (Qt's, on the root window) rely on, is kept.
    const TXcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        FConnection, xcb_get_window_attributes(FConnection, Window), nullptr));
    if (!attributes || (attributes->your_event_mask & Mask) == Mask) return;
    const std::uint32_t mask = attributes->your_event_mask | Mask;
    // The window may be destroyed meanwhile: the error is dropped, not reported.
    xcb_discard_reply(FConnection, xcb_change_window_attributes_checked(FConnection, Window,
                                                                        XCB_CW_EVENT_MASK, &mask)
                                       .sequence);
    xcb_flush(FConnection);
}

const std::string& TWindowManagerName::Name() {
    if (FName) return *FName;
    FName.emplace();
    const std::vector<std::uint32_t> check = XcbProperties::List(
        FConnection, FRoot, FAtoms[TXcbAtoms::NetSupportingWmCheck], XCB_ATOM_WINDOW);
    FCheckWindow = check.size() == 1 ? check[0] : xcb_window_t(XCB_WINDOW_NONE);
    if (FCheckWindow == XCB_WINDOW_NONE) return *FName;
    // Watched before it is read, so that no change after the read goes unseen.
    AddEventMask(FCheckWindow, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    *FName = XcbProperties::Text(FConnection, FCheckWindow, FAtoms[TXcbAtoms::NetWmName],
                                 FAtoms[TXcbAtoms::Utf8String], NameLength)
                 .value_or(std::string());
    return *FName;
}

bool TWindowManagerName::HandleEvent(const xcb_generic_event_t* Event) {
    if (!FName) return false;
    switch (Event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(Event);
        if ((e->window == FRoot && e->atom == FAtoms[TXcbAtoms::NetSupportingWmCheck]) ||
            (e->window == FCheckWindow && e->atom == FAtoms[TXcbAtoms::NetWmName]))
            FName.reset();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(Event)->window == FCheckWindow) {
            FName.reset();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
