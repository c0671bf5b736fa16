#!/usr/bin/env python3
"""The window modes of the whole program under one real X11 window manager.

Usage: test_window_modes.py PROGRAM WM [unittest arguments]. WM names an entry
of desktop.WINDOW_MANAGERS and of FRAMES below. One desktop and one sound
server serve every check of the module; each check starts the program afresh
from a settings file of its own. What the checks see is what the window
manager shows: _NET_WM_STATE, _NET_FRAME_EXTENTS, the stacking order and the
outer geometry, with real pointer clicks and drags on the frame."""
import os
import shutil
import sys
import time
import unittest

from vqtest.desktop import Desktop, exited
from vqtest.pulse_server import PulseServer

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"
WM = sys.argv.pop(1) if len(sys.argv) > 1 else "openbox"

# Where each manager's default theme draws what the checks click, from the
# outer top-right corner (caption buttons: pixels left of the right edge and
# below the top edge) and from the outer bottom-right corner (the resize
# grip; positive is outside the frame, where mutter's invisible borders are).
# None: the manager draws no such button. locked_resize: whether the manager
# still resizes a locked window by its border (mutter takes resizability from
# the size hints alone and ignores the Motif resize function; recorded here).
FRAMES = {
    "openbox": {"close": (11, 10), "maximise": (27, 10), "minimise": (43, 10), "grip": (-3, -2),
                "locked_resize": False},
    "xfwm4": {"close": (15, 15), "maximise": (39, 15), "minimise": (62, 15), "grip": (-2, -2),
              "locked_resize": False},
    "mutter": {"close": (18, 18), "maximise": None, "minimise": None, "grip": (4, 4),
               "locked_resize": True},
}

# Menu items counted from the top (Down presses) and from the end (Up presses).
ALWAYS_ON_TOP, HIDE_TITLE, LOCK, FULL_SCREEN, RESTORE = 10, 11, 12, 13, 14
LEDS_NUMBER, ADVENCED = 4, 6
SAVE_CONFIG_FROM_END, CLOSE_FROM_END = 2, 1
# The outer size a window gets with no settings file.
DEFAULT_SIZE = (300, 200)

KEYS = ["Top", "Left", "Width", "Height", "WindowState", "HideTitle", "Lockposition",
        "Advenced", "RmsLevel", "AlwaysOnTop", "LedsNumbers", "DeviceInput", "DeviceOutput",
        "LogoFileName", "LogoVisible", "Loudness"]


def same_under_every_manager(test):
    """A check that no window manager changes: run under openbox alone, to
    keep the other managers' runs short."""
    return unittest.skipUnless(WM == "openbox", "the same under every manager")(test)


def settings(**values):
    """A settings file as the program writes it, with the given values."""
    v = dict(Top=230, Left=210, Width=330, Height=210, WindowState=0, HideTitle=0,
             Lockposition=0, Advenced=0, RmsLevel=0, AlwaysOnTop=0, LedsNumbers=40,
             DeviceInput=-1, DeviceOutput=-2, LogoFileName="", LogoVisible=1, Loudness=0)
    v.update(values)
    return "[velquist]\n" + "".join(f"{k}={v[k]}\n" for k in KEYS)


desk = pulse = folder = None


def setUpModule():
    global desk, pulse, folder
    pulse = PulseServer()
    pulse.start(["module-null-sink sink_name=out"])
    desk = Desktop(1280, 800, wm=WM)
    folder = os.path.join(desk.tmp, "program")
    os.makedirs(folder)
    shutil.copy2(PROGRAM, os.path.join(folder, "velquist"))


def tearDownModule():
    if desk:
        desk.close()
    if pulse:
        pulse.cleanup()


