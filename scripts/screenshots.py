#!/usr/bin/env python3
"""Takes the README's screenshots of the real window, normal and advanced view
and the advanced view with the loudness strip, under a private X server and
sound server fed a stereo test signal.
Usage: scripts/screenshots.py [build/bin/velquist] [docs]"""
import math
import os
import struct
import subprocess
import sys
import time

from vqtest.desktop import Desktop
from vqtest.pulse_server import PacedWriter, PulseServer, pipe_source


def signal(seconds=4):
    """Two tones with a slow swell, louder on the left, partly correlated."""
    out = bytearray()
    for i in range(44100 * seconds):
        t = i / 44100
        swell = 0.55 + 0.45 * math.sin(2 * math.pi * 0.7 * t)
        base = math.sin(2 * math.pi * 220 * t)
        left = swell * (0.8 * base + 0.15 * math.sin(2 * math.pi * 660 * t))
        right = swell * (0.55 * base + 0.2 * math.sin(2 * math.pi * 330 * t))
        out += struct.pack("<hh", int(left * 32000), int(right * 32000))
    return bytes(out)


def main():
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/velquist")
    outdir = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "docs")
    pulse = PulseServer()
    fifo = pulse.path("source.fifo")
    pulse.start([pipe_source("feed", fifo, "Studio-feed"),
                 "module-null-sink sink_name=out"])
    pulse.pactl("set-default-source", "feed")
    writer = PacedWriter(fifo, signal(), 60)
    writer.start()
    desk = Desktop(1000, 700)
    try:
        env = {k: v for k, v in pulse.env.items() if k.startswith("PULSE_")}
        desk.start_program([program], env=env)
        win = desk.wait_window("Velquist")
        time.sleep(1.5)
        shots = []
        # Each shot after ticking the menu entry at that place (none: as it starts),
        # and the seconds its meters need to show the signal.
        for name, entry, settle in (("velquist-normal.png", 0, 0),
                                    ("velquist-advanced.png", 6, 1.5),  # "Advenced"
                                    ("velquist-loudness.png", 7, 4.0)):  # "Loudness"
            if entry:
                x, y, w, h = desk.geometry(win)
                desk.click(x + w // 2, y + h // 2, button=3)
                time.sleep(0.4)
                for _ in range(entry):
                    desk.key("Down")
                desk.key("Return")
                time.sleep(settle)
            x, y, w, h = desk.geometry(win)
            left, right, top, bottom = desk.frame_extents(win)
            shot = desk.screenshot()
            path = os.path.join(outdir, name)
            # The window with its frame.
            subprocess.run(["convert", shot, "-crop",
                            f"{w + left + right}x{h + top + bottom}+{x - left}+{y - top}",
                            "+repage", path], check=True)
            shots.append(path)
        print("\n".join(shots))
    finally:
        desk.close()
        writer.stop()
        pulse.cleanup()


if __name__ == "__main__":
    main()
