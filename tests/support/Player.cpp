/*
 * Generates a signal block by block on the tool's thread and writes it to pacat, with all timing
 * counted from one start point.
 */
#include "tests/support/Player.h"

#include <thread>
#include <unistd.h>

TPlayer::TPlayer(const std::string& Sink, TSignal Signal)
    : sink(Sink), signal(std::move(Signal)), start(std::chrono::steady_clock::now()),
      tool(TPulseTool::Play, Sink,
           [this](int Fd, const std::atomic<bool>& Stopping) { Run(Fd, Stopping); }) {}

std::chrono::steady_clock::time_point TPlayer::WrittenAt(std::int64_t Index) const {
    // Multiplying first keeps the precision: frame 441 gives 10,000 microseconds, whereas 1000000
    // / 44100 would be cut to 22.
    return start + std::chrono::microseconds(Index * 1000000 / 44100);
}

void TPlayer::Run(int Fd, const std::atomic<bool>& Stopping) {
    std::vector<std::int16_t> frames(441 * 2);
    for (std::int64_t k = 0; !Stopping; ++k) {
        signal(frames, k * 441);
        if (::write(Fd, frames.data(), frames.size() * 2) < 0) break; // pacat has gone
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (k + 1)));
    }
}
