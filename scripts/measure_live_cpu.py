#!/usr/bin/env python3
"""Measures the CPU time velquist-analyze spends on 10 s of live capture (1000
buffers) from a null sink's monitor that paplay plays into, clocked by a
PulseAudio server of its own; once plain and once with the monitor path on.
Prints the figures; asserts nothing about them.

usage: measure_live_cpu.py [build/bin/velquist-analyze]"""
import json
import os
import struct
import subprocess
import sys
import time

from vqtest.pulse_server import PulseServer

TOOL = sys.argv[1] if len(sys.argv) > 1 else "build/bin/velquist-analyze"


def wav_file(data):
    fmt = struct.pack("<HHIIHH", 1, 2, 44100, 176400, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def measure(server, args):
    started = time.monotonic()
    p = subprocess.Popen([TOOL] + args, env=server.env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - started
    p.returncode = os.waitstatus_to_exitcode(status)
    err = p.stderr.read().decode()
    p.stderr.close()
    if p.returncode != 0:
        raise SystemExit("velquist-analyze failed: " + err)
    return wall, usage.ru_utime, usage.ru_stime


def main():
    server = PulseServer()
    try:
        server.start([
            "module-null-sink sink_name=src sink_properties=device.description=Source",
            "module-null-sink sink_name=mon sink_properties=device.description=MonitorOut",
        ])
        tone = b"".join(struct.pack("<hh", (i * 37) % 20000 - 10000, (i * 91) % 8000 - 4000)
                        for i in range(44100))
        wav = server.path("tone.wav")
        with open(wav, "wb") as f:
            f.write(wav_file(tone * 30))
        player = subprocess.Popen(["paplay", "--device=src", wav], env=server.env)
        devices = json.loads(subprocess.run([TOOL, "--list-devices"], env=server.env,
                                            capture_output=True, check=True).stdout)
        source = devices["input"].index("Monitor of Source") - 1
        out = devices["output"].index("MonitorOut") - 2
        measure(server, ["--device", str(source), "--buffers", "300"])  # wakes the sinks up
        for name, extra in (("capture", []), ("capture + monitor", ["--monitor", str(out)])):
            wall, user, system = measure(
                server, ["--device", str(source), "--buffers", "1000"] + extra)
            # The first buffer may take a while (an idle null sink wakes up
            # slowly); the share is taken over the 10 s of audio.
            print("%-18s 1000 buffers (10 s of audio) in %.2f s: user %.3f s, system %.3f s, "
                  "%.2f %% of one core" % (name + ":", wall, user, system,
                                           (user + system) / 10 * 100))
        player.terminate()
        player.wait()
    finally:
        server.cleanup()


if __name__ == "__main__":
    main()
