#!/usr/bin/env python3
"""Measures what the program's screen-reader support costs: its CPU use while
it meters music-like audio in the advanced view with the loudness strip
(every meter shown), with no assistive technology, with a private
accessibility bus turned on but no one listening to events, and with a
listener that takes every change event a screen reader takes (values,
descriptions, focus); "no assistive technology" is the desktop's
accessibility switch turned off. Alternating rounds on one private Xvfb
display with openbox and its accessibility bus, and one private PulseAudio
server (see measure_program.py); run it pinned, e.g. taskset -c 2-14.
Prints figures; asserts nothing.

Usage: scripts/measure_a11y_cpu.py [--rounds N] [--seconds S] [build/bin/velquist]"""
import argparse
import os
import statistics

from measure_program import measure, settings_copy, start_world
from vqtest import accessible

# The events Orca follows on a meter.
SCREEN_READER_EVENTS = ("object:property-change", "object:state-changed", "focus:")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program", nargs="?", default="build/bin/velquist")
    ap.add_argument("--rounds", type=int, default=4)
    ap.add_argument("--seconds", type=float, default=10)
    a = ap.parse_args()
    pulse, player, desk, env = start_world(1280, 800, accessibility=True)
    try:
        program = settings_copy(desk, os.path.abspath(a.program), "advanced",
                                "Advenced=1\nLoudness=1\n")
        listener = None
        kinds = ["no assistive technology", "accessibility bus, no listener",
                 "a screen reader's listener"]
        results = {k: [] for k in kinds}
        counts = []
        for r in range(a.rounds):
            for kind in (kinds if r % 2 == 0 else kinds[::-1]):
                accessible.set_accessibility(desk.env, kind != kinds[0])
                if kind == kinds[2]:
                    listener = accessible.EventListener(desk.env, *SCREEN_READER_EVENTS)
                before = len(listener.events()) if listener else 0
                (cpu, _), = measure(desk, [[program]], env, a.seconds)
                results[kind].append(cpu)
                if listener:
                    counts.append((len(listener.events()) - before) / (a.seconds + 2))
                    listener.close()
                    listener = None
    finally:
        if listener:
            listener.close()
        desk.close()
        player.stop()
        pulse.cleanup()
    print(f"{a.rounds} alternating rounds of {a.seconds:g} s, advanced view and loudness "
          "strip; CPU % of one core (every thread, /proc schedstat)")
    print(f"{'':34} {'rounds':>28} {'median':>7}")
    for kind, cpus in results.items():
        print(f"{kind:34} {' '.join(f'{c:.2f}' for c in cpus):>28} "
              f"{statistics.median(cpus):7.2f}")
    if counts:
        print(f"events the listener received: {statistics.median(counts):.1f} a second (median)")


if __name__ == "__main__":
    main()
