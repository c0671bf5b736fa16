// TWindowManagerName: the name the running EWMH window manager gives itself
// (the _NET_WM_NAME of the window that the root window's
// _NET_SUPPORTING_WM_CHECK names), read from the server once and then kept
// until the manager changes. A change shows in the events this connection
// receives, which the owner passes to HandleEvent: the root window's
// _NET_SUPPORTING_WM_CHECK is written (a manager takes over), or the check
// window is destroyed (its manager has gone) or gets another name. The root
// window's event mask is widened for the first at construction, and the check
// window's for the others when the name is read.
//
// Thread: the thread that uses the connection and reads its events. The
// connection and the atom table must outlive this object.
#pragma once

#include "platform/x11/XcbAtoms.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>

class TWindowManagerName {
public:
    TWindowManagerName(xcb_connection_t* Connection, xcb_window_t Root, const TXcbAtoms& Atoms);

    // The manager's name; empty without a manager or when it gives none.
    const std::string& Name();

    // Forgets the name when Event tells that the manager changed. True when
    // it tells that the manager has gone (its check window was destroyed).
    bool HandleEvent(const xcb_generic_event_t* Event);

private:
    void AddEventMask(xcb_window_t Window, std::uint32_t Mask);

    xcb_connection_t* FConnection;
    xcb_window_t FRoot;
    const TXcbAtoms& FAtoms;
    std::optional<std::string> FName;            // nothing until read, and again after a change
    xcb_window_t FCheckWindow = XCB_WINDOW_NONE; // the manager's check window read last
};
