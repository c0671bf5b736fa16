"""A private sound server for one test: PulseAudio, or PipeWire with
wireplumber and pipewire-pulse, on a runtime directory, socket and
configuration of its own (for PipeWire also a D-Bus session bus), with no
autospawn; stopped and removed afterwards.

This is the one implementation for the Python and the C++ tests. C++ tests
(tests/engine/PrivateSoundServer.h) drive it as a child process:

  python3 -m vqtest.pulse_server serve --kind pulseaudio|pipewire [--module M]...

prints one JSON line {"dir": ..., "env": {NAME: VALUE}, "unset": [NAME]}: the
environment a client of the server needs. Then it takes one command a line,
its arguments separated by tabs, and answers each with one JSON line
{"ok": true|false, "out": text}:

  start[\tMODULE]...   start (again) with these modules ("module-null-sink sink_name=a")
  stop                 stop every process of the server (the D-Bus bus stays)
  freeze / thaw        SIGSTOP / SIGCONT to the process serving the protocol
  restart-session-manager
  pactl[\tARG]...      pactl's standard output (ok false: it failed)
  module-with\tTEXT    the id of the loaded module whose arguments contain TEXT
  log                  the end of the server's log

When its standard input closes (the test has ended, however) it stops the
server and removes its directory."""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from vqtest.processes import end

# How long a start waits for the server to answer, and for PipeWire's session
# manager to choose a default sink (waited for, not required).
ANSWER_SECONDS = 15
SESSION_MANAGER_SECONDS = 15


def pipe_source(name, fifo, description=None):
    """The module line of a 44.1 kHz 16-bit stereo source that plays what is
    written to the named pipe fifo (a PacedWriter feeds it in real time)."""
    line = f"module-pipe-source source_name={name} file={fifo} format=s16le rate=44100 channels=2"
    return line + (f" source_properties=device.description={description}" if description else "")


class PulseServer:
    """PulseAudio."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vq-pulse-")
        self.socket = os.path.join(self.dir, "pulse", "native")
        os.makedirs(os.path.dirname(self.socket))
        client_conf = os.path.join(self.dir, "client.conf")
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
        # What a client of this server sets and unsets in its environment.
        self.unset = [k for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_COOKIE")
                      if k in os.environ]
        self.settings = {
            "HOME": self.dir,
            "XDG_RUNTIME_DIR": self.dir,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_STATE_HOME": os.path.join(self.dir, "state"),
            "PULSE_RUNTIME_PATH": os.path.dirname(self.socket),
            "PULSE_STATE_PATH": os.path.join(self.dir, "state"),
            "PULSE_CLIENTCONFIG": client_conf,
            "PULSE_SERVER": "unix:" + self.socket,
            "PIPEWIRE_RUNTIME_DIR": self.dir,
        }
        self.env = {k: v for k, v in os.environ.items() if k not in self.unset}
        self.env.update(self.settings)
        self.processes = []  # in the order started
        self.process = None  # the one that serves the protocol
        self.log = None

    def start(self, modules=()):
        """Starts the server (again) with the given modules ("module-null-sink
        sink_name=a ..."); returns once it answers and has loaded them.
        Raises RuntimeError with the end of the server's log otherwise."""
        self.log = open(self.path("server.log"), "ab")
        self.launch()
        deadline = time.monotonic() + ANSWER_SECONDS
        while self.process.poll() is None and time.monotonic() < deadline:
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True,
                              timeout=10).returncode == 0:
                # Through pactl, which reports a module that fails (a server
                # started with it would only log that).
                for m in modules:
                    self.pactl("load-module", *m.split())
                self.settle(modules)
                return self
            time.sleep(0.1)
        raise RuntimeError(f"{self.process.args[0]} did not come up: " + self.server_log())

    def launch(self):
        """Starts the server's processes; self.process: the one serving the protocol."""
        self.process = self.run(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr", "--log-level=warning",
             "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + self.socket])

    def settle(self, modules):
        """Once the modules are loaded: what else a start waits for."""

    def run(self, argv):
        p = subprocess.Popen(argv, env=self.env, stdout=self.log, stderr=self.log,
                             stdin=subprocess.DEVNULL)
        self.processes.append(p)
        return p

    def server_log(self):
        try:
            with open(self.path("server.log"), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def pactl(self, *args):
        """pactl's standard output; RuntimeError with its error if it fails."""
        res = subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True,
                             timeout=20)
        if res.returncode != 0:
            raise RuntimeError(f"pactl {' '.join(args)}: {res.stderr.strip()}")
        return res.stdout.strip()

    def module_with(self, text):
        """The id of the loaded module whose line contains text, or ""."""
        for line in self.pactl("list", "short", "modules").splitlines():
            if text in line:
                return line.split("\t")[0]
        return ""

    def freeze(self, on):
        """Stops (SIGSTOP) or resumes (SIGCONT) the process serving the protocol."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGSTOP if on else signal.SIGCONT)

    def restart_session_manager(self):
        """PipeWire's session manager afresh; PulseAudio has none."""

    def stop(self):
        """Stops every process of the server, the last started first."""
        self.freeze(False)
        for p in reversed(self.processes):
            end(p)
        self.processes, self.process = [], None
        if self.log:
            self.log.close()
            self.log = None

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)


