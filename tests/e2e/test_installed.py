#!/usr/bin/env python3
"""The installed program: the files `cmake --install` puts under a prefix, and
the settings of a program whose folder its user cannot write or that lies in a
system folder."""
import json
import os
import pwd
import shutil
import subprocess
import sys
import struct
import tempfile
import time
import unittest
from xml.etree import ElementTree
import zlib

from vqtest.desktop import Desktop
from vqtest.processes import end

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
APP_ID = "com.quenlor.Velquist"
EXPECTED = [
    "bin/velquist", "bin/velquist-analyze", "bin/velquist-render", "bin/velquist-release",
    f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"share/icons/hicolor/48x48/apps/{APP_ID}.png",
    f"share/icons/hicolor/256x256/apps/{APP_ID}.png",
    "share/man/man1/velquist.1.gz", "share/man/man1/velquist-analyze.1.gz",
    "share/man/man1/velquist-render.1.gz", "share/man/man1/velquist-release.1.gz",
]


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vq-install-")
        os.chmod(cls.tmp, 0o755)
        cls.prefix = os.path.join(cls.tmp, "usr")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_files_desktop_entry_and_metainfo(self):
        for rel in EXPECTED:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, rel)), rel)
        for rel in EXPECTED[:4]:
            self.assertTrue(os.access(os.path.join(self.prefix, rel), os.X_OK), rel)
        r = subprocess.run(["desktop-file-validate",
                            os.path.join(self.prefix, EXPECTED[4])], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.strip(), "")  # not even a hint
        r = subprocess.run(["appstreamcli", "validate", "--no-net",
                            os.path.join(self.prefix, EXPECTED[5])], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for page in EXPECTED[-4:]:
            r = subprocess.run(["man", "--warnings", "-l", os.path.join(self.prefix, page)],
                               capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)
        # The installed program carries its version data.
        r = subprocess.run([os.path.join(self.prefix, "bin/velquist-release"), "info",
                            os.path.join(self.prefix, "bin/velquist")], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('"ProductName":"Velquist"', r.stdout)

    def test_metainfo_says_what_the_package_does(self):
        metainfo = ElementTree.parse(os.path.join(self.prefix, EXPECTED[5])).getroot()
        # One address: the about box links to http://, its InternalName, /.
        r = subprocess.run([os.path.join(self.prefix, "bin/velquist-release"), "info",
                            os.path.join(self.prefix, "bin/velquist")],
                           capture_output=True, text=True, check=True)
        host = json.loads(r.stdout)["strings"]["InternalName"]
        self.assertEqual(metainfo.findtext("url[@type='homepage']"), f"http://{host}/")
        # The installed program has no self-update; the package manager updates it.
        description = " ".join(metainfo.find("description").itertext()).split()
        text = " ".join(description)
        self.assertNotIn("updates itself", text)
        self.assertIn("package manager", text)
        self.assertIn("user's configuration folder", text)

    def save_config(self, desk, command, env, ini):
        """Starts command on desk, picks "Save config" (the menu's second item
        from the end) and waits until ini holds the whole save; the process."""
        proc = desk.start_program(command, env=env)
        win = desk.wait_window("Velquist")
        time.sleep(0.5)
        x, y, w, h = desk.geometry(win)
        desk.click(x + w // 2, y + h // 2, button=3)
        time.sleep(0.4)
        desk.key("Up")
        desk.key("Up")
        desk.key("Return")
        # The save writes key by key; the last one is "Loudness".
        deadline = time.time() + 20
        while time.time() < deadline:
            if os.path.exists(ini):
                with open(ini) as f:
                    if "Loudness=" in f.read():
                        break
            time.sleep(0.1)
        self.assertTrue(os.path.isfile(ini), "no settings in the configuration folder")
        with open(ini) as f:
            self.assertTrue(f.read().startswith("[velquist]\nTop="))
        return proc

    def test_settings_of_a_read_only_install_live_in_the_users_config_folder(self):
        nobody = pwd.getpwnam("nobody")
        home = os.path.join(self.tmp, "home")
        os.makedirs(home, exist_ok=True)
        os.chown(home, nobody.pw_uid, nobody.pw_gid)
        config = os.path.join(home, "config")
        ini = os.path.join(config, "velquist", "velquist.ini")
        desk = Desktop(1024, 768)
        self.addCleanup(desk.close)
        as_nobody = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                     "--clear-groups", "--"]
        env = {"HOME": home, "XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": home,
               "PULSE_SERVER": "unix:/nonexistent"}
        program = os.path.join(self.prefix, "bin/velquist")

        # First run: "Save config".
        proc = self.save_config(desk, as_nobody + [program], env, ini)
        self.assertFalse(os.path.exists(os.path.join(self.prefix, "bin", "velquist.ini")))
        self.assertEqual(os.stat(ini).st_uid, nobody.pw_uid)
        proc.terminate()
        proc.wait(10)

        # Second run loads them: a hidden title bar leaves a frame without a title.
        with open(ini) as f:
            text = f.read().replace("HideTitle=0", "HideTitle=1")
        with open(ini, "w") as f:
            f.write(text)
        desk.start_program(as_nobody + [program], env=env)
        win = desk.wait_window("Velquist")
        time.sleep(1.0)
        left, right, top, bottom = desk.frame_extents(win)
        self.assertLess(top, 5, "the title bar is still shown")

    @unittest.skipUnless(os.geteuid() == 0, "root's own run of a system program")
    def test_root_running_a_system_program_writes_no_settings_beside_it(self):
        # The installed program under /opt, which root may write: its settings
        # still go to root's configuration folder. The same program copied to
        # a folder elsewhere keeps them beside it.
        system = tempfile.mkdtemp(prefix="vq-system-", dir="/opt")
        self.addCleanup(shutil.rmtree, system, True)
        elsewhere = os.path.join(self.tmp, "copy")
        for folder in (os.path.join(system, "bin"), elsewhere):
            os.makedirs(folder, exist_ok=True)
            shutil.copy2(os.path.join(self.prefix, "bin/velquist"), folder)
        home = os.path.join(self.tmp, "root-home")
        config = os.path.join(home, "config")
        env = {"HOME": home, "XDG_CONFIG_HOME": config, "XDG_RUNTIME_DIR": home,
               "PULSE_SERVER": "unix:/nonexistent"}
        os.makedirs(home, exist_ok=True)
        desk = Desktop(1024, 768)
        self.addCleanup(desk.close)

        proc = self.save_config(desk, [os.path.join(system, "bin", "velquist")], env,
                                os.path.join(config, "velquist", "velquist.ini"))
        proc.terminate()
        proc.wait(10)
        self.assertEqual(os.listdir(os.path.join(system, "bin")), ["velquist"])

        proc = self.save_config(desk, [os.path.join(elsewhere, "velquist")], env,
                                os.path.join(elsewhere, "velquist.ini"))
        proc.terminate()
        proc.wait(10)

    def test_window_icon_from_the_installed_theme_or_built_in(self):
        """The window's icon (_NET_WM_ICON, what task lists show): the theme icon
        the desktop entry names, found where the data folders say, and the
        built-in picture where no theme has it."""
        icons = os.path.join(self.tmp, "icons")
        red = os.path.join(icons, "share", "icons", "hicolor", "48x48", "apps", f"{APP_ID}.png")
        os.makedirs(os.path.dirname(red))
        painter = os.path.join(BUILD, "buildtools", "velquist-paint-icon")
        subprocess.run([painter, red, "48", "#ff0000"], check=True)
        built_in = os.path.join(icons, "built-in-32.png")
        subprocess.run([painter, built_in, "32"], check=True)
        installed = os.path.join(self.prefix, "share/icons/hicolor/48x48/apps", f"{APP_ID}.png")
        cases = [  # data folders, icon size, the picture it shows
            (os.path.join(icons, "share"), 48, [0xffff0000] * 48 * 48),
            (os.path.join(self.prefix, "share"), 48, png_argb(installed)),
            (os.path.join(icons, "empty"), 32, png_argb(built_in)),
        ]
        desk = Desktop(1024, 768)
        self.addCleanup(desk.close)
        program = os.path.join(self.prefix, "bin/velquist")
        for data_dirs, size, picture in cases:
            with self.subTest(data_dirs=data_dirs):
                env = {"XDG_DATA_DIRS": data_dirs + ":/usr/share", "HOME": self.tmp,
                       "PULSE_SERVER": "unix:/nonexistent"}
                proc = desk.start_program([program], env=env)
                self.addCleanup(end, proc)
                win = desk.wait_window("Velquist")
                time.sleep(0.5)
                shown = window_icons(desk, win)
                self.assertIn(size, shown, sorted(shown))
                self.assertTrue(same_picture(shown[size], picture))
                end(proc)
                deadline = time.time() + 10
                while desk.window_named("Velquist") and time.time() < deadline:
                    time.sleep(0.1)


def window_icons(desk, win):
    """The window's _NET_WM_ICON: {size: ARGB pixels} of its square pictures."""
    out = desk.x(["xprop", "-notype", "-id", str(win), "32c", "_NET_WM_ICON"]).decode()
    numbers = [int(n) for n in out.partition("=")[2].replace(",", " ").split()]
    icons, i = {}, 0
    while i + 2 <= len(numbers):
        w, h = numbers[i], numbers[i + 1]
        if w == h:
            icons[w] = numbers[i + 2:i + 2 + w * h]
        i += 2 + w * h
    return icons


def png_argb(path):
    """The pixels of a PNG file in 8-bit RGBA without interlace (as Qt and the
    icons in data/ write them) as ARGB numbers."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytes(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            predictor = [0, a, b, (a + b) // 2,
                         min((a, b, c), key=lambda v: abs(a + b - c - v))][kind]
            line[i] = (line[i] + predictor) & 0xff
        rows.append(bytes(line))
        prev = line
    rgba = b"".join(rows)
    return [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
            for i in range(0, len(rgba), 4)]


def same_picture(a, b):
    """Equal pixel for pixel, colours within the rounding of a premultiplied
    copy where a pixel is partly transparent; unseen colours of transparent ones aside."""
    def channels(p):
        return [(p >> s) & 0xff for s in (24, 16, 8, 0)]
    if len(a) != len(b):
        return False
    for p, q in zip(a, b):
        pa, qa = channels(p), channels(q)
        if pa[0] != qa[0]:
            return False
        limit = 0 if pa[0] == 255 else 255 // max(pa[0], 1) + 1
        if pa[0] and any(abs(x - y) > limit for x, y in zip(pa[1:], qa[1:])):
            return False
    return True


if __name__ == "__main__":
    unittest.main()
