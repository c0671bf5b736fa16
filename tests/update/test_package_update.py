#!/usr/bin/env python3
"""The Debian package leaves updates to the package manager: the program it
installs has no "Internet Update" button in its about box, while the program
of the build tree has one.

usage: test_package_update.py BUILD_DIR BUILD_TREE_PROGRAM [SELF_UPDATE(ON|OFF)]

The package is made by cpack from BUILD_DIR into a temporary folder and
unpacked with dpkg-deb; each program runs on a private X desktop."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from vqtest.desktop import Desktop

BUILD = os.path.abspath(sys.argv.pop(1))
BUILD_PROGRAM = sys.argv.pop(1)
SELF_UPDATE = (sys.argv.pop(1) if len(sys.argv) > 1 else "ON").upper() in ("ON", "1", "TRUE", "YES")
# The about box's "Internet Update" button: 80, 250, 155 x 25.
BUTTON = (80, 250, 155, 25)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vq-package-")
        r = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                            "-B", os.path.join(cls.tmp, "out")],
                           capture_output=True, text=True, timeout=840)
        if r.returncode != 0:
            shutil.rmtree(cls.tmp, ignore_errors=True)
            raise RuntimeError("cpack failed:\n" + r.stdout + r.stderr)
        debs = glob.glob(os.path.join(cls.tmp, "out", "*.deb"))
        assert len(debs) == 1, debs
        cls.root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", debs[0], cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def about_box(self, program):
        """Starts program, opens its about box with F1; the desktop, the box
        and the colours seen where the update button would be."""
        desk = Desktop(1024, 768)
        self.addCleanup(desk.close)
        desk.start_program([program], env={"PULSE_SERVER": "unix:/nonexistent"})
        main = desk.wait_window("Velquist", 20)
        time.sleep(0.5)
        desk.key("F1", window=main)
        desk._wait(lambda: desk.window_named("A Propos"), 15, "no about box")
        about = desk.window_named("A Propos")
        time.sleep(1)
        x, y, _, _ = desk.geometry(about)
        shot = desk.screenshot()
        left, top, width, height = BUTTON
        out = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x + left}+{y + top}",
                              "+repage", "-unique-colors", "-depth", "8", "txt:-"],
                             capture_output=True, check=True).stdout.decode()
        colours = len(out.splitlines()) - 1
        return desk, about, colours

    def test_packaged_program_offers_no_internet_update(self):
        program = os.path.join(self.root, "usr", "bin", "velquist")
        self.assertTrue(os.access(program, os.X_OK))
        desk, about, colours = self.about_box(program)
        self.assertEqual(colours, 1, "something is drawn where the update button would be")
        # A click there opens nothing.
        left, top, width, height = BUTTON
        desk.x(["xdotool", "mousemove", "--window", str(about), str(left + width // 2),
                str(top + height // 2), "click", "1"], check=True)
        time.sleep(3)
        self.assertIsNone(desk.window_named("Quenlor Internet update"))

    @unittest.skipUnless(SELF_UPDATE, "the build tree's program is built without the self-update")
    def test_build_tree_program_offers_it(self):
        _, _, colours = self.about_box(BUILD_PROGRAM)
        self.assertGreater(colours, 5, "no update button in the build tree's about box")


if __name__ == "__main__":
    unittest.main()
