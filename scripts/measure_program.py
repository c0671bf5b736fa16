#!/usr/bin/env python3
"""Measures the program beside pavumeter while both meter live music: CPU use
(from /proc) and resident memory, in the default window and in a full-screen
advanced view (1920 x 1080). A private PulseAudio server plays music-like audio
into a null sink at real-time pace; each program meters that sink's monitor on
the same private Xvfb display with openbox. The programs run one at a time in
alternating rounds (the order swapped every round, so that a change of the
machine's load falls on both), and the table gives every round, the medians
and the ratio of the medians. Prints figures; asserts nothing.

CPU time is the scheduler's count for every thread (/proc/PID/task/*/schedstat,
in nanoseconds), not the 10 ms ticks of /proc/PID/stat.

Usage: scripts/measure_program.py [--rounds N] [--seconds S] [--no-fullscreen]
                                  [--loudness] [--compare OTHER] [--together]
                                  [--serve] [build/bin/velquist]
--loudness adds, in the same rounds, each velquist window once more with the
loudness strip shown, and prints what the strip costs.
--compare OTHER measures another build of the program (an earlier commit's, say)
in the same rounds, in both windows, and prints the ratio to it.
--together runs the programs of a round at the same time instead of one after
the other: on a shared machine whose speed drifts from one second to the next,
each round then compares them under the same conditions.
--serve starts the server and the desktop, prints the environment to run a
program (or a profiler) against them and waits until interrupted."""
import argparse
import math
import os
import random
import shutil
import signal
import statistics
import struct
import subprocess
import threading
import time

from vqtest.desktop import Desktop
from vqtest.processes import end
from vqtest.pulse_server import PulseServer

RATE = 44100


