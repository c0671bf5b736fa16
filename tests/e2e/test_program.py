#!/usr/bin/env python3
"""The whole program on a real X desktop (Xvfb + openbox)."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"


class Program(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop(1280, 800)
        self.addCleanup(self.desk.close)
        self.log = open(os.path.join(self.desk.tmp, "stderr.log"), "w+")
        self.proc = self.desk.start_program([PROGRAM], stderr=self.log)
        self.win = self.desk.wait_window("Velquist")
        time.sleep(0.5)

    def stderr(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def test_menu_full_screen_restore_and_close(self):
        x, y, w, h = self.desk.geometry(self.win)
        cx, cy = x + w // 2, y + h // 2
        # A right click opens the context menu: a light grey popup appears under the pointer.
        before = self.desk.pixel(self.desk.screenshot(), cx + 40, cy + 40)
        self.desk.click(cx, cy, button=3)
        time.sleep(0.5)
        after = self.desk.pixel(self.desk.screenshot(), cx + 40, cy + 40)
        self.assertNotEqual(before, after)
        self.assertGreater(min(after), 200, "no menu under the pointer")
        self.desk.key("Escape")
        time.sleep(0.3)

        # F11 fills the screen, Esc gives the window back.
        self.desk.key("F11", window=self.win)
        time.sleep(1)
        self.assertEqual(self.desk.geometry(self.win), (0, 0, 1280, 800))
        self.desk.key("Escape", window=self.win)
        time.sleep(1)
        self.assertEqual(self.desk.geometry(self.win)[2:], (w, h))

        # "Close" is the menu's last item; the process ends cleanly within a second.
        self.desk.click(cx, cy, button=3)
        time.sleep(0.4)
        self.desk.key("Up")
        self.desk.key("Return")
        start = time.time()
        while self.proc.poll() is None and time.time() - start < 1.0:
            time.sleep(0.02)
        self.assertIsNotNone(self.proc.poll(), "still running a second after Close")
        self.assertEqual(self.proc.returncode, 0, self.stderr())
        self.assertNotIn("ERROR: AddressSanitizer", self.stderr())
        self.assertNotIn("ERROR: LeakSanitizer", self.stderr())


if __name__ == "__main__":
    unittest.main()
