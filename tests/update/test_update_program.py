#!/usr/bin/env python3
"""The whole internet update of the real program, on a private X desktop
(Xvfb + openbox) against a real HTTP server on 127.0.0.1.

The program under test is a build of Velquist whose update server is
127.0.0.1:PORT and whose public key is a test key made by the build; a second
build of version 1.7.0.5 is signed with velquist-release, published with an
Update.xml written by velquist-release manifest, and fetched by the first one;
a third build, 1.7.0.3, signed as well, is offered as 1.7.0.5 by a manifest
written by hand, as someone on the network path could.
When it can, the test runs in a network namespace of its own, so that PORT is
free whatever else runs on the machine. Tests run as root: the unwritable
install is run as the user nobody."""
import argparse
import pwd
import fcntl
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from vqtest import accessible
from vqtest.desktop import Desktop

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
    # As root, without a user namespace of its own, so that other users exist
    # in it (the unwritable install runs as nobody).
    for flags in (["-n"] if os.geteuid() == 0 else []) + ["-rn"]:
        if subprocess.run(["unshare", flags, "true"], capture_output=True).returncode == 0:
            env = dict(os.environ, VQ_NETNS="1")
            os.execvpe("unshare", ["unshare", flags, sys.executable, os.path.abspath(__file__)]
                       + sys.argv[1:], env)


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
        os.chmod(self.tmp, 0o755)  # open to the user nobody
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
        self.start_server()
        self.addCleanup(self.stop_server)

        self.desk = RetryingDesktop(1280, 800, accessibility=True)
        self.addCleanup(self.desk.close)

    def start_server(self, *options):
        """The HTTP server on ARGS.port, serving www; options: http_server.py's."""
        self.server = subprocess.Popen(
            [sys.executable, ARGS.server, self.www, "--port", str(ARGS.port), "--log", self.log,
             *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.server.stdout.readline().decode()
        self.assertTrue(line.startswith("PORT"),
                        f"the HTTP server could not listen on port {ARGS.port}: "
                        f"{self.server.stderr.read().decode() if not line else line}")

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

    def window(self, prefix, timeout=20, others=()):
        """A managed window whose title begins with prefix (Qt may add " — Velquist"),
        not one of others."""
        def look():
            for w in set(self.desk.client_windows()) - set(others):
                name = self.desk.x(["xdotool", "getwindowname", str(w)]).decode().strip()
                if name.startswith(prefix):
                    return w
            return None
        return wait(look, timeout, f"no window {prefix!r}")

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().split()

    def open_update_window(self, program, as_user=None, without_capabilities=False):
        """Starts program (as the user as_user, or as root without any
        capability), opens the about box with F1 and clicks its
        "Internet Update" button (80, 250, 155 x 25); the program's process
        and the update window."""
        # The update's steps in the program's log.
        argv, env = [program], {"QT_LOGGING_RULES": "velquist.update.info=true"}
        env.update(accessible.PROGRAM_ENV)  # the window's lines, read as a screen reader does
        if as_user:
            user = pwd.getpwnam(as_user)
            home = os.path.join(self.tmp, "home")
            os.makedirs(home, exist_ok=True)
            os.chown(home, user.pw_uid, user.pw_gid)
            argv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                    "--clear-groups", "--"] + argv
            env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                        "XDG_RUNTIME_DIR": home})
        elif without_capabilities:
            argv = ["setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"] + argv
        # Windows of programs started before are left alone: a test may run several.
        before = self.desk.client_windows()
        self.stderr = open(tempfile.mkstemp(prefix="program-", suffix=".log", dir=self.tmp)[1], "w+")
        self.addCleanup(self.stderr.close)
        proc = self.desk.start_program(argv, env=env, stderr=self.stderr)
        main = self.window("Velquist", others=before)
        time.sleep(0.5)
        self.desk.key("F1", window=main)
        about = self.window("A Propos", others=before)
        time.sleep(0.5)
        self.desk.x(["xdotool", "mousemove", "--window", str(about), str(80 + 77), str(250 + 12),
                     "click", "1"], check=True)
        return proc, self.window("Quenlor Internet update", others=before)

    def update_lines(self, proc):
        """The lines of the update window of the program proc, as shown."""
        tree = accessible.tree(self.desk.env, proc.pid)
        windows = [w for w in tree["children"] if w["name"] == "Quenlor Internet update"]
        self.assertEqual(len(windows), 1, "no update window, or more than one")
        return accessible.names(windows[0], "table cell")

    def program_log(self, log=None):
        """What the program started last (or the one writing log) has logged."""
        log = log or self.stderr
        log.seek(0)
        return log.read()

    def publish_by_hand(self, name, source, version):
        """Signs a copy of source as www/name and offers it as version."""
        path = os.path.join(self.www, name)
        shutil.copy(source, path)
        self.release_tool("sign", ARGS.key, path)
        self.offer(name, version)

    def offer(self, name, version):
        """A manifest written by hand that offers www/name as version."""
        write(os.path.join(self.www, "Update.xml"),
              ('<?xml version="1.0"?>\n<QUENLOR>\n  <PROGRAM NAME="velquist">\n'
               f'    <VERSION>{version}</VERSION>\n'
               f'    <FILENAME>http://127.0.0.1:{ARGS.port}/{name}</FILENAME>\n'
               '    <DATETIME>2026-03-01</DATETIME>\n  </PROGRAM>\n</QUENLOR>\n').encode())

    def icon_column(self, window):
        """The step icons' column of the update window's list (ListView1 at
        5, 5, 306 x 156; each line's 16 x 16 icon at its left), from a
        screenshot: the rows (from the list's top) holding red pixels of the
        failed icon, and those holding the green or blue of the others."""
        shot = self.desk.screenshot()
        x, y, _, _ = self.desk.geometry(window)
        out = subprocess.run(["convert", shot, "-crop", f"30x150+{x + 5}+{y + 5}", "+repage",
                              "-depth", "8", "txt:-"], capture_output=True, check=True).stdout.decode()
        red, other = set(), set()
        for line in out.splitlines()[1:]:
            where, _, rest = line.partition(":")
            row = int(where.split(",")[1])
            r, g, b = (int(float(c)) for c in rest.split("(")[1].split(")")[0].split(",")[:3])
            if r > 180 and g < 90 and b < 90:
                red.add(row)
            elif g > r + 60 or b > r + 60:
                other.add(row)
        return red, other

    def assert_first_line_alone_failed(self, window):
        """One line, with the failed icon: no tick, no step after it, no question."""
        red, other = self.icon_column(window)
        self.assertTrue(red, "no failed icon")
        self.assertLess(max(red), 24, "the failed icon is not on the first line")
        self.assertEqual(other, set(), "another icon than the failed one is shown")
        self.assertIsNone(self.desk.window_named("Confirm"))

    def assert_download_failed(self, window, proc, told):
        """The download's line failed, with the failed icon below the lines
        before it, and its text told; no file was called unsigned."""
        red, _ = self.icon_column(window)
        self.assertTrue(red, "no failed icon")
        self.assertGreater(min(red), 24, "a line before the download's failed")
        self.assertNotIn("not signed", self.program_log())
        self.assertEqual(self.update_lines(proc)[-1], "Download : " + told)

    def assert_untouched(self):
        self.assertEqual(read(self.P), self.old)
        self.assertEqual(sorted(os.listdir(self.app)), ["velquist"])

    def test_signed_newer_build_replaces_and_restarts_the_program(self):
        write(self.O, b"left over from an earlier update")
        old, _ = self.open_update_window(self.P)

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
        self.assertEqual(old.returncode, 0, self.program_log())
        started = wait(lambda: processes_running(self.P), 20, "the new program was not started")
        try:
            self.desk.wait_window("Velquist", 20)
            # The Qt settings the old program chose for itself are not passed on.
            for pid in started:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    names = {e.split(b"=", 1)[0] for e in f.read().split(b"\0") if e}
                self.assertFalse(names & {b"QT_NO_GLIB", b"QT_XCB_NO_MITSHM"}, sorted(names))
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

    def test_signed_older_build_offered_as_newer_is_refused_with_its_reason(self):
        # The maker's own 1.7.0.3, signed, offered as 1.7.0.5.
        self.publish_by_hand("velquist-1.7.0.5", ARGS.older, "1.7.0.5")
        proc, _ = self.open_update_window(self.P)
        self.window("Confirm", 30)
        time.sleep(0.5)
        self.desk.key("Return")
        self.window("Error", 60)
        reason = "the file is version 1.7.0.3, not the offered 1.7.0.5"
        wait(lambda: reason in self.program_log(), 10, "the reason was not given")
        self.assertIn("The new program file was refused and not installed: " + reason + ".",
                      self.program_log())
        self.desk.key("Return")
        time.sleep(0.5)
        self.assertIsNone(proc.poll(), "the program ended")
        self.assertIsNone(self.desk.window_named("Information"))
        self.assertEqual(self.requests(), ["/Update.xml", "/velquist-1.7.0.5"])
        self.assert_untouched()

    def test_missing_manifest_and_program_file_are_told_not_found(self):
        # No manifest: its line fails, with no tick and nothing after it.
        os.remove(os.path.join(self.www, "Update.xml"))
        proc, update = self.open_update_window(self.P)
        wait(lambda: "/Update.xml not fetched: not found (HTTP 404)" in self.program_log(), 20,
             "the missing manifest was not told")
        time.sleep(0.5)
        self.assert_first_line_alone_failed(update)
        self.assertEqual(self.update_lines(proc), ["Contact update server : not found (HTTP 404)"])
        proc.terminate()
        proc.wait(10)

        # A manifest offering a file the server does not have: told as not
        # found on the download line, not as an unsigned file.
        self.offer("velquist-1.7.0.6", "1.7.0.6")
        proc, update = self.open_update_window(self.P)
        self.window("Confirm", 30)
        time.sleep(0.5)
        self.desk.key("Return")
        wait(lambda: "/velquist-1.7.0.6 not fetched: not found (HTTP 404)" in self.program_log(),
             20, "the missing program file was not told")
        time.sleep(0.5)
        self.assert_download_failed(update, proc, "not found (HTTP 404)")
        self.assertIsNone(self.desk.window_named("Error"))
        self.assertIsNone(proc.poll(), "the program ended")
        self.assertEqual(self.requests(), ["/Update.xml", "/Update.xml", "/velquist-1.7.0.6"])
        self.assert_untouched()

    def test_dripping_manifest_and_stalled_download_are_told_and_end(self):
        # Two programs side by side, so that the test waits about as long as
        # the longer time-out (60 s for the whole manifest), not both. The
        # first asks for a manifest that comes one byte every 0.5 s; the
        # second gets one that offers a file that stops after 1 MiB.
        self.stop_server()
        self.start_server("--once", "/Update.xml=/drip/1000")
        self.offer("stall/1048576", "1.7.0.6")
        dripping, drip_window = self.open_update_window(self.P)
        drip_log = self.stderr
        wait(lambda: "/Update.xml" in self.requests(), 20, "the manifest was not asked for")
        started = time.time()
        stalling, stall_window = self.open_update_window(self.P)
        self.window("Confirm", 30)
        time.sleep(0.5)
        self.desk.key("Return")

        wait(lambda: "/stall/1048576: HTTP status 200, 1048576 bytes received, stopped: "
             "the server went silent" in self.program_log(), 60, "the stalled download was not told")
        time.sleep(0.5)
        self.desk.x(["xdotool", "windowactivate", "--sync", str(stall_window)])
        time.sleep(0.5)
        self.assert_download_failed(stall_window, stalling, "the server went silent")

        wait(lambda: re.search(r"/Update.xml: HTTP status 200, \d+ bytes received, stopped: "
                               "the transfer took too long", self.program_log(drip_log)),
             90, "the dripping manifest was not given up")
        # The whole manifest may take 60 s, not less, however slowly it comes.
        self.assertGreater(time.time() - started, 50)
        time.sleep(0.5)
        self.desk.x(["xdotool", "windowactivate", "--sync", str(drip_window)])
        time.sleep(0.5)
        self.assert_first_line_alone_failed(drip_window)
        self.assertEqual(self.update_lines(dripping),
                         ["Contact update server : the transfer took too long"])

        for proc in (dripping, stalling):
            self.assertIsNone(proc.poll(), "a program ended")
        self.assertIsNone(self.desk.window_named("Error"))
        self.assertEqual(self.requests(), ["/Update.xml", "/Update.xml", "/stall/1048576"])
        self.assert_untouched()

    def test_program_file_named_with_its_version_finds_its_own_entry(self):
        dotted = os.path.join(self.app, "velquist-1.7.0.4")
        os.rename(self.P, dotted)
        release = os.path.join(self.www, "velquist-1.7.0.5")
        self.release_tool("manifest", "--name", "velquist-1.7.0.4", "--date", "2026-03-01",
                          os.path.join(self.www, "Update.xml"), release,
                          f"http://127.0.0.1:{ARGS.port}/velquist-1.7.0.5")
        old, _ = self.open_update_window(dotted)
        self.window("Confirm", 30)
        time.sleep(0.5)
        self.desk.key("Return")
        self.window("Information", 60)
        time.sleep(0.5)
        self.desk.key("Return")
        wait(lambda: old.poll() is not None, 20, "the old program did not end")
        started = wait(lambda: processes_running(dotted), 20, "the new program was not started")
        for pid in started:
            os.kill(pid, signal.SIGTERM)
        wait(lambda: not processes_running(dotted), 10, "the new program did not stop")
        self.assertEqual(read(dotted), self.new)
        self.assertEqual(read(dotted + ".1.7.0.4.old"), self.old)
        self.assertEqual(sorted(os.listdir(self.app)), ["velquist-1.7.0.4", "velquist-1.7.0.4.1.7.0.4.old"])
        self.assertEqual(self.requests(), ["/Update.xml", "/velquist-1.7.0.5"])

    def test_unwritable_install_is_told_before_anything_is_fetched(self):
        # As root (the test machines), the program runs as nobody in a folder
        # of root's, mode 0755. Where nobody does not exist (a user namespace
        # that maps root alone), it runs as root without any capability in a
        # folder of mode 0555; for any other user the folder's mode is enough.
        nobody = pwd.getpwnam("nobody").pw_uid
        with open("/proc/self/uid_map") as f:
            mapped = any(int(a) <= nobody < int(a) + int(n)
                         for a, _, n in (line.split() for line in f))
        if os.geteuid() == 0 and mapped:
            proc, update = self.open_update_window(self.P, as_user="nobody")
        else:
            os.chmod(self.app, 0o555)
            self.addCleanup(os.chmod, self.app, 0o755)
            proc, update = self.open_update_window(self.P, without_capabilities=os.geteuid() == 0)
        time.sleep(3)
        self.assert_first_line_alone_failed(update)
        self.assertIsNone(proc.poll(), "the program ended")
        self.assertEqual(self.requests(), [])
        self.assert_untouched()


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for option in ("program", "next", "older", "release", "key", "server"):
        ap.add_argument("--" + option, required=True)
    ap.add_argument("--port", type=int, required=True)
    ARGS, rest = ap.parse_known_args()
    reexec_in_network_namespace()
    if os.environ.get("VQ_NETNS"):
        bring_loopback_up()
    unittest.main(argv=[sys.argv[0]] + rest)
