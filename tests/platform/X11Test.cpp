#include "platform/x11/WindowManagerName.h"
#include "platform/x11/XcbAtoms.h"
#include "platform/x11/XcbReply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A process of the test's own, with the descriptor KeepFd left open in it;
// ended (SIGTERM, then SIGKILL) when the object goes.
class TChild {
public:
    TChild(std::vector<std::string> Argv, const std::string& Display = {}, int KeepFd = -1) {
        FPid = ::fork();
        // The parent returns here, and so does a failed fork, which leaves FPid at -1 for Stop to
        // ignore.
        if (FPid != 0) return;
        // Clears close-on-exec in the child's copy only, so the program inherits this one
        // descriptor.
        if (KeepFd >= 0) ::fcntl(KeepFd, F_SETFD, 0);
        if (!Display.empty()) ::setenv("DISPLAY", Display.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The pointers refer to the strings in Argv, which live until execvp replaces the process,
        // and execvp needs the closing null. If the program cannot be run, _exit ends the child
        // without running the exit handlers it copied from the test.
        std::vector<char*> args;
        for (std::string& a : Argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ~TChild() { Stop(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    void Stop() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGTERM);
        // Polls about every 10 ms, giving the child roughly 3 seconds to obey SIGTERM. In the pass
        // where i is 299 it is killed and reaped by a blocking wait; i then becomes 300, which
        // ends the loop before waitpid is called again.
        for (int i = 0; i < 300 && ::waitpid(FPid, nullptr, WNOHANG) != FPid; ++i) {
            if (i == 299) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, nullptr, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The id may be reused once the child is reaped, so a later Stop, such as the
        // destructor's, must not signal it.
        FPid = -1;
    }

private:
    pid_t FPid = -1;
};

// An X server of the test's own on a free display, which it chooses itself.
class TXvfb {
public:
    TXvfb() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) < 0) return;
        // The parent has to close its own write end after this. With no writer left, a server that
        // fails to start gives end of file, and Display stays empty instead of the read waiting
        // forever.
        FServer = std::make_unique<TChild>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "320x200x24", "-nolisten", "tcp", "-noreset"},
            std::string(), fds[1]);
        ::close(fds[1]);
        // Read up to the newline: the server ends when it cannot write all of it.
        std::string number;
        char ch;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        ::close(fds[0]);
        if (!number.empty()) Display = ":" + number;
    }

    std::string Display; // empty when the server did not start

private:
    std::unique_ptr<TChild> FServer;
};

// The server answers a connection's requests in order, so the reply shows that all earlier ones
// were handled. Events sent to this connection before the reply are then in its queue as well.
void Sync(xcb_connection_t* c) {
    TXcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_window_t RootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A stand-in window manager on a connection of its own: a check window with
// the manager's name, named by the root window's _NET_SUPPORTING_WM_CHECK.
// Its check window goes with it, as a real manager's does when it ends.
class TStandInManager {
public:
    TStandInManager(const std::string& Display, const std::string& Name)
        : FConnection(xcb_connect(Display.c_str(), nullptr)), FAtoms(FConnection) {
        const xcb_window_t root = RootOf(FConnection);
        FCheck = xcb_generate_id(FConnection);
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FCheck, root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The window is named before the root property points to it, so a client that follows the
        // property finds the name already there.
        Rename(Name);
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, root,
                            FAtoms[TXcbAtoms::NetSupportingWmCheck], XCB_ATOM_WINDOW, 32, 1,
                            &FCheck);
        Sync(FConnection);
    }
    // The root property stays behind and names a window that no longer exists, which a reader has
    // to take as no manager. Sync makes sure the window is gone when the destructor returns.
    ~TStandInManager() {
        xcb_destroy_window(FConnection, FCheck);
        Sync(FConnection);
        xcb_disconnect(FConnection);
    }
    TStandInManager(const TStandInManager&) = delete;
    TStandInManager& operator=(const TStandInManager&) = delete;

    void Rename(const std::string& Name) {
        xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FCheck,
                            FAtoms[TXcbAtoms::NetWmName], FAtoms[TXcbAtoms::Utf8String], 8,
                            std::uint32_t(Name.size()), Name.data());
        Sync(FConnection);
    }

private:
    // Declared before FAtoms, whose initialiser uses the connection.
    xcb_connection_t* FConnection;
    TXcbAtoms FAtoms;
    xcb_window_t FCheck;
};

