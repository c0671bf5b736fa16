#!/usr/bin/env python3
"""The whole program in a Wayland session: weston with XWayland, the way a
GNOME, KDE or weston desktop runs X11 programs, driven by real compositor input.

weston runs with its X11 back end as a window on a private Xvfb with no
window manager; the pointer and the keyboard of that outer Xvfb are weston's
input devices, so xdotool there moves weston's own pointer and weston hands
the events to XWayland as it does for a user. The program, given both
WAYLAND_DISPLAY and DISPLAY, runs through XWayland. What is checked is what
weston shows: the outer screen's pixels, and on the XWayland display the
program's properties, weston's frame window around it and its geometry
(weston keeps XWayland's root coordinates equal to its output coordinates)."""
import copy
import os
import re
import shutil
import struct
import sys
import time
import unittest

from vqtest.desktop import Desktop, exited
from vqtest.pulse_server import PacedWriter, PulseServer, pipe_source

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"
from test_window_modes import settings  # noqa: E402  (after the argument is taken)

# weston's output; the outer Xvfb is larger, so that the pointer can leave
# weston's window: re-entering it puts weston's pointer where the outer one is
# (inside, weston moves its pointer by the outer pointer's relative motion).
OUTPUT_W, OUTPUT_H = 1280, 800
OUTER_W, OUTER_H = 1400, 900
SHADOW = 32  # the shadow round weston's frames, part of its frame windows
PANEL = 32  # the height of weston's desktop-shell panel at the top of the output

# Menu items counted from the top (Down presses).
ALWAYS_ON_TOP, HIDE_TITLE, LOCK, FULL_SCREEN, RESTORE = 10, 11, 12, 13, 14

# The program's Motif hints: every frame function (resize, move, minimise,
# maximise, close) and every decoration but "all" (border, resize handles,
# title, menu, minimise, maximise); 0 for none.
FUNCTIONS, DECORATIONS = 0x3e, 0x7e


def pulsing_left(seconds):
    """A full-scale square wave on the left channel for 0.3 s, then 0.3 s of silence."""
    burst = (struct.pack("<hh", 32767, 0) + struct.pack("<hh", -32768, 0)) * 6615
    return (burst + bytes(len(burst))) * seconds


session = None


class Session:
    """A private Xvfb with weston on it, its XWayland, a private sound server
    fed a pulsing signal, and a folder with the program (its settings file
    sits beside it)."""

    def __init__(self):
        self.pulse = PulseServer()
        fifo = self.pulse.path("source.fifo")
        self.pulse.start([
            pipe_source("feed", fifo),
        ])
        self.pulse.pactl("set-default-source", "feed")
        self.writer = PacedWriter(fifo, pulsing_left(120), 120)
        self.writer.start()
        self.desk = Desktop(OUTER_W, OUTER_H, wm=None)
        log_path = os.path.join(self.desk.tmp, "weston.log")
        self.desk.start_program(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland",
             "--socket=wayland-vq", "--idle-time=0", f"--width={OUTPUT_W}",
             f"--height={OUTPUT_H}", "--log=" + log_path])
        display = None
        end = time.time() + 30
        while display is None and time.time() < end:
            if os.path.exists(log_path):
                with open(log_path) as f:
                    m = re.search(r"xserver listening on display (:\d+)", f.read())
                display = m and m.group(1)
            time.sleep(0.1)
        if display is None:
            raise RuntimeError("weston started no XWayland")
        # The desktop's helpers on the XWayland display; what they start is
        # stopped with the outer desktop.
        self.xw = copy.copy(self.desk)
        self.xw.env = dict(self.desk.env, WAYLAND_DISPLAY="wayland-vq", DISPLAY=display)
        found = re.findall(r"^\s+(0x[0-9a-f]+) \"Weston Compositor",
                           self.desk.x(["xwininfo", "-root", "-children"]).decode(), re.M)
        if not found:
            raise RuntimeError("no weston window on the outer display")
        self.origin = self.desk.geometry(int(found[0], 16))[:2]
        self.folder = os.path.join(self.desk.tmp, "program")
        os.makedirs(self.folder)
        shutil.copy2(PROGRAM, os.path.join(self.folder, "velquist"))

    def close(self):
        self.desk.close()
        self.writer.stop()
        self.pulse.cleanup()


