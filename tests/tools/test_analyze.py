#!/usr/bin/env python3
"""velquist-analyze against recordings made here: raw samples, sound files of
any format (converted to 16-bit stereo at 44.1 kHz), standard input, damaged
files and the --summary of a whole recording."""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist-analyze"
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "man",
                      "velquist-analyze.1")


def frames(n, left, right):
    return b"".join(struct.pack("<hh", left(i), right(i)) for i in range(n))


def wav(data, rate=44100, channels=2, bits=16, tag=1, mask=None):
    """A WAV file; with mask, WAVE_FORMAT_EXTENSIBLE with that channel mask."""
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 0xFFFE if mask is not None else tag, channels, rate,
                      rate * block, block, bits)
    if mask is not None:
        guid = struct.pack("<H", tag) + bytes.fromhex("000000001000800000aa00389b71")
        fmt += struct.pack("<HHI", 22, bits, mask) + guid
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"LIST" + struct.pack("<I", 4) + b"INFO"  # a chunk to skip
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def run(args, stdin=None):
    return subprocess.run([TOOL] + args, input=stdin, capture_output=True, timeout=60)


SQUARE = frames(441, lambda i: 32767 if i % 2 == 0 else -32768, lambda i: 32767 if i % 2 == 0 else -32768)


def caf(data, channels, layout_tag, rate=44100):
    """A CAF file of 16-bit little-endian PCM with a channel layout tag."""
    desc = struct.pack(">d4sIIIII", rate, b"lpcm", 2, 2 * channels, 1, channels, 16)
    chan = struct.pack(">III", layout_tag, 0, 0)
    body = struct.pack(">I", 0) + data
    return (b"caff" + struct.pack(">HH", 1, 0) + b"desc" + struct.pack(">q", len(desc)) + desc +
            b"chan" + struct.pack(">q", len(chan)) + chan + b"data" + struct.pack(">q", len(body)) + body)


def samples(frame_count, channels, value, width):
    """Interleaved little-endian PCM of width bytes: value(frame, channel)."""
    fmt = {1: None, 2: "<h", 3: None, 4: "<i"}[width]
    out = bytearray()
    for i in range(frame_count):
        for c in range(channels):
            v = value(i, c)
            if width == 3:
                out += struct.pack("<i", v)[:3]
            elif width == 1:
                out.append(v + 128)  # 8-bit WAV is unsigned
            else:
                out += struct.pack(fmt, v)
    return bytes(out)


def floats(frame_count, channels, value):
    return b"".join(struct.pack("<f", value(i, c)) for i in range(frame_count) for c in range(channels))


def square(period, high, low=None):
    """A square wave of the given period in frames, starting high."""
    low = -high if low is None else low
    return lambda i, c=0: high if (i % period) < period // 2 else low


def sine_frames(seconds, amplitude=8000, freq=441.0):
    n = int(44100 * seconds)
    return [int(amplitude * math.sin(2 * math.pi * freq * i / 44100)) for i in range(n)]


