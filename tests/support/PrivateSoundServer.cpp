#include "tests/support/PrivateSoundServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts Argv with its standard input (Write) or output (!Write) on a pipe;
// returns the parent's end, or -1.
int Spawn(const std::vector<std::string>& Argv, bool Write, pid_t& Pid) {
    int fds[2];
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
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(Pid, nullptr, WNOHANG) == Pid) return;
        ::usleep(10000);
    }
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
}

std::vector<std::string> PaArgs(const char* Program, const std::string& Device) {
    return {Program,        "--device=" + Device, "--raw", "--format=s16le", "--rate=44100",
            "--channels=2", "--latency-msec=20"};
}

} // namespace

TPrivateSoundServer::TPrivateSoundServer(TKind K)
    : Kind(K), harness("vqtest.pulse_server",
                       {"serve", "--kind", K == PipeWire ? "pipewire" : "pulseaudio"}) {
    // {"dir": ..., "env": {NAME: VALUE}, "unset": [NAME]}
    const QJsonObject setup =
        QJsonDocument::fromJson(QByteArray::fromStdString(harness.ReadLine())).object();
    dir = setup["dir"].toString().toStdString();
    for (const QJsonValue& name : setup["unset"].toArray()) qunsetenv(qPrintable(name.toString()));
    const QJsonObject env = setup["env"].toObject();
    for (auto it = env.begin(); it != env.end(); ++it)
        qputenv(qPrintable(it.key()), it.value().toString().toUtf8());
}

std::optional<std::string>
TPrivateSoundServer::Command(const std::vector<std::string>& Words) const {
    std::string line;
    for (const std::string& w : Words) line += (line.empty() ? "" : "\t") + w;
    if (!harness.WriteLine(line)) return std::nullopt;
    // {"ok": true|false, "out": text}
    const QJsonObject reply =
        QJsonDocument::fromJson(QByteArray::fromStdString(harness.ReadLine())).object();
    if (!reply["ok"].toBool()) return std::nullopt;
    return reply["out"].toString().toStdString();
}

std::string TPrivateSoundServer::Path(const std::string& Name) const {
    return dir + "/" + Name;
}

bool TPrivateSoundServer::Start(const std::vector<std::string>& Modules) {
    std::vector<std::string> words{"start"};
    words.insert(words.end(), Modules.begin(), Modules.end());
    return Command(words).has_value();
}

void TPrivateSoundServer::Stop() {
    Command({"stop"});
}

void TPrivateSoundServer::RestartSessionManager() {
    Command({"restart-session-manager"});
}

void TPrivateSoundServer::Freeze(bool On) {
    Command({On ? "freeze" : "thaw"});
}

std::string TPrivateSoundServer::Pactl(const std::vector<std::string>& Args) {
    std::vector<std::string> words{"pactl"};
    words.insert(words.end(), Args.begin(), Args.end());
    const std::optional<std::string> out = Command(words);
    if (!out) return {};
    return out->empty() ? " " : *out; // success with nothing to say
}

std::string TPrivateSoundServer::ModuleWith(const std::string& Text) {
    return Command({"module-with", Text}).value_or("");
}

std::string TPrivateSoundServer::Log() const {
    return Command({"log"}).value_or("");
}

TPlayer::TPlayer(const std::string& Sink, TSignal Signal)
    : sink(Sink), signal(std::move(Signal)), start(std::chrono::steady_clock::now()),
      thread([this] { Run(); }) {}

TPlayer::~TPlayer() {
    Stop();
}

void TPlayer::Stop() {
    stop = true;
    if (const pid_t pid = child) ::kill(pid, SIGTERM);
    if (thread.joinable()) thread.join();
}

std::chrono::steady_clock::time_point TPlayer::WrittenAt(std::int64_t Index) const {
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
                  if (inBurst < 0 && loud && quiet >= 4410) {
                      inBurst = 0;
                      lastLoud = 0;
                      current.At = now - std::chrono::microseconds((n - i) * 1000000 / 44100);
                  }
                  if (inBurst >= 0) {
                      if (loud) lastLoud = inBurst;
                      if (++inBurst - lastLoud > 441) { // 10 ms of quiet ends it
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
    if (const pid_t pid = child) ::kill(pid, SIGTERM);
    if (thread.joinable()) thread.join();
}

std::vector<TRecorder::TBurst> TRecorder::Bursts() const {
    std::lock_guard<std::mutex> g(lock);
    return bursts;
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
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * k));
    }
    ::close(fd);
}
