#!/usr/bin/env python3
"""The whole internet update of the real program, on a private X desktop
(Xvfb + openbox) against a real HTTP server on 127.0.0.1.

The program under test is a build of Velquist whose update server is
127.0.0.1:PORT and whose public key is a test key made by the build; a second
build of version 1.7.0.5 is signed with velquist-release, published with an
Update.xml written by velquist-release manifest, and fetched by the first one.
When it can, the test runs in a network namespace of its own, so that PORT is
free whatever else runs on the machine."""
import argparse
import fcntl
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import Desktop  # noqa: E402

ARGS = None


class RetryingDesktop(Desktop):
    """The shared desktop, started again when its window manager fails to come up
    (openbox now and then ends at once); a failed attempt leaves nothing running."""

    def __init__(self, *args, **kwargs):
        for attempt in range(3):
            try:
                super().__init__(*args, **kwargs)
                return
            except TimeoutError:
                self.close()
                if attempt == 2:
                    raise


def bring_loopback_up():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ifreq = struct.pack("16sh", b"lo", 0)
    flags = struct.unpack("16sh", fcntl.ioctl(s, 0x8913, ifreq))[1]  # SIOCGIFFLAGS
    fcntl.ioctl(s, 0x8914, struct.pack("16sh", b"lo", flags | 1))  # SIOCSIFFLAGS, IFF_UP
    s.close()


def reexec_in_network_namespace():
    if os.environ.get("VQ_NETNS") or not shutil.which("unshare"):
        return
    if subprocess.run(["unshare", "-rn", "true"], capture_output=True).returncode != 0:
        return
    env = dict(os.environ, VQ_NETNS="1")
    os.execvpe("unshare", ["unshare", "-rn", sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)


def wait(cond, timeout, message):
    end = time.time() + timeout
    while time.time() < end:
        value = cond()
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError(message)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def processes_running(path):
    """Ids of the processes whose program file is path."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == path:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


class InternetUpdate(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vq-update-e2e-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.app = os.path.join(self.tmp, "app")
        self.www = os.path.join(self.tmp, "www")
        os.makedirs(self.app)
        os.makedirs(self.www)
        self.P = os.path.join(self.app, "velquist")
        self.N = os.path.join(self.app, "velquist.new")
        self.O = os.path.join(self.app, "velquist.1.7.0.4.old")
        shutil.copy(ARGS.program, self.P)
        os.chmod(self.P, 0o755)
        self.old = read(self.P)

        # The maker publishes 1.7.0.5: sign, write the manifest.
        release = os.path.join(self.www, "velquist-1.7.0.5")
        shutil.copy(ARGS.next, release)
        self.release_tool("sign", ARGS.key, release)
        self.release_tool("manifest", "--name", "velquist", "--date", "2026-03-01",
                          os.path.join(self.www, "Update.xml"), release,
                          f"http://127.0.0.1:{ARGS.port}/velquist-1.7.0.5")
        self.new = read(release)

        self.log = os.path.join(self.tmp, "requests.log")
        self.server = subprocess.Popen(
            [sys.executable, ARGS.server, self.www, "--port", str(ARGS.port), "--log", self.log],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self.stop_server)
        line = self.server.stdout.readline().decode()
        self.assertTrue(line.startswith("PORT"),
                        f"the HTTP server could not listen on port {ARGS.port}: "
                        f"{self.server.stderr.read().decode() if not line else line}")

        self.desk = RetryingDesktop(1280, 800)
        self.addCleanup(self.desk.close)

    def release_tool(self, *args):
        r = subprocess.run([ARGS.release, *args], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout

    def stop_server(self):
        self.server.stdin.close()
        self.server.terminate()
        self.server.wait(10)
        self.server.stdout.close()
        self.server.stderr.close()

    def window(self, prefix, timeout=20):
        """A managed window whose title begins with prefix (Qt may add " — Velquist")."""
        def look():
            for w in self.desk.client_windows():
                name = self.desk.x(["xdotool", "getwindowname", str(w)]).decode().strip()
                if name.startswith(prefix):
                    return w
            return None
        return wait(look, timeout, f"no window {prefix!r}")

    def requests(self):
        with open(self.log) as f:
            return f.read().split()

    def test_signed_newer_build_replaces_and_restarts_the_program(self):
        write(self.O, b"left over from an earlier update")
        stderr = open(os.path.join(self.tmp, "old.log"), "w+")
        self.addCleanup(stderr.close)
        old = self.desk.start_program([self.P], stderr=stderr)
        main = self.desk.wait_window("Velquist")
        time.sleep(0.5)

        # F1: the about box; its "Internet Update" button at 80, 250 (155 x 25).
        self.desk.key("F1", window=main)
        about = self.window("A Propos")
        time.sleep(0.5)
        self.desk.x(["xdotool", "mousemove", "--window", str(about), str(80 + 77), str(250 + 12),
                     "click", "1"], check=True)
        self.window("Quenlor Internet update")

        # The confirmation, then the success message: OK both times.
        self.window("Confirm", 30)
        time.sleep(0.5)
        self.desk.key("Return")
        self.window("Information", 60)
        time.sleep(0.5)
        self.assertEqual(read(self.P), self.new, "the program file was not replaced before the message")
        self.desk.key("Return")

        # The old program ends; the new program file runs.
        wait(lambda: old.poll() is not None, 20, "the old program did not end")
        stderr.seek(0)
        self.assertEqual(old.returncode, 0, stderr.read())
        started = wait(lambda: processes_running(self.P), 20, "the new program was not started")
        try:
            self.desk.wait_window("Velquist", 20)
        finally:
            for pid in started:
                os.kill(pid, signal.SIGTERM)
            wait(lambda: not processes_running(self.P), 10, "the new program did not stop")

        self.assertEqual(read(self.P), self.new)
        self.assertEqual(os.stat(self.P).st_mode & 0o777, 0o755)
        self.assertEqual(read(self.O), self.old)
        self.assertFalse(os.path.exists(self.N))
        self.assertEqual(self.requests(), ["/Update.xml", "/velquist-1.7.0.5"])
        self.assertIn('"FileVersion":"1.7.0.5"', self.release_tool("info", self.P))


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for option in ("program", "next", "release", "key", "server"):
        ap.add_argument("--" + option, required=True)
    ap.add_argument("--port", type=int, required=True)
    ARGS, rest = ap.parse_known_args()
    reexec_in_network_namespace()
    if os.environ.get("VQ_NETNS"):
        bring_loopback_up()
    unittest.main(argv=[sys.argv[0]] + rest)
