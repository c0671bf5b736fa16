#!/usr/bin/env python3
"""The whole program on a real X desktop (Xvfb + openbox)."""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

from vqtest.desktop import Desktop
from vqtest.pulse_server import PacedWriter, PulseServer, pipe_source

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"


def left_only_square(seconds=1):
    """Full-scale square wave on the left channel, silence on the right."""
    frame_hi, frame_lo = struct.pack("<hh", 32767, 0), struct.pack("<hh", -32768, 0)
    return (frame_hi + frame_lo) * (44100 * seconds // 2)


def pulsing_left(seconds=1):
    """Full-scale square wave on the left channel for 0.3 s, then 0.3 s of silence."""
    burst = left_only_square(1)[: 4 * 13230]
    return (burst + bytes(len(burst))) * max(1, seconds)


def send_buffers(pid):
    """The send buffer size of each of the process's Unix sockets (ss -x -p -m)."""
    out = subprocess.run(["ss", "-x", "-p", "-m"], capture_output=True, text=True,
                         check=True).stdout
    # A socket's memory figures may follow on an indented line of their own.
    sockets = re.sub(r"\n\s+", " ", out).splitlines()
    return [int(m) for line in sockets if f"pid={pid}," in line
            for m in re.findall(r"\btb(\d+)", line)]


class DesktopAndSound(unittest.TestCase):
    """The program on an X desktop, with a sound server whose default source is
    a pipe fed a known signal in real time."""

    SIGNAL = staticmethod(left_only_square)

    def setUp(self):
        self.pulse = PulseServer()
        self.addCleanup(self.pulse.cleanup)
        fifo = self.pulse.path("source.fifo")
        self.pulse.start([
            pipe_source("feed", fifo),
            "module-null-sink sink_name=out",
        ])
        self.pulse.pactl("set-default-source", "feed")
        self.writer = PacedWriter(fifo, self.SIGNAL(), 120)
        self.writer.start()
        self.addCleanup(self.writer.stop)
        self.desk = Desktop(1280, 800)
        self.addCleanup(self.desk.close)
        self.log = open(os.path.join(self.desk.tmp, "stderr.log"), "w+")
        self.addCleanup(self.log.close)

    def stderr(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def start(self, program=PROGRAM, env=None):
        pulse_env = {k: v for k, v in self.pulse.env.items() if k.startswith("PULSE_")}
        self.proc = self.desk.start_program([program], env={**pulse_env, **(env or {})},
                                            stderr=self.log)
        try:
            self.win = self.desk.wait_window("Velquist", timeout=30)
        except TimeoutError:
            self.fail("no window; exit status %s, stderr:\n%s" % (self.proc.poll(), self.stderr()))
        time.sleep(1.0)

    def menu_item_from_end(self, n):
        """Opens the context menu on the window and picks its n-th item from the end."""
        self.menu_item(n, "Up")

    def menu_item(self, n, key="Down"):
        """Opens the context menu on the window and picks its n-th item."""
        x, y, w, h = self.desk.geometry(self.win)
        self.desk.click(x + w // 2, y + h // 2, button=3)
        time.sleep(0.4)
        for _ in range(n):
            self.desk.key(key)
        self.desk.key("Return")

    def lime_share(self, shot, x, y, w, h, colour="rgb(0,255,0)"):
        """The share of pixels in a rectangle of a screenshot that are lit green
        LEDs (or of another colour)."""
        out = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                              "-fill", "black", "+opaque", colour,
                              "-fill", "white", "-opaque", colour,
                              "-format", "%[fx:mean]", "info:"],
                             capture_output=True, check=True, text=True).stdout
        return float(out)



class Program(DesktopAndSound):
    def test_left_signal_lights_the_left_bar_only(self):
        self.start()
        x, y, w, h = self.desk.geometry(self.win)
        u = h // 5  # the logo strip above the meter
        s = (w - 40) // 2  # width of each bar area
        shot = self.desk.screenshot()
        left = self.lime_share(shot, x + 3, y + u + 3, s - 4, h - u - 12)
        right = self.lime_share(shot, x + w - s + 1, y + u + 3, s - 4, h - u - 12)
        self.assertGreater(left, 0.05, "left bar not lit")
        self.assertEqual(right, 0.0, "right bar lit")
        # libcurl and its TLS stack (about 5 MB) load only for an update.
        with open(f"/proc/{self.proc.pid}/maps") as maps:
            self.assertNotIn("libcurl", maps.read(), "libcurl loaded while metering")
        # The connection to the X server holds more than a socket's default
        # send buffer, so full-screen paints do not wait part-way.
        with open("/proc/sys/net/core/wmem_default") as f:
            default = int(f.read())
        self.assertGreater(max(send_buffers(self.proc.pid)), default)

    def test_menu_full_screen_restore_and_close(self):
        self.start()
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
        self.menu_item_from_end(1)
        start = time.time()
        while self.proc.poll() is None and time.time() - start < 1.0:
            time.sleep(0.02)
        self.assertIsNotNone(self.proc.poll(), "still running a second after Close")
        self.assertEqual(self.proc.returncode, 0, self.stderr())
        self.assertNotIn("ERROR: AddressSanitizer", self.stderr())
        self.assertNotIn("ERROR: LeakSanitizer", self.stderr())


class Loudness(DesktopAndSound):
    def test_strip_along_the_bottom_and_a_double_click_starts_anew(self):
        self.start(env={"QT_LOGGING_RULES": "velquist.window.info=true"})
        x, y, w, h = self.desk.geometry(self.win)
        top = y + h - h // 5  # the strip's place
        strip = (x + 2, top + 2, w - 4, h // 5 - 4)
        self.assertEqual(self.lime_share(self.desk.screenshot(), *strip, "rgb(255,0,0)"), 0.0)
        self.menu_item(7)  # "Loudness"
        time.sleep(1.5)
        shot = self.desk.screenshot()
        self.assertEqual(self.desk.pixel(shot, x + w // 2, top), (128, 128, 128),
                         "no strip along the bottom")
        # The full-scale square wave is far above both targets: the
        # integrated loudness and the true peak warn in red.
        self.assertGreater(self.lime_share(shot, *strip, "rgb(255,0,0)"), 0.0)
        self.assertEqual(self.desk.geometry(self.win), (x, y, w, h))

        # A double click reaches the strip (a press starts the window
        # manager's drag only once the pointer moves): the window stays, the
        # measurement starts anew.
        self.desk.x(["xdotool", "mousemove", str(x + w // 2), str(top + h // 10), "click",
                     "--repeat", "2", "--delay", "80", "1"], check=True)
        deadline = time.time() + 5
        while "loudness measurement started anew" not in self.stderr() and time.time() < deadline:
            time.sleep(0.1)
        self.assertIn("loudness measurement started anew", self.stderr())
        time.sleep(0.5)
        self.assertEqual(self.desk.geometry(self.win), (x, y, w, h))
        # A press on the strip and a move drag the window, as on every meter.
        self.desk.x(["xdotool", "mousemove", str(x + w // 2), str(top + h // 10), "mousedown",
                     "1", "mousemove_relative", "--", "20", "0", "sleep", "0.2",
                     "mousemove_relative", "--", "60", "40", "sleep", "0.3", "mouseup", "1"],
                    check=True)
        deadline = time.time() + 5
        while self.desk.geometry(self.win)[:2] == (x, y) and time.time() < deadline:
            time.sleep(0.1)
        self.assertNotEqual(self.desk.geometry(self.win)[:2], (x, y), "the strip drags nothing")


class WithPulsingSignal(DesktopAndSound):
    SIGNAL = staticmethod(lambda: pulsing_left(2))

    def left_bar(self):
        x, y, w, h = self.desk.geometry(self.win)
        u = h // 5
        return x + 3, y + u + 3, (w - 40) // 2 - 4, h - u - 12

    def test_f1_opens_the_about_box_and_the_meters_keep_moving(self):
        self.start()
        self.desk.key("F1", window=self.win)
        about = self.desk.wait_window("A Propos", timeout=10)
        self.assertEqual(self.desk.geometry(about)[2:], (410, 280))
        # Up to 20 looks until the bar has changed; the pause is no divisor of
        # the 0.6 s pulse period, so that slow screenshots cannot keep landing
        # on the same phase of it.
        shares = set()
        for _ in range(20):
            shares.add(round(self.lime_share(self.desk.screenshot(), *self.left_bar()), 3))
            if len(shares) > 1:
                break
            time.sleep(0.13)
        self.assertGreater(len(shares), 1, "the meters stood still behind the about box")
        self.desk.key("Return")  # "Ok" is the default button of the focused box
        deadline = time.time() + 5
        while self.desk.window_named("A Propos") and time.time() < deadline:
            time.sleep(0.1)
        self.assertIsNone(self.desk.window_named("A Propos"))
        self.assertIsNone(self.proc.poll())


class SaveConfig(DesktopAndSound):
    def test_save_config_normalises_the_file_beside_the_program(self):
        folder = os.path.join(self.desk.tmp, "portable")
        os.makedirs(folder)
        program = os.path.join(folder, "velquist")
        shutil.copy2(PROGRAM, program)
        ini = os.path.join(folder, "velquist.ini")
        with open(ini, "w") as f:
            f.write("; kept\n[Other]\nTop=5\n\n[VELQUIST]\nledsnumbers=  $20\nHideTitle=yes\n"
                    "Width=0x190\nRmsLevel=7\nDeviceInput=-5\nunknown=kept too\n")
        self.start(program)
        self.menu_item_from_end(2)  # "Save config"
        deadline = time.time() + 10
        text = ""
        while "LogoVisible" not in text and time.time() < deadline:
            time.sleep(0.2)
            with open(ini) as f:
                text = f.read()
        head, _, body = text.partition("[VELQUIST]\n")
        self.assertEqual(head, "; kept\n[Other]\nTop=5\n\n")
        lines = body.splitlines()
        values = dict(line.split("=", 1) for line in lines)
        self.assertEqual(values["ledsnumbers"], "32")
        self.assertEqual(values["HideTitle"], "0")
        self.assertEqual(values["RmsLevel"], "1")
        self.assertEqual(values["DeviceInput"], "-5")
        self.assertEqual(values["unknown"], "kept too")
        self.assertEqual(values["Width"], str(int(values["Width"])))
        # The keys not in the file are added in the program's order.
        self.assertEqual([line.split("=")[0] for line in lines[6:]],
                         ["Top", "Left", "Height", "WindowState", "Lockposition", "Advenced",
                          "AlwaysOnTop", "DeviceOutput", "LogoFileName", "LogoVisible",
                          "Loudness"])


class Mixer(DesktopAndSound):
    """A stand-in for the volume control: an X client whose window class is "pavucontrol"."""

    def active_window(self):
        out = self.desk.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).decode()
        return int(out.split("#")[-1].split(",")[0], 16)

    def test_show_mixer_raises_it_and_close_closes_it(self):
        mixer = self.desk.start_program(["xmessage", "-name", "pavucontrol", "mixer"])
        deadline = time.time() + 10
        while time.time() < deadline and not [
                w for w in self.desk.client_windows()
                if b'"pavucontrol"' in self.desk.x(["xprop", "-id", str(w), "WM_CLASS"])]:
            time.sleep(0.1)
        self.start()
        mixer_window = [w for w in self.desk.client_windows() if w != self.win][0]
        self.assertNotEqual(self.active_window(), mixer_window)
        self.menu_item(1)  # "Show Mixer", the first item
        deadline = time.time() + 5
        while self.active_window() != mixer_window and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.active_window(), mixer_window)
        # Closing the program closes the volume control too.
        self.desk.key("F1", window=self.win)  # give the main window the focus back first
        self.desk.wait_window("A Propos", timeout=10)
        self.desk.key("Return")
        time.sleep(0.5)
        self.menu_item_from_end(1)  # "Close"
        self.assertEqual(self.proc.wait(10), 0)
        mixer.wait(10)  # ended by its window's close request (it reports status 1 for that)


if __name__ == "__main__":
    unittest.main()
