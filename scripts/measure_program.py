#!/usr/bin/env python3
"""Measures the program metering a live source at 100 buffers a second: CPU use
and resident memory in the default window and in a full-screen advanced view,
with the same figures for pavumeter (if installed) metering the same source on
the same display. Prints a table; asserts nothing.
Usage: scripts/measure_program.py [build/bin/velquist] [seconds]"""
import math
import os
import shutil
import struct
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "tests", "tools"))
from desktop import Desktop  # noqa: E402
from pulse_server import PacedWriter, PulseServer  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def music(seconds=5):
    out = bytearray()
    for i in range(44100 * seconds):
        t = i / 44100
        swell = 0.5 + 0.5 * math.sin(2 * math.pi * 1.3 * t)
        out += struct.pack("<hh", int(swell * 30000 * math.sin(2 * math.pi * 440 * t)),
                           int(swell * 22000 * math.sin(2 * math.pi * 554 * t)))
    return bytes(out)


def measure(desk, argv, env, window_name, seconds, before_measure=None):
    proc = desk.start_program(argv, env=env)
    if window_name:
        desk.wait_window(window_name, timeout=20)
    else:  # any window of the program's
        desk._wait(lambda: len(desk.client_windows()) > 0, 20, "no window")
    time.sleep(2)
    if before_measure:
        before_measure()
        time.sleep(2)
    c0, t0 = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(proc.pid), time.monotonic()
    rss = rss_mb(proc.pid)
    proc.terminate()
    proc.wait(10)
    return 100 * (c1 - c0) / (t1 - t0), rss


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/velquist")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    pulse = PulseServer()
    fifo = pulse.path("source.fifo")
    pulse.start([f"module-pipe-source source_name=feed file={fifo} format=s16le rate=44100 "
                 "channels=2", "module-null-sink sink_name=out"])
    pulse.pactl("set-default-source", "feed")
    writer = PacedWriter(fifo, music(), 3600)
    writer.start()
    desk = Desktop(1920, 1080)
    rows = []
    try:
        env = {k: v for k, v in pulse.env.items() if k.startswith("PULSE_")}
        rows.append(("velquist, default window",) +
                    measure(desk, [program], env, "Velquist", seconds))
        # Full screen, advanced view: a settings file beside a copy of the program.
        folder = os.path.join(desk.tmp, "fullscreen")
        os.makedirs(folder)
        copy = os.path.join(folder, "velquist")
        shutil.copy2(program, copy)
        with open(os.path.join(folder, "velquist.ini"), "w") as f:
            f.write("[velquist]\nAdvenced=1\nHideTitle=1\nWindowState=2\n")
        rows.append(("velquist, 1920x1080 full-screen advanced",) +
                    measure(desk, [copy], env, "Velquist", seconds))
        if shutil.which("pavumeter"):
            rows.append(("pavumeter --record, default window",) +
                        measure(desk, ["pavumeter", "--record"], env, None, seconds))
    finally:
        desk.close()
        writer.stop()
        pulse.cleanup()
    print(f"{'program':45} {'CPU % of one core':>18} {'RSS MB':>8}")
    for name, cpu, rss in rows:
        print(f"{name:45} {cpu:18.2f} {rss:8.1f}")


if __name__ == "__main__":
    main()
