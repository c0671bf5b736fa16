#!/usr/bin/env python3
"""velquist-analyze against recordings made here: raw, WAV and standard input."""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist-analyze"


def frames(n, left, right):
    return b"".join(struct.pack("<hh", left(i), right(i)) for i in range(n))


def wav(data, rate=44100, channels=2, bits=16, tag=1):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"LIST" + struct.pack("<I", 4) + b"INFO"  # a chunk to skip
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def run(args, stdin=None):
    return subprocess.run([TOOL] + args, input=stdin, capture_output=True, timeout=60)


SQUARE = frames(441, lambda i: 32767 if i % 2 == 0 else -32768, lambda i: 32767 if i % 2 == 0 else -32768)


class AnalyzeTool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name, data):
        p = os.path.join(self.dir.name, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def lines(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return [json.loads(line) for line in result.stdout.decode().splitlines()]

    def test_one_second_gives_100_buffers(self):
        sine = frames(44100, lambda i: int(16000 * math.sin(i / 10)), lambda i: 0)
        for name, data in (("sine.raw", sine), ("sine.wav", wav(sine))):
            out = self.lines(run([self.path(name, data)]))
            self.assertEqual(len(out), 100, name)
            self.assertEqual([o["buffer"] for o in out], list(range(100)))
            self.assertEqual(out[50]["readings"]["PeakLeft"], 125)
            self.assertEqual(out[50]["readings"]["PeakRight"], 0)

    def test_square_wave_readings_and_calls(self):
        out = self.lines(run(["--rms", self.path("sq.raw", SQUARE)]))
        self.assertEqual(len(out), 1)
        r = out[0]["readings"]
        self.assertEqual((r["PeakLeft"], r["RmsLeft"], r["RmsSurround"]), (255, 180, 0))
        self.assertAlmostEqual(r["RmsMono"], 180.31, places=2)
        self.assertEqual(out[0]["calls"], [
            ["PeekMeter1.SetLevels", 180, 180, 255, 255], ["LedsMeter4.Value", 255],
            ["StereoMeter1.Value", 50], ["PeekMeter2.SetLevels", 180, 0, 255, 0],
            ["PeekMeter3.SetLevels", 0, 0, 0, 0], ["PhaseMeter1.Value", 100],
            ["LedsMeter3.OnColor", "clLime"], ["LedsMeter3.Value", 765],
            ["LedsMeter1.Value", 255], ["LedsMeter2.Value", 0]])
        # Peak bars without --rms
        out = self.lines(run([self.path("sq.raw", SQUARE)]))
        self.assertEqual(out[0]["calls"][0], ["PeekMeter1.SetLevels", 255, 255, 255, 255])

    def test_doubles_read_back_exactly(self):
        data = frames(2, lambda i: 1285, lambda i: 1414)
        out = self.lines(run(["--rms", self.path("half.raw", data)]))
        self.assertEqual(out[0]["readings"]["RmsMono"], 0.5)
        self.assertIn('"RmsMono": 0.5,', run([self.path("half.raw", data)]).stdout.decode())

    def test_standard_input_buffer_size_and_padding(self):
        data = SQUARE + SQUARE[:100]
        out = self.lines(run(["-"], stdin=data))
        self.assertEqual(len(out), 2)  # the partial buffer is padded with silence
        self.assertEqual(out[1]["readings"]["RmsLeft"], 43)  # 25 full-scale frames: sqrt(25 * 65025 / 882)
        out = self.lines(run(["--buffer-bytes", "400"], stdin=SQUARE))
        self.assertEqual(len(out), 5)  # 1764 bytes in buffers of 400
        self.assertEqual(self.lines(run([], stdin=b"")), [])

    def test_bad_input_exits_2_with_one_line(self):
        cases = [
            ("48 kHz WAV", [self.path("48k.wav", wav(SQUARE, rate=48000))]),
            ("mono WAV", [self.path("mono.wav", wav(SQUARE, channels=1))]),
            ("float WAV", [self.path("f.wav", wav(SQUARE, tag=3, bits=32))]),
            ("missing file", [os.path.join(self.dir.name, "none.raw")]),
            ("unknown option", ["--loud"]),
            ("zero buffer", ["--buffer-bytes", "0"]),
            ("bad buffer", ["--buffer-bytes", "12k"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                res = run(args, stdin=b"")
                self.assertEqual(res.returncode, 2)
                self.assertEqual(res.stdout, b"")
                self.assertEqual(len(res.stderr.decode().strip().splitlines()), 1, res.stderr)


if __name__ == "__main__":
    unittest.main()
