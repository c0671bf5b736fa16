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
import tempfile
import time
import unittest
from xml.etree import ElementTree

from vqtest.desktop import Desktop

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
        # The save writes key by key; the last one is "LogoVisible".
        deadline = time.time() + 20
        while time.time() < deadline:
            if os.path.exists(ini):
                with open(ini) as f:
                    if "LogoVisible=" in f.read():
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

if __name__ == "__main__":
    unittest.main()