class FileCase(unittest.TestCase):
    """A test with a temporary folder for the files it makes."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name, data):
        p = os.path.join(self.dir.name, name)
        with open(p, "wb") as f:
            f.write(data)
        return p


class AnalyzeTool(FileCase):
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
        flac = self.flac("ok.flac", wav(frames(44100, lambda i: (i * 37) % 20000 - 10000, lambda i: i % 7000)))
        with open(flac, "rb") as f:
            flac_bytes = f.read()
        broken_fmt = bytearray(wav(SQUARE))
        broken_fmt[22:24] = b"\0\0"  # no channels
        cases = [
            # name, arguments, standard input, lines that may come before the failure
            ("WAV without channels", [self.path("zero.wav", bytes(broken_fmt))], b"", 0),
            ("WAV without data chunk", [self.path("head.wav", wav(SQUARE)[:36])], b"", 0),
            ("FLAC marker then noise", [self.path("noise.flac", b"fLaC" + bytes(range(256)) * 8)], b"", 0),
            ("FLAC cut in the middle", [self.path("cut.flac", flac_bytes[:len(flac_bytes) // 2])], b"", None),
            ("damaged FLAC on standard input", ["-"], b"fLaC" + bytes(range(256)) * 8, 0),
            ("missing file", [os.path.join(self.dir.name, "none.raw")], b"", 0),
            ("unknown option", ["--loud"], b"", 0),
            ("zero buffer", ["--buffer-bytes", "0"], b"", 0),
            ("bad buffer", ["--buffer-bytes", "12k"], b"", 0),
        ]
        for name, args, stdin, lines in cases:
            with self.subTest(name):
                res = run(args, stdin=stdin)
                self.assertEqual(res.returncode, 2)
                if lines is not None:
                    self.assertEqual(len(res.stdout.splitlines()), lines)
                self.assertEqual(len(res.stderr.decode().strip().splitlines()), 1, res.stderr)

    def test_only_raw_names_raw_option_or_standard_input_read_as_raw_samples(self):
        text = b"shopping list: bread, milk\n" * 40
        self.path("notes.txt", text)
        cases = [
            # name, arguments, standard input, the status, a part of the line on standard error
            ("text file", ["notes.txt"], None, 2, "notes.txt: not a sound file libsndfile reads"),
            ("text file for a summary", ["--summary", "notes.txt"], None, 2, "notes.txt: not a sound"),
            ("directory", ["."], None, 2, ".: is a directory"),
            ("text file with --raw", ["--raw", "notes.txt"], None, 0, ""),
            ("file named .raw", [self.path("notes.raw", text)], None, 0, ""),
            ("file named .PCM", [self.path("notes.PCM", text)], None, 0, ""),
            ("standard input", ["-"], text, 0, ""),
        ]
        for name, args, stdin, status, error in cases:
            with self.subTest(name):
                res = subprocess.run([TOOL] + args, input=stdin, capture_output=True, timeout=60,
                                     cwd=self.dir.name)
                self.assertEqual(res.returncode, status, res.stderr)
                if status:
                    self.assertEqual(res.stdout, b"")
                    lines = res.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(error, lines[0])
                else:
                    self.assertEqual(res.stderr, b"")
                    out = [json.loads(line) for line in res.stdout.decode().splitlines()]
                    self.assertEqual(len(out), 1)  # 1080 bytes of text as raw samples
                    self.assertGreater(out[0]["readings"]["PeakLeft"], 100)
        # --raw reads a sound file as the bytes it holds: its header is samples too.
        as_raw = self.lines(run([self.path("sq_copy.raw", wav(SQUARE))]))
        self.assertNotEqual(as_raw, self.lines(run([self.path("sq.wav", wav(SQUARE))])))
        self.assertEqual(self.lines(run(["--raw", self.path("sq.wav", wav(SQUARE))])), as_raw)
        self.assertEqual(self.lines(run(["--raw"], stdin=wav(SQUARE))), as_raw)

    def test_decoding_errors_are_reported_where_they_stop(self):
        """A sound file whose header opens but whose audio cannot be decoded:
        the lines of the buffers before stay, the last line on standard error
        names the file and where decoding stopped, status 2."""
        noise = wav(frames(44100, lambda i: (i * 7919) % 40000 - 20000, lambda i: (i * 104729) % 30000 - 15000))
        with open(self.flac("full.flac", noise), "rb") as f:
            flac_bytes = f.read()
        cases = [
            # name, file contents, buffers printed before the failure (None: some)
            ("header, then zeros", flac_bytes[:40] + bytes(100000), 0),
            ("cut in the middle", flac_bytes[:len(flac_bytes) // 2], None),
        ]
        for name, data, printed in cases:
            path = self.path(name.replace(" ", "_").replace(",", "") + ".flac", data)
            for source, args, stdin in (("file", [path], None), ("standard input", ["-"], data)):
                with self.subTest(name, source=source):
                    res = run(args, stdin=stdin)
                    self.assertEqual(res.returncode, 2)
                    lines = res.stdout.decode().splitlines()
                    if printed is not None:
                        self.assertEqual(len(lines), printed)
                    else:
                        self.assertGreater(len(lines), 10)
                        self.assertLess(len(lines), 100)
                    error = res.stderr.decode().splitlines()
                    self.assertEqual(len(error), 1, error)
                    where = re.search(r"^velquist-analyze: (.*): stopped at ([0-9.]+) s \(buffer (\d+)\): .",
                                      error[0])
                    self.assertTrue(where, error[0])
                    self.assertEqual(where.group(1), args[0])
                    self.assertEqual(int(where.group(3)), len(lines))
                    self.assertGreaterEqual(float(where.group(2)), len(lines) / 100)
                    self.assertLess(float(where.group(2)), (len(lines) + 1) / 100)
                    for summary in ([] if printed == 0 else [["--summary"]]):
                        res = run(summary + args, stdin=stdin)
                        self.assertEqual((res.returncode, res.stdout), (2, b""))

    def test_rms_is_taken_over_the_frames_of_each_buffer(self):
        """A -6 dBFS sine of 300 Hz (whole periods in 147 frames) reads the same
        peak and RMS in buffers of any size that holds whole periods, and
        within one level unit in others."""
        sine = frames(44100 * 2, lambda i: round(16384 * math.sin(2 * math.pi * 300 * i / 44100)),
                      lambda i: round(16384 * math.sin(2 * math.pi * 300 * i / 44100)))
        path = self.path("sine.raw", sine)
        default = self.lines(run(["--rms", path]))
        self.assertEqual(len(default), 200)
        want = default[0]["readings"]
        self.assertEqual((want["PeakLeft"], want["RmsLeft"]), (127, 64))  # 127.5 / 2
        for size, exact in ((176400, True), (352800, True), (17640, True), (588, True), (4000, False)):
            with self.subTest(buffer_bytes=size):
                out = self.lines(run(["--rms", "--buffer-bytes", str(size), path]))
                for o in out[:-1]:  # the last one may be padded with silence
                    r = o["readings"]
                    for key in ("PeakLeft", "PeakRight", "PeakMono", "PeakSurround"):
                        self.assertEqual(r[key], want[key], o["buffer"])
                    self.assertAlmostEqual(r["RmsLeft"], want["RmsLeft"], delta=0 if exact else 1)
                    self.assertAlmostEqual(r["RmsRight"], want["RmsRight"], delta=0 if exact else 1)
                    self.assertAlmostEqual(r["RmsMono"], want["RmsMono"], delta=1e-9 if exact else 1)
                s = self.summary(["--rms", "--buffer-bytes", str(size), path])
                self.assertAlmostEqual(s["rms"]["left"], want["RmsLeft"], delta=0 if exact else 1)
        # Buffers of one frame: its RMS is its level over the square root of 2.
        for o in self.lines(run(["--rms", "--buffer-bytes", "4", path]))[:300]:
            r = o["readings"]
            self.assertEqual(r["RmsLeft"], round(r["PeakLeft"] / math.sqrt(2)), o["buffer"])

    def test_options_of_another_mode_are_refused(self):
        raw = self.path("sq.raw", SQUARE)
        cases = [
            (["--summary", "--list-devices"], "--list-devices cannot go with --summary"),
            (["--list-devices", raw], "--list-devices cannot go with a FILE"),
            (["--list-devices", "--rms"], "--list-devices cannot go with --rms"),
            (["--device", "-1", raw], "live capture (--device) cannot go with a FILE"),
            (["--device", "-1", "--buffer-bytes", "400"], "cannot go with --buffer-bytes"),
            (["--device", "-1", "--raw"], "cannot go with --raw"),
            (["--buffers", "5", raw], "--buffers goes with live capture only"),
            (["--monitor", "0", raw], "--monitor goes with live capture only"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                res = run(args)
                self.assertEqual((res.returncode, res.stdout), (2, b""))
                lines = res.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1)
                self.assertIn(error, lines[0])

    def test_help_and_manual_page_explain_every_option(self):
        res = run(["--help"])
        self.assertEqual(res.returncode, 0)
        help_text = res.stdout.decode()
        options = set(re.findall(r"--[a-z-]+", help_text))
        self.assertEqual(options, {"--rms", "--summary", "--buffer-bytes", "--raw", "--list-devices",
                                   "--device", "--application", "--buffers", "--monitor", "--loudness"})
        with open(MANUAL) as f:
            manual = f.read().replace("\\-", "-")
        for option in options:
            self.assertIn(".B" + ("I " if option in ("--buffer-bytes", "--device", "--application",
                                                     "--buffers", "--monitor")
                                  else " ") + option, manual)
        # Device numbers as the menus number them, the same in both.
        for text in (" ".join(help_text.split()), " ".join(manual.split())):
            self.assertIn("-1 the default device, 0 the first device after it", text)
            self.assertIn("minus one", text)
            self.assertIn("minus two", text)
            self.assertIn("s1.monitor", text)

    # Files in the analysis format and lossless copies of it give the lines of
    # the raw samples, which pass through unchanged.
    def test_analysis_format_files_give_the_lines_of_the_raw_samples(self):
        data = frames(44100 + 123, lambda i: int(30000 * math.sin(i / 7)), lambda i: (i * 97) % 65536 - 32768)
        raw = self.path("rec.raw", data)
        plain = self.path("rec.wav", wav(data))
        files = {
            "WAV": plain,
            "WAV extensible": self.path("ext.wav", wav(data, mask=0x3)),
            "FLAC": self.flac("rec.flac", wav(data)),
        }
        for opts in ([], ["--rms"], ["--buffer-bytes", "401"], ["--summary"]):
            expected = run(opts + [raw])
            self.assertEqual(expected.returncode, 0)
            self.assertEqual(len(expected.stdout.splitlines()), 1 if opts == ["--summary"] else
                             -(-len(data) // int(opts[1] if opts[:1] == ["--buffer-bytes"] else 1764)))
            for name, path in files.items():
                with self.subTest(name, opts=opts):
                    self.assertEqual(run(opts + [path]).stdout, expected.stdout)
                    with open(path, "rb") as f:
                        self.assertEqual(run(opts + ["-"], stdin=f.read()).stdout, expected.stdout)
            self.assertEqual(run(opts, stdin=data).stdout, expected.stdout)

    def test_raw_samples_that_begin_like_an_mpeg_frame_stay_raw(self):
        # 0xE3FF, little-endian FF E3, is also the marker of an MPEG audio frame.
        data = frames(441, lambda i: -7169, lambda i: 0)
        for args, stdin in (([self.path("mark.raw", data)], None), ([], data)):
            out = self.lines(run(args, stdin=stdin))
            self.assertEqual(out[0]["readings"]["PeakLeft"], 56)  # 7169 * 255 / 32768

    def flac(self, name, wav_bytes):
        if not shutil.which("sox"):
            self.skipTest("sox is missing")
        src = self.path(name + ".src.wav", wav_bytes)
        out = os.path.join(self.dir.name, name)
        subprocess.run(["sox", src, out], check=True, capture_output=True)
        return out

    def test_converted_files_read_as_a_sound_server_delivers_them(self):
        n48 = 48000 // 2  # half a second
        full24 = square(48, 2 ** 23 - 1, -(2 ** 23))
        cases = [
            # name, file, expected buffer count, checks on the middle buffers
            ("48 kHz 24-bit full-scale square", wav(samples(n48, 2, full24, 3), rate=48000, bits=24),
             50, dict(PeakLeft=255, PeakRight=255, clip=255, rms=(172, 181))),
            ("48 kHz 24-bit silence", wav(samples(n48, 2, lambda i, c: 0, 3), rate=48000, bits=24),
             50, dict(PeakLeft=0, PeakRight=0, clip=0, rms=(0, 0))),
            ("96 kHz FLAC full-scale square", ("flac", wav(samples(96000 // 2, 2, square(96, 32767, -32768), 2),
                                                              rate=96000)),
             50, dict(PeakLeft=255, PeakRight=255, clip=255, rms=(172, 181))),
            ("mono 44.1 kHz square, doubled", wav(samples(22050, 1, square(2, 16384), 2), channels=1),
             50, dict(PeakLeft=128, PeakRight=128, PeakSurround=0, clip=0, rms=(90, 91))),
            ("mono 8 kHz 8-bit silence", wav(samples(4000, 1, lambda i, c: 0, 1), rate=8000, channels=1, bits=8),
             50, dict(PeakLeft=0, PeakRight=0, clip=0, rms=(0, 0))),
            # Float beyond full scale is clipped, not wrapped.
            ("float over full scale", wav(floats(22050, 2, lambda i, c: 1.5 if i % 2 == 0 else -1.5),
                                          tag=3, bits=32),
             50, dict(PeakLeft=255, PeakRight=255, clip=255, rms=(180, 180))),
            # 24-bit values rounded to the nearest 16-bit one, halves to even:
            # 64.75 gives 65 (level 1); 64.5 gives 64 (level 0).
            ("24-bit rounding", wav(samples(22050, 2, lambda i, c: (16576, -16512)[c], 3), bits=24),
             50, dict(PeakLeft=1, PeakRight=0, clip=0)),
        ]
        # A resampled full-scale square keeps its peaks at full scale (the band
        # limit adds overshoot that clips) and loses a little RMS to the band limit.
        for name, data, count, want in cases:
            with self.subTest(name):
                if isinstance(data, tuple):
                    path = self.flac(name.replace(" ", "_") + ".flac", data[1])
                else:
                    path = self.path(name.replace(" ", "_") + ".wav", data)
                res = run(["--rms", path])
                self.assertEqual(res.returncode, 0, res.stderr)
                self.assertEqual(res.stderr, b"")
                out = [json.loads(line) for line in res.stdout.decode().splitlines()]
                self.assertIn(len(out), (count, count + 1))  # the rate conversion may end a frame late
                for o in out[2:count - 2]:
                    r = o["readings"]
                    for key in ("PeakLeft", "PeakRight", "PeakSurround"):
                        if key in want:
                            self.assertEqual(r[key], want[key], (key, o["buffer"]))
                    self.assertEqual(o["calls"][1], ["LedsMeter4.Value", want["clip"]])
                    if "rms" in want:
                        self.assertGreaterEqual(r["RmsLeft"], want["rms"][0])
                        self.assertLessEqual(r["RmsLeft"], want["rms"][1])

    def test_which_two_of_many_channels_are_metered(self):
        loud, half, other = square(2, 30000), square(2, 15000), square(2, 32767)
        # A CAF file whose layout (MPEG 5.1 C) puts the centre first: L, R are channels 2, 3.
        caf51 = samples(4410, 6, lambda i, c: (0, loud(i), half(i), other(i), other(i), other(i))[c], 2)
        plain = samples(4410, 3, lambda i, c: (loud(i), half(i), other(i))[c], 2)
        cases = [
            ("layout.caf", caf(caf51, 6, (124 << 16) | 6), "6 channels; metering channels 2 and 3 (left and right)"),
            ("plain.wav", wav(plain, channels=3), "3 channels; metering channels 1 and 2 (the first two"),
        ]
        for name, data, note in cases:
            with self.subTest(name):
                res = run([self.path(name, data)])
                self.assertEqual(res.returncode, 0, res.stderr)
                lines = res.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1)
                self.assertIn(note, lines[0])
                r = json.loads(res.stdout.splitlines()[3])["readings"]
                self.assertEqual((r["PeakLeft"], r["PeakRight"]), (233, 117))  # 30000 and 15000

    def summary(self, args, stdin=None):
        res = run(["--summary"] + args, stdin=stdin)
        self.assertEqual(res.returncode, 0, res.stderr)
        lines = res.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1)
        return json.loads(lines[0])

    def test_summary_names_the_buffer_where_clipping_starts(self):
        # 3 s of a quiet sine; frames 54464 (1.235 s, inside buffer 123) up to
        # 70560 (1.6 s, the start of buffer 160) are a full-scale square.
        start, stop = 54464, 70560
        quiet = sine_frames(3.0)

        def value(i, c=0):
            return (32767 if i % 2 == 0 else -32768) if start <= i < stop else quiet[i]
        pcm16 = samples(len(quiet), 2, value, 2)
        # The same at 48 kHz, 24 bits, the passage a 1 kHz square (1.235 s to 1.6 s).
        full = square(48, 2 ** 23 - 1, -(2 ** 23))

        def value48(i, c=0):
            return full(i) if 59280 <= i < 76800 else quiet[i * 44100 // 48000] * 256
        pcm24 = samples(48000 * 3, 2, value48, 3)
        cases = [
            ("44.1 kHz 16-bit", wav(pcm16), 37),
            ("48 kHz 24-bit", wav(pcm24, rate=48000, bits=24), None),
        ]
        for name, data, clipped in cases:
            with self.subTest(name):
                s = self.summary([self.path(name + ".wav", data)])
                self.assertIn(s["buffers"], (300, 301))
                self.assertAlmostEqual(s["seconds"], 3.0, delta=0.001)
                self.assertEqual(s["clip"]["first_buffer"], 123)
                self.assertAlmostEqual(s["clip"]["first_seconds"], 1.23)
                if clipped is not None:
                    self.assertEqual(s["clip"]["buffers"], clipped)
                else:
                    self.assertIn(s["clip"]["buffers"], (37, 38))
                self.assertEqual(s["peak"]["left"], 255)
                self.assertEqual(s["peak"]["surround"], 0)
                self.assertGreaterEqual(s["rms"]["left"], 172)
                self.assertEqual(s["share"], {"mono": 1, "stereo": 0, "out_of_phase": 0, "silent": 0})

    def test_summary_shares_and_an_empty_recording(self):
        wave = sine_frames(1.0, amplitude=20000)
        # 1 s of silence, then 1 s with the right channel the left one inverted.
        data = frames(44100, lambda i: 0, lambda i: 0) + frames(44100, lambda i: wave[i], lambda i: -wave[i])
        s = self.summary([self.path("phase.raw", data)])
        self.assertEqual((s["buffers"], s["seconds"]), (200, 2))
        self.assertEqual(s["clip"], {"buffers": 0, "first_buffer": None, "first_seconds": None})
        self.assertEqual(s["share"], {"mono": 0, "stereo": 0.5, "out_of_phase": 0.5, "silent": 0.5})
        self.assertEqual((s["peak"]["mono"], s["rms"]["mono"]), (0, 0))
        self.assertEqual(s["peak"]["surround"], 156)  # 20000 * 255 / 32768
        self.assertEqual(self.summary([], stdin=b""), {
            "seconds": 0, "buffers": 0, "peak": {"left": 0, "right": 0, "mono": 0, "surround": 0},
            "rms": {"left": 0, "right": 0, "mono": 0, "surround": 0},
            "clip": {"buffers": 0, "first_buffer": None, "first_seconds": None},
            "share": {"mono": 0, "stereo": 0, "out_of_phase": 0, "silent": 0},
            **dict.fromkeys(LOUDNESS_KEYS)})

    def test_summary_gives_the_loudness_of_the_file_as_stored(self):
        """The summary's loudness readings are those of --loudness: the file at
        its own rate with all its channels, not the 44.1 kHz stereo metered."""
        path = self.path("tone48.wav", tone_wav([(-23, 4)], rate=48000, bits=24))
        s = self.summary([path])
        line = json.loads(run(["--loudness", path]).stdout)
        self.assertEqual({k: s[k] for k in LOUDNESS_KEYS}, {k: line[k] for k in LOUDNESS_KEYS})
        self.assertAlmostEqual(s["integrated_lufs"], -23, delta=0.1)
        self.assertEqual(s["peak"]["left"], 18)  # the metered levels stay: -23 dBFS is 18 / 255


LOUDNESS_KEYS = ["integrated_lufs", "loudness_range_lu", "max_momentary_lufs", "max_short_term_lufs",
                 "true_peak_dbtp", "sample_peak_dbfs"]


def tone_wav(parts, rate=48000, bits=16, channels=2, mask=None):
    """A 1 kHz sine: parts of (peak dBFS per channel, or one for all, seconds)."""
    width = bits // 8
    full = 2 ** (bits - 1) - 1
    out = bytearray()
    frame = 0
    for level, seconds in parts:
        levels = level if isinstance(level, (list, tuple)) else [level] * channels
        amps = [0 if lv is None else full * 10 ** (lv / 20) for lv in levels]
        for _ in range(int(rate * seconds)):
            s = math.sin(2 * math.pi * 1000 * frame / rate)
            for a in amps:
                out += struct.pack("<i", round(a * s))[:width]
            frame += 1
    return wav(bytes(out), rate=rate, channels=channels, bits=bits, mask=mask)


def comma_locale(folder):
    """An environment whose numbers are written with a decimal comma (German),
    compiled into folder when the system has none; None when neither works."""
    env = dict(os.environ, LC_ALL="de_DE.UTF-8")
    if shutil.which("localedef"):
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                               os.path.join(folder, "de_DE.UTF-8")], capture_output=True)
        if made.returncode in (0, 1):  # 1: compiled with warnings
            env["LOCPATH"] = folder
    probe = subprocess.run([sys.executable, "-c", "import locale; locale.setlocale(locale.LC_ALL, '');"
                            "print(locale.localeconv()['decimal_point'])"], env=env, capture_output=True)
    return env if probe.stdout.strip() == b"," else None


class AnalyzeLoudness(FileCase):
    """velquist-analyze --loudness on files it makes: EBU R128 readings per file,
    the album, null for no reading, bad input."""

    def loudness(self, files, env=None):
        res = subprocess.run([TOOL, "--loudness"] + files, capture_output=True, timeout=60, env=env)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(res.stderr, b"")
        return res.stdout.decode(), [json.loads(line) for line in res.stdout.decode().splitlines()]

    def test_one_line_per_file_then_the_album(self):
        # 5 s at -23 dBFS, 48 kHz 24-bit; 5 s at -33 dBFS, 44.1 kHz 16-bit.
        a = self.path("a.wav", tone_wav([(-23, 5)], rate=48000, bits=24))
        b = self.path("b.wav", tone_wav([(-33, 5)], rate=44100))
        text, (la, lb, album) = self.loudness([a, b])
        self.assertEqual(list(la), ["file", "channels", "rate", "seconds"] + LOUDNESS_KEYS)
        self.assertEqual((la["file"], la["channels"], la["rate"], la["seconds"]), (a, 2, 48000, 5))
        self.assertEqual((lb["file"], lb["rate"]), (b, 44100))
        for line, level in ((la, -23), (lb, -33)):
            for key in ("integrated_lufs", "max_momentary_lufs", "max_short_term_lufs"):
                self.assertAlmostEqual(line[key], level, delta=0.1, msg=(line["file"], key))
            self.assertAlmostEqual(line["sample_peak_dbfs"], level, delta=0.01)
            self.assertAlmostEqual(line["true_peak_dbtp"], level, delta=0.05)
            self.assertAlmostEqual(line["loudness_range_lu"], 0, delta=1)
        # The album gates and weighs the two together: the mean of their energies.
        self.assertEqual(list(album), ["album", "integrated_lufs", "loudness_range_lu", "true_peak_dbtp"])
        self.assertIs(album["album"], True)
        self.assertAlmostEqual(album["integrated_lufs"], 10 * math.log10((10 ** -2.3 + 10 ** -3.3) / 2),
                               delta=0.1)
        self.assertAlmostEqual(album["loudness_range_lu"], 10, delta=1)
        self.assertEqual(album["true_peak_dbtp"], la["true_peak_dbtp"])
        # Numbers with a dot and two decimals.
        self.assertRegex(text, r'"integrated_lufs": -2[23]\.\d\d, ')
        # A single file gives no album line.
        self.assertEqual(len(self.loudness([a])[1]), 1)

    def test_no_reading_is_null(self):
        cases = [
            # name, file, the keys that read null
            ("5 s of silence", tone_wav([(None, 5)]), LOUDNESS_KEYS),
            ("0.3 s of tone: no momentary window", tone_wav([(-20, 0.3)]),
             LOUDNESS_KEYS[:4]),
            ("2 s of tone: no short-term window", tone_wav([(-20, 2)]),
             ["loudness_range_lu", "max_short_term_lufs"]),
            ("5 s below the absolute gate", tone_wav([(-80, 5)]), LOUDNESS_KEYS[:4]),
        ]
        for name, data, null in cases:
            with self.subTest(name):
                text, (line,) = self.loudness([self.path("f.wav", data)])
                self.assertEqual([k for k in LOUDNESS_KEYS if line[k] is None], null)
                for key in null:
                    self.assertIn(f'"{key}": null', text)

    def test_numbers_have_a_dot_whatever_the_locale(self):
        env = comma_locale(self.dir.name)
        if env is None:
            self.skipTest("no locale with a decimal comma here")
        files = [self.path("a.wav", tone_wav([(-23.5, 4)])), self.path("b.wav", tone_wav([(-30, 4)]))]
        text, lines = self.loudness(files, env=env)
        self.assertEqual(text, self.loudness(files, env=dict(os.environ, LC_ALL="C"))[0])
        self.assertNotRegex(text, r"\d,\d")
        self.assertAlmostEqual(lines[0]["integrated_lufs"], -23.5, delta=0.1)
        summary = subprocess.run([TOOL, "--summary", files[0]], env=env, capture_output=True).stdout
        self.assertNotRegex(summary.decode(), r"\d,\d")

    def test_channels_weighed_by_their_place(self):
        """EBU Tech 3341 case 6 (L, R, C, Ls, Rs at -28, -28, -24, -30, -30
        dBFS) reads -23 LUFS in every layout that libsndfile's channel map or
        the channel count gives; the LFE, at -6 dBFS, counts in the peaks only."""
        five = [-28, -28, -24, -30, -30]
        six = [-28, -28, -24, -6, -30, -30]
        pcm51c = tone_wav([([-24, -28, -28, -30, -30, -6], 4)], channels=6)
        cases = [
            # name, file, sample peak
            ("5.0 without a map: L R C Ls Rs", tone_wav([(five, 4)], channels=5), -24),
            ("5.1 without a map: L R C LFE Ls Rs", tone_wav([(six, 4)], channels=6), -6),
            ("5.1, WAV channel mask 0x3F", tone_wav([(six, 4)], channels=6, mask=0x3F), -6),
            ("5.1 side, WAV channel mask 0x60F", tone_wav([(six, 4)], channels=6, mask=0x60F), -6),
            # The CAF layout MPEG 5.1 C runs C L R Ls Rs LFE.
            ("5.1, CAF layout C L R Ls Rs LFE",
             ("caf", caf(pcm51c[pcm51c.index(b"data") + 8:], 6, (124 << 16) | 6, rate=48000)), -6),
        ]
        for name, data, peak in cases:
            with self.subTest(name):
                name_ext = "s.caf" if isinstance(data, tuple) else "s.wav"
                path = self.path(name_ext, data[1] if isinstance(data, tuple) else data)
                _, (line,) = self.loudness([path])
                self.assertAlmostEqual(line["integrated_lufs"], -23, delta=0.1)
                self.assertAlmostEqual(line["sample_peak_dbfs"], peak, delta=0.01)

    def test_bad_input_prints_nothing_and_exits_2(self):
        good = self.path("good.wav", tone_wav([(-20, 1)]))
        if not shutil.which("sox"):
            self.skipTest("sox is missing")
        flac = os.path.join(self.dir.name, "whole.flac")
        subprocess.run(["sox", self.path("noise.wav", wav(frames(88200, lambda i: (i * 7919) % 40000 - 20000,
                                                                 lambda i: (i * 104729) % 30000 - 15000))),
                        flac], check=True, capture_output=True)
        with open(flac, "rb") as f:
            whole = f.read()
        cut = self.path("cut.flac", whole[:len(whole) // 2])
        cases = [
            # name, arguments, a part of the line on standard error
            ("text file", [good, self.path("notes.txt", b"not a sound\n" * 40)],
             "notes.txt: not a sound file libsndfile reads"),
            ("missing file", [good, os.path.join(self.dir.name, "none.wav")], "none.wav: "),
            ("directory", [good, self.dir.name], "is a directory"),
            ("FLAC cut in the middle", [good, cut], "cut.flac: stopped at "),
            ("seven channels", [self.path("seven.wav", tone_wav([(-20, 0.5)], channels=7))],
             "7 channels: loudness is measured for 1 to 6 channels"),
            ("no file", [], "--loudness needs one or more sound files"),
            ("standard input", ["-"], "not standard input"),
            ("with --rms", ["--rms", good], "--loudness cannot go with --rms"),
            ("with --summary", ["--summary", good], "--loudness cannot go with --summary"),
            ("with --device", ["--device", "-1", good], "--loudness cannot go with --device"),
        ]
        for name, args, error in cases:
            with self.subTest(name):
                res = subprocess.run([TOOL, "--loudness"] + args, capture_output=True, timeout=60)
                self.assertEqual((res.returncode, res.stdout), (2, b""))
                lines = res.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(error, lines[0])

if __name__ == "__main__":
    unittest.main()
