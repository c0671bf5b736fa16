#include "tests/support/Player.h"
#include "tests/support/PulseTools.h"

#include <csignal>
#include <unistd.h>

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
    const int fd = SpawnOnPipe(PaArgs("pacat", sink), true, pid);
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
