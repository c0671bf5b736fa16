#!/usr/bin/env python3
"""Times `velquist-analyze --loudness` beside ffmpeg's ebur128 filter with true
peak (`ffmpeg -nostats -i F -af ebur128=peak=true -f null -`) on the same
10-minute stereo 44.1 kHz 16-bit WAV of music-like audio that it makes itself,
in alternating rounds. Prints the CPU time (user + system of the child) of
every round, the medians, the ratio of the medians, and both tools' readings
of the file; asserts nothing about them. Run it pinned to one core, e.g.
`taskset -c 2 python3 scripts/measure_loudness_speed.py`.

usage: measure_loudness_speed.py [--rounds N] [--minutes M] [build/bin/velquist-analyze]"""
import argparse
import array
import json
import os
import re
import resource
import shutil
import statistics
import struct
import subprocess
import tempfile
import time

from measure_program import RATE, music

SECTION_SECONDS = 30


def music_wav(path, minutes):
    """Sections of the same music at levels that change from one to the next,
    as the songs of a set do: 16-bit stereo at 44.1 kHz."""
    section = array.array("h", music(SECTION_SECONDS))
    sections = minutes * 60 // SECTION_SECONDS
    data = 2 * len(section) * sections
    with open(path, "wb") as f:
        fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + data) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", data))
        for k in range(sections):
            gain = 0.45 + 0.55 * ((k * 7) % 11) / 10  # 0.45 .. 1.0
            f.write(array.array("h", (int(s * gain) for s in section)).tobytes())


def timed(command):
    """Runs command and returns (cpu seconds, wall seconds, stdout, stderr): the
    CPU time is what the children waited for used, user + system."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    p = subprocess.run(command, capture_output=True)
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        raise SystemExit(f"{command[0]} failed: {p.stderr.decode(errors='replace')}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return cpu, wall, p.stdout.decode(), p.stderr.decode()


def ffmpeg_readings(log):
    """The summary that ffmpeg's filter prints at the end."""
    summary = log[log.rfind("Summary:"):]
    found = {}
    for key, pattern in (("integrated_lufs", r"I:\s+(-?[\d.]+) LUFS"),
                         ("loudness_range_lu", r"LRA:\s+(-?[\d.]+) LU"),
                         ("true_peak_dbtp", r"Peak:\s+(-?[\d.]+) dBFS")):
        m = re.search(pattern, summary)
        found[key] = float(m.group(1)) if m else None
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--minutes", type=int, default=10)
    parser.add_argument("tool", nargs="?", default="build/bin/velquist-analyze")
    args = parser.parse_args()
    if shutil.which("ffmpeg") is None:
        raise SystemExit("measure_loudness_speed: ffmpeg is missing; it is the tool compared "
                         "with (Debian package ffmpeg)")
    if not os.access(args.tool, os.X_OK):
        raise SystemExit(f"measure_loudness_speed: no program at {args.tool}: build it first")

    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "music.wav")
        print(f"making {args.minutes} minutes of music-like 16-bit stereo at {RATE} Hz ...",
              flush=True)
        music_wav(wav, args.minutes)
        commands = {
            "velquist-analyze": [args.tool, "--loudness", wav],
            "ffmpeg ebur128": ["ffmpeg", "-nostats", "-hide_banner", "-i", wav, "-af",
                               "ebur128=peak=true", "-f", "null", "-"],
        }
        times = {name: [] for name in commands}
        outputs = {}
        for r in range(args.rounds):
            # Alternating order, so that a drift of the machine's speed falls on both.
            for name in (list(commands) if r % 2 == 0 else list(reversed(commands))):
                cpu, wall, out, err = timed(commands[name])
                times[name].append(cpu)
                outputs[name] = out if name == "velquist-analyze" else err
                print(f"round {r + 1}: {name:17s} cpu {cpu:6.3f} s  wall {wall:6.3f} s", flush=True)
        ours = statistics.median(times["velquist-analyze"])
        theirs = statistics.median(times["ffmpeg ebur128"])
        print(f"median cpu: velquist-analyze {ours:.3f} s, ffmpeg ebur128=peak=true {theirs:.3f} s")
        print(f"ratio velquist-analyze / ffmpeg: {ours / theirs:.3f}")
        print("velquist-analyze:", outputs["velquist-analyze"].strip())
        print("ffmpeg:", json.dumps(ffmpeg_readings(outputs["ffmpeg ebur128"])))


if __name__ == "__main__":
    main()