class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (Server.Display.empty()) GTEST_SKIP() << "Xvfb did not start";
        // xcb_connect does not return null on failure, hence the separate error check.
        Connection = xcb_connect(Server.Display.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(Connection), 0) << Server.Display;
        Atoms = std::make_unique<TXcbAtoms>(Connection);
        Name = std::make_unique<TWindowManagerName>(Connection, RootOf(Connection), *Atoms);
    }
    // Also runs after a skipped SetUp, when all three are still null. The name and atoms were
    // built on the connection, so they go before it; the server, a member, outlives them all.
    void TearDown() override {
        Name.reset();
        Atoms.reset();
        if (Connection) xcb_disconnect(Connection);
    }

    // Passes every event the server has sent so far to the name, as the
    // program's native event filter does.
    void DeliverEvents() {
        Sync(Connection);
        while (xcb_generic_event_t* e = xcb_poll_for_event(Connection)) {
            Name->HandleEvent(e);
            std::free(e);
        }
    }

    // The name once it equals Expected, delivering events meanwhile; the
    // last one read after the timeout.
    std::string NameBecomes(const std::string& Expected) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            DeliverEvents();
            if (Name->Name() == Expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Returns the name rather than a flag, so a failed comparison shows what was read last.
        return Name->Name();
    }

    TXvfb Server;
    xcb_connection_t* Connection = nullptr;
    std::unique_ptr<TXcbAtoms> Atoms;
    std::unique_ptr<TWindowManagerName> Name;
};

TEST_F(X11Test, EveryAtomOfTheTableIsTheOneItNames) {
    const std::pair<TXcbAtoms::TName, const char*> cases[] = {
        {TXcbAtoms::NetActiveWindow, "_NET_ACTIVE_WINDOW"},
        {TXcbAtoms::NetClientList, "_NET_CLIENT_LIST"},
        {TXcbAtoms::NetCloseWindow, "_NET_CLOSE_WINDOW"},
        {TXcbAtoms::NetFrameExtents, "_NET_FRAME_EXTENTS"},
        {TXcbAtoms::NetSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
        {TXcbAtoms::NetWmName, "_NET_WM_NAME"},
        {TXcbAtoms::NetWmState, "_NET_WM_STATE"},
        {TXcbAtoms::NetWmStateAbove, "_NET_WM_STATE_ABOVE"},
        {TXcbAtoms::NetWmStateMaximizedHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
        {TXcbAtoms::NetWmStateMaximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
        {TXcbAtoms::NetWmStateShaded, "_NET_WM_STATE_SHADED"},
        {TXcbAtoms::MotifWmHints, "_MOTIF_WM_HINTS"},
        {TXcbAtoms::WmState, "WM_STATE"},
        {TXcbAtoms::Utf8String, "UTF8_STRING"},
    };
    // A new atom raises Count and stops the build until it has a row here.
    static_assert(std::size(cases) == TXcbAtoms::Count);
    for (const auto& [atom, expected] : cases) {
        ASSERT_NE((*Atoms)[atom], xcb_atom_t(XCB_ATOM_NONE)) << expected;
        const TXcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(
            Connection, xcb_get_atom_name(Connection, (*Atoms)[atom]), nullptr));
        ASSERT_TRUE(name) << expected;
        // The name in the reply is not null-terminated, so its length must be passed.
        EXPECT_EQ(std::string(xcb_get_atom_name_name(name.get()),
                              std::size_t(xcb_get_atom_name_name_length(name.get()))),
                  expected);
    }
}

TEST_F(X11Test, NoManagerHasNoName) {
    EXPECT_EQ(Name->Name(), "");
    DeliverEvents();
    EXPECT_EQ(Name->Name(), "");
}

TEST_F(X11Test, NameIsReadOnceAndAgainOnlyAfterTheManagerTellsOfAChange) {
    TStandInManager manager(Server.Display, "Weston WM");
    // The name object was built before this manager existed and no event has been delivered, so
    // this first call has to ask the server.
    EXPECT_EQ(Name->Name(), "Weston WM");
    manager.Rename("Other WM");
    // Kept while no event has told of the change: the server is not asked again.
    EXPECT_EQ(Name->Name(), "Weston WM");
    DeliverEvents();
    EXPECT_EQ(Name->Name(), "Other WM");
}

TEST_F(X11Test, ManagerThatEndsAndOneThatTakesOverAreSeen) {
    auto first = std::make_unique<TStandInManager>(Server.Display, "Weston WM");
    // Otherwise the start's events would still be queued at the next delivery, and could cause the
    // new read that the manager's end should cause.
    DeliverEvents(); // its start is told before the name is read
    EXPECT_EQ(Name->Name(), "Weston WM");
    first.reset();
    DeliverEvents();
    EXPECT_EQ(Name->Name(), "");
    TStandInManager second(Server.Display, "Second WM");
    DeliverEvents();
    EXPECT_EQ(Name->Name(), "Second WM");
}

TEST_F(X11Test, OpenboxStartedStoppedAndStartedAgain) {
    EXPECT_EQ(Name->Name(), "");
    // A real manager starts in its own time, so the test waits with NameBecomes instead of
    // delivering events once. If openbox cannot be run, the wait lasts the full 60 seconds and the
    // comparison fails.
    auto openbox = std::make_unique<TChild>(std::vector<std::string>{"openbox", "--sm-disable"},
                                            Server.Display);
    EXPECT_EQ(NameBecomes("Openbox"), "Openbox");
    openbox.reset();
    EXPECT_EQ(NameBecomes(""), "");
    openbox = std::make_unique<TChild>(std::vector<std::string>{"openbox", "--sm-disable"},
                                       Server.Display);
    EXPECT_EQ(NameBecomes("Openbox"), "Openbox");
}

} // namespace
