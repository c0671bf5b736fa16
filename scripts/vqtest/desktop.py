"""A private X desktop for whole-program tests: Xvfb with a real window
manager, screenshots, and xdotool to drive the mouse and the keyboard.
Everything started here is stopped again by close()."""
import os
import shutil
import subprocess
import tempfile
import time

from vqtest.accessible import BUS_LAUNCHER_ARGV, wait_bus
from vqtest.processes import end

# The window managers a desktop can run, each as its Debian package starts it
# on a bare X server. dbus: it needs a session bus (a private one is started).
WINDOW_MANAGERS = {
    "openbox": {"argv": ["openbox", "--sm-disable"], "dbus": False},
    "xfwm4": {"argv": ["xfwm4", "--compositor=off", "--sm-client-disable"], "dbus": True},
    # GNOME's window manager in its X11 mode, replacing nothing but taking the display.
    "mutter": {"argv": ["mutter", "--x11", "--replace", "--sm-disable"], "dbus": True},
}


class Desktop:
    """wm: an entry of WINDOW_MANAGERS, or None for a bare X server (for a
    nested compositor, which draws its own windows). accessibility: a session
    bus with the accessibility bus, which screen readers read
    (vqtest.accessible)."""

    def __init__(self, width=1280, height=800, wm="openbox", accessibility=False):
        self.width, self.height = width, height
        self.wm = wm
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="vq-desktop-")
        os.chmod(self.tmp, 0o700)
        # Xvfb picks a free display itself and writes its number to a pipe, so
        # desktops started at the same time never share one. -noreset keeps the
        # display when the last client leaves.
        read_end, write_end = os.pipe()
        self._start(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                    env=dict(os.environ), pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.tmp,
                        HOME=self.tmp, XDG_CONFIG_HOME=os.path.join(self.tmp, "config"))
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        self.wm_proc = None
        if accessibility or (wm and WINDOW_MANAGERS[wm]["dbus"]):
            self._start_session_bus()
        if accessibility:
            self._start(BUS_LAUNCHER_ARGV)
            try:
                wait_bus(self.env)
            except TimeoutError:
                self.close()
                raise
        if wm is None:
            return
        try:
            self.start_window_manager()
        except (TimeoutError, RuntimeError):
            self.close()
            raise

    def start_window_manager(self):
        """Starts the desktop's window manager and waits until it has taken the
        display. A manager now and then gives up right after starting on a busy
        machine: it is started again, a few times at most."""
        for attempt in range(3):
            wm_log = open(os.path.join(self.tmp, f"{self.wm}-{attempt}.log"), "w")
            proc = self._start(WINDOW_MANAGERS[self.wm]["argv"], stderr=wm_log)
            wm_log.close()
            self._wait(lambda: proc.poll() is not None or self.wm_running(), 60,
                       f"{self.wm} did not start")
            if proc.poll() is None:
                self.wm_proc = proc
                return
        with open(os.path.join(self.tmp, f"{self.wm}-2.log")) as f:
            message = f.read()[-500:]
        raise RuntimeError(f"{self.wm} did not start: " + message)

    def stop_window_manager(self, kill=False):
        """Ends the window manager, terminated (its own shutdown) or killed (a
        crash), and waits until the display has none."""
        if kill:
            self.wm_proc.kill()
        else:
            self.wm_proc.terminate()
        self.wm_proc.wait(10)
        self.wm_proc = None
        self._wait(lambda: not self.wm_running(), 10, f"{self.wm} left its check window")

    def wm_running(self):
        """Whether a window manager's check window is on the display."""
        out = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])
        if b"window id #" not in out:
            return False
        check = out.split(b"#")[-1].split()[0].decode()
        return b"_NET_WM_NAME(" in self.x(["xprop", "-id", check, "_NET_WM_NAME"])

    def _start_session_bus(self):
        """A private D-Bus session bus on a socket in the desktop's folder."""
        read_end, write_end = os.pipe()
        address = "unix:path=" + os.path.join(self.tmp, "bus")
        self._start(["dbus-daemon", "--session", "--nofork", "--address=" + address,
                     f"--print-address={write_end}"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            printed = f.readline().strip()
        if not printed:
            self.close()
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = printed

    def _start(self, argv, **kw):
        env = kw.pop("env", None)
        p = subprocess.Popen(argv, env=env if env is not None else self.env, stdout=subprocess.DEVNULL,
                             stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.procs.append(p)
        return p

    @staticmethod
    def _wait(cond, timeout, message):
        end = time.time() + timeout
        while time.time() < end:
            if cond():
                return
            time.sleep(0.05)
        raise TimeoutError(message)

    def x(self, argv, check=False):
        r = subprocess.run(argv, env=self.env, capture_output=True, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError(f"{argv}: {r.stderr.decode()}")
        return r.stdout

    def start_program(self, argv, env=None, stderr=None):
        """Starts a program on this desktop; it is stopped by close() if still running."""
        e = dict(self.env, **(env or {}))
        return self._start(argv, env=e, stderr=stderr or subprocess.DEVNULL)

    def wait_window(self, name, timeout=15):
        """The X window id of the first managed window whose title is name."""
        found = []

        def look():
            for w in self.client_windows():
                if self.x(["xdotool", "getwindowname", str(w)]).decode().strip() == name:
                    found.append(w)
                    return True
            return False
        self._wait(look, timeout, f"no window named {name!r}")
        return found[0]

    def window_named(self, name):
        """The first managed window whose title is name, or None."""
        for w in self.client_windows():
            if self.x(["xdotool", "getwindowname", str(w)]).decode().strip() == name:
                return w
        return None

    def popups(self, name="Velquist", main=None):
        """The top-left corners of the viewable windows named name that sit
        straight on the root window, main left out: a program's open menus."""
        out = self.x(["xwininfo", "-root", "-children"]).decode()
        corners = []
        for line in out.splitlines():
            fields = line.split()
            if not fields or not fields[0].startswith("0x") or int(fields[0], 16) == main:
                continue
            if f'"{name}":' in line and b"IsViewable" in self.x(["xwininfo", "-id", fields[0]]):
                size = line.split(")")[-1].split()[0]  # WxH+X+Y
                x, y = size.split("+")[1:3]
                corners.append((int(x), int(y)))
        return corners

    def wait_popups(self, count, timeout=10, **kw):
        """Waits until at least count menus are open (popups())."""
        self._wait(lambda: len(self.popups(**kw)) >= count, timeout,
                   f"fewer than {count} menus opened")

    def client_windows(self):
        out = self.x(["xprop", "-root", "_NET_CLIENT_LIST"]).decode()
        return [int(w, 16) for w in out.split("#")[-1].replace(",", " ").split() if w.startswith("0x")]

    def geometry(self, window):
        """The client area of a window in screen coordinates: (x, y, width, height)."""
        out = self.x(["xwininfo", "-id", str(window)]).decode()
        v = {}
        for line in out.splitlines():
            if ":" in line:
                k, _, val = line.strip().partition(":")
                v[k.strip()] = val.strip()
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]),
                int(v["Width"]), int(v["Height"]))

    def framed(self, window):
        """Whether the window manager has put the window into a frame window."""
        tree = self.x(["xwininfo", "-children", "-id", str(window)]).decode()
        return "Parent window id:" in tree and "(the root window)" not in tree.split(
            "Parent window id:")[1].splitlines()[0]

    def frame_extents(self, window):
        """The window manager's frame around a window: (left, right, top, bottom);
        none when the window is not inside a frame (whatever the manager left
        in _NET_FRAME_EXTENTS)."""
        out = self.x(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]).decode()
        if "=" not in out or not self.framed(window):
            return (0, 0, 0, 0)
        return tuple(int(n) for n in out.split("=")[1].split(","))

    def key(self, *keys, window=None):
        args = ["xdotool", "key"] + (["--window", str(window)] if window else []) + list(keys)
        self.x(args, check=True)

    def click(self, x, y, button=1):
        self.x(["xdotool", "mousemove", str(x), str(y), "click", str(button)], check=True)

    def screenshot(self, path=None):
        """The whole screen as a PNG file; returns its path."""
        path = path or os.path.join(self.tmp, f"shot-{time.time():.3f}.png")
        self.x(["import", "-window", "root", path], check=True)
        return path

    def pixel(self, png, x, y):
        """(r, g, b) of one pixel of a PNG made by screenshot()."""
        out = subprocess.run(["convert", png, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                             capture_output=True, check=True).stdout.decode()
        rgb = out.splitlines()[1].split("(")[1].split(")")[0].split(",")[:3]
        return tuple(int(float(c)) for c in rgb)

    def close(self):
        for p in reversed(self.procs):
            end(p, 5)
        shutil.rmtree(self.tmp, ignore_errors=True)


def exited(proc, timeout=3):
    """Whether proc ends within timeout seconds."""
    try:
        proc.wait(timeout)
        return True
    except subprocess.TimeoutExpired:
        return False
