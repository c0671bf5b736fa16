/*
 * Runs a pulseaudio daemon as a child process whose home, state and socket lie in a temporary
 * directory, and feeds audio into a FIFO from a thread. The constructor redirects the environment
 * of the whole test process, so it has to come before the first client connects; the daemon and
 * pactl then inherit it. Start launches the daemon and returns true once pactl gets an answer, and
 * Stop may be followed by another Start.
 */
#include "tests/engine/PrivatePulseServer.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

TPrivatePulseServer::TPrivatePulseServer() {
    std::signal(SIGPIPE, SIG_IGN); // a pipe source that goes away must not end the test
    const QString d = dir.path();
    // With autospawn off, a client that finds no server fails instead of starting a daemon of its
    // own.
    QFile conf(d + "/client.conf");
    if (conf.open(QIODevice::WriteOnly)) conf.write("autospawn = no\n");
    conf.close();
    qunsetenv("DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("HOME", d.toUtf8());
    qputenv("XDG_RUNTIME_DIR", d.toUtf8());
    qputenv("XDG_CONFIG_HOME", (d + "/config").toUtf8());
    qputenv("PULSE_RUNTIME_PATH", (d + "/runtime").toUtf8());
    qputenv("PULSE_STATE_PATH", (d + "/state").toUtf8());
    qputenv("PULSE_CLIENTCONFIG", (d + "/client.conf").toUtf8());
    // Must name the same socket as the one Start passes to the native protocol module.
    qputenv("PULSE_SERVER", ("unix:" + d + "/native").toUtf8());
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardOutputFile(d + "/server.log", QIODevice::Append);
}

TPrivatePulseServer::~TPrivatePulseServer() {
    Stop();
}

std::string TPrivatePulseServer::Path(const std::string& Name) const {
    return (dir.path() + "/").toStdString() + Name;
}

bool TPrivatePulseServer::Start(const std::vector<std::string>& Modules) {
    // -n skips the default startup script, so only the modules listed here get loaded.
    QStringList args = {"-n",
                        "--daemonize=no",
                        "--exit-idle-time=-1",
                        "--use-pid-file=no",
                        "--log-target=stderr",
                        "--log-level=warning",
                        "-L",
                        QString::fromStdString("module-native-protocol-unix auth-anonymous=1 "
                                               "socket=" +
                                               Path("native"))};
    for (const std::string& m : Modules) args << "-L" << QString::fromStdString(m);
    server.start("pulseaudio", args);
    if (!server.waitForStarted(10000)) return false;
    // A started process is not yet listening, so pactl is tried up to 150 times, 100 ms apart. If
    // the daemon exits, the wait ends early.
    for (int i = 0; i < 150; ++i) {
        if (server.state() != QProcess::Running) return false;
        QProcess info;
        info.start("pactl", {"info"});
        if (info.waitForFinished(10000) && info.exitCode() == 0) return true;
        QThread::msleep(100);
    }
    return false;
}

void TPrivatePulseServer::Stop() {
    if (server.state() == QProcess::NotRunning) return;
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(10000);
    }
}

std::string TPrivatePulseServer::Pactl(const std::vector<std::string>& Args) {
    QStringList args;
    for (const std::string& a : Args) args << QString::fromStdString(a);
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput().trimmed().toStdString();
}

std::string TPrivatePulseServer::Log() const {
    QFile f(dir.path() + "/server.log");
    return f.open(QIODevice::ReadOnly) ? f.readAll().right(2000).toStdString() : std::string();
}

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
    // Without a reader the open fails, so the FIFO must be open for reading before the writer is
    // constructed.
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const std::size_t step = 1764;
    std::size_t pos = 0;
    for (long k = 1; !stop; ++k) {
        std::vector<char> chunk(step);
        // pos wraps with the block, so the pattern continues across chunks: a 4000-byte block is
        // entered at 0, 1764, 3528, then 1292. The block must not be empty.
        for (std::size_t i = 0; i < step; ++i) chunk[i] = block[(pos + i) % block.size()];
        pos = (pos + step) % block.size();
        if (::write(fd, chunk.data(), chunk.size()) < 0) break; // the reader has gone
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * k));
    }
    ::close(fd);
}
