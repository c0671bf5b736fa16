#!/usr/bin/env python3
"""The whole program as a screen reader reads it: its accessible objects on a
private accessibility bus, read through AT-SPI, while known signals play on
a real sound server; the keyboard on a real X desktop (Xvfb + openbox)."""
import math
import os
import re
import shutil
import struct
import sys
import time
import unittest

from vqtest import accessible
from vqtest.desktop import Desktop
from vqtest.pulse_server import PacedWriter, PulseServer, pipe_source

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"

NAMES = ["Left level", "Right level", "Mono level", "Surround level", "Phase", "Stereo balance",
         "Mono lamp", "Stereo lamp", "Phase lamp", "Clip lamp", "Momentary loudness",
         "Short-term loudness", "Integrated loudness", "Loudness range", "True peak"]


def tones(left_dbfs, right_dbfs):
    """One second of a 441 Hz sine (100 frames a period, so its crest is a
    sample) on each channel at the given peak levels in dBFS."""
    a, b = (32767 * 10 ** (d / 20) for d in (left_dbfs, right_dbfs))
    period = b"".join(struct.pack("<hh", round(a * math.sin(2 * math.pi * i / 100)),
                                  round(b * math.sin(2 * math.pi * i / 100))) for i in range(100))
    return period * 441


def clipping():
    """A full-scale square wave on both channels."""
    return (struct.pack("<hh", 32767, 32767) * 50 + struct.pack("<hh", -32768, -32768) * 50) * 441


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.pulse = PulseServer()
        self.addCleanup(self.pulse.cleanup)
        fifo = self.pulse.path("source.fifo")
        self.pulse.start([
            pipe_source("feed", fifo),
        ])
        self.pulse.pactl("set-default-source", "feed")
        self.writer = PacedWriter(fifo, tones(-6, -20), 120)
        self.writer.start()
        self.addCleanup(self.writer.stop)
        # The accessibility bus turned on, as a desktop's switch leaves it:
        # the program finds it so at its start.
        self.desk = Desktop(1280, 800, accessibility=True)
        self.addCleanup(self.desk.close)
        # The advanced view, where the lamps show, and the loudness strip, from
        # a settings file beside a copy of the program.
        folder = os.path.join(self.desk.tmp, "program")
        os.makedirs(folder)
        program = os.path.join(folder, "velquist")
        shutil.copy2(PROGRAM, program)
        with open(os.path.join(folder, "velquist.ini"), "w") as f:
            f.write("[velquist]\nAdvenced=1\nLoudness=1\n")
        env = {k: v for k, v in self.pulse.env.items() if k.startswith("PULSE_")}
        self.log = open(os.path.join(self.desk.tmp, "stderr.log"), "w+")
        self.addCleanup(self.log.close)
        self.proc = self.desk.start_program([program], env=env, stderr=self.log)
        self.win = self.desk.wait_window("Velquist", timeout=30)

    def tearDown(self):
        # The accessible objects are made and dropped while the tree is read:
        # a sanitizer build reports any fault there on standard error.
        self.log.flush()
        self.log.seek(0)
        self.assertNotIn("ERROR: AddressSanitizer", self.log.read())

    def tree(self, timeout=20):
        """The program's accessible tree, once it is on the bus."""
        deadline = time.monotonic() + timeout
        while (tree := accessible.tree(self.desk.env, self.proc.pid)) is None:
            self.assertLess(time.monotonic(), deadline, "the program is not on the bus")
            time.sleep(0.2)
        return tree

    def listen(self, *types):
        listener = accessible.EventListener(self.desk.env, *types)
        self.addCleanup(listener.close)
        return listener

    def read_until(self, name, expected, timeout=10):
        """The object named name once its description is expected, or matches
        the pattern expected (the last one read at the timeout)."""
        deadline = time.monotonic() + timeout
        while True:
            obj = accessible.find(self.tree(), name)
            self.assertIsNotNone(obj, f"no object named {name!r}")
            if (obj["description"] == expected if isinstance(expected, str)
                    else expected.match(obj["description"])) or time.monotonic() > deadline:
                return obj
            time.sleep(0.2)

    def test_levels_are_read_on_the_meters_scale_and_the_clip_lamp_says_on(self):
        left = self.read_until("Left level", "peak -6 dB")
        self.assertEqual(left["description"], "peak -6 dB")
        self.assertEqual(left["role"], "progress bar")
        self.assertEqual(left["value"], -6)
        self.assertEqual((left["minimum"], round(left["maximum"], 2)), (-80, 0.24))
        right = accessible.find(self.tree(), "Right level")
        self.assertEqual((right["value"], right["description"]), (-20, "peak -20 dB"))
        tree = self.tree()
        for name in NAMES:
            self.assertIsNotNone(accessible.find(tree, name), f"no object named {name!r}")
        self.assertEqual(accessible.find(tree, "Clip lamp")["description"], "off")
        self.assertRegex(accessible.find(tree, "Stereo balance")["description"], r"^left \d+%$")
        # The loudness strip's readings, once it has measured the first 400 ms.
        lufs = re.compile(r"^-\d+\.\d LUFS$")
        momentary = self.read_until("Momentary loudness", lufs)
        self.assertRegex(momentary["description"], lufs)
        self.assertEqual(momentary["value"], float(momentary["description"].split()[0]))
        self.assertRegex(accessible.find(self.tree(), "True peak")["description"],
                         r"^-\d+\.\d dBTP$")

        # The listener hears the lamp go on, and reads it so.
        events = self.listen("object:property-change:accessible-description")
        self.writer.data = clipping()
        told = events.wait_for(lambda e: e["name"] == "Clip lamp" and e["description"] == "on")
        self.assertIsNotNone(told, "no change told of the Clip lamp")
        self.assertEqual(self.read_until("Clip lamp", "on")["description"], "on")
        self.assertEqual(self.read_until("Left level", "peak 0 dB, clipping")["description"],
                         "peak 0 dB, clipping")

    def test_tab_moves_between_the_meters_and_shift_f10_opens_the_menu(self):
        self.tree()
        events = self.listen("object:state-changed:focused", "object:state-changed:showing")

        def focused(name, key):
            """Whether the focus goes to the object named name after the key."""
            since = len(events.events())
            self.desk.key(key)
            return events.wait_for(lambda e: e["type"] == "object:state-changed:focused"
                                   and e["detail1"] == 1 and e["name"] == name, 5, since)

        self.assertIsNotNone(focused("Left and right levels", "Tab"))
        self.assertIsNotNone(focused("Mono level", "Tab"))
        self.assertIsNotNone(focused("Left and right levels", "shift+Tab"))

        self.desk.key("shift+F10")
        shown = events.wait_for(lambda e: e["type"] == "object:state-changed:showing"
                                and e["role"] == "popup menu" and e["detail1"] == 1, 5)
        self.assertIsNotNone(shown, "no menu opened")
        self.assertIsNotNone(focused("Show Mixer", "Down"), "the menu's first item not reached")
        self.desk.key("Escape")
        self.assertIsNotNone(events.wait_for(
            lambda e: e["type"] == "object:state-changed:showing" and e["role"] == "popup menu"
            and e["detail1"] == 0, 5), "the menu did not close")

        # F11 still reaches the window from a focused meter; Esc gives it back.
        x, y, w, h = self.desk.geometry(self.win)
        self.assertIn("focused", accessible.find(self.tree(), "Left and right levels")["states"])
        self.desk.key("F11")
        deadline = time.monotonic() + 5
        while self.desk.geometry(self.win) != (0, 0, 1280, 800) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.desk.geometry(self.win), (0, 0, 1280, 800))
        self.desk.key("Escape")
        deadline = time.monotonic() + 5
        while self.desk.geometry(self.win)[2:] != (w, h) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.desk.geometry(self.win)[2:], (w, h))


if __name__ == "__main__":
    unittest.main()
