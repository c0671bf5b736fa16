#!/usr/bin/env python3
"""velquist-analyze metering one application on a real PulseAudio and a real
PipeWire (pipewire-pulse): two pacat players at different levels on one sink,
each metered alone; a player moved to another sink while metered; a player
that stops and plays again; a name that nothing plays."""
import json
import math
import struct
import subprocess
import sys
import time
import unittest

from vqtest.live_run import LiveRun
from vqtest.pulse_server import PipeWireServer, Player, PulseServer

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist-analyze"


def sine(amplitude, seconds=0.1):
    """A 441 Hz sine of the given amplitude on both channels, a whole number of
    periods (it loops without a seam). Far below both rates' Nyquist limits, it
    passes PipeWire's resampling to 48 kHz and back unchanged in level; a
    square wave would not (its edges ring by up to a quarter of its level)."""
    return b"".join(struct.pack("<hh", *(2 * [round(amplitude * math.sin(math.pi * i / 50))]))
                    for i in range(int(44100 * seconds)))


LOUD, QUIET = sine(16000), sine(3000)


def expected_peak(data):
    """The peak level velquist-analyze reads from the same samples as a recording."""
    res = subprocess.run([TOOL, "-"], input=data[:1764], capture_output=True, timeout=30,
                         check=True)
    return json.loads(res.stdout.decode().splitlines()[0])["readings"]["PeakLeft"]


class ApplicationCapture:
    """The tests, run on each kind of server (SERVER)."""

    SERVER = PulseServer
    TOLERANCE = 0  # levels (of 255) the server's conversion may add or take

    def setUp(self):
        self.server = self.SERVER()
        self.addCleanup(self.server.cleanup)
        self.server.start([
            "module-null-sink sink_name=s1 sink_properties=device.description=S1",
            "module-null-sink sink_name=s2 sink_properties=device.description=S2",
        ])

    def play(self, name, data, sink="s1"):
        player = Player(self.server, sink, data, name=name)
        self.addCleanup(player.stop)
        return player

    def wait_linked(self, count):
        if isinstance(self.server, PipeWireServer):
            self.assertTrue(self.server.wait_linked(count), self.server.server_log())
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(self.applications()) < count:
            time.sleep(0.1)

    def applications(self):
        res = subprocess.run([TOOL, "--list-devices"], env=self.server.env, capture_output=True,
                             timeout=30)
        self.assertEqual(res.returncode, 0, res.stderr)
        return json.loads(res.stdout)["applications"]

    def sink_input(self, name):
        for block in self.server.pactl("list", "sink-inputs").split("Sink Input #")[1:]:
            if f'application.name = "{name}"' in block:
                return block.split()[0]
        self.fail(f"no sink input of {name}")

    def assertLevel(self, peak, data):
        expected = expected_peak(data)
        self.assertLessEqual(abs(peak - expected), self.TOLERANCE,
                             f"peak {peak}, expected {expected}")

    def test_two_players_on_one_sink_each_metered_alone(self):
        self.play("Loud Player", LOUD)
        self.play("Quiet Player", QUIET)
        self.wait_linked(2)
        listed = self.applications()
        self.assertEqual(sorted((a["name"], a["sink"]) for a in listed),
                         [("Loud Player", "s1"), ("Quiet Player", "s1")])
        # The device lists stay as they were: devices only.
        res = subprocess.run([TOOL, "--list-devices"], env=self.server.env, capture_output=True,
                             timeout=30)
        d = json.loads(res.stdout)
        self.assertEqual(d["input_names"], ["", "s1.monitor", "s2.monitor"])
        for text, data in (("loud", LOUD), ("QUIET PLAY", QUIET)):
            run = LiveRun(TOOL, self.server, ["--application", text, "--buffers", "60"]).read_all()
            self.assertEqual(run.process.returncode, 0, run.stderr)
            self.assertEqual(len(run.lines), 60)
            for peak in run.peaks()[20:]:
                self.assertLevel(peak, data)

    def test_a_player_moved_to_another_sink_is_followed(self):
        self.play("Mover", LOUD)
        self.play("Other", QUIET, sink="s2")
        self.wait_linked(2)
        run = LiveRun(TOOL, self.server, ["--application", "mover", "--buffers", "400"])
        run.take(50)
        # The capture of one application carries the peak streams' name too.
        self.assertIn('media.name = "Peak detect"', self.server.pactl("list", "source-outputs"))
        self.server.pactl("move-sink-input", self.sink_input("Mover"), "s2")
        run.read_all()
        self.assertEqual(run.process.returncode, 0, run.stderr)
        self.assertEqual([a["sink"] for a in self.applications() if a["name"] == "Mover"], ["s2"])
        # Metering goes on after the move, on the mover alone (not on the
        # other player that shares its new sink, nor on the sink's mix).
        for peak in run.peaks()[-100:]:
            self.assertLevel(peak, LOUD)

    def test_a_player_that_stops_and_plays_again(self):
        first = self.play("Comeback", LOUD)
        self.wait_linked(1)
        run = LiveRun(TOOL, self.server, ["--application", "comeback", "--buffers", "300"])
        run.take(30)
        first.stop()
        time.sleep(1.0)
        self.assertEqual(self.applications(), [])
        self.play("Comeback", QUIET)
        run.read_all()
        self.assertEqual(run.process.returncode, 0, run.stderr)
        # The first player's level, then the second's: capture came back on
        # the new stream of that name.
        for peak in run.peaks()[5:30]:
            self.assertLevel(peak, LOUD)
        for peak in run.peaks()[-50:]:
            self.assertLevel(peak, QUIET)

    def test_a_name_nothing_plays(self):
        self.play("Somebody", QUIET)
        started = time.monotonic()
        res = subprocess.run([TOOL, "--application", "nobody", "--buffers", "5"],
                             env=self.server.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(res.returncode, 2)
        self.assertGreaterEqual(time.monotonic() - started, 5)
        self.assertIn("no application playing whose name contains 'nobody'", res.stderr)
        self.assertEqual(res.stdout, "")


class OnPulseAudio(ApplicationCapture, unittest.TestCase):
    SERVER = PulseServer


class OnPipeWire(ApplicationCapture, unittest.TestCase):
    SERVER = PipeWireServer
    # Resampled to 48 kHz and back: the sine's samples fall a little off
    # its crest, and a level step is 128 in sample value. The other player
    # mixed in would add 23 levels to the loud one's reading, 124 to the
    # quiet one's.
    TOLERANCE = 1


if __name__ == "__main__":
    unittest.main()
