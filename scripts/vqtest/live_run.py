"""velquist-analyze in live mode against a sound server of the harness: its
JSON lines collected with the arrival time of each."""
import json
import subprocess
import time


class LiveRun:
    def __init__(self, tool, server, args):
        self.process = subprocess.Popen([tool] + args, env=server.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.lines, self.times = [], []

    def take(self, count):
        """Waits for the next count lines."""
        for _ in range(count):
            self.lines.append(json.loads(self.process.stdout.readline()))
            self.times.append(time.monotonic())

    def read_all(self, timeout=60):
        """Reads every line until the tool ends (or the timeout), then its
        standard error; the tool has ended when this returns."""
        deadline = time.monotonic() + timeout
        for raw in self.process.stdout:
            self.times.append(time.monotonic())
            self.lines.append(json.loads(raw))
            if time.monotonic() > deadline:
                break
        self.process.wait(timeout=max(1, deadline - time.monotonic()))
        self.stderr = self.process.stderr.read().decode()
        self.process.stdout.close()
        self.process.stderr.close()
        return self

    def peaks(self):
        """The left peak of every line read."""
        return [line["readings"]["PeakLeft"] for line in self.lines]
