#!/usr/bin/env python3
"""The whole program metering one application, on an X desktop (Xvfb +
openbox) with a real PulseAudio and a real PipeWire: two pacat players at
different levels on one sink, each metered alone, chosen by the settings
file and by the "Input device" submenu, against the sink's mix."""
import os
import shutil
import struct
import sys
import time
import unittest

from vqtest.desktop import Desktop
from vqtest.pulse_server import PipeWireServer, Player, PulseServer

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"


def square(amplitude, seconds=0.1):
    """A 441 Hz square wave on the left channel, silence on the right."""
    return b"".join(struct.pack("<hh", amplitude if (i // 50) % 2 == 0 else -amplitude, 0)
                    for i in range(int(44100 * seconds)))


class MeteredApplication:
    """The tests, run on each kind of server (SERVER)."""

    SERVER = PulseServer

    def setUp(self):
        self.server = self.SERVER()
        self.addCleanup(self.server.cleanup)
        self.server.start(["module-null-sink sink_name=s1 sink_properties=device.description=S1"])
        # A third player as loud as the loud one makes the sink's mix
        # clearly louder than either (the squares add up wherever they meet).
        for name, amplitude in (("Loud Player", 8000), ("Quiet Player", 2000),
                                ("Backing", 8000)):
            player = Player(self.server, "s1", square(amplitude), name=name)
            self.addCleanup(player.stop)
        if isinstance(self.server, PipeWireServer):
            self.assertTrue(self.server.wait_linked(3), self.server.server_log())
        self.desk = Desktop(1280, 800)
        self.addCleanup(self.desk.close)
        # A program folder of its own, for its settings file.
        self.folder = os.path.join(self.desk.tmp, "portable")
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, "velquist")
        shutil.copy2(PROGRAM, self.program)
        self.log = open(os.path.join(self.desk.tmp, "stderr.log"), "w+")
        self.addCleanup(self.log.close)

    def start(self, settings):
        with open(os.path.join(self.folder, "velquist.ini"), "w") as f:
            f.write("[velquist]\nWidth=300\nHeight=400\n" + settings)
        env = {k: v for k, v in self.server.env.items()
               if k.startswith(("PULSE_", "XDG_RUNTIME_DIR"))}
        self.proc = self.desk.start_program([self.program], env=env, stderr=self.log)
        self.addCleanup(self.stop)
        try:
            self.win = self.desk.wait_window("Velquist", timeout=30)
        except TimeoutError:
            self.fail("no window; exit status %s" % self.proc.poll())
        time.sleep(1.5)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)

    def left_bar(self):
        """The share of the left bar's area lit green, the median of a few shots."""
        x, y, w, h = self.desk.geometry(self.win)
        u = h // 5  # the logo strip above the meter
        s = (w - 40) // 2
        shares = []
        for _ in range(5):
            shot = self.desk.screenshot()
            shares.append(lime_share(shot, x + 3, y + u + 3, s - 4, h - u - 12))
            time.sleep(0.1)
        return sorted(shares)[2]

    def from_end(self, application):
        """Up presses from the top of the "Input device" submenu to the
        application: the submenu ends with the playing streams, ordered by
        their numbers on the server."""
        streams, number = [], None
        for line in self.server.pactl("list", "sink-inputs").splitlines():
            line = line.strip()
            if line.startswith("Sink Input #"):
                number = int(line.split("#")[1])
            elif line.startswith("application.name = "):
                streams.append((number, line.split("=", 1)[1].strip().strip('"')))
        names = [name for _, name in sorted(streams)]
        return len(names) - names.index(application)

    def test_each_player_metered_alone(self):
        self.start("DeviceInput=0\nDeviceInputName=s1.monitor\n")
        mix = self.left_bar()
        self.stop()
        self.start("InputApplicationName=Loud Player\n")
        loud = self.left_bar()
        # The quiet one through the menu: "Input device" lists the devices,
        # then the applications by their stream numbers.
        # Each key waits for the menu it goes to: a slow program (a sanitizer
        # build on a busy machine) opens them late.
        x, y, w, h = self.desk.geometry(self.win)
        self.desk.click(x + w // 2, y + h // 2, button=3)
        self.desk.wait_popups(1, main=self.win)
        self.desk.key("Down", "Down", "Right")
        self.desk.wait_popups(2, main=self.win)
        self.desk.key(*["Up"] * self.from_end("Quiet Player"), "Return")
        # The bars fall to the quiet player's level within a few seconds.
        deadline = time.monotonic() + 10
        while (quiet := self.left_bar()) >= loud / 2 and time.monotonic() < deadline:
            time.sleep(0.2)
        print("\nleft bar lit: quiet %.3f, loud %.3f, mix %.3f" % (quiet, loud, mix))
        self.assertGreater(quiet, 0, "the quiet player lights nothing")
        self.assertLess(quiet, loud / 2, (quiet, loud, mix))
        self.assertLess(loud, mix, (quiet, loud, mix))


def lime_share(shot, x, y, w, h):
    """The share of pixels in a rectangle of a screenshot that are lit green LEDs."""
    import subprocess
    out = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-fill", "black", "+opaque", "rgb(0,255,0)",
                          "-fill", "white", "-opaque", "rgb(0,255,0)",
                          "-format", "%[fx:mean]", "info:"],
                         capture_output=True, check=True, text=True).stdout
    return float(out)


class OnPulseAudio(MeteredApplication, unittest.TestCase):
    SERVER = PulseServer


class OnPipeWire(MeteredApplication, unittest.TestCase):
    SERVER = PipeWireServer


if __name__ == "__main__":
    unittest.main()
