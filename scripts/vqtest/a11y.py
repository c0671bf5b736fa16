"""A private accessibility bus for whole-program tests, and the tree of an
application read through AT-SPI as a screen reader reads it.

AccessibilityBus starts a D-Bus session bus of its own and, on it,
at-spi-bus-launcher with accessibility turned on (the setting a desktop's
"assistive technologies" switch writes), which starts the accessibility bus
and the AT-SPI registry. A program started with bus.env finds it and
publishes its accessible objects there. close() stops everything.

The tree is read by /usr/bin/python3 (python3-gi with gir1.2-atspi-2.0) in a
child process, so that the caller's interpreter needs neither and each read
sees the bus afresh:

  /usr/bin/python3 -m vqtest.a11y tree APPLICATION

prints one JSON list of the application's accessible objects, depth first:
{"name", "role", "description", "states": [...], "depth", and for objects
with a value "value", "minimum", "maximum"}; exit status 3 while no
application of that name is on the bus. Popup menus are no part of an
application's tree; a screen reader learns of them, as of every change,
from events:

  /usr/bin/python3 -m vqtest.a11y events TYPE...

prints "ready" once it listens, then one JSON line per event of the given
types ("object:state-changed:focused", "object:property-change"):
{"type", "detail1", "name", "role", "description"} of its source, until its
standard input closes."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from vqtest.processes import end

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
READER = "/usr/bin/python3"


class AccessibilityBus:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vq-a11y-")
        os.chmod(self.dir, 0o700)
        self.procs = []
        self.listeners = []
        self.env = {"XDG_RUNTIME_DIR": self.dir}
        base = dict(os.environ, **self.env)
        read_end, write_end = os.pipe()
        self._start(["dbus-daemon", "--session", "--nofork",
                     "--address=unix:path=" + os.path.join(self.dir, "bus"),
                     f"--print-address={write_end}"], base, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            address = f.readline().strip()
        if not address:
            self.close()
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self._start([LAUNCHER, "--launch-immediately", "--a11y=1"], dict(base, **self.env))
        deadline = time.monotonic() + 15
        while not self._bus_answers():
            if time.monotonic() > deadline:
                self.close()
                raise RuntimeError("the accessibility bus did not come up")
            time.sleep(0.1)

    def _start(self, argv, env, **kw):
        p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             stdin=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    def _bus_answers(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           env=dict(os.environ, **self.env), capture_output=True, timeout=10)
        return r.returncode == 0

    def tree(self, application, timeout=20):
        """The application's accessible objects (see the module's text); waits
        up to timeout seconds for the application to appear on the bus."""
        env = dict(os.environ, **self.env)
        env["PYTHONPATH"] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        deadline = time.monotonic() + timeout
        while True:
            r = subprocess.run([READER, "-m", "vqtest.a11y", "tree", application], env=env,
                               capture_output=True, text=True, timeout=60)
            if r.returncode == 0:
                return json.loads(r.stdout)
            if r.returncode != 3 or time.monotonic() > deadline:
                raise RuntimeError(f"no tree of {application}: {r.stderr.strip()}")
            time.sleep(0.3)

    def listen(self, *types):
        """A listener for events of these types, already listening: its
        events() are those received so far; stopped by close() at the latest."""
        return EventListener(self, types)

    def close(self):
        for listener in self.listeners:
            listener.close()
        for p in reversed(self.procs):
            end(p, 5)
        shutil.rmtree(self.dir, ignore_errors=True)


class EventListener:
    def __init__(self, bus, types):
        env = dict(os.environ, **bus.env)
        env["PYTHONPATH"] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.proc = subprocess.Popen([READER, "-m", "vqtest.a11y", "events", *types], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.reader = None
        bus.listeners.append(self)
        if self.proc.stdout.readline().strip() != "ready":
            self.close()
            raise RuntimeError("the event listener did not start")
        self.received = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.received.append(json.loads(line))

    def events(self):
        return list(self.received)

    def close(self):
        self.proc.stdin.close()
        end(self.proc, 5)
        if self.reader:
            self.reader.join(5)
        self.proc.stdout.close()

    def wait_for(self, match, timeout=10, since=0):
        """The first event from the since-th on for which match(event) holds,
        waited for; None at the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = next((e for e in self.events()[since:] if match(e)), None)
            if found:
                return found
            time.sleep(0.05)
        return None


def find(tree, name):
    """The first object of a tree (as AccessibilityBus.tree gives it) named name, or None."""
    return next((o for o in tree if o["name"] == name), None)


def _dump(application):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    desktop = Atspi.get_desktop(0)
    apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    app = next((a for a in apps if a is not None and a.get_name() == application), None)
    if app is None:
        sys.exit(3)
    out = []

    def walk(obj, depth):
        node = {"name": obj.get_name() or "", "role": obj.get_role_name(),
                "description": obj.get_description() or "", "depth": depth,
                "states": [Atspi.StateType(s).value_nick for s in obj.get_state_set().get_states()]}
        value = obj.get_value_iface()
        if value is not None:
            node.update(value=value.get_current_value(), minimum=value.get_minimum_value(),
                        maximum=value.get_maximum_value())
        out.append(node)
        for i in range(obj.get_child_count()):
            child = obj.get_child_at_index(i)
            if child is not None:
                walk(child, depth + 1)

    walk(app, 0)
    print(json.dumps(out))


def _listen(types):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    def received(event):
        source = event.source
        print(json.dumps({"type": event.type, "detail1": event.detail1,
                          "name": source.get_name() or "", "role": source.get_role_name(),
                          "description": source.get_description() or ""}), flush=True)

    listener = Atspi.EventListener.new(received)
    for t in types:
        listener.register(t)
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *_: loop.quit() if not sys.stdin.readline() else True)
    print("ready", flush=True)
    loop.run()


if __name__ == "__main__":
    if sys.argv[1:2] == ["tree"] and len(sys.argv) == 3:
        _dump(sys.argv[2])
    elif sys.argv[1:2] == ["events"] and len(sys.argv) > 2:
        _listen(sys.argv[2:])
    else:
        sys.exit("usage: python3 -m vqtest.a11y tree APPLICATION | events TYPE...")
