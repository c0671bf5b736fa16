#!/usr/bin/env python3
"""Soak run of the whole program on a private X desktop and sound server:
every minute the sound server restarts, and half a minute later the metered
device is unplugged for a few seconds and plugged back. Every 10 s it prints
the program's memory (RSS), threads, open files and whether the meters move
(lit LEDs on a screenshot of the level bar). Not a test: a measured run.

usage: scripts/soak.py [--minutes N] [--server pulseaudio|pipewire] [PROGRAM]"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
from vqtest.desktop import Desktop
from vqtest.pulse_server import KINDS, Player

SINKS = ["module-null-sink sink_name=s1 sink_properties=device.description=S1",
         "module-null-sink sink_name=s2 sink_properties=device.description=S2"]
# A 441 Hz square wave on the left channel, silence on the right.
SIGNAL = b"".join(struct.pack("<hh", 20000 if (i // 50) % 2 == 0 else -20000, 0)
                  for i in range(4410))


def proc_figures(pid):
    with open(f"/proc/{pid}/status") as f:
        status = dict(line.split(":", 1) for line in f if ":" in line)
    rss_kb = int(status["VmRSS"].split()[0])
    threads = int(status["Threads"])
    files = len(os.listdir(f"/proc/{pid}/fd"))
    return rss_kb, threads, files


def lit_share(desk, win):
    """Share of lit green LEDs in the left bar of the level meter."""
    x, y, w, h = desk.geometry(win)
    u = h // 5
    s = (w - 40) // 2
    shot = desk.screenshot()
    out = subprocess.run(["convert", shot, "-crop", f"{s - 4}x{h - u - 12}+{x + 3}+{y + u + 3}",
                          "+repage", "-fill", "black", "+opaque", "rgb(0,255,0)", "-fill",
                          "white", "-opaque", "rgb(0,255,0)", "-format", "%[fx:mean]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    os.unlink(shot)
    return float(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--server", choices=sorted(KINDS), default="pulseaudio")
    ap.add_argument("program", nargs="?", default=os.path.join(HERE, "..", "build", "bin",
                                                               "velquist"))
    args = ap.parse_args()

    server = KINDS[args.server]()
    desk = None
    player = None
    try:
        server.start(SINKS)
        player = Player(server, "s1", SIGNAL, paced=False)
        # The program in a folder of its own, its settings choosing the
        # devices by the server's names.
        folder = os.path.join(server.dir, "program")
        os.makedirs(folder)
        program = os.path.join(folder, "velquist")
        shutil.copy(args.program, program)
        with open(os.path.join(folder, "velquist.ini"), "w") as f:
            f.write("[velquist]\nDeviceInput=0\nDeviceOutput=0\n"
                    "DeviceInputName=s1.monitor\nDeviceOutputName=s2\n")
        desk = Desktop(800, 600)
        env = {k: v for k, v in server.env.items()
               if k.startswith(("PULSE_", "PIPEWIRE_", "DBUS_"))}
        proc = desk.start_program([program], env=env)
        win = desk.wait_window("Velquist", timeout=30)
        start = time.monotonic()
        print("   t  event                 RSS kB  threads  files  lit", flush=True)
        next_report, restarts, unplug_minute = 0, 0, -1
        unplugged_at = None
        while time.monotonic() - start < args.minutes * 60:
            t = time.monotonic() - start
            event = ""
            minute = int(t // 60)
            if minute > restarts:
                restarts = minute
                player.stop()
                server.stop()
                server.start(SINKS)
                player = Player(server, "s1", SIGNAL, paced=False)
                event = "server restarted"
            elif t - minute * 60 >= 30 and unplug_minute != minute:
                unplug_minute = minute
                server.pactl("unload-module", server.module_with("sink_name=s1"))
                player.stop()
                unplugged_at = t
                event = "s1 unplugged"
            elif unplugged_at is not None and t >= unplugged_at + 3:
                server.pactl("load-module", *SINKS[0].split())
                player = Player(server, "s1", SIGNAL, paced=False)
                unplugged_at = None
                event = "s1 plugged back"
            if event or t >= next_report:
                if proc.poll() is not None:
                    print("the program has exited with status", proc.returncode)
                    return 1
                rss, threads, files = proc_figures(proc.pid)
                print("%4.0f  %-20s %7d  %7d  %5d  %.2f"
                      % (t, event, rss, threads, files, lit_share(desk, win)), flush=True)
                if not event:
                    next_report += 10
            time.sleep(0.2)
        time.sleep(2)
        rss, threads, files = proc_figures(proc.pid)
        print("end   RSS %d kB, %d threads, %d open files, lit %.2f"
              % (rss, threads, files, lit_share(desk, win)))
        return 0
    finally:
        if player:
            player.stop()
        if desk:
            desk.close()
        server.cleanup()


if __name__ == "__main__":
    sys.exit(main())
