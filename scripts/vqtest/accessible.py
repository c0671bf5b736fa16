"""What a screen reader reads of a program through AT-SPI, as Qt's
accessibility bridge shows it: the accessible objects of its windows (names,
states, places on the screen, descriptions, values), each time a menu item
gets the focus the menu it is in, and the events a screen reader listens to.

The desktop needs a session bus with the accessibility bus
(Desktop(accessibility=True)), which starts with accessibility turned on,
as a desktop's "assistive technologies" switch leaves it
(set_accessibility turns it off and on again). A Qt program shows itself
there when it finds the switch on at its start, or whenever it is started
with PROGRAM_ENV. Qt keeps popup menus out of an application's tree, so they
are read from the focus events, as screen readers do.

AT-SPI is read through GObject introspection (python3-gi, gir1.2-atspi-2.0),
which Debian installs for its own python3: by a child process on an
interpreter that has it. An object (OBJECT) is read as the JSON object
{"role", "name", "description", "states", "extents": [x, y, w, h],
"children": [OBJECT...]}, with "value", "minimum" and "maximum" for an
object that has a value.

  python3 -m vqtest.accessible tree PID

prints the tree of the application of that process (null while there is none).

  python3 -m vqtest.accessible focus

prints "ready" once it listens, then one JSON line a focus event:
{"focused": NAME, "menu": OBJECT} (the menu with its items). It ends when its
standard input closes.

  python3 -m vqtest.accessible events TYPE...

prints "ready" once it listens, then one JSON line an event of these types
("object:property-change", "object:state-changed:focused"):
{"type", "detail1", "name", "role", "description"} of its source. It ends
when its standard input closes."""
import json
import os
import queue
import subprocess
import sys
import threading
import time

PROGRAM_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# The launcher on a desktop's session bus, accessibility turned on.
BUS_LAUNCHER_ARGV = [BUS_LAUNCHER, "--launch-immediately", "--a11y=1"]


def _bus(env, *call):
    return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                           "/org/a11y/bus", *call], env=env, capture_output=True, timeout=10)


def _has_owner(env, name):
    r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        "string:" + name], env=env, capture_output=True, text=True, timeout=10)
    return r.returncode == 0 and "boolean true" in r.stdout


def wait_bus(env, timeout=15):
    """Waits until the launcher started on the desktop (its environment env)
    owns the accessibility bus's name. Asked through the session bus's own
    NameHasOwner, which starts nothing: a call to the launcher before it owns
    its name would have the session bus start a second launcher, without
    --a11y=1, that may win the name and leave accessibility off."""
    deadline = time.monotonic() + timeout
    while not _has_owner(env, "org.a11y.Bus"):
        if time.monotonic() > deadline:
            raise TimeoutError("the accessibility bus did not come up")
        time.sleep(0.1)


def set_accessibility(env, on):
    """Turns the desktop's accessibility switch on or off (org.a11y.Status
    IsEnabled): what a program started afterwards finds."""
    r = _bus(env, "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
             "string:IsEnabled", f"variant:boolean:{'true' if on else 'false'}")
    if r.returncode != 0:
        raise RuntimeError("the accessibility switch: " + r.stderr.decode())


def interpreter():
    """This interpreter when it has GObject introspection, else Debian's."""
    has_gi = subprocess.run([sys.executable, "-c", "import gi"], capture_output=True)
    return sys.executable if has_gi.returncode == 0 else "/usr/bin/python3"


def child_argv(*args):
    """The child process's command line and the PYTHONPATH it needs."""
    package = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return [interpreter(), "-m", "vqtest.accessible", *args], package


