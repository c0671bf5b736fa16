#!/usr/bin/env python3
"""Measures what a listener hears of the monitor path: the delay from the
sound reaching the metered device to the same sound leaving the output device,
with velquist-analyze --monitor doing what the program's monitor does. A
private PulseAudio (or PipeWire) has two null sinks, "src" (metered through
its monitor) and "out" (the monitor's output), and a combined sink that plays
a click train into both at once; the recording of "out" then holds each click twice, played
directly and passed through, and the gap between the two is the delay.
Prints the gaps' median and range; asserts nothing.

Usage: scripts/measure_monitor_delay.py [--seconds S] [--server pulseaudio|pipewire]
                                       [build/bin/velquist-analyze]"""
import argparse
import math
import os
import statistics
import struct
import subprocess
import sys
import time

from vqtest.processes import end
from vqtest.pulse_server import KINDS

here = os.path.dirname(os.path.abspath(__file__))

RATE = 44100
PERIOD = 1.0  # seconds between clicks


def click_train(seconds):
    """A 5 ms burst of 1 kHz at half scale on both channels, once a PERIOD."""
    frames = []
    for n in range(int(seconds * RATE)):
        t = (n % int(PERIOD * RATE)) / RATE
        v = int(16384 * math.sin(2 * math.pi * 1000 * t)) if t < 0.005 else 0
        frames.append(struct.pack("<hh", v, v))
    return b"".join(frames)


def onsets(data):
    """Frame numbers where the left channel first exceeds a quarter of full
    scale after at least 15 ms of quiet (a click lasts 5 ms)."""
    samples = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 4 * 4])
    found, quiet_until = [], -1
    for i in range(0, len(samples), 2):
        if abs(samples[i]) > 8192:
            if i // 2 > quiet_until:
                found.append(i // 2)
            quiet_until = i // 2 + int(0.015 * RATE)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=12)
    ap.add_argument("--server", choices=sorted(KINDS), default="pulseaudio")
    ap.add_argument("analyze", nargs="?", default=os.path.join(here, "..", "build", "bin",
                                                               "velquist-analyze"))
    args = ap.parse_args()
    server = KINDS[args.server]().start([
        "module-null-sink sink_name=src", "module-null-sink sink_name=out",
        "module-combine-sink sink_name=both slaves=src,out"])
    procs = []
    try:
        buffers = int((args.seconds + 3) * 100)
        meter = subprocess.Popen([args.analyze, "--device", "src.monitor", "--monitor", "out",
                                  "--buffers", str(buffers)], env=server.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        procs.append(meter)
        recording = open(server.path("out.raw"), "w+b")
        rec = subprocess.Popen(["parec", "--device=out.monitor", "--raw", "--format=s16le",
                                "--rate=44100", "--channels=2", "--latency-msec=10"],
                               env=server.env, stdout=recording, stderr=subprocess.DEVNULL)
        procs.append(rec)
        time.sleep(1.0)  # both streams running before the first click
        play = subprocess.run(["pacat", "--playback", "--device=both", "--raw", "--format=s16le",
                               "--rate=44100", "--channels=2"], env=server.env,
                              input=click_train(args.seconds), timeout=args.seconds + 30)
        time.sleep(1.0)
        end(rec)
        recording.seek(0)
        data = recording.read()
        recording.close()
        end(meter)
        if play.returncode != 0:
            sys.exit("pacat failed: " + server.server_log())
        if meter.returncode not in (0, None, -15):
            sys.exit("velquist-analyze failed: " + meter.stderr.read().decode(errors="replace"))
        marks = onsets(data)
        gaps = [(b - a) * 1000.0 / RATE for a, b in zip(marks, marks[1:])]
        delays = sorted(g for g in gaps if g < PERIOD * 500)
        if not delays:
            sys.exit("no click pairs found (%d onsets in %d bytes)" % (len(marks), len(data)))
        print("monitor delay, click heard directly to click passed through (%d clicks):"
              % len(delays))
        print("  median %.1f ms, range %.1f to %.1f ms" % (statistics.median(delays), delays[0],
                                                           delays[-1]))
    finally:
        for p in procs:
            end(p)
        server.cleanup()


if __name__ == "__main__":
    main()
