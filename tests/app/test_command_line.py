#!/usr/bin/env python3
"""velquist --help, --version and wrong arguments on a terminal: answered
before the application starts, so no display is needed."""
import os
import subprocess
import sys
import unittest

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist"
RELEASE_TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist-release"
FILE_VERSION = sys.argv.pop(1) if len(sys.argv) > 1 else "1.7.0.4"

# No display of any kind, and no platform chosen.
ENV = {k: v for k, v in os.environ.items()
       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}


def run(*args):
    return subprocess.run([PROGRAM, *args], env=ENV, capture_output=True, text=True, timeout=30)


class CommandLine(unittest.TestCase):
    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["-platform", "xcb", "--help"], ["--help", "--bogus"]):
            with self.subTest(args):
                r = run(*args)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertTrue(r.stdout.startswith("usage: velquist "), r.stdout)
                self.assertIn("--version", r.stdout)
        r = run("--version")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertEqual(r.stdout, f"Velquist {FILE_VERSION}\n")
        # The same FileVersion that the program file's version data holds.
        info = subprocess.run([RELEASE_TOOL, "info", PROGRAM], capture_output=True, text=True)
        self.assertIn(f'"FileVersion":"{FILE_VERSION}"', info.stdout)

    def test_wrong_arguments_give_one_line_and_status_2(self):
        cases = [
            (["--bogus"], "unknown option '--bogus'"),
            (["-x"], "unknown option '-x'"),
            (["--versions"], "unknown option '--versions'"),
            (["-reverse=1"], "unknown option '-reverse=1'"),  # a Qt switch takes no value
            (["file.txt"], "unexpected argument 'file.txt'"),
            (["-style", "fusion", "--nope"], "unknown option '--nope'"),
        ]
        for args, text in cases:
            with self.subTest(args):
                r = run(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, "")
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("velquist: "), lines[0])
                self.assertIn(text, lines[0])


if __name__ == "__main__":
    unittest.main()