def setUpModule():
    global session
    session = Session()


def tearDownModule():
    if session:
        session.close()


class Wayland(unittest.TestCase):
    def setUp(self):
        self.desk, self.xw, self.origin = session.desk, session.xw, session.origin
        self.folder = session.folder
        self.ini = os.path.join(self.folder, "velquist.ini")
        self.proc = None
        self.addCleanup(self.stop)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        if os.path.exists(self.ini):
            os.remove(self.ini)

    # -- the program -------------------------------------------------------------

    def start(self, text):
        with open(self.ini, "w") as f:
            f.write(text)
        self.log = open(os.path.join(self.desk.tmp, self.id().split(".")[-1] + ".log"), "w+")
        self.addCleanup(self.log.close)
        pulse_env = {k: v for k, v in session.pulse.env.items() if k.startswith("PULSE_")}
        self.proc = self.xw.start_program([os.path.join(self.folder, "velquist")],
                                          env=pulse_env, stderr=self.log)
        end = time.time() + 30
        found = []
        while not found and time.time() < end and self.proc.poll() is None:
            time.sleep(0.2)
            found = [w for w in self.xw.x(["xdotool", "search", "--onlyvisible", "--name",
                                           "^Velquist$"]).split()
                     if self.xw.geometry(int(w))[2] > 1]
        self.log.seek(0)
        self.assertTrue(found, "no window through XWayland; stderr:\n" + self.log.read())
        self.win = int(found[0])
        time.sleep(1.6)  # the program places its window once the manager has framed it
        self.settle()

    def settle(self, seconds=0.6):
        """Waits until the window's place, frame and state have stood still for a while."""
        last, still, end = None, time.time(), time.time() + 8
        while time.time() < end and self.proc.poll() is None:
            now = (self.client(), self.frame_offset(), tuple(self.states()))
            if now != last:
                last, still = now, time.time()
            elif time.time() - still >= seconds:
                return
            time.sleep(0.1)

    # -- weston's input ----------------------------------------------------------

    def pointer_to(self, x, y):
        """weston's pointer to (x, y) of its output: out of weston's window and in again."""
        ox, oy = self.origin
        self.desk.x(["xdotool", "mousemove", str(OUTER_W - 5), str(OUTER_H - 5), "sleep", "0.1",
                     "mousemove", str(ox + x), str(oy + y), "sleep", "0.15"], check=True)

    def click(self, x, y, button=1):
        self.pointer_to(x, y)
        self.desk.x(["xdotool", "click", str(button)], check=True)

    def drag(self, x, y, dx, dy):
        """A left-button drag from (x, y) by (dx, dy), in small steps."""
        ox, oy = self.origin
        self.pointer_to(x, y)
        self.desk.x(["xdotool", "mousedown", "1"], check=True)
        for i in range(1, 6):
            self.desk.x(["xdotool", "mousemove", str(ox + x + dx * i // 5),
                         str(oy + y + dy * i // 5), "sleep", "0.05"], check=True)
        self.desk.x(["xdotool", "sleep", "0.2", "mouseup", "1"], check=True)
        time.sleep(0.3)
        self.settle()

    def key(self, *names):
        """Keys typed on weston's keyboard, to the window weston gave the focus."""
        self.desk.key(*names)
        time.sleep(0.3)
        if self.proc.poll() is None:
            self.settle()

    def open_menu(self):
        """A right click on the meters; returns the popup's (x, y, w, h) on the output."""
        before = self.popups()
        x, y, w, h = self.client()
        self.click(x + w // 2, y + h // 2, button=3)
        end = time.time() + 5
        while time.time() < end:
            new = [p for p in self.popups() if p not in before]
            if new:
                time.sleep(0.3)
                return self.xw.geometry(new[0])
            time.sleep(0.1)
        self.fail("no menu opened on a right click")

    def menu(self, n):
        """Picks the n-th item of the context menu with the keyboard."""
        self.open_menu()
        self.key(*(["Down"] * n), "Return")

    # -- what weston shows -------------------------------------------------------

    def popups(self):
        """The mapped override-redirect windows of the program (its menus)."""
        tree = self.xw.x(["xwininfo", "-root", "-children"]).decode()
        found = []
        for w in re.findall(r"^\s+(0x[0-9a-f]+) \"Velquist\"", tree, re.M):
            info = self.xw.x(["xwininfo", "-id", w]).decode()
            if "Override Redirect State: yes" in info and "IsViewable" in info:
                found.append(int(w, 16))
        return found

    def client(self):
        """The program's client area on weston's output: (x, y, width, height)."""
        return self.xw.geometry(self.win)

    def frame_offset(self):
        """Where the client sits in weston's frame window: (x, y). weston's frame
        has a shadow margin all round and, when decorated, a border and a title."""
        out = self.xw.x(["xwininfo", "-id", str(self.win)]).decode()
        x = re.search(r"Relative upper-left X:\s+(-?\d+)", out)
        y = re.search(r"Relative upper-left Y:\s+(-?\d+)", out)
        return (int(x.group(1)), int(y.group(1))) if x and y else None

    def titled(self):
        off = self.frame_offset()
        return off[1] - off[0] > 8  # a title bar above the client, more than a border

    def states(self):
        out = self.xw.x(["xprop", "-id", str(self.win), "_NET_WM_STATE"]).decode()
        return sorted(a.strip().replace("_NET_WM_STATE_", "") for a in out.partition("=")[2].split(",")
                      if a.strip())

    def motif(self):
        """(functions, decorations) of the program's _MOTIF_WM_HINTS."""
        out = self.xw.x(["xprop", "-id", str(self.win), "_MOTIF_WM_HINTS"]).decode()
        v = [int(n, 16) for n in out.partition("=")[2].split(",")]
        return v[1], v[2]

    def shot(self):
        """The outer screen as raw RGB bytes, with the width of a row."""
        path = os.path.join(self.desk.tmp, "shot.rgb")
        self.desk.x(["import", "-window", "root", "-depth", "8", "rgb:" + path], check=True)
        with open(path, "rb") as f:
            return f.read()

    def region(self, shot, x, y, w, h):
        """The bytes of a rectangle of weston's output in a shot()."""
        ox, oy = self.origin
        rows = []
        for row in range(oy + y, oy + y + h):
            start = (row * OUTER_W + ox + x) * 3
            rows.append(shot[start:start + w * 3])
        return b"".join(rows)

    def client_shot(self):
        """The program's pixels as XWayland has them."""
        return self.client_shot_of(self.win)

    def client_shot_of(self, window):
        """A window's own pixels as XWayland has them, whatever covers it."""
        path = os.path.join(self.desk.tmp, "client.rgb")
        self.xw.x(["import", "-window", str(window), "-depth", "8", "rgb:" + path])
        with open(path, "rb") as f:
            return f.read()

    def frame(self):
        """weston's frame window around the program on the output, less the
        shadow weston draws round it: the part the user sees, (x, y, w, h)."""
        tree = self.xw.x(["xwininfo", "-children", "-id", str(self.win)]).decode()
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1)
        x, y, w, h = self.xw.geometry(int(parent, 16))
        return (x + SHADOW, y + SHADOW, w - 2 * SHADOW, h - 2 * SHADOW)

    def caption_button(self, name):
        """The output point of a button on weston's title bar."""
        x, y, w, h = self.client()
        return (x + w - {"close": 15, "maximise": 44}[name], y - 14)

    def other_window(self):
        """A second X11 window (xmessage) through XWayland, stopped after the
        check; returns its window id once weston shows it."""
        proc = self.xw.start_program(["xmessage", "-name", "other", "another window"])
        self.addCleanup(lambda: proc.poll() is None and (proc.terminate(), proc.wait(10)))
        end = time.time() + 15
        while time.time() < end:
            found = self.xw.x(["xdotool", "search", "--onlyvisible", "--classname",
                               "^other$"]).split()
            if found:
                time.sleep(0.8)
                return int(found[0])
            time.sleep(0.1)
        self.fail("the second window did not appear")

    def fills_output(self):
        """The visible frame covers weston's output below its panel."""
        return self.frame() == (0, PANEL, OUTPUT_W, OUTPUT_H - PANEL)

    # -- the check ---------------------------------------------------------------

    def test_menu_lock_and_frame_buttons(self):
        self.start(settings())
        self.assertTrue(self.titled(), self.frame_offset())
        self.assertEqual(self.motif(), (FUNCTIONS, DECORATIONS))

        # The meters move: the window's picture changes with the pulsing signal.
        pictures = set()
        for _ in range(8):
            pictures.add(hash(self.client_shot()))
            time.sleep(0.15)
        self.assertGreater(len(pictures), 1, "the meters stood still")

        # A right click on the meters opens the menu, and weston shows it.
        before = self.shot()
        mx, my, mw, mh = self.open_menu()
        self.assertNotEqual(self.region(self.shot(), mx, my, mw, mh),
                            self.region(before, mx, my, mw, mh), "the menu is not on screen")
        self.key("Escape")
        self.assertEqual(self.popups(), [], "Escape left the menu open")

        # "Hide Title": the hint says no decorations, and weston's frame
        # follows (weston reads the hint only when the window is configured:
        # the program configures it anew after each change), and back.
        for hidden in (True, False):
            self.menu(HIDE_TITLE)
            self.assertEqual(self.motif(), (FUNCTIONS, 0 if hidden else DECORATIONS))
            self.assertEqual(self.titled(), not hidden, self.frame_offset())
            if hidden:
                self.assertEqual(self.frame_offset(), (SHADOW, SHADOW))

        # "Lock": the meters no longer drag the window. weston's window manager
        # ignores the Motif functions: its title bar still moves the window
        # and its maximise button still maximises (recorded); its close
        # button is refused by the program.
        x, y, w, h = self.client()
        self.drag(x + w // 2, y + h // 2, 70, 45)
        moved = self.client()
        self.assertEqual((moved[0] - x, moved[1] - y), (70, 45), "the meter drag")
        self.menu(LOCK)
        self.assertEqual(self.motif(), (0, DECORATIONS))
        x, y, w, h = self.client()
        self.drag(x + w // 2, y + h // 2, 70, 45)
        self.assertEqual(self.client(), (x, y, w, h), "moved by the meters while locked")
        self.drag(x + 60, y - 14, 60, 30)
        self.assertNotEqual(self.client()[:2], (x, y), "weston has learnt to lock the title bar")
        self.click(*self.caption_button("close"))
        time.sleep(1.0)
        self.assertIsNone(self.proc.poll(), "the close button ended the locked program")
        self.assertIn(b"IsViewable", self.xw.x(["xwininfo", "-id", str(self.win)]))
        self.click(*self.caption_button("maximise"))
        time.sleep(0.5)
        self.settle()
        self.assertTrue(self.fills_output(), "weston has learnt to keep a locked window's size")
        self.click(*self.caption_button("maximise"))
        time.sleep(0.5)
        self.settle()
        self.assertFalse(self.fills_output())

        # Unlocked, weston's close button ends the program.
        self.menu(LOCK)
        self.assertEqual(self.motif(), (FUNCTIONS, DECORATIONS))
        self.click(*self.caption_button("close"))
        self.assertTrue(exited(self.proc, 5), "the close button did not close the unlocked window")
        self.assertEqual(self.proc.returncode, 0)

    def test_always_on_top_and_full_screen(self):
        self.start(settings())
        # "Always on top": asked for, but weston's window manager knows no
        # _NET_WM_STATE_ABOVE: a window opened later shows above it (recorded).
        supported = self.xw.x(["xprop", "-root", "_NET_SUPPORTED"]).decode()
        self.assertNotIn("_NET_WM_STATE_ABOVE", supported, "weston has learnt the topmost band")
        self.menu(ALWAYS_ON_TOP)
        self.assertNotIn("ABOVE", self.states())
        self.menu(FULL_SCREEN)  # the window under every point of the other one
        other = self.other_window()
        ox, oy, ow, oh = self.xw.geometry(other)
        pixels = self.client_shot_of(other)
        self.assertEqual(self.region(self.shot(), ox, oy, ow, oh), pixels,
                         "the window kept on top hides the later one")
        # A click on the meters, away from the other window, raises the
        # program's window again and gives it the keyboard.
        self.click(100 if ox + ow // 2 > OUTPUT_W // 2 else OUTPUT_W - 100, OUTPUT_H // 2)
        time.sleep(0.5)
        self.assertNotEqual(self.region(self.shot(), ox, oy, ow, oh), pixels,
                            "the click did not raise the program's window")
        self.key("Escape")
        self.menu(ALWAYS_ON_TOP)

        # "Full screen": weston maximises the window over its output below the
        # panel, without a title bar; Esc gives the size and the title back.
        # F11 and "Restore" do the same.
        x, y, w, h = self.client()
        for enter, leave in ((lambda: self.menu(FULL_SCREEN), lambda: self.key("Escape")),
                             (lambda: self.key("F11"), lambda: self.menu(RESTORE))):
            enter()
            self.assertTrue({"MAXIMIZED_HORZ", "MAXIMIZED_VERT"} <= set(self.states()), self.states())
            self.assertTrue(self.fills_output(), self.frame())
            self.assertEqual(self.motif()[1], 0)
            self.assertFalse(self.titled(), self.frame_offset())
            self.assertEqual(self.client(), (0, PANEL, OUTPUT_W, OUTPUT_H - PANEL))
            leave()
            self.assertEqual(self.states(), [])
            self.assertEqual(self.client()[2:], (w, h))
            self.assertEqual(self.motif(), (FUNCTIONS, DECORATIONS))
            self.assertTrue(self.titled(), self.frame_offset())

    def test_saved_modes_at_start_and_close_from_the_menu(self):
        text = settings(HideTitle=1, Lockposition=1, AlwaysOnTop=1, RmsLevel=1)
        self.start(text)
        # A title hidden when the window is mapped is honoured: the frame is
        # weston's shadow alone.
        self.assertEqual(self.motif(), (0, 0))
        self.assertFalse(self.titled(), self.frame_offset())
        self.assertEqual(self.frame_offset(), (SHADOW, SHADOW))
        x, y, w, h = self.client()
        self.drag(x + w // 2, y + h // 2, 70, 45)
        self.assertEqual(self.client(), (x, y, w, h), "moved by the meters while locked")

        # "Close" from the menu, picked with the pointer: the program ends with
        # status 0 and writes nothing (only "Save config" does).
        mx, my, mw, mh = self.open_menu()
        self.click(mx + mw // 3, my + mh - 12)
        self.assertTrue(exited(self.proc, 5), "\"Close\" did not end the program")
        self.assertEqual(self.proc.returncode, 0)
        with open(self.ini) as f:
            self.assertEqual(f.read(), text)


if __name__ == "__main__":
    unittest.main()