class PipeWireServer(PulseServer):
    """PipeWire with wireplumber and pipewire-pulse, with a D-Bus session bus
    of its own (which wireplumber needs)."""

    def __init__(self):
        super().__init__()
        self.dbus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                     env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.settings["DBUS_SESSION_BUS_ADDRESS"] = self.dbus.stdout.readline().decode().strip()
        self.env.update(self.settings)

    def launch(self):
        pipewire = self.run(["pipewire"])
        # Its clients give up at once if its socket is not there yet.
        if not answers(self.path("pipewire-0"), pipewire):
            raise RuntimeError("pipewire did not come up: " + self.server_log())
        self.run(["wireplumber"])
        self.process = self.run(["pipewire-pulse"])

    def settle(self, modules):
        """wireplumber, which links streams to devices, may still be starting:
        it is ready once it has chosen a default sink among ours. Waited for a
        while, not required: the players check their links."""
        sinks = {part[len("sink_name="):] for m in modules for part in m.split()
                 if part.startswith("sink_name=")}
        deadline = time.monotonic() + SESSION_MANAGER_SECONDS
        while sinks and time.monotonic() < deadline:
            res = subprocess.run(["pactl", "get-default-sink"], env=self.env,
                                 capture_output=True, timeout=10)
            if res.stdout.decode().strip() in sinks:
                return
            time.sleep(0.1)

    def restart_session_manager(self):
        if len(self.processes) < 2:
            return
        end(self.processes[1])  # wireplumber
        self.processes[1] = subprocess.Popen(["wireplumber"], env=self.env, stdout=self.log,
                                             stderr=self.log, stdin=subprocess.DEVNULL)

    def wait_linked(self, count, seconds=10):
        """Waits until count playback streams are linked to sinks. A session
        manager that falls behind under load may link nothing more: it is
        started again, once. True once they are linked."""
        for attempt in range(2):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                inputs = [line.split("\t") for line in
                          self.pactl("list", "short", "sink-inputs").splitlines() if line.strip()]
                if len(inputs) >= count and all(i[1] != "4294967295" for i in inputs):
                    return True
                time.sleep(0.1)
            if attempt == 0:
                self.restart_session_manager()
        return False

    def cleanup(self):
        super().cleanup()
        end(self.dbus)
        self.dbus.stdout.close()


