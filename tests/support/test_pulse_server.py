#!/usr/bin/env python3
"""The sound-server harness's serve mode, as the C++ tests drive it
(tests/support/PrivateSoundServer.cpp): the environment it prints, its
commands and answers, and what it leaves behind when its input closes."""
import json
import os
import subprocess
import sys
import unittest

KINDS = ("pulseaudio", "pipewire")


class Serve:
    """python3 -m vqtest.pulse_server serve, one command at a time."""

    def __init__(self, kind):
        self.process = subprocess.Popen(
            [sys.executable, "-m", "vqtest.pulse_server", "serve", "--kind", kind],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.setup = json.loads(self.process.stdout.readline())

    def __call__(self, *words):
        self.process.stdin.write("\t".join(words) + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        return reply["ok"], reply["out"]

    def close(self):
        self.process.stdin.close()
        status = self.process.wait(timeout=60)
        self.process.stdout.close()
        return status


class ServeMode(unittest.TestCase):
    def serve(self, kind):
        s = Serve(kind)
        self.addCleanup(lambda: s.process.poll() is not None or s.close())
        return s

    def test_environment_points_at_the_private_socket(self):
        for kind in KINDS:
            with self.subTest(kind):
                s = self.serve(kind)
                d, env = s.setup["dir"], s.setup["env"]
                self.assertTrue(os.path.isdir(d))
                self.assertEqual(env["PULSE_SERVER"], "unix:" + os.path.join(d, "pulse", "native"))
                self.assertEqual(env["XDG_RUNTIME_DIR"], d)
                self.assertEqual("DBUS_SESSION_BUS_ADDRESS" in env, kind == "pipewire")
                self.assertNotIn("DISPLAY", env)

    def test_start_stop_start_and_module_lookup(self):
        for kind in KINDS:
            with self.subTest(kind):
                s = self.serve(kind)
                self.assertEqual(s("start", "module-null-sink sink_name=first"), (True, ""),
                                 s("log"))
                self.assertEqual(s("pactl", "get-default-sink"), (True, "first"))
                ok, module = s("module-with", "sink_name=first")
                self.assertTrue(ok)
                self.assertTrue(module.isdigit(), module)
                self.assertEqual(s("module-with", "sink_name=nothing"), (True, ""))
                self.assertEqual(s("restart-session-manager"), (True, ""))
                self.assertEqual(s("stop"), (True, ""))
                ok, _ = s("pactl", "info")
                self.assertFalse(ok)
                self.assertEqual(s("start", "module-null-sink sink_name=second"), (True, ""),
                                 s("log"))
                self.assertEqual(s("pactl", "get-default-sink"), (True, "second"))

    def test_failures_answer_instead_of_ending(self):
        s = self.serve("pulseaudio")
        ok, out = s("start", "module-null-sink sink_name=a", "module-that-does-not-exist")
        self.assertFalse(ok)
        self.assertIn("pactl load-module module-that-does-not-exist", out)
        self.assertEqual(s("no-such-command"), (False, "unknown command: no-such-command"))
        self.assertFalse(s("module-with")[0])  # its argument missing
        self.assertEqual(s("stop"), (True, ""))
        ok, out = s("pactl", "info")
        self.assertFalse(ok)
        self.assertIn("pactl info: ", out)
        self.assertEqual(s("start", "module-null-sink sink_name=a"), (True, ""), s("log"))

    def test_closed_input_ends_everything(self):
        for kind in KINDS:
            with self.subTest(kind):
                s = self.serve(kind)
                self.assertEqual(s("start"), (True, ""), s("log"))
                env = dict(os.environ, **s.setup["env"])
                self.assertEqual(s.close(), 0)
                self.assertFalse(os.path.exists(s.setup["dir"]))
                info = subprocess.run(["pactl", "info"], env=env, capture_output=True, timeout=20)
                self.assertNotEqual(info.returncode, 0)


if __name__ == "__main__":
    unittest.main()
