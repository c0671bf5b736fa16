#!/usr/bin/env python3
"""velquist-analyze live capture against a PulseAudio server of its own:
device lists, readings and pace of live capture, the monitor path, and a
server or device that goes away."""
import faulthandler
import json
import os
import random
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from vqtest.live_run import LiveRun
from vqtest.pulse_server import PacedWriter, PipeWireServer, Player, PulseServer, pipe_source

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist-analyze"
# Where the test stood if it is ended from outside.
faulthandler.register(signal.SIGTERM, chain=True)


def frames(n, left, right):
    return b"".join(struct.pack("<hh", left(i), right(i)) for i in range(n))


# Full-scale square on the left, half-scale square on the right: every 10 ms
# buffer gives the same readings wherever it starts.
SQUARE = frames(441 * 2, lambda i: 32767 if i % 2 == 0 else -32768,
                lambda i: 16384 if i % 2 == 0 else -16384)


def wav_file(data):
    fmt = struct.pack("<HHIIHH", 1, 2, 44100, 176400, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def file_readings(data):
    """What velquist-analyze reads from the same samples as a recording."""
    res = subprocess.run([TOOL, "--rms", "-"], input=data[:1764], capture_output=True,
                         timeout=30, check=True)
    return json.loads(res.stdout.decode().splitlines()[0])


class Recorder(threading.Thread):
    """parecord on a source, its raw samples collected as they come."""

    def __init__(self, server, source):
        super().__init__(daemon=True)
        self.process = subprocess.Popen(
            ["parecord", "--device=" + source, "--raw", "--format=s16le", "--rate=44100",
             "--channels=2", "--latency-msec=20"], env=server.env, stdout=subprocess.PIPE)
        self.data = bytearray()
        self.start()

    def run(self):
        while chunk := self.process.stdout.read1(65536):
            self.data += chunk

    def wait_for_data(self, timeout=15):
        # A null sink that has been idle wakes up only after a while.
        deadline = time.monotonic() + timeout
        while not self.data and time.monotonic() < deadline:
            time.sleep(0.02)
        assert self.data, "the recorder gets nothing"

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.join(timeout=10)
        self.process.stdout.close()
        return bytes(self.data)


def longest_unchanged(got, sent):
    """The longest stretch of the recording `got`, in seconds, that is found
    in `sent` sample for sample (checked in 10 ms blocks)."""
    best, i = 0, 0
    while i + 64 <= len(got):
        if abs(struct.unpack_from("<h", got, i)[0]) <= 1000:
            i += 4
            continue
        at = sent.find(got[i:i + 64])
        if at < 0:
            i += 4
            continue
        same = 0
        while (i + same + 1764 <= len(got) and at + same + 1764 <= len(sent)
               and got[i + same:i + same + 1764] == sent[at + same:at + same + 1764]):
            same += 1764
        best = max(best, same)
        i += max(same, 4)
    return best / 176400


def device_index(names, wanted):
    matches = [i for i, n in enumerate(names) if n == wanted]
    assert len(matches) == 1, (wanted, names)
    return matches[0]


class LiveCapture(unittest.TestCase):
    def setUp(self):
        self.server = PulseServer()
        self.fifo = self.server.path("fifo")
        self.server.start([
            "module-null-sink sink_name=velquist_out sink_properties=device.description=MonitorOut",
            "module-null-sink sink_name=velquist_spare sink_properties=device.description=Spare",
            pipe_source("velquist_pipe", self.fifo, "PipeIn"),
        ])
        self.writer = None

    def tearDown(self):
        if self.writer:
            self.writer.stop()
        self.server.cleanup()

    def devices(self):
        res = subprocess.run([TOOL, "--list-devices"], env=self.server.env, capture_output=True,
                             timeout=30)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(len(res.stdout.decode().splitlines()), 1)
        return json.loads(res.stdout)

    def feed(self, data, seconds):
        self.writer = PacedWriter(self.fifo, data, seconds)
        self.writer.start()

    def test_list_devices_names_sources_monitors_and_sinks(self):
        d = self.devices()
        self.assertEqual(d["input"][0], "[Wave mapper]")
        self.assertEqual(d["output"][:2], ["[None]", "[Wave mapper]"])
        self.assertCountEqual(d["input"][1:], ["PipeIn", "Monitor of MonitorOut",
                                               "Monitor of Spare"])
        self.assertCountEqual(d["output"][2:], ["MonitorOut", "Spare"])
        # Device numbers follow the server's order.
        sources = self.server.pactl("list", "short", "sources").splitlines()
        self.assertEqual(len(sources), 3)
        pipe = [i for i, line in enumerate(sources) if "velquist_pipe" in line][0]
        self.assertEqual(d["input"][1 + pipe], "PipeIn")

    def test_capture_reads_the_signal_at_100_buffers_a_second(self):
        """The pipe source is paced by its writer; the null sink's monitor, which
        paplay plays into, by the server's clock."""
        expected = file_readings(SQUARE)
        self.assertEqual(expected["readings"]["PeakLeft"], 255)
        self.assertEqual(expected["readings"]["PeakRight"], 128)
        inputs = self.devices()["input"]
        wav = self.server.path("square.wav")
        with open(wav, "wb") as f:
            f.write(wav_file(SQUARE * 750))  # 15 s
        for source, name in (("pipe source", "PipeIn"), ("null sink monitor", "Monitor of Spare")):
            with self.subTest(source):
                device = device_index(inputs, name) - 1
                if name == "PipeIn":
                    self.feed(SQUARE, 15)
                    player = None
                else:
                    player = subprocess.Popen(["paplay", "--device=velquist_spare", wav],
                                              env=self.server.env)
                    warm_up = Recorder(self.server, "velquist_spare.monitor")
                    warm_up.wait_for_data()
                    warm_up.stop()
                time.sleep(0.3)
                try:
                    run = LiveRun(TOOL, self.server,
                                  ["--device", str(device), "--rms", "--buffers", "600"]).read_all()
                finally:
                    if player:
                        player.terminate()
                        player.wait(timeout=10)
                self.assertEqual(run.process.returncode, 0, run.stderr)
                self.assertEqual([x["buffer"] for x in run.lines], list(range(600)))
                for line in run.lines[10:]:
                    self.assertEqual(line["readings"], expected["readings"], line["buffer"])
                    self.assertEqual(line["calls"], expected["calls"])
                # The pace of arrival over 500 buffers (5 s of audio): the slope of
                # a least-squares line through the arrival times, so that one late
                # line on a busy machine does not decide it.
                xs, ys = list(range(50, 551)), run.times[50:551]
                mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
                slope = (sum((x - mx) * (y - my) for x, y in zip(xs, ys))
                         / sum((x - mx) ** 2 for x in xs))
                rate = 1 / slope
                print("\ncapture pace, %s: %.2f buffers/s (buffers 50 to 550 took %.3f s)"
                      % (source, rate, run.times[550] - run.times[50]))
                self.assertLess(abs(rate - 100) / 100, 0.02)

    def test_default_device_follows_the_server_default(self):
        """Device -1 opens the server's default source, and moves with it when
        the user picks another default."""
        self.server.pactl("set-default-source", "velquist_spare.monitor")
        self.feed(SQUARE, 15)
        run = LiveRun(TOOL, self.server, ["--device", "-1", "--buffers", "300"])
        first = [json.loads(run.process.stdout.readline()) for _ in range(50)]
        self.assertEqual({x["readings"]["PeakLeft"] for x in first}, {0})
        self.server.pactl("set-default-source", "velquist_pipe")
        run.read_all()
        self.assertEqual(run.process.returncode, 0, run.stderr)
        self.assertEqual({x["readings"]["PeakRight"] for x in run.lines[-50:]}, {128})

    def test_monitor_path_plays_the_captured_signal(self):
        # A signal that does not repeat, so that a stretch of it is found again
        # in the recording only if the samples came through unchanged.
        rng = random.Random(7)
        noise = b"".join(struct.pack("<hh", rng.randint(-20000, 20000), rng.randint(-9000, 9000))
                         for _ in range(44100 * 4))
        d = self.devices()
        pipe = device_index(d["input"], "PipeIn") - 1
        out = device_index(d["output"], "MonitorOut") - 2
        recorder = Recorder(self.server, "velquist_out.monitor")
        try:
            recorder.wait_for_data()
            self.feed(noise, 4)
            run = LiveRun(TOOL, self.server, ["--device", str(pipe), "--monitor", str(out),
                                        "--buffers", "300"]).read_all()
            self.assertEqual(run.process.returncode, 0, run.stderr)
            time.sleep(0.3)
        finally:
            got = recorder.stop()
        got = got[:len(got) // 4 * 4]
        seconds = longest_unchanged(got, noise)
        print("\nmonitor path: %.2f s of the captured signal found unchanged in the recording"
              % seconds)
        # 300 buffers captured, all but the last few played. The monitor may
        # skip once to shed the backlog of a device that woke up late.
        self.assertGreater(seconds, 1.2)

    def test_a_device_that_cannot_be_opened(self):
        for args in (["--device", "17"], ["--device", "0", "--monitor", "9"]):
            with self.subTest(args=args):
                res = subprocess.run([TOOL] + args, env=self.server.env, capture_output=True,
                                     timeout=30)
                self.assertEqual(res.returncode, 2)
                self.assertEqual(res.stdout, b"")
                self.assertEqual(len(res.stderr.decode().strip().splitlines()), 1, res.stderr)

    def test_unreachable_or_frozen_server(self):
        """No server behind the socket, or one that does not answer: one line on
        standard error and status 2 after a bounded wait."""
        nobody = dict(self.server.env, PULSE_SERVER="unix:" + self.server.path("nobody-here"))
        for case, env in (("no server", nobody), ("frozen server", self.server.env)):
            if case == "frozen server":
                self.server.freeze(True)
            try:
                for args in (["--list-devices"], ["--device", "-1"]):
                    with self.subTest(case, args=args):
                        started = time.monotonic()
                        res = subprocess.run([TOOL] + args, env=env, capture_output=True,
                                             timeout=60)
                        took = time.monotonic() - started
                        print("\n%s, %s: status %d after %.2f s"
                              % (case, args[0], res.returncode, took))
                        self.assertEqual(res.returncode, 2)
                        self.assertEqual(res.stdout, b"")
                        self.assertEqual(len(res.stderr.decode().strip().splitlines()), 1,
                                         res.stderr)
            finally:
                self.server.freeze(False)

    def test_the_error_says_why_and_where_the_server_cannot_be_reached(self):
        """The cause the system gives for the server's socket, and its address."""
        here = tempfile.TemporaryDirectory()
        self.addCleanup(here.cleanup)
        os.chmod(here.name, 0o755)
        sockets = [socket.socket(socket.AF_UNIX) for _ in range(2)]
        for s in sockets:
            self.addCleanup(s.close)
        refused = os.path.join(here.name, "refused")
        sockets[0].bind(refused)  # a socket nobody listens on
        locked = os.path.join(here.name, "locked")
        os.mkdir(locked)
        sockets[1].bind(os.path.join(locked, "native"))
        os.chmod(locked, 0)
        self.addCleanup(os.chmod, locked, 0o700)
        # Root passes every permission: the locked socket is tried as nobody.
        as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
        runtime = self.server.path("empty-runtime")
        os.mkdir(runtime)
        default_place = {k: v for k, v in self.server.env.items() if k != "PULSE_SERVER"}
        default_place["PULSE_RUNTIME_PATH"] = runtime
        missing = "unix:" + self.server.path("nobody-here")
        cases = [
            # case, environment, command prefix, address, cause
            ("no socket", dict(self.server.env, PULSE_SERVER=missing), [], missing, "no such server socket"),
            ("default place", default_place, [], "unix:" + runtime + "/native", "no such server socket"),
            ("nobody listens", dict(self.server.env, PULSE_SERVER="unix:" + refused), [], "unix:" + refused,
             "connection refused"),
            ("no permission", dict(self.server.env, PULSE_SERVER=locked + "/native"), as_user, locked + "/native",
             "access denied"),
        ]
        for case, env, prefix, address, cause in cases:
            with self.subTest(case):
                res = subprocess.run(prefix + [TOOL, "--device", "-1"], env=env, capture_output=True, timeout=60)
                self.assertEqual((res.returncode, res.stdout), (2, b""))
                self.assertEqual(res.stderr.decode().splitlines()[-1],
                                 "velquist-analyze: cannot reach the sound server at %s: %s" % (address, cause)
                                 + (" (no server listens on the socket)" if cause == "connection refused" else ""))

    def test_summary_of_live_capture(self):
        self.feed(SQUARE, 15)
        res = subprocess.run([TOOL, "--device", "velquist_pipe", "--summary", "--rms", "--buffers", "150"],
                             env=self.server.env, capture_output=True, timeout=60)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(res.stderr, b"")
        lines = res.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1)
        s = json.loads(lines[0])
        self.assertEqual((s["buffers"], s["seconds"]), (150, 1.5))
        expected = file_readings(SQUARE)["readings"]
        self.assertEqual((s["peak"]["left"], s["peak"]["right"]), (255, 128))
        self.assertEqual((s["rms"]["left"], s["rms"]["right"]), (expected["RmsLeft"], expected["RmsRight"]))
        # The pipe may start with a few buffers of silence; the square clips in the rest.
        self.assertGreater(s["clip"]["buffers"], 100)
        self.assertEqual(s["share"]["silent"] + s["share"]["stereo"], 1)

    def capture_cut_off(self, cut):
        """Capture runs, then `cut` takes its device away: the tool ends with
        one line on standard error and status 2, without hanging."""
        pipe = device_index(self.devices()["input"], "PipeIn") - 1
        self.feed(SQUARE, 15)
        run = LiveRun(TOOL, self.server, ["--device", str(pipe), "--buffers", "100000"])
        for _ in range(20):
            self.assertTrue(json.loads(run.process.stdout.readline())["readings"]["PeakLeft"])
        cut()
        run.read_all(timeout=30)
        self.assertEqual(run.process.returncode, 2)
        self.assertIn("capture stopped", run.stderr)
        self.assertEqual(len(run.stderr.strip().splitlines()), 1, run.stderr)

    def test_device_gone_mid_stream(self):
        self.capture_cut_off(lambda: self.server.pactl(
            "unload-module", self.server.module_with("module-pipe-source")))

    def test_server_gone_mid_stream(self):
        self.capture_cut_off(self.server.stop)

    def test_server_frozen_mid_stream(self):
        try:
            self.capture_cut_off(lambda: self.server.freeze(True))
        finally:
            self.server.freeze(False)

    def test_without_glib_event_loop(self):
        """Qt's own event dispatcher instead of GLib's: capture works all the same."""
        self.feed(SQUARE, 15)
        env = dict(self.server.env, QT_NO_GLIB="1")
        res = subprocess.run([TOOL, "--device", "velquist_pipe", "--buffers", "50"], env=env,
                             capture_output=True, timeout=30)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(res.stderr, b"")
        lines = [json.loads(x) for x in res.stdout.decode().splitlines()]
        self.assertEqual(len(lines), 50)
        self.assertEqual(lines[-1]["readings"]["PeakLeft"], 255)


# A 441 Hz square wave on the left channel: it passes PipeWire's resampling to
# 48 kHz, with some overshoot at its edges.
LEFT_SQUARE = frames(4410, lambda i: 20000 if (i // 50) % 2 == 0 else -20000, lambda i: 0)


class LiveCapturePipeWire(unittest.TestCase):
    """The same tool against PipeWire (pipewire-pulse), fed through pacat into
    a null sink and captured from its monitor."""

    def setUp(self):
        self.server = PipeWireServer()
        self.addCleanup(self.server.cleanup)
        self.server.start([
            "module-null-sink sink_name=s1 sink_properties=device.description=S1",
            "module-null-sink sink_name=s2 sink_properties=device.description=S2",
        ])

    def test_lists_devices_with_their_names_and_captures_by_name(self):
        res = subprocess.run([TOOL, "--list-devices"], env=self.server.env,
                             capture_output=True, timeout=30)
        self.assertEqual(res.returncode, 0, res.stderr)
        d = json.loads(res.stdout)
        pairs = dict(zip(d["input"], d["input_names"]))
        self.assertEqual(pairs["[Wave mapper]"], "")
        self.assertEqual(pairs["Monitor of S1"], "s1.monitor")
        self.assertEqual(dict(zip(d["output"], d["output_names"]))["S2"], "s2")

        player = Player(self.server, "s1", LEFT_SQUARE, paced=False)
        self.addCleanup(player.stop)
        self.assertTrue(self.server.wait_linked(1), self.server.server_log())
        run = LiveRun(TOOL, self.server, ["--device", "s1.monitor", "--monitor", "s2",
                                    "--buffers", "400"]).read_all()
        self.assertEqual(run.process.returncode, 0, run.stderr)
        for line in run.lines[-100:]:
            r = line["readings"]
            self.assertGreater(r["PeakLeft"], 140, line["buffer"])  # 156 before resampling
            self.assertLess(r["PeakRight"], 10, line["buffer"])
        xs, ys = list(range(100, 401)), run.times[100:401]
        mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
        rate = 1 / (sum((x - mx) * (y - my) for x, y in zip(xs, ys))
                    / sum((x - mx) ** 2 for x in xs))
        print("\ncapture pace on PipeWire: %.2f buffers/s" % rate)
        self.assertLess(abs(rate - 100) / 100, 0.03)

    def test_a_name_the_server_does_not_know(self):
        res = subprocess.run([TOOL, "--device", "nothing.here"], env=self.server.env,
                             capture_output=True, timeout=30)
        self.assertEqual(res.returncode, 2)
        self.assertIn(b"'nothing.here'", res.stderr)


if __name__ == "__main__":
    unittest.main()
