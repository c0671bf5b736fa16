#!/usr/bin/env python3
"""Measures what metering costs the sound server: the CPU time of the
server's processes (PulseAudio; or pipewire, pipewire-pulse and wireplumber)
while velquist-analyze meters one application (--application) and while it
meters the device that application plays on (--device, the sink's monitor),
at the same buffer size (10 ms), in alternating rounds, with a round of no
meter at all as the baseline. A pacat player ("Measured Player") plays into a
null sink in real time. Prints every round (with how often the server's
threads were woken) and the medians; asserts nothing.

usage: measure_application_cpu.py [--server pulseaudio|pipewire|both]
                                  [--rounds N] [--seconds S] [--cpus LIST]
                                  [build/bin/velquist-analyze]

The script and everything it starts run on the CPUs of --cpus (default
2-14, where the machine has them)."""
import argparse
import os
import statistics
import struct
import subprocess
import time

from measure_program import cpu_seconds as process_cpu_seconds
from vqtest.pulse_server import KINDS, PipeWireServer, Player

PLAYER = "Measured Player"


def cpu_seconds(pids):
    """The CPU time of each process so far, in seconds, by its name (the
    scheduler's count for every thread, as measure_program.py takes it)."""
    times = {}
    for pid in pids:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        times[name] = times.get(name, 0) + process_cpu_seconds(pid)
    return times


def wakeups(pids):
    """How often the processes' threads have gone to sleep and been woken so far."""
    count = 0
    for pid in pids:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/status") as f:
                    count += int(f.read().split("voluntary_ctxt_switches:")[1].split()[0])
            except OSError:
                pass  # a thread that has ended
    return count


def run_meter(server, tool, args, seconds):
    """The CPU time of each of the server's processes while velquist-analyze
    meters for `seconds` of audio (args None: while nothing meters, for as long)."""
    pids = [p.pid for p in server.processes if p.poll() is None]
    before, woken = cpu_seconds(pids), wakeups(pids)
    if args is None:
        time.sleep(seconds)
    else:
        res = subprocess.run([tool] + args + ["--buffers", str(int(seconds * 100))],
                             env=server.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             timeout=seconds + 60)
        if res.returncode != 0:
            raise SystemExit("velquist-analyze failed: " + res.stderr.decode())
    after, woken = cpu_seconds(pids), wakeups(pids) - woken
    return {name: after[name] - before[name] for name in after}, woken


def measure(kind, tool, rounds, seconds):
    server = KINDS[kind]()
    try:
        server.start(["module-null-sink sink_name=s1 sink_properties=device.description=S1"])
        tone = b"".join(struct.pack("<hh", int(12000 * ((i // 50) % 2 * 2 - 1)), 0)
                        for i in range(4410))
        player = Player(server, "s1", tone, name=PLAYER)
        try:
            if isinstance(server, PipeWireServer):
                server.wait_linked(1)
            time.sleep(1)
            run_meter(server, tool, ["--device", "s1.monitor"], 2)  # wakes the sink up
            modes = {"none": None, "device": ["--device", "s1.monitor"],
                     "application": ["--application", PLAYER]}
            figures = {m: [] for m in modes}
            for r in range(rounds):
                for mode, args in modes.items():
                    each, woken = run_meter(server, tool, args, seconds)
                    used = sum(each.values())
                    figures[mode].append(used)
                    print("%-10s round %d %-12s server CPU %.3f s in %g s (%.2f %% of one core; %s)"
                          "; %.0f wake-ups a second"
                          % (kind, r + 1, mode, used, seconds, used / seconds * 100,
                             ", ".join("%s %.2f s" % item for item in sorted(each.items())),
                             woken / seconds), flush=True)
            base = statistics.median(figures["none"])
            for mode in ("device", "application"):
                med = statistics.median(figures[mode])
                print("%-10s median %-12s server CPU %.3f s per %g s; above no meter: %+.3f s "
                      "(%.2f %% of one core)" % (kind, mode, med, seconds, med - base,
                                                (med - base) / seconds * 100))
            dev, app = (statistics.median(figures[m]) for m in ("device", "application"))
            print("%-10s application / device: %.2f" % (kind, app / dev if dev else float("nan")))
        finally:
            player.stop()
    finally:
        server.cleanup()


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cpus.update(range(int(lo), int(hi or lo) + 1))
    return cpus


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--server", choices=[*KINDS, "both"], default="both")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--cpus", default="2-14")
    parser.add_argument("tool", nargs="?", default="build/bin/velquist-analyze")
    args = parser.parse_args()
    cpus = cpu_list(args.cpus) & os.sched_getaffinity(0)
    if cpus:
        os.sched_setaffinity(0, cpus)
    for kind in (KINDS if args.server == "both" else [args.server]):
        measure(kind, args.tool, args.rounds, args.seconds)


if __name__ == "__main__":
    main()