def cpu_seconds(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that has just ended
    return total / 1e9


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def music(seconds=8):
    """Stereo 16-bit frames that move a meter the way music does: notes struck
    on a beat (fast attack, decay), a chord that changes, a bass line, a little
    noise, each voice placed differently between the channels."""
    rnd = random.Random(16)
    beat = 0.25
    chords = [(220.0, 277.2, 329.6), (196.0, 246.9, 293.7), (174.6, 220.0, 261.6),
              (196.0, 246.9, 311.1)]
    out = bytearray()
    for i in range(RATE * seconds):
        t = i / RATE
        k = int(t / beat)
        since = t - k * beat
        accent = 1.0 if k % 4 == 0 else 0.55 + 0.3 * ((k * 7) % 3) / 2
        env = accent * math.exp(-since * 9)
        chord = chords[(k // 8) % len(chords)]
        voices = [math.sin(2 * math.pi * f * t) for f in chord]
        bass = math.sin(2 * math.pi * chord[0] / 2 * t) * (0.6 + 0.4 * math.exp(-since * 4))
        noise = rnd.uniform(-1, 1) * 0.04
        left = 0.35 * env * (voices[0] + 0.7 * voices[1]) + 0.3 * bass + noise
        right = 0.35 * env * (voices[2] + 0.7 * voices[1]) + 0.3 * bass - noise
        out += struct.pack("<hh", max(-32768, min(32767, int(left * 26000))),
                           max(-32768, min(32767, int(right * 26000))))
    return bytes(out)


class Player(threading.Thread):
    """Plays the frames into the null sink in a loop with pacat; the sink's
    clock sets the pace (pacat blocks when the sink's buffer is full)."""

    def __init__(self, pulse, frames):
        super().__init__(daemon=True)
        self.frames = frames
        self.proc = subprocess.Popen(
            ["pacat", "--playback", "--device=out", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=50"], env=pulse.env, stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.stopping = False

    def run(self):
        try:
            while not self.stopping:
                self.proc.stdin.write(self.frames)
        except (BrokenPipeError, ValueError, OSError):
            pass

    def stop(self):
        self.stopping = True
        self.proc.terminate()
        self.proc.wait(10)


def start_world(width, height, accessibility=False):
    pulse = PulseServer()
    pulse.start(["module-null-sink sink_name=out rate=44100 "
                 "sink_properties=device.description=Music"])
    pulse.pactl("set-default-sink", "out")
    pulse.pactl("set-default-source", "out.monitor")
    player = Player(pulse, music())
    player.start()
    try:
        desk = Desktop(width, height, accessibility=accessibility)
    except Exception:
        player.stop()
        pulse.cleanup()
        raise
    env = {k: v for k, v in pulse.env.items() if k.startswith("PULSE_")}
    return pulse, player, desk, env


def measure(desk, runs, env, seconds, settle=2.0):
    """Starts the programs of runs ([argv, ...]) together, waits for a window
    of each, and returns each one's CPU % and RSS over the same seconds."""
    procs = []
    try:
        for argv in runs:
            procs.append(desk.start_program(argv, env=env))
            count = len(procs)
            desk._wait(lambda: len(desk.client_windows()) >= count, 30, "no window")
        time.sleep(settle)
        c0, t0 = [cpu_seconds(p.pid) for p in procs], time.monotonic()
        time.sleep(seconds)
        c1, t1 = [cpu_seconds(p.pid) for p in procs], time.monotonic()
        rss = [rss_mb(p.pid) for p in procs]
    finally:
        for proc in procs:
            end(proc)
    # Wait until the windows have gone, so that the next round starts alone.
    desk._wait(lambda: len(desk.client_windows()) == 0, 20, "window stays")
    return [(100 * (b - a) / (t1 - t0), r) for a, b, r in zip(c0, c1, rss)]


FULL_SCREEN = "Advenced=1\nHideTitle=1\nWindowState=2\n"
LOUDNESS = "Loudness=1\n"


def settings_copy(desk, program, name, keys):
    """A copy of the program in a folder of its own (name) beside a settings
    file that holds keys."""
    folder = os.path.join(desk.tmp, name)
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "velquist")
    shutil.copy2(program, copy)
    with open(os.path.join(folder, "velquist.ini"), "w") as f:
        f.write("[velquist]\n" + keys)
    return copy


def fullscreen_copy(desk, program):
    """A copy that starts full screen in the advanced view without a title bar."""
    return settings_copy(desk, program, "fullscreen", FULL_SCREEN)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program", nargs="?", default="build/bin/velquist")
    ap.add_argument("--rounds", type=int, default=4)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--no-fullscreen", action="store_true")
    ap.add_argument("--loudness", action="store_true")
    ap.add_argument("--compare", metavar="OTHER")
    ap.add_argument("--together", action="store_true")
    ap.add_argument("--serve", action="store_true")
    a = ap.parse_args()
    program = os.path.abspath(a.program)
    pavumeter = shutil.which("pavumeter")

    pulse, player, desk, env = start_world(1920, 1080)
    try:
        if a.serve:
            print(f"DISPLAY={desk.display} " + " ".join(f"{k}={v}" for k, v in env.items()))
            print(f"full-screen copy: {fullscreen_copy(desk, program)}", flush=True)

            def stop(*_):
                raise KeyboardInterrupt

            signal.signal(signal.SIGTERM, stop)  # stopped by kill too, cleaning up
            try:
                while True:
                    time.sleep(60)
            except KeyboardInterrupt:
                return
        # The default windows side by side, each wholly on the screen: run
        # together on top of each other, the one underneath would be measured
        # hidden and the other shown.
        def window_at(column):
            return f"Left={40 + 400 * column}\nTop=60\n"

        runs = {"velquist": [settings_copy(desk, program, "default", window_at(0))]}
        if pavumeter:
            runs["pavumeter"] = [pavumeter, "--record"]
        if a.compare:
            runs["other"] = [settings_copy(desk, os.path.abspath(a.compare), "other",
                                           window_at(1))]
        if a.loudness:
            runs["velquist loudness"] = [settings_copy(desk, program, "loudness",
                                                       LOUDNESS + window_at(2))]
        if not a.no_fullscreen:
            runs["velquist full screen"] = [fullscreen_copy(desk, program)]
            if a.compare:
                runs["other full screen"] = [settings_copy(desk, os.path.abspath(a.compare),
                                                           "other-fullscreen", FULL_SCREEN)]
            if a.loudness:
                runs["velquist full screen loudness"] = [
                    settings_copy(desk, program, "fullscreen-loudness", FULL_SCREEN + LOUDNESS)]
        results = {name: [] for name in runs}
        names = list(runs)
        for r in range(a.rounds):
            order = names if r % 2 == 0 else names[::-1]
            groups = [order] if a.together else [[name] for name in order]
            for group in groups:
                for name, figures in zip(group, measure(desk, [runs[n] for n in group], env,
                                                        a.seconds)):
                    results[name].append(figures)
    finally:
        desk.close()
        player.stop()
        pulse.cleanup()

    labels = {"velquist": "velquist, default window",
              "pavumeter": "pavumeter --record, default window",
              "velquist loudness": "velquist, default window, loudness strip",
              "velquist full screen": "velquist, 1920x1080 full-screen advanced",
              "velquist full screen loudness": "velquist, full screen, loudness strip",
              "other": "other build, default window",
              "other full screen": "other build, 1920x1080 full-screen advanced"}
    how = "rounds, the programs together," if a.together else "alternating rounds"
    print(f"{a.rounds} {how} of {a.seconds:g} s; CPU % of one core "
          "(every thread, /proc schedstat), RSS at the end of the round")
    print(f"{'program':42} {'rounds':>28} {'median':>7} {'RSS MB':>7}")
    med = {}
    for name, rows in results.items():
        cpus = [c for c, _ in rows]
        med[name] = statistics.median(cpus)
        rounds = " ".join(f"{c:.2f}" for c in cpus)
        print(f"{labels[name]:42} {rounds:>28} {med[name]:7.2f} "
              f"{statistics.median(r for _, r in rows):7.1f}")
    for plain in ("velquist", "velquist full screen"):
        strip = plain + " loudness"
        if strip in med and med[plain] > 0:
            print(f"loudness strip, {labels[plain].split(', ', 1)[1]}: CPU "
                  f"{med[strip] / med[plain]:.3f} times the window without it "
                  f"({100 * (med[strip] / med[plain] - 1):+.1f} %)")
            if a.together:
                # Two identical programs started one after the other differ by
                # up to a tenth on a shared machine; the order swaps every
                # round, so the geometric mean of the rounds' ratios cancels it.
                ratios = [s[0] / p[0] for s, p in zip(results[strip], results[plain]) if p[0] > 0]
                mean = math.exp(statistics.fmean(math.log(r) for r in ratios))
                print(f"  the rounds' ratios {' '.join(f'{r:.2f}' for r in ratios)}; "
                      f"their geometric mean {mean:.3f} ({100 * (mean - 1):+.1f} %)")
    for plain, other in (("velquist", "other"), ("velquist full screen", "other full screen")):
        if other in med and med[other] > 0:
            print(f"{labels[plain]}: CPU {med[plain] / med[other]:.3f} times the other build's")
    if "pavumeter" in med and med["pavumeter"] > 0:
        print(f"ratio of medians, velquist / pavumeter: {med['velquist'] / med['pavumeter']:.2f}")
        rss_v = statistics.median(r for _, r in results["velquist"])
        rss_p = statistics.median(r for _, r in results["pavumeter"])
        print(f"memory, velquist / pavumeter: {rss_v / rss_p:.2f}")


if __name__ == "__main__":
    main()
