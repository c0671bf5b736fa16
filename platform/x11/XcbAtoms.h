// TXcbAtoms: the atoms the window services use, interned on one connection
// at construction in a single batch (every request sent before the first
// reply is awaited: one round trip), and then read from the table. Atoms live
// as long as the X server, so the table stays valid for the connection.
//
// Thread: the thread that uses the connection. The connection must outlive
// the table.
#pragma once

#include <xcb/xcb.h>

#include <array>

class TXcbAtoms {
public:
    enum TName {
        NetActiveWindow,
        NetClientList,
        NetCloseWindow,
        NetFrameExtents,
        NetSupportingWmCheck,
        NetWmName,
        NetWmState,
        NetWmStateAbove,
        NetWmStateMaximizedHorz,
        NetWmStateMaximizedVert,
        NetWmStateShaded,
        MotifWmHints,
        WmState,
        Utf8String,
        Count
    };

    explicit TXcbAtoms(xcb_connection_t* Connection);

    // XCB_ATOM_NONE when the server did not answer.
    xcb_atom_t operator[](TName Name) const { return FAtoms[Name]; }

private:
    std::array<xcb_atom_t, Count> FAtoms{};
};