class WindowModes(unittest.TestCase):
    frame = FRAMES[WM]

    def setUp(self):
        self.ini = os.path.join(folder, "velquist.ini")
        self.proc = None
        self.others = []
        self.log = open(os.path.join(desk.tmp, f"{self.id().split('.')[-1]}.log"), "w+")
        self.addCleanup(self.log.close)
        self.addCleanup(self.stop)

    def stop(self):
        for p in self.others + ([self.proc] if self.proc else []):
            if p.poll() is None:
                p.terminate()
                p.wait(10)
        self.others = []
        self.proc = None
        if os.path.exists(self.ini):
            os.remove(self.ini)

    # -- the program --------------------------------------------------------

    def start(self, text=None):
        end = time.time() + 10  # the window of a previous run has gone
        while desk.window_named("Velquist") and time.time() < end:
            time.sleep(0.1)
        if text is not None:
            with open(self.ini, "w") as f:
                f.write(text)
        pulse_env = {k: v for k, v in pulse.env.items() if k.startswith("PULSE_")}
        self.proc = desk.start_program([os.path.join(folder, "velquist")], env=pulse_env,
                                       stderr=self.log)
        try:
            self.win = desk.wait_window("Velquist", timeout=30)
        except TimeoutError:
            self.log.seek(0)
            self.fail("no window; exit status %s, stderr:\n%s" % (self.proc.poll(), self.log.read()))
        self.settle()

    def settle(self, seconds=0.8):
        """Waits until the outer bounds and the state have stood still for a while."""
        last, still, end = None, time.time(), time.time() + 8
        while time.time() < end and self.proc.poll() is None:
            try:
                now = (self.outer(), tuple(self.states()))
            except KeyError:  # xwininfo found no such window
                return  # the window is gone: the program is ending
            if now != last:
                last, still = now, time.time()
            elif time.time() - still >= seconds:
                return
            time.sleep(0.1)

    def open_menu(self):
        """Opens the context menu on the window; returns the point clicked."""
        x, y, w, h = desk.geometry(self.win)
        desk.click(x + w // 2, y + h // 2, button=3)
        time.sleep(0.4)
        return (x + w // 2, y + h // 2)

    def popups(self):
        """The top-left corners of the program's other windows on screen (the menu)."""
        return desk.popups(main=self.win)

    def menu(self, n, from_end=False, settle=True, opened=False):
        """Picks the n-th item of the context menu, opened on the window
        (already open when opened is true). settle: False for an item that
        closes the window."""
        if not opened:
            self.open_menu()
        for _ in range(n):
            desk.key("Up" if from_end else "Down")
        desk.key("Return")
        time.sleep(0.3)
        if settle:
            self.settle()

    def key(self, name):
        """A key typed on the keyboard, with the window holding the focus.
        Through XTEST, press and release alike: xdotool's --window sends each
        half by XSendEvent whenever the window lacks the focus at that
        instant, and a release sent so while a manager reframes the window
        leaves the key held down on the server, which then repeats it."""
        end = time.time() + 5
        while self.focused() != self.win and time.time() < end:
            time.sleep(0.1)
        self.assertEqual(self.focused(), self.win, "the window does not hold the keyboard focus")
        desk.key(name)
        time.sleep(0.3)
        self.settle()

    def focused(self):
        out = desk.x(["xdotool", "getwindowfocus"]).decode().strip()
        return int(out) if out.isdigit() else None

    def save(self):
        """"Save config", then the file's bytes once the last key is written."""
        if os.path.exists(self.ini):
            os.remove(self.ini)
        self.menu(SAVE_CONFIG_FROM_END, from_end=True)
        end = time.time() + 10
        while time.time() < end:
            if os.path.exists(self.ini):
                with open(self.ini, "rb") as f:
                    data = f.read()
                if b"LogoVisible" in data:
                    return data
            time.sleep(0.1)
        self.fail("the settings file was not written")

    # -- what the window manager shows --------------------------------------

    def states(self):
        out = desk.x(["xprop", "-id", str(self.win), "_NET_WM_STATE"]).decode()
        return sorted(a.strip().replace("_NET_WM_STATE_", "") for a in out.partition("=")[2].split(",")
                      if a.strip() and "FOCUSED" not in a)

    def allowed(self):
        out = desk.x(["xprop", "-id", str(self.win), "_NET_WM_ALLOWED_ACTIONS"]).decode()
        return sorted(a.strip().replace("_NET_WM_ACTION_", "") for a in out.partition("=")[2].split(",")
                      if a.strip())

    def extents(self):
        """(left, right, top, bottom) of the frame the manager draws."""
        return desk.frame_extents(self.win)

    def outer(self):
        """The outer bounds, frame included: (left, top, width, height)."""
        x, y, w, h = desk.geometry(self.win)
        l, r, t, b = self.extents()
        return (x - l, y - t, w + l + r, h + t + b)

    def titled(self):
        l, r, t, b = self.extents()
        return t > b + 8  # a title bar is far taller than a border

    def motif_decorations(self):
        """The decorations the window's Motif hints ask for (None without hints)."""
        out = desk.x(["xprop", "-id", str(self.win), "_MOTIF_WM_HINTS"]).decode()
        fields = out.partition("=")[2].split(",")
        return int(fields[2], 0) if len(fields) >= 3 else None

    def stacking(self):
        out = desk.x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"]).decode()
        return [int(w, 16) for w in out.split("#")[-1].replace(",", " ").split()
                if w.startswith("0x")]

    def mapped(self):
        return b"IsViewable" in desk.x(["xwininfo", "-id", str(self.win)])

    def assert_usable(self, what):
        """Mapped, inside the screen (no panels: all of it is available) and
        at least the client size at which the meters draw."""
        self.assertTrue(self.mapped(), f"{what}: the window is not mapped")
        x, y, w, h = self.outer()
        self.assertTrue(0 <= x and 0 <= y and x + w <= desk.width and y + h <= desk.height,
                        f"{what}: outer bounds {(x, y, w, h)} leave the screen")
        client = desk.geometry(self.win)[2:]
        self.assertTrue(client[0] >= 50 and client[1] >= 100, f"{what}: client {client}")

    def ini_text(self):
        with open(self.ini) as f:
            return f.read()

    def dialog(self):
        """The program's dialog window (titled like the main one), once it is up."""
        end = time.time() + 10
        while time.time() < end:
            for w in desk.client_windows():
                if w != self.win and desk.x(["xdotool", "getwindowname", str(w)]).decode().strip() \
                        == "Velquist":
                    time.sleep(0.3)
                    return w
            time.sleep(0.1)
        self.fail("no dialog came up")

    def resident_kb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))

    # -- the pointer ---------------------------------------------------------

    def drag(self, x, y, dx, dy):
        """A left-button drag from (x, y) by (dx, dy), in small steps."""
        desk.x(["xdotool", "mousemove", str(x), str(y), "sleep", "0.2", "mousedown", "1"], check=True)
        for i in range(1, 6):
            desk.x(["xdotool", "mousemove", str(x + dx * i // 5), str(y + dy * i // 5),
                    "sleep", "0.05"], check=True)
        desk.x(["xdotool", "sleep", "0.2", "mouseup", "1"], check=True)
        time.sleep(0.3)
        self.settle()

    def button(self, name):
        """The screen point of a caption button, or None where the manager has none."""
        at = self.frame[name]
        if at is None:
            return None
        x, y, w, h = self.outer()
        return (x + w - at[0], y + at[1])

    def title_point(self):
        x, y, w, h = self.outer()
        return (x + 60, y + self.extents()[2] // 2)

    def grip(self):
        x, y, w, h = self.outer()
        dx, dy = self.frame["grip"]
        return (x + w - 1 + dx, y + h - 1 + dy)

    # -- the checks ------------------------------------------------------------

    def test_saved_modes_take_effect_at_start_and_stay_switchable(self):
        """A saved "Always on top" with a hidden title and the lock: the window
        manager shows all three from the start, and each still switches."""
        self.start(settings(HideTitle=1, Lockposition=1, AlwaysOnTop=1))
        self.assertFalse(self.titled(), self.extents())
        self.assertIn("ABOVE", self.states())
        self.assertEqual(self.outer(), (210, 230, 330, 210))
        before = self.outer()
        self.drag(*self.title_point(), 80, 40)  # the lock holds from the start
        self.assertEqual(self.outer(), before)
        self.menu(HIDE_TITLE)
        self.assertTrue(self.titled(), self.extents())
        self.menu(ALWAYS_ON_TOP)
        self.assertNotIn("ABOVE", self.states())
        self.menu(HIDE_TITLE)
        self.assertFalse(self.titled(), self.extents())
        self.key("F11")
        self.assertEqual(self.outer(), (0, 0, desk.width, desk.height))
        self.assertFalse(self.titled())

    def test_hide_title_and_always_on_top(self):
        self.start(settings())
        self.assertTrue(self.titled(), self.extents())
        self.assertNotIn("ABOVE", self.states())
        self.menu(HIDE_TITLE)
        self.assertFalse(self.titled(), self.extents())
        self.menu(HIDE_TITLE)
        self.assertTrue(self.titled(), self.extents())

        # A second window, raised above: it stays below while "Always on top" is ticked.
        other = desk.start_program(["xmessage", "-geometry", "+700+500", "other window"])
        self.others.append(other)
        other_win = desk.wait_window("xmessage", timeout=15)
        self.menu(ALWAYS_ON_TOP)
        self.assertIn("ABOVE", self.states())
        desk.x(["xdotool", "windowactivate", str(other_win)])
        desk.x(["xdotool", "windowraise", str(other_win)])
        time.sleep(0.8)
        order = self.stacking()
        self.assertGreater(order.index(self.win), order.index(other_win))
        self.menu(ALWAYS_ON_TOP)
        self.assertNotIn("ABOVE", self.states())
        desk.x(["xdotool", "windowactivate", str(other_win)])
        desk.x(["xdotool", "windowraise", str(other_win)])
        time.sleep(0.8)
        order = self.stacking()
        self.assertLess(order.index(self.win), order.index(other_win))

    def test_full_screen_and_restore(self):
        for hidden in (0, 1):
            with self.subTest(hidden_title=hidden):
                self.start(settings(HideTitle=hidden))
                before, titled = self.outer(), self.titled()
                self.assertEqual(before, (210, 230, 330, 210))
                self.menu(FULL_SCREEN)
                self.assertEqual(self.outer(), (0, 0, desk.width, desk.height))
                self.assertFalse(self.titled())
                self.assertTrue({"MAXIMIZED_HORZ", "MAXIMIZED_VERT"} <= set(self.states()))
                self.key("Escape")
                self.assertEqual(self.outer(), before)
                self.assertEqual(self.titled(), titled)
                self.assertNotIn("MAXIMIZED_VERT", self.states())
                self.key("F11")  # the key does what the menu item does
                self.assertEqual(self.outer(), (0, 0, desk.width, desk.height))
                self.menu(RESTORE)
                self.assertEqual(self.outer(), before)
                self.stop()

    def test_advenced_sets_the_width(self):
        self.start(settings())
        x, y, w, h = desk.geometry(self.win)
        self.menu(ADVENCED)
        x2, y2, w2, h2 = desk.geometry(self.win)
        self.assertEqual(h2, h)
        self.assertGreater(w2, 2 * (h // 5))
        self.menu(ADVENCED)
        # Leaving: the outer width is the vertical meter's width (two fifths
        # of the client height in the advanced view) plus 6.
        self.assertEqual(self.outer()[2], 2 * (h // 5) + 6)

    def test_meter_drag_moves_the_window_unless_locked(self):
        self.start(settings())
        x, y, w, h = desk.geometry(self.win)
        before = self.outer()
        self.drag(x + w // 2, y + h // 2, 70, 45)
        moved = self.outer()
        self.assertEqual((moved[0] - before[0], moved[1] - before[1]), (70, 45))
        self.assertEqual(moved[2:], before[2:])
        self.menu(LOCK)
        locked = self.outer()  # some managers drop the resize handle of a locked window
        x, y, w, h = desk.geometry(self.win)
        self.drag(x + w // 2, y + h // 2, 70, 45)
        self.assertEqual(self.outer(), locked)

    def test_lock_withdraws_every_frame_action(self):
        self.start(settings())
        unlocked = self.allowed()
        # Unlocked, the same clicks act: the points hit the frame.
        # (Managers snap a dragged frame to edges: only that it acts is checked.)
        before = self.outer()
        self.drag(*self.title_point(), 60, 30)
        moved = self.outer()
        self.assertNotEqual(moved[:2], before[:2], "the title drag missed")
        self.drag(*self.grip(), 40, 30)
        self.assertNotEqual(self.outer()[2:], moved[2:], "the border drag missed")
        if self.button("minimise"):
            desk.click(*self.button("minimise"))
            time.sleep(0.8)
            self.assertFalse(self.mapped(), "the minimise button did nothing unlocked")
            desk.x(["xdotool", "windowactivate", str(self.win)])
            self.settle()
            self.assertTrue(self.mapped())

        self.menu(LOCK)
        locked = self.outer()
        print(f"\n{WM}: allowed actions unlocked {unlocked}\n{WM}: allowed actions locked   "
              f"{self.allowed()}", file=sys.stderr)
        self.drag(*self.title_point(), 60, 30)
        self.assertEqual(self.outer(), locked, "moved by the title bar while locked")
        self.drag(*self.grip(), 40, 30)
        if self.frame["locked_resize"]:
            self.assertNotEqual(self.outer(), locked, f"{WM} has learnt to keep the size")
            print(f"{WM}: a locked window is still resized by its border", file=sys.stderr)
            self.menu(LOCK)  # the size back as it was, through an unlocked resize
            self.drag(*self.grip(), -40, -30)
            self.menu(LOCK)
            locked = self.outer()
        else:
            self.assertEqual(self.outer(), locked, "sized by the border while locked")
        for name in ("minimise", "maximise", "close"):
            point = self.button(name)
            if point is None:
                continue
            with self.subTest(button=name):
                desk.click(*point)
                time.sleep(1.0)
                self.settle()
                self.assertIsNone(self.proc.poll(), f"the {name} button ended the program")
                self.assertTrue(self.mapped(), f"hidden by the {name} button")
                self.assertEqual(self.outer(), locked, f"changed by the {name} button")
                self.assertEqual(set(self.states()) & {"HIDDEN", "MAXIMIZED_VERT"}, set())

        # The menu and F11 still work while locked.
        self.menu(HIDE_TITLE)
        self.assertFalse(self.titled())
        self.menu(HIDE_TITLE)
        self.assertTrue(self.titled())
        self.key("F11")
        self.assertEqual(self.outer(), (0, 0, desk.width, desk.height))
        self.assertFalse(self.titled())
        self.key("Escape")
        self.assertEqual(self.outer(), locked)
        self.assertTrue(self.titled())

        # Unlocked again, the close button closes; while locked "Close" from the menu does.
        self.menu(LOCK)
        desk.click(*self.button("close"))
        self.assertTrue(exited(self.proc), "the close button did not close the unlocked window")
        self.start(settings(Lockposition=1))
        self.menu(CLOSE_FROM_END, from_end=True)
        self.assertTrue(exited(self.proc), "\"Close\" did not close the locked window")
        self.assertEqual(self.proc.returncode, 0)

    def test_start_in_each_state_restores_and_saves_the_same_file(self):
        bounds = (210, 230, 330, 210)  # left, top, width, height
        cases = [  # window state, hidden title, always on top
            (0, 0, 0), (0, 1, 1), (2, 0, 0), (2, 1, 1), (1, 0, 1), (1, 1, 0)]
        for state, hidden, on_top in cases:
            with self.subTest(state=state, hidden_title=hidden, on_top=on_top):
                text = settings(WindowState=state, HideTitle=hidden, AlwaysOnTop=on_top)
                self.start(text)
                states = set(self.states())
                self.assertEqual("ABOVE" in states, bool(on_top), states)
                self.assertEqual("HIDDEN" in states, state == 1, states)
                self.assertEqual({"MAXIMIZED_HORZ", "MAXIMIZED_VERT"} <= states, state == 2, states)
                if state == 2:
                    self.assertEqual(self.outer(), (0, 0, desk.width, desk.height))
                if state != 1:
                    self.assertEqual(self.titled(), not hidden, self.extents())
                    # Save, start again from what was saved, save again: the same bytes.
                    first = self.save()
                    self.assertEqual(first.decode(), text)
                    self.stop()
                    self.start(first.decode())
                    self.assertEqual(self.save(), first)
                # Back to the normal state: exactly the saved normal bounds.
                if state == 2:
                    self.key("Escape")
                elif state == 1:
                    desk.x(["xdotool", "windowactivate", str(self.win)])
                    self.settle()
                self.assertTrue(self.mapped())
                self.assertEqual(self.outer(), bounds)
                self.assertEqual(self.titled(), not hidden)
                self.stop()

    def test_restore_after_the_window_manager_restarts(self):
        """Full screen, the window manager ended (its own shutdown or killed)
        and started again, then Escape: the normal bounds from before, locked
        or not; unlocked, the border sizes the window again."""
        cases = [(locked, kill) for locked in (0, 1) for kill in (False, True)]
        for locked, kill in cases:
            with self.subTest(locked=locked, killed=kill):
                self.stop()  # the program of a case that failed part-way
                self.start(settings(Lockposition=locked))
                before = self.outer()
                self.key("F11")
                self.assertEqual(self.outer(), (0, 0, desk.width, desk.height))
                desk.stop_window_manager(kill=kill)
                desk.start_window_manager()
                self.settle()
                self.key("Escape")
                self.assertEqual(self.outer(), before)
                self.assertTrue(self.titled(), self.extents())
                self.assertNotIn("MAXIMIZED_VERT", self.states())
                if locked:
                    self.drag(*self.grip(), 40, 30)
                    if not self.frame["locked_resize"]:
                        self.assertEqual(self.outer(), before, "sized by the border while locked")
                    self.menu(LOCK)
                self.drag(*self.grip(), 40, 30)
                self.assertGreater(self.outer()[2], before[2], "the border drag missed")

    def test_full_screen_asked_while_no_window_manager_runs(self):
        """F11 while the display has no window manager: the next manager shows
        the window full screen, and Escape gives back the bounds from before."""
        self.start(settings())
        before = self.outer()
        desk.stop_window_manager()
        try:
            # The manager may leave the window elsewhere (mutter: where its
            # frame was); the menu still opens at the pointer.
            self.assertIn(self.open_menu(), self.popups(), "the menu opened away from the pointer")
            self.menu(FULL_SCREEN, opened=True)  # the menu takes the keyboard without a manager
            # The program took it: its hints ask for no title (Motif decorations 0).
            end = time.time() + 5
            while self.motif_decorations() != 0 and time.time() < end:
                time.sleep(0.1)
            self.assertEqual(self.motif_decorations(), 0, "the menu did not reach the window")
        finally:
            desk.start_window_manager()
        self.settle(1.5)
        self.assertEqual(self.outer(), (0, 0, desk.width, desk.height))
        self.assertTrue({"MAXIMIZED_HORZ", "MAXIMIZED_VERT"} <= set(self.states()))
        self.assertFalse(self.titled(), self.extents())
        self.key("Escape")
        self.assertEqual(self.outer(), before)
        self.assertTrue(self.titled(), self.extents())

    # -- values no screen can show ------------------------------------------

    def test_saved_sizes_no_screen_shows_give_a_usable_window(self):
        """A size larger than the screen opens at the default size in the
        middle of the screen; a size below the minimum is raised to it; a size
        of the screen itself is kept (xfwm4 and mutter maximise a window
        mapped that large)."""
        middle = (DEFAULT_SIZE[0] // 2 + (desk.width - DEFAULT_SIZE[0]) // 2,
                  DEFAULT_SIZE[1] // 2 + (desk.height - DEFAULT_SIZE[1]) // 2)
        cases = {"30000 square": (dict(Width=30000, Height=30000), DEFAULT_SIZE),
                 "2147483647": (dict(Width=2147483647, Height=2147483647), DEFAULT_SIZE),
                 "the screen": (dict(Left=0, Top=0, Width=desk.width, Height=desk.height),
                                (desk.width, desk.height)),
                 "0": (dict(Width=0, Height=0), None), "1": (dict(Width=1, Height=1), None),
                 "-100": (dict(Width=-100, Height=-100), None),
                 "height 24": (dict(Height=24), None),
                 "every key -2147483648": ({k: -2147483648 for k in KEYS if k != "LogoFileName"},
                                           None)}
        for name, (values, size) in cases.items():
            with self.subTest(name):
                text = settings(**values)
                self.start(text)
                self.assert_usable(name)
                if size == DEFAULT_SIZE:
                    x, y, w, h = self.outer()
                    self.assertEqual(((w, h), (x + w // 2, y + h // 2)), (size, middle))
                elif size:
                    self.assertEqual(self.outer()[2:], size)
                self.assertEqual(self.ini_text(), text, "the file changed before a save")
                self.menu(CLOSE_FROM_END, from_end=True, settle=False)
                self.assertTrue(exited(self.proc), f"{name}: \"Close\" did not close")
                self.stop()

    def test_saved_position_off_every_screen_comes_onto_the_screen(self):
        for left, top in ((2147483647, 2147483647), (-2147483647, -2147483647), (2000, 1500)):
            with self.subTest(left=left, top=top):
                text = settings(Left=left, Top=top)
                self.start(text)
                self.assert_usable(f"{left},{top}")
                x, y, w, h = self.outer()
                self.assertEqual((w, h), (330, 210), "the saved size fits and is kept")
                self.assertEqual(self.ini_text(), text, "the file changed before a save")
                saved = self.save().decode()  # the user saves: where the window is now
                self.assertIn(f"Left={x}\nWidth=330\nHeight=210\n", saved)
                self.assertIn(f"Top={y}\n", saved)
                self.stop()

    @same_under_every_manager
    def test_leds_number_beyond_the_screen_is_refused_and_advenced_stays_visible(self):
        self.start(settings())
        self.menu(LEDS_NUMBER)
        asked = self.dialog()
        desk.key("ctrl+a")
        desk.x(["xdotool", "type", "2147483647"], check=True)
        desk.key("Return")
        end = time.time() + 10
        while asked in desk.client_windows() and time.time() < end:
            time.sleep(0.1)
        refusal = self.dialog()
        self.assertNotEqual(refusal, asked)
        desk.key("Return")
        time.sleep(0.5)
        self.settle()
        self.menu(ADVENCED)
        self.assert_usable("advanced after the refused count")
        saved = self.save().decode()
        self.assertIn("LedsNumbers=40\n", saved)

    def test_window_left_outside_the_shrunk_work_area_comes_back(self):
        """A panel reserves the lower half of the screen under the window (the
        window manager's work area shrinks, as when a screen gets smaller):
        the window, now wholly outside, comes back inside, its size kept."""
        self.start(settings(Left=600, Top=500))
        self.assertEqual(self.outer(), (600, 500, 330, 210))
        panel = desk.start_program(["xmessage", "-geometry", "+0+0", "panel"])
        self.others.append(panel)
        panel_win = desk.wait_window("xmessage", timeout=15)
        desk.x(["xprop", "-id", str(panel_win), "-f", "_NET_WM_STRUT", "32c", "-set",
                "_NET_WM_STRUT", "0,0,0,400"], check=True)
        time.sleep(0.8)
        area = desk.x(["xprop", "-root", "_NET_WORKAREA"]).decode()
        if f"0, 0, {desk.width}, 400" not in area:
            self.skipTest(f"{WM} keeps its work area for this panel: {area.strip()}")
        self.settle()
        x, y, w, h = self.outer()
        self.assertEqual((w, h), (330, 210))
        self.assertTrue(0 <= x and x + w <= desk.width and 0 <= y and y + h <= 400,
                        self.outer())

    @same_under_every_manager
    def test_huge_saved_size_costs_what_the_default_window_costs(self):
        """Resident memory of the 30000x30000 file and of the default file,
        the most seen over the first seconds of each run, printed: the huge
        one opens as the default window does."""
        def run(text):
            self.start(text)
            most = 0
            for _ in range(12):
                most = max(most, self.resident_kb())
                time.sleep(0.5)
            size = self.outer()[2:]
            self.stop()
            return most, size
        default, default_size = run(None)
        huge, huge_size = run(settings(Width=30000, Height=30000))
        print(f"\n{WM}: resident {default} kB with no settings file, {huge} kB from "
              f"30000x30000 ({100 * (huge - default) / default:+.1f} %)", file=sys.stderr)
        self.assertEqual(huge_size, default_size)

if __name__ == "__main__":
    unittest.main()
