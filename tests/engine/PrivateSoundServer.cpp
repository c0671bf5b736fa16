/*
 * Runs a private pulseaudio daemon, or pipewire with wireplumber and pipewire-pulse, and plays and
 * records sound through it in real time. The constructor sets up the environment of the whole test
 * process, so it has to run before any client connects. Start brings the processes up in order of
 * dependence, waits until pactl gets an answer and then loads the modules. TPlayer and TRecorder
 * each own a thread that exchanges raw frames with pacat or parec over a pipe, while TPacedWriter
 * fills a FIFO directly. Destroying one of these objects stops its thread and the program behind
 * it.
 */
#include "tests/engine/PrivateSoundServer.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts Argv with its standard input (Write) or output (!Write) on a pipe;
// returns the parent's end, or -1.
int Spawn(const std::vector<std::string>& Argv, bool Write, pid_t& Pid) {
    int fds[2];
    // Close-on-exec keeps other children started meanwhile from inheriting these ends; a stray
    // write end would hide the end of the stream. The dup2 copies on 0 and 1 lack the flag and
    // survive execvp.
    if (::pipe2(fds, O_CLOEXEC) < 0) return -1;
    Pid = ::fork();
    if (Pid < 0) return -1;
    if (Pid == 0) {
        ::dup2(Write ? fds[0] : fds[1], Write ? 0 : 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, Write ? 1 : 0);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(Write ? fds[0] : fds[1]);
    return Write ? fds[1] : fds[0];
}

void Reap(pid_t Pid) {
    // kill with 0 or a negative number would signal whole process groups.
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    // Up to 2 s are allowed for the exit. WNOHANG returns at once, and a match means the child has
    // been collected.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(Pid, nullptr, WNOHANG) == Pid) return;
        ::usleep(10000);
    }
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
}

// True if a Unix socket at Path accepts a connection.
bool Answers(const std::string& Path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The >= leaves room for the terminating zero, which comes from addr having been cleared, as
    // copy adds none.
    if (Path.size() >= sizeof addr.sun_path) return false;
    Path.copy(addr.sun_path, Path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Two channels of 16 bits make 4 bytes a frame, and the player and recorder loops count on that
// and on 44100 Hz.
std::vector<std::string> PaArgs(const char* Program, const std::string& Device) {
    return {Program,        "--device=" + Device, "--raw", "--format=s16le", "--rate=44100",
            "--channels=2", "--latency-msec=20"};
}

} // namespace

TPrivateSoundServer::TPrivateSoundServer(TKind K) : Kind(K) {
    std::signal(SIGPIPE, SIG_IGN); // a player whose server goes must not end the test
    const QString d = dir.path();
    QFile conf(d + "/client.conf");
    if (conf.open(QIODevice::WriteOnly)) conf.write("autospawn = no\n");
    conf.close();
    qunsetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("HOME", d.toUtf8());
    qputenv("XDG_RUNTIME_DIR", d.toUtf8());
    qputenv("XDG_CONFIG_HOME", (d + "/config").toUtf8());
    qputenv("XDG_STATE_HOME", (d + "/state").toUtf8());
    qputenv("PULSE_RUNTIME_PATH", (d + "/pulse").toUtf8());
    qputenv("PULSE_STATE_PATH", (d + "/state").toUtf8());
    qputenv("PULSE_CLIENTCONFIG", (d + "/client.conf").toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + d + "/pulse/native").toUtf8());
    qputenv("PIPEWIRE_RUNTIME_DIR", d.toUtf8());
    for (QProcess* p : {&dbus, &server, &session, &pulse}) {
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(d + "/server.log", QIODevice::Append);
    }
    if (Kind == PipeWire) {
        // wireplumber needs a session bus: one of the test's own.
        dbus.setStandardOutputFile(QString());
        // The bus prints its address on standard output, so the redirection to the log is undone
        // to let readLine get it.
        dbus.setProcessChannelMode(QProcess::SeparateChannels);
        dbus.setStandardErrorFile(QProcess::nullDevice());
        dbus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (dbus.waitForStarted(10000) && dbus.waitForReadyRead(10000))
            qputenv("DBUS_SESSION_BUS_ADDRESS", dbus.readLine().trimmed());
    }
}

TPrivateSoundServer::~TPrivateSoundServer() {
    // The bus is not part of Stop, so a later Start finds it still running.
    Stop();
    if (dbus.state() != QProcess::NotRunning) {
        dbus.terminate();
        dbus.waitForFinished(5000);
    }
}

std::string TPrivateSoundServer::Path(const std::string& Name) const {
    return (dir.path() + "/").toStdString() + Name;
}

bool TPrivateSoundServer::StartProcess(QProcess& P, const QString& Program,
                                       const QStringList& Args) {
    P.start(Program, Args);
    return P.waitForStarted(10000);
}