def answers(path, process, seconds=5):
    """True once the Unix socket at path accepts a connection, while process runs."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(path)
                return True
            except OSError:
                pass
        time.sleep(0.05)
    return False


class PacedWriter(threading.Thread):
    """Writes frames to a pipe source's FIFO at real-time pace (44,100 frames
    a second, in 10 ms steps on an absolute schedule), looping over `data`."""

    def __init__(self, fifo, data, seconds):
        super().__init__(daemon=True)
        self.fifo, self.data, self.seconds = fifo, data, seconds
        self.stop_flag = threading.Event()

    def run(self):
        step = 1764
        with open(self.fifo, "wb", buffering=0) as f:
            start = time.monotonic()
            pos, k = 0, 0
            while not self.stop_flag.is_set() and k * 0.01 < self.seconds:
                chunk = self.data[pos:pos + step]
                if len(chunk) < step:
                    chunk += self.data[:step - len(chunk)]
                pos = (pos + step) % len(self.data)
                try:
                    f.write(chunk)
                except BrokenPipeError:
                    return
                k += 1
                delay = start + k * 0.01 - time.monotonic()
                if delay > 0:
                    time.sleep(delay)

    def stop(self):
        self.stop_flag.set()
        self.join(timeout=5)


class Player(threading.Thread):
    """pacat playing `data` (raw s16le stereo at 44,100 Hz) in a loop into a
    sink, written at real-time pace (paced=False: as fast as pacat takes it,
    so that the server's clock alone sets the pace); ends when stopped or
    when pacat goes. `name`: the application name pacat gives its client."""

    def __init__(self, server, sink, data, paced=True, name=None):
        super().__init__(daemon=True)
        self.process = subprocess.Popen(
            ["pacat", "--playback", "--device=" + sink, "--raw", "--format=s16le",
             "--rate=44100", "--channels=2", "--latency-msec=20"]
            + (["--client-name=" + name] if name else []),
            env=server.env, stdin=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.data = data
        self.paced = paced
        self.stop_flag = threading.Event()
        self.start()

    def run(self):
        step, pos, k, start = 1764, 0, 0, time.monotonic()
        while not self.stop_flag.is_set():
            chunk = self.data[pos:pos + step]
            if len(chunk) < step:
                chunk += self.data[:step - len(chunk)]
            pos = (pos + step) % len(self.data)
            try:
                self.process.stdin.write(chunk)
                self.process.stdin.flush()
            except (BrokenPipeError, ValueError):
                return
            k += 1
            delay = start + k * 0.01 - time.monotonic()
            if self.paced and delay > 0:
                time.sleep(delay)

    def stop(self):
        self.stop_flag.set()
        self.process.terminate()
        self.join(timeout=5)
        self.process.wait(timeout=10)
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass


KINDS = {"pulseaudio": PulseServer, "pipewire": PipeWireServer}


def command(server, name, args):
    """Runs one command of the serve mode; its output."""
    if name == "start":
        server.start(args)
    elif name == "stop":
        server.stop()
    elif name in ("freeze", "thaw"):
        server.freeze(name == "freeze")
    elif name == "restart-session-manager":
        server.restart_session_manager()
    elif name == "pactl":
        return server.pactl(*args)
    elif name == "module-with":
        return server.module_with(*args)
    elif name == "log":
        return server.server_log()
    else:
        raise ValueError("unknown command: " + name)
    return ""


def serve(argv):
    parser = argparse.ArgumentParser(prog="python3 -m vqtest.pulse_server serve")
    parser.add_argument("--kind", choices=KINDS, default="pulseaudio")
    parser.add_argument("--module", action="append", default=[],
                        help="start at once with this module (repeatable)")
    args = parser.parse_args(argv)
    server = KINDS[args.kind]()
    # A test that is ended from outside still leaves nothing behind.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        if args.module:
            server.start(args.module)
        print(json.dumps({"dir": server.dir, "env": server.settings, "unset": server.unset}),
              flush=True)
        for line in sys.stdin:
            name, *rest = line.rstrip("\n").split("\t")
            try:
                reply = {"ok": True, "out": command(server, name, rest)}
            except (RuntimeError, ValueError, TypeError, OSError,
                    subprocess.TimeoutExpired) as e:
                reply = {"ok": False, "out": str(e)}
            print(json.dumps(reply), flush=True)
    finally:
        server.cleanup()


if __name__ == "__main__":
    if sys.argv[1:2] != ["serve"]:
        sys.exit("usage: python3 -m vqtest.pulse_server serve [--kind KIND] [--module M]...")
    serve(sys.argv[2:])
