#!/usr/bin/env python3
"""Device names as the sound server gives them, whatever they hold, in the
whole program: the device menus read by a screen reader's route (AT-SPI) on a
real X desktop (Xvfb + openbox), the settings file's bytes, and the device
opened again after a restart, on a real PulseAudio or PipeWire server.

usage: test_device_names.py PROGRAM pulseaudio|pipewire"""
import json
import os
import shutil
import sys
import time
import unittest

from vqtest import accessible
from vqtest.desktop import Desktop
from vqtest.pulse_server import KINDS

PROGRAM = sys.argv.pop(1)
KIND = sys.argv.pop(1)

# The context menu's items, from the top, that open the device submenus.
INPUT_MENU, OUTPUT_MENU = 1, 2
# Characters of a name shown before it is elided in the middle, "…" included.
SHOWN = 60


def null_sink(name, description):
    """pactl load-module arguments of a null sink; the quotes keep any
    character of the description."""
    return ["module-null-sink", f"sink_name='{name}'",
            f"sink_properties='device.description=\"{description}\"'"]


def elided(text):
    head = (SHOWN - 1) // 2
    return text[:head] + "\u2026" + text[len(text) - (SHOWN - 1 - head):]


class DeviceNames(unittest.TestCase):
    def setUp(self):
        self.pulse = KINDS[KIND]()
        self.addCleanup(self.pulse.cleanup)
        self.pulse.start()
        self.desk = Desktop(1280, 800, accessibility=True)
        self.addCleanup(self.desk.close)
        self.watcher = accessible.FocusWatcher(self.desk.env)
        self.addCleanup(self.watcher.close)
        self.proc = None

    def add_sinks(self, sinks):
        for name, description in sinks:
            self.pulse.pactl("load-module", *null_sink(name, description))

    def start(self, program=PROGRAM):
        env = {k: v for k, v in self.pulse.env.items() if k.startswith("PULSE_")}
        env.update(accessible.PROGRAM_ENV)
        self.log = open(os.path.join(self.desk.tmp, "stderr.log"), "w+")
        self.addCleanup(self.log.close)
        self.proc = self.desk.start_program([program], env=env, stderr=self.log)
        self.win = self.desk.wait_window("Velquist", timeout=30)
        time.sleep(1.0)

    def close_program(self):
        self.open_menu()
        self.desk.key("Up")
        self.watcher.focused("Close")
        self.desk.key("Return")
        self.assertEqual(self.proc.wait(10), 0)

    def open_menu(self):
        """The context menu, opened on the meters; no item has the focus yet."""
        x, y, w, h = self.desk.geometry(self.win)
        self.desk.click(x + w // 2, y + h // 2, button=3)
        time.sleep(0.4)

    def submenu(self, index, caption):
        """Opens the context menu's submenu at index (from the top), whose
        caption is caption; the submenu, as a screen reader reads it."""
        self.open_menu()
        for _ in range(index + 1):
            self.desk.key("Down")
        main = self.watcher.focused(caption)
        self.desk.key("Right")
        return main, self.watcher.focused(self.first_item(index))

    @staticmethod
    def first_item(index):
        return "[Wave mapper]" if index == INPUT_MENU else "[None]"

    def choose(self, index, caption, name):
        """Picks the item named name of a device submenu with the keyboard."""
        _, menu = self.submenu(index, caption)
        names = [c["name"] for c in menu["children"]]
        self.assertIn(name, names)
        for _ in range(names.index(name)):
            self.desk.key("Down")
        self.watcher.focused(name)
        self.desk.key("Return")
        time.sleep(0.5)

    def streams(self, kind, device_kind):
        """The server's names of the devices the program's streams use
        (kind: source-outputs or sink-inputs)."""
        devices = {d["index"]: d["name"] for d in self.pulse_json("list", device_kind)}
        key = "source" if kind == "source-outputs" else "sink"
        return [devices.get(s[key]) for s in self.pulse_json("list", kind)
                if s["properties"].get("application.process.id") == str(self.proc.pid)]

    def pulse_json(self, *args):
        return json.loads(self.pulse.pactl("-f", "json", *args))

    def test_menus_show_names_as_plain_text_beside_the_menu(self):
        long_name = "".join(chr(ord("a") + i % 26) for i in range(1000))
        self.add_sinks([("rock", "Rock & Roll"), ("amp", "&Speakers && Co"),
                        ("tab", "Tab\there"), ("lines", "Line\nbreak"), ("long", long_name)])
        self.start()
        main, menu = self.submenu(OUTPUT_MENU, "Output device")
        self.assertCountEqual(
            [c["name"] for c in menu["children"]],
            ["[None]", "[Wave mapper]", "Rock & Roll", "&Speakers && Co", "Tab\ufffdhere",
             "Line\ufffdbreak", elided(long_name)])
        # The elided name is shown whole in the item's tooltip.
        x, y, w, h = accessible.item(menu, elided(long_name))["extents"]
        self.desk.x(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2)], check=True)
        deadline = time.time() + 10
        tips = []
        while not tips and time.time() < deadline:
            time.sleep(0.3)
            tips = accessible.names(accessible.tree(self.desk.env, self.proc.pid), "tool tip")
        self.assertEqual(tips, [long_name])
        # No item is a mnemonic: "s" picks no output (none was chosen before).
        self.desk.key("s")
        time.sleep(0.5)
        self.assertEqual(self.streams("sink-inputs", "sinks"), [])
        # The submenu opens beside the main menu, not over it (their frames
        # may overlap).
        mx, _, mw, _ = main["extents"]
        sx, _, sw, _ = menu["extents"]
        frames = 4
        self.assertTrue(sx + frames >= mx + mw or sx + sw <= mx + frames,
                        (main["extents"], menu["extents"]))
        self.assertLessEqual(sx + sw, self.desk.width)

    def test_names_the_ini_reader_would_change_are_saved_and_opened_after_a_restart(self):
        if KIND != "pipewire":
            self.skipTest("PulseAudio replaces spaces and line breaks in device names")
        self.add_sinks([(" lead space", "Lead"), ("new\nline", "Newline")])
        folder = os.path.join(self.desk.tmp, "portable")
        os.makedirs(folder)
        program = os.path.join(folder, "velquist")
        shutil.copy2(PROGRAM, program)
        self.start(program)
        self.choose(INPUT_MENU, "Input device", "Monitor of Lead")
        self.choose(OUTPUT_MENU, "Output device", "Newline")
        self.open_menu()
        self.desk.key("Up", "Up")
        self.watcher.focused("Save config")
        self.desk.key("Return")
        ini = os.path.join(folder, "velquist.ini")
        deadline = time.time() + 10
        while not os.path.exists(ini) and time.time() < deadline:
            time.sleep(0.2)
        time.sleep(0.5)
        with open(ini, "rb") as f:
            lines = f.read().splitlines()
        # Escaped, each byte the reader would not give back as \xHH, the first one too.
        self.assertIn(b"DeviceInputName=\\x20lead space.monitor", lines)
        self.assertIn(b"DeviceOutputName=\\x6Eew\\x0Aline", lines)
        self.close_program()

        # Started again, it opens both devices, ticked and not greyed.
        self.start(program)
        deadline = time.time() + 10
        while time.time() < deadline and not (
                self.streams("source-outputs", "sources") and self.streams("sink-inputs", "sinks")):
            time.sleep(0.2)
        self.assertEqual(self.streams("source-outputs", "sources"), [" lead space.monitor"])
        self.assertEqual(self.streams("sink-inputs", "sinks"), ["new\nline"])
        for index, caption, name in ((INPUT_MENU, "Input device", "Monitor of Lead"),
                                     (OUTPUT_MENU, "Output device", "Newline")):
            _, menu = self.submenu(index, caption)
            states = accessible.item(menu, name)["states"]
            self.assertIn("checked", states, name)
            self.assertIn("enabled", states, name)
            self.desk.key("Escape", "Escape")
            time.sleep(0.3)


if __name__ == "__main__":
    unittest.main()
