#!/usr/bin/env python3
"""The whole program in a Wayland session: a headless weston with XWayland,
the way a GNOME or KDE Wayland desktop runs X11 programs. The program, given
both WAYLAND_DISPLAY and DISPLAY, runs through XWayland: its window appears
and its meters move."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tools"))
from pulse_server import PacedWriter, PulseServer  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"


def pulsing_left(seconds):
    """A full-scale square wave on the left channel for 0.3 s, then 0.3 s of silence."""
    burst = (struct.pack("<hh", 32767, 0) + struct.pack("<hh", -32768, 0)) * 6615
    return (burst + bytes(len(burst))) * seconds


class Wayland(unittest.TestCase):
    def setUp(self):
        self.pulse = PulseServer()
        self.addCleanup(self.pulse.cleanup)
        fifo = self.pulse.path("source.fifo")
        self.pulse.start([
            f"module-pipe-source source_name=feed file={fifo} format=s16le rate=44100 channels=2",
        ])
        self.pulse.pactl("set-default-source", "feed")
        self.writer = PacedWriter(fifo, pulsing_left(60), 120)
        self.writer.start()
        self.addCleanup(self.writer.stop)

        self.tmp = tempfile.mkdtemp(prefix="vq-wayland-")
        os.chmod(self.tmp, 0o700)
        self.addCleanup(shutil.rmtree, self.tmp, True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(XDG_RUNTIME_DIR=self.tmp, HOME=self.tmp)
        log_path = os.path.join(self.tmp, "weston.log")
        self.weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", "--socket=wayland-vq",
             "--idle-time=0", "--width=1280", "--height=800", "--log=" + log_path],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, self.weston)
        display = None
        end = time.time() + 30
        while display is None and time.time() < end:
            if os.path.exists(log_path):
                with open(log_path) as f:
                    m = re.search(r"xserver listening on display (:\d+)", f.read())
                display = m and m.group(1)
            time.sleep(0.1)
        self.assertIsNotNone(display, "weston started no XWayland")
        self.env = dict(env, WAYLAND_DISPLAY="wayland-vq", DISPLAY=display)
        self.env.update({k: v for k, v in self.pulse.env.items() if k.startswith("PULSE_")})

    @staticmethod
    def stop(proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def x(self, *argv):
        return subprocess.run(argv, env=self.env, capture_output=True, timeout=30).stdout.decode()

    def windows(self, name):
        return [int(w) for w in self.x("xdotool", "search", "--onlyvisible", "--name",
                                       f"^{name}$").split()]

    def client_shot(self, window):
        """The window's pixels, as the sum of their bytes (a cheap fingerprint)."""
        path = os.path.join(self.tmp, "shot.rgb")
        subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:" + path],
                       env=self.env, capture_output=True, timeout=30)
        with open(path, "rb") as f:
            return f.read()

    def test_runs_through_xwayland(self):
        log = open(os.path.join(self.tmp, "program.log"), "w+")
        self.addCleanup(log.close)
        proc = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL, stderr=log)
        self.addCleanup(self.stop, proc)
        end = time.time() + 30
        while not self.windows("Velquist") and time.time() < end:
            time.sleep(0.2)
        found = self.windows("Velquist")
        log.seek(0)
        self.assertTrue(found, "no window through XWayland; stderr:\n" + log.read())
        win = found[0]
        time.sleep(1)

        # The meters move: the window's picture changes with the pulsing signal.
        pictures = set()
        for _ in range(8):
            pictures.add(hash(self.client_shot(win)))
            time.sleep(0.15)
        self.assertGreater(len(pictures), 1, "the meters stood still")

        # The pointer of a headless weston cannot be driven from outside
        # (XWayland's XTEST moves no compositor pointer), so the menu is left
        # to the X11 checks; the window must go when the program ends.
        self.stop(proc)
        self.assertFalse(self.windows("Velquist"))


if __name__ == "__main__":
    unittest.main()
