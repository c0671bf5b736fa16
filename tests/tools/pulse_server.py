"""A private PulseAudio server for one test: its own runtime directory, socket
and configuration, no autospawn, stopped and removed afterwards."""
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from processes import end


class PulseServer:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vq-pulse-")
        self.socket = os.path.join(self.dir, "native")
        client_conf = os.path.join(self.dir, "client.conf")
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_COOKIE")}
        self.env.update({
            "HOME": self.dir,
            "XDG_RUNTIME_DIR": self.dir,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "PULSE_RUNTIME_PATH": os.path.join(self.dir, "runtime"),
            "PULSE_STATE_PATH": os.path.join(self.dir, "state"),
            "PULSE_CLIENTCONFIG": client_conf,
            "PULSE_SERVER": "unix:" + self.socket,
        })
        self.process = None
        self.log = None

    def start(self, modules=()):
        """Starts the server with the native protocol on the private socket and
        the given modules ("module-null-sink sink_name=a ...")."""
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                "--use-pid-file=no", "--log-target=stderr", "--log-level=warning",
                "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + self.socket]
        for m in modules:
            args += ["-L", m]
        self.log = open(os.path.join(self.dir, "server.log"), "ab")
        self.process = subprocess.Popen(args, env=self.env, stdout=self.log, stderr=self.log,
                                        stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("pulseaudio exited: " + self.server_log())
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True,
                              timeout=10).returncode == 0:
                return self
            time.sleep(0.1)
        raise RuntimeError("pulseaudio did not come up: " + self.server_log())

    def server_log(self):
        try:
            with open(os.path.join(self.dir, "server.log"), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True,
                              timeout=20, check=True).stdout.strip()

    def stop(self):
        if self.process:
            end(self.process)
        self.process = None
        if self.log:
            self.log.close()
            self.log = None

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)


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


class PipeWireServer(PulseServer):
    """PipeWire with wireplumber and pipewire-pulse, on the same kind of
    private runtime directory, with a D-Bus session bus of its own (which
    wireplumber needs). Modules are loaded through pactl once it answers."""

    def __init__(self):
        super().__init__()
        self.socket = os.path.join(self.dir, "pulse", "native")
        self.env.update({
            "PULSE_SERVER": "unix:" + self.socket,
            "PULSE_RUNTIME_PATH": os.path.dirname(self.socket),
            "PIPEWIRE_RUNTIME_DIR": self.dir,
            "XDG_STATE_HOME": os.path.join(self.dir, "state"),
        })
        self.dbus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                     env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.dbus.stdout.readline().decode().strip()
        self.processes = []

    def start(self, modules=()):
        self.log = open(os.path.join(self.dir, "server.log"), "ab")
        for program in ("pipewire", "wireplumber", "pipewire-pulse"):
            self.processes.append(subprocess.Popen([program], env=self.env, stdout=self.log,
                                                   stderr=self.log, stdin=subprocess.DEVNULL))
            # Its clients give up at once if its socket is not there yet.
            if program == "pipewire" and not self.answers(os.path.join(self.dir, "pipewire-0")):
                raise RuntimeError("pipewire did not come up: " + self.server_log())
        self.process = self.processes[-1]  # the one that serves the protocol
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True,
                              timeout=10).returncode == 0:
                for m in modules:
                    self.pactl("load-module", *m.split())
                self.wait_for_session_manager(modules)
                return self
            time.sleep(0.1)
        raise RuntimeError("pipewire-pulse did not come up: " + self.server_log())

    def answers(self, path, seconds=5):
        """True once the Unix socket at path accepts a connection, while
        pipewire runs."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.processes[0].poll() is None:
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                try:
                    s.connect(path)
                    return True
                except OSError:
                    pass
            time.sleep(0.05)
        return False

    def wait_for_session_manager(self, modules, seconds=15):
        """wireplumber, which links streams to devices, may still be starting:
        it is ready once it has chosen a default sink among ours. Waited for a
        while, not required."""
        sinks = {part[len("sink_name="):] for m in modules for part in m.split()
                 if part.startswith("sink_name=")}
        deadline = time.monotonic() + seconds
        while sinks and time.monotonic() < deadline:
            res = subprocess.run(["pactl", "get-default-sink"], env=self.env,
                                 capture_output=True, timeout=10)
            if res.stdout.decode().strip() in sinks:
                return
            time.sleep(0.1)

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
                end(self.processes[1])  # wireplumber
                self.processes[1] = subprocess.Popen(["wireplumber"], env=self.env,
                                                     stdout=self.log, stderr=self.log,
                                                     stdin=subprocess.DEVNULL)
        return False

    def stop(self):
        for p in reversed(self.processes):
            end(p)
        self.processes, self.process = [], None
        if self.log:
            self.log.close()
            self.log = None

    def cleanup(self):
        self.stop()
        if self.dbus.poll() is None:
            self.dbus.terminate()
            self.dbus.wait(timeout=10)
        self.dbus.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Player(threading.Thread):
    """pacat playing `data` (raw s16le stereo at 44,100 Hz) in a loop into a
    sink, written at real-time pace (paced=False: as fast as pacat takes it,
    so that the server's clock alone sets the pace); ends when stopped or
    when pacat goes."""

    def __init__(self, server, sink, data, paced=True):
        super().__init__(daemon=True)
        self.process = subprocess.Popen(
            ["pacat", "--playback", "--device=" + sink, "--raw", "--format=s16le",
             "--rate=44100", "--channels=2", "--latency-msec=20"],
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