bool TPrivateSoundServer::WaitForSocket() {
    for (int i = 0; i < 100; ++i) {
        if (server.state() != QProcess::Running) return false;
        // Connecting proves that pipewire is listening, which the mere presence of the socket file
        // would not.
        if (Answers(Path("pipewire-0"))) return true;
        QThread::msleep(50);
    }
    return false;
}

bool TPrivateSoundServer::WaitForAnswer() {
    // The PulseAudio protocol is served by pulseaudio itself in one case and by pipewire-pulse in
    // the other.
    QProcess& serving = Kind == PulseAudio ? server : pulse;
    for (int i = 0; i < 150; ++i) {
        if (serving.state() != QProcess::Running) return false;
        QProcess info;
        info.start("pactl", {"info"});
        if (info.waitForFinished(10000) && info.exitCode() == 0) return true;
        QThread::msleep(100);
    }
    return false;
}

bool TPrivateSoundServer::Start(const std::vector<std::string>& Modules) {
    QDir().mkpath(dir.path() + "/pulse");
    if (Kind == PulseAudio) {
        if (!StartProcess(server, "pulseaudio",
                          {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                           "--log-target=stderr", "--log-level=warning", "-L",
                           QString::fromStdString("module-native-protocol-unix auth-anonymous=1 "
                                                  "socket=" +
                                                  Path("pulse/native"))}))
            return false;
    } else {
        // Its clients give up at once if its socket is not there yet.
        if (!StartProcess(server, "pipewire", {}) || !WaitForSocket() ||
            !StartProcess(session, "wireplumber", {}) || !StartProcess(pulse, "pipewire-pulse", {}))
            return false;
    }
    if (!WaitForAnswer()) return false;
    // Modules are loaded through pactl for both kinds. A line is cut at spaces, so a module
    // argument cannot contain one.
    for (const std::string& m : Modules) {
        const QString line = QString::fromStdString(m);
        std::vector<std::string> args = {"load-module"};
        for (const QString& part : line.split(' ', Qt::SkipEmptyParts))
            args.push_back(part.toStdString());
        // Pactl returns a space for a silent success, so an empty string can only mean failure.
        if (Pactl(args).empty()) return false;
    }
    // PipeWire's session manager, which links streams to sinks, may still be
    // starting: it is ready once it has chosen a default sink among ours.
    // Waited for a while, not required: the players check their links.
    std::vector<std::string> sinks;
    // The prefix has 10 characters, so sink_name=out yields out.
    for (const std::string& m : Modules)
        for (const QString& part : QString::fromStdString(m).split(' ', Qt::SkipEmptyParts))
            if (part.startsWith("sink_name=")) sinks.push_back(part.mid(10).toStdString());
    for (int i = 0; i < 150 && !sinks.empty(); ++i) {
        if (std::count(sinks.begin(), sinks.end(), Pactl({"get-default-sink"}))) break;
        QThread::msleep(100);
    }
    return true;
}

void TPrivateSoundServer::Stop() {
    // A process held by SIGSTOP would not act on SIGTERM until it is continued.
    Freeze(false);
    for (QProcess* p : {&pulse, &session, &server}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(10000)) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
}

// Returns once the new process runs, which may be before it links streams again. It has no effect
// with PulseAudio.
void TPrivateSoundServer::RestartSessionManager() {
    if (Kind != PipeWire) return;
    session.terminate();
    if (!session.waitForFinished(10000)) {
        session.kill();
        session.waitForFinished(10000);
    }
    StartProcess(session, "wireplumber", {});
}

// SIGSTOP leaves the process alive and its sockets open, but it answers nothing until SIGCONT.
void TPrivateSoundServer::Freeze(bool On) {
    QProcess& serving = Kind == PulseAudio ? server : pulse;
    if (serving.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(serving.processId()), On ? SIGSTOP : SIGCONT);
}

std::string TPrivateSoundServer::Pactl(const std::vector<std::string>& Args) {
    QStringList args;
    for (const std::string& a : Args) args << QString::fromStdString(a);
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    const std::string out = p.readAllStandardOutput().trimmed().toStdString();
    return out.empty() ? " " : out; // success with nothing to say
}

std::string TPrivateSoundServer::ModuleWith(const std::string& Text) {
    // The fields are separated by tabs with the index first, so a line with 23, module-null-sink
    // and sink_name=out gives 23. The first match wins.
    for (const QString& line :
         QString::fromStdString(Pactl({"list", "short", "modules"})).split('\n'))
        if (line.contains(QString::fromStdString(Text)))
            return line.section('\t', 0, 0).toStdString();
    return {};
}

std::string TPrivateSoundServer::Log() const {
    QFile f(dir.path() + "/server.log");
    return f.open(QIODevice::ReadOnly) ? f.readAll().right(2000).toStdString() : std::string();
}

TPlayer::TPlayer(const std::string& Sink, TSignal Signal)
    : sink(Sink), signal(std::move(Signal)), start(std::chrono::steady_clock::now()),
      thread([this] { Run(); }) {}

TPlayer::~TPlayer() {
    Stop();
}

