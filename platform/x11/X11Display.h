// TX11Display: the X server connection that Qt opened for the application,
// with what the window services keep for it: the root window, the interned
// atoms and the window manager's name, which a native event filter keeps
// current as the events of the connection pass through Qt.
//
// Thread: the GUI thread only. Ownership: a child of the application, made on
// the first call of Current(); it goes with the application and its connection.
#pragma once

#include "platform/x11/WindowManagerName.h"
#include "platform/x11/XcbAtoms.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

class TX11Display : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The application's display; null when it does not run on X11.
    static TX11Display* Current();

    ~TX11Display() override;

    xcb_connection_t* Connection() const { return FConnection; }
    xcb_window_t Root() const { return FRoot; }
    xcb_atom_t Atom(TXcbAtoms::TName Name) const { return FAtoms[Name]; }
    // See TWindowManagerName::Name.
    const std::string& ManagerName() { return FManagerName.Name(); }

signals:
    // The window manager whose name was read last has gone; emitted from the
    // native event filter, as the event passes.
    void ManagerLeft();

protected:
    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr* Result) override;

private:
    TX11Display(xcb_connection_t* Connection, QObject* Parent);

    xcb_connection_t* FConnection;
    xcb_window_t FRoot;
    TXcbAtoms FAtoms;
    TWindowManagerName FManagerName;
};