def tree(env, pid):
    """The accessible tree of the application of process pid on the desktop
    whose environment is env; None while it has none."""
    argv, package = child_argv("tree", str(pid))
    r = subprocess.run(argv, env=dict(env, PYTHONPATH=package), capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 0:
        raise RuntimeError("reading the accessible tree: " + r.stderr[-1000:])
    return json.loads(r.stdout)


def find(node, name):
    """The first object named name below node (itself included), in tree order; None if none."""
    if node is None or node["name"] == name:
        return node
    return next((f for f in (find(c, name) for c in node["children"]) if f), None)


def names(node, role):
    """The names of the objects of this role below node (itself included), in
    tree order."""
    found = [node["name"]] if node["role"] == role else []
    for child in node["children"]:
        found += names(child, role)
    return found


class FocusWatcher:
    """The focus events of a desktop (its environment env) while it runs."""

    def __init__(self, env):
        argv, package = child_argv("focus")
        self.proc = subprocess.Popen(argv, env=dict(env, PYTHONPATH=package),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("no AT-SPI listener: " + self.proc.stderr.read()[-1000:])
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.events.put(json.loads(line))

    def focused(self, name, timeout=10):
        """The first event, from now on, that focuses the item name: its menu."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                event = self.events.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if event["focused"] == name:
                return event["menu"]
        raise TimeoutError(f"no menu item {name!r} got the focus")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)
        self.proc.stdout.close()
        self.proc.stderr.close()


class EventListener:
    """The events of these types on a desktop (its environment env), listened
    to from the start: events() are those received so far."""

    def __init__(self, env, *types):
        argv, package = child_argv("events", *types)
        self.proc = subprocess.Popen(argv, env=dict(env, PYTHONPATH=package),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("no AT-SPI listener: " + self.proc.stderr.read()[-1000:])
        self.received = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.received.append(json.loads(line))

    def events(self):
        return list(self.received)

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

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)
        self.reader.join(5)
        self.proc.stdout.close()
        self.proc.stderr.close()


def item(menu, name):
    """The item of a menu (as FocusWatcher gives it) named name."""
    for child in menu["children"]:
        if child["name"] == name:
            return child
    raise KeyError(f"no item {name!r} in {[c['name'] for c in menu['children']]}")


def _read(accessible, Atspi, depth):
    """The object and depth levels of objects below it."""
    extents = accessible.get_extents(Atspi.CoordType.SCREEN)
    children = range(accessible.get_child_count()) if depth else ()
    node = {
        "role": accessible.get_role_name(),
        "name": accessible.get_name() or "",
        "description": accessible.get_description() or "",
        "states": sorted(Atspi.StateType(s).value_nick
                         for s in accessible.get_state_set().get_states()),
        "extents": [extents.x, extents.y, extents.width, extents.height],
        "children": [_read(accessible.get_child_at_index(i), Atspi, depth - 1) for i in children],
    }
    value = accessible.get_value_iface()
    if value is not None:
        node.update(value=value.get_current_value(), minimum=value.get_minimum_value(),
                    maximum=value.get_maximum_value())
    return node


def main():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    if sys.argv[1] == "tree":
        desktop = Atspi.get_desktop(0)
        apps = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
        found = [a for a in apps if a is not None and a.get_process_id() == int(sys.argv[2])]
        print(json.dumps(_read(found[0], Atspi, 50) if found else None))
        return

    if sys.argv[1] == "events":
        def received(event):
            try:
                source = event.source
                print(json.dumps({"type": event.type, "detail1": event.detail1,
                                  "name": source.get_name() or "",
                                  "role": source.get_role_name(),
                                  "description": source.get_description() or ""}), flush=True)
            except gi.repository.GLib.Error:
                pass  # gone meanwhile
        types = sys.argv[2:]
    else:
        received, types = None, ["object:state-changed:focused"]

    def focused(event):
        if not event.detail1:  # the focus left this one
            return
        try:
            menu = event.source.get_parent()
            print(json.dumps({"focused": event.source.get_name(), "menu": _read(menu, Atspi, 1)}),
                  flush=True)
        except gi.repository.GLib.Error:
            pass  # gone meanwhile

    listener = Atspi.EventListener.new(received or focused)
    for t in types:
        listener.register(t)

    def watch_stdin():
        while sys.stdin.read(4096):
            pass
        os._exit(0)
    threading.Thread(target=watch_stdin, daemon=True).start()
    print("ready", flush=True)
    Atspi.event_main()


if __name__ == "__main__":
    main()