void TPlayer::Stop() {
    stop = true;
    // SIGTERM ends pacat, so a write waiting on a full pipe fails and the thread can be joined.
    // child is 0 when there is nothing to signal.
    if (const pid_t pid = child) ::kill(pid, SIGTERM);
    if (thread.joinable()) thread.join();
}

std::chrono::steady_clock::time_point TPlayer::WrittenAt(std::int64_t Index) const {
    // Nominal time by frame index, not the time of the write: frame 500 gives 11337 us, though it
    // is written with its chunk at about 10 ms. Multiplying first keeps the fraction that Index /
    // 44100 would lose.
    return start + std::chrono::microseconds(Index * 1000000 / 44100);
}

void TPlayer::Run() {
    pid_t pid = 0;
    const int fd = Spawn(PaArgs("pacat", sink), true, pid);
    if (fd < 0) return;
    child = pid;
    std::vector<std::int16_t> frames(441 * 2);
    for (std::int64_t k = 0; !stop; ++k) {
        signal(frames, k * 441);
        if (::write(fd, frames.data(), frames.size() * 2) < 0) break; // pacat has gone
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (k + 1)));
    }
    ::close(fd);
    // Cleared before Reap so that Stop does not pick up a process id already collected and perhaps
    // reused.
    child = 0;
    Reap(pid);
}

TRecorder::TRecorder(const std::string& Source)
    : thread([this, Source] {
          pid_t pid = 0;
          const int fd = Spawn(PaArgs("parec", Source), false, pid);
          if (fd < 0) return;
          child = pid;
          std::vector<std::int16_t> chunk(441 * 2);
          // Frames since the last loud one; frames into the current burst (-1: none).
          std::int64_t quiet = 0, inBurst = -1, lastLoud = 0;
          TBurst current;
          while (!stop) {
              const ssize_t got = ::read(fd, chunk.data(), chunk.size() * 2);
              if (got <= 0) break;
              const auto now = std::chrono::steady_clock::now();
              const std::size_t n = static_cast<std::size_t>(got) / 4;
              for (std::size_t i = 0; i < n; ++i) {
                  const bool loud = std::abs(chunk[2 * i]) > 8000;
                  // A burst begins only after 4410 quiet frames, 100 ms. quiet starts at 0, so
                  // that much quiet is needed at the beginning too; sound that returns sooner
                  // opens no burst and sets the count back.
                  if (inBurst < 0 && loud && quiet >= 4410) {
                      inBurst = 0;
                      lastLoud = 0;
                      // now marks the end of the chunk, so frame i lies n - i frames earlier: with
                      // n 441 and i 341 that is 2267 us.
                      current.At = now - std::chrono::microseconds((n - i) * 1000000 / 44100);
                  }
                  if (inBurst >= 0) {
                      if (loud) lastLoud = inBurst;
                      if (++inBurst - lastLoud > 441) { // 10 ms of quiet ends it
                          // The trailing quiet is left out. 100 loud frames put lastLoud at 99,
                          // the burst closes after 441 quiet ones when inBurst reaches 541, and
                          // Frames becomes 100. A burst still open when the loop ends is not
                          // stored.
                          current.Frames = lastLoud + 1;
                          std::lock_guard<std::mutex> g(lock);
                          bursts.push_back(current);
                          inBurst = -1;
                      }
                  }
                  quiet = loud ? 0 : quiet + 1;
              }
              frames += static_cast<std::int64_t>(n);
          }
          ::close(fd);
          child = 0;
          Reap(pid);
      }) {}

TRecorder::~TRecorder() {
    Stop();
}

void TRecorder::Stop() {
    stop = true;
    // Ending parec closes its pipe, which releases a thread blocked in read.
    if (const pid_t pid = child) ::kill(pid, SIGTERM);
    if (thread.joinable()) thread.join();
}

std::vector<TRecorder::TBurst> TRecorder::Bursts() const {
    std::lock_guard<std::mutex> g(lock);
    return bursts;
}

// Block must not be empty, because Run takes positions modulo its size.
TPacedWriter::TPacedWriter(std::string Fifo, std::vector<char> Block)
    : fifo(std::move(Fifo)), block(std::move(Block)), thread([this] { Run(); }) {}

TPacedWriter::~TPacedWriter() {
    Stop();
}

void TPacedWriter::Stop() {
    stop = true;
    if (thread.joinable()) thread.join();
}

void TPacedWriter::Run() {
    // Non-blocking open so that a missing reader cannot hold the thread.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // No reader means no data at all: the thread ends here and does not try again.
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::size_t step = 1764;
    std::size_t pos = 0;
    for (long k = 1; !stop; ++k) {
        std::vector<char> chunk(step);
        for (std::size_t i = 0; i < step; ++i) chunk[i] = block[(pos + i) % block.size()];
        pos = (pos + step) % block.size();
        if (::write(fd, chunk.data(), chunk.size()) < 0) break; // the reader has gone
        // The deadline is 10 * k ms after start, so one late write shortens the next wait instead
        // of shifting the rest.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * k));
    }
    ::close(fd);
}
