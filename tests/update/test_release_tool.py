#!/usr/bin/env python3
"""velquist-release keygen, sign, verify and manifest on real files."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin/velquist-release"
FIXTURES = sys.argv.pop(1) if len(sys.argv) > 1 else "build/tests/fixtures"


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def write(path, data, mode="w"):
    with open(path, mode) as f:
        f.write(data)


def run(*args, umask=None):
    def pre():
        if umask is not None:
            os.umask(umask)
    return subprocess.run([TOOL, *args], capture_output=True, text=True, preexec_fn=pre, timeout=60)


class ReleaseTool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vq-release-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.sec, self.pub = self.path("key.sec"), self.path("key.pub")
        r = run("keygen", self.sec, self.pub)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.keygen_out = r.stdout

    def path(self, name):
        return os.path.join(self.dir, name)

    def program(self, name="velquist", fixture="vq_fixture_next_release", sign=True):
        p = self.path(name)
        shutil.copy(os.path.join(FIXTURES, fixture), p)
        if sign:
            r = run("sign", self.sec, p)
            self.assertEqual(r.returncode, 0, r.stderr)
        return p

    def test_keygen(self):
        self.assertEqual(os.stat(self.sec).st_mode & 0o777, 0o600)
        secret = read(self.sec).strip()
        public = read(self.pub).strip()
        self.assertRegex(secret, r"^[0-9a-f]{128}$")
        self.assertRegex(public, r"^[0-9a-f]{64}$")
        self.assertEqual(secret[64:], public)  # libsodium keeps the public key in the secret one
        self.assertIn(public, self.keygen_out)
        self.assertNotIn(secret[:64], self.keygen_out)
        # Never replaces a secret key, whatever the umask.
        r = run("keygen", self.sec, self.path("other.pub"), umask=0)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(read(self.sec).strip(), secret)
        self.assertFalse(os.path.exists(self.path("other.pub")))
        r = run("keygen", self.path("open.sec"), self.path("open.pub"), umask=0)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.stat(self.path("open.sec")).st_mode & 0o777, 0o600)

    def test_sign_keeps_the_program_runnable(self):
        p = self.program(sign=False)
        size = os.path.getsize(p)
        r = run("sign", self.sec, p)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("version 1.7.0.5", r.stdout)
        self.assertNotIn(read(self.sec).strip()[:64], r.stdout + r.stderr)
        self.assertEqual(os.path.getsize(p), size + 96)
        self.assertEqual(subprocess.run([p]).returncode, 0)
        self.assertIn('"FileVersion":"1.7.0.5"', run("info", p).stdout)
        r = run("sign", self.sec, p)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("already signed", r.stderr)
        self.assertEqual(os.path.getsize(p), size + 96)

    def test_sign_refusals(self):
        cases = [
            ("no version data", self.program("plain", "vq_fixture_plain", sign=False), self.sec, 2),
            ("another product", self.program("other", "vq_fixture_other_product", sign=False), self.sec, 2),
            ("public key given", self.program("p", sign=False), self.pub, 1),
            ("missing key file", self.program("q", sign=False), self.path("none.sec"), 1),
        ]
        for what, program, key, status in cases:
            with self.subTest(what):
                before = read(program, "rb")
                r = run("sign", key, program)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(read(program, "rb"), before)

    def test_verify(self):
        p = self.program()
        self.assertEqual(run("verify", self.pub, p).returncode, 0)
        other_sec, other_pub = self.path("o.sec"), self.path("o.pub")
        run("keygen", other_sec, other_pub)
        tampered = self.path("tampered")
        data = bytearray(read(p, "rb"))
        data[len(data) // 3] ^= 0x40
        write(tampered, data, "wb")
        unsigned = self.program("unsigned", sign=False)
        for what, key, program, message in [("another key", other_pub, p, "bad signature"),
                                            ("tampered", self.pub, tampered, "bad signature"),
                                            ("unsigned", self.pub, unsigned, "not signed")]:
            with self.subTest(what):
                r = run("verify", key, program)
                self.assertEqual(r.returncode, 3)
                self.assertIn(message, r.stderr)

    def manifest(self, *args):
        return run("manifest", "--date", "2026-03-01", *args)

    def test_manifest_new_and_updated(self):
        xml = self.path("Update.xml")
        p = self.program()
        r = self.manifest(xml, p, "http://updates.example/velquist-1.7.0.5")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read(xml),
                         '<?xml version="1.0" encoding="ISO-8859-1"?>\n<QUENLOR>\n'
                         '  <PROGRAM NAME="velquist">\n'
                         '    <VERSION>1.7.0.5</VERSION>\n'
                         '    <FILENAME>http://updates.example/velquist-1.7.0.5</FILENAME>\n'
                         '    <DATETIME>2026-03-01</DATETIME>\n'
                         '  </PROGRAM>\n</QUENLOR>\n')

        # Another program is added; text around the entries is kept.
        with open(xml, "r+") as f:
            text = f.read().replace("<QUENLOR>\n", "<QUENLOR>\n  <?note kept?>\n")
            f.seek(0)
            f.write(text)
            f.truncate()
        r = self.manifest("--name", "meter2", xml, p, "https://updates.example/m2")
        self.assertEqual(r.returncode, 0, r.stderr)
        text = read(xml)
        self.assertIn("<?note kept?>", text)
        self.assertIn('<PROGRAM NAME="meter2">', text)
        self.assertLess(text.index('NAME="velquist"'), text.index('NAME="meter2"'))

        # The same program again: its entry is replaced in place.
        r = run("manifest", "--date", "2026-04-01", xml, p, "http://mirror.example/v")
        self.assertEqual(r.returncode, 0, r.stderr)
        updated = read(xml)
        self.assertEqual(updated.count('<PROGRAM NAME="velquist">'), 1)
        self.assertIn("<FILENAME>http://mirror.example/v</FILENAME>", updated)
        self.assertIn("<DATETIME>2026-04-01</DATETIME>", updated)
        self.assertEqual(updated.split('<PROGRAM NAME="meter2">')[1], text.split('<PROGRAM NAME="meter2">')[1])

    def test_manifest_with_comments_and_other_markup(self):
        """Every manifest the program reads is accepted; only the entry changes."""
        p = self.program()
        entry = ('<PROGRAM NAME="velquist">\n'
                 '    <VERSION>1.7.0.5</VERSION>\n'
                 '    <FILENAME>http://h/v</FILENAME>\n'
                 '    <DATETIME>2026-03-01</DATETIME>\n'
                 '  </PROGRAM>')
        old = ('<PROGRAM NAME="velquist"><!-- was 1.7.0.4 --><VERSION>1.7.0.4</VERSION>'
               '<FILENAME>http://h/old</FILENAME><DATETIME>x</DATETIME></PROGRAM>')
        other = '<PROGRAM NAME="meter2"><VERSION>2.0</VERSION><FILENAME>http://h/m2</FILENAME></PROGRAM>'
        cases = [
            # (what, before, after)
            ("comment before the root",
             "<!-- maker's list -->\n<QUENLOR>\n" + other + "\n</QUENLOR>\n",
             "<!-- maker's list -->\n<QUENLOR>\n" + other + "\n  " + entry + "\n</QUENLOR>\n"),
            ("comment inside the root",
             "<QUENLOR>\n  <!-- programs -->\n" + other + "\n</QUENLOR>",
             "<QUENLOR>\n  <!-- programs -->\n" + other + "\n  " + entry + "\n</QUENLOR>"),
            ("comment with markup in it",
             '<QUENLOR><!-- <PROGRAM NAME="velquist"> --></QUENLOR>',
             '<QUENLOR><!-- <PROGRAM NAME="velquist"> -->  ' + entry + "\n</QUENLOR>"),
            ("comment inside the entry that is replaced",
             "<QUENLOR>\n  " + old + "\n  " + other + "\n</QUENLOR>\n",
             "<QUENLOR>\n  " + entry + "\n  " + other + "\n</QUENLOR>\n"),
            ("declaration, empty element and an entry nested deeper",
             '<?xml version="1.0"?>\n<!DOCTYPE quenlor>\n<QUENLOR><MIRRORS/><GROUP>' + old +
             "</GROUP></QUENLOR>",
             '<?xml version="1.0"?>\n<!DOCTYPE quenlor>\n<QUENLOR><MIRRORS/><GROUP>' + entry +
             "</GROUP></QUENLOR>"),
            ("root never closed",
             "<QUENLOR>\n  " + other,
             "<QUENLOR>\n  " + other + "\n  " + entry + "\n"),
        ]
        for what, before, after in cases:
            with self.subTest(what):
                xml = self.path("Update.xml")
                write(xml, before)
                r = self.manifest(xml, p, "http://h/v")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(read(xml), after)
                # Written again, it stays the same.
                r = self.manifest(xml, p, "http://h/v")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(read(xml), after)

    def test_manifest_refusals(self):
        xml = self.path("Update.xml")
        other = self.path("Other.xml")
        write(other, "<html><body>not a manifest</body></html>\n")
        signed = self.program()
        cases = [
            ("unsigned program", xml, self.program("unsigned", sign=False), "http://h/v", [], 3),
            ("no version data", xml, self.program("plain", "vq_fixture_plain", sign=False), "http://h/v", [], 2),
            ("not an http address", xml, signed, "ftp://h/v", [], 1),
            ("markup in a value", xml, signed, "http://h/<v>", [], 1),
            ("quote in the name", xml, signed, "http://h/v", ["--name", 'a"b'], 1),
            ("document without QUENLOR", other, signed, "http://h/v", [], 1),
        ]
        for what, target, program, url, extra, status in cases:
            with self.subTest(what):
                before = read(target) if os.path.exists(target) else None
                r = self.manifest(*extra, target, program, url)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(read(target) if os.path.exists(target) else None, before)


if __name__ == "__main__":
    unittest.main()
