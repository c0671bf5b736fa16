/*
 * Feeds a FIFO from a thread that starts with the object and ends on Stop, on a failed write, or
 * at once if no reader has the FIFO open.
 */
#include "tests/support/PacedWriter.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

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
        // Wraps around the block, which must not be empty: with 1000 bytes, the second chunk
        // starts at 764.
        for (std::size_t i = 0; i < step; ++i) chunk[i] = block[(pos + i) % block.size()];
        pos = (pos + step) % block.size();
        if (::write(fd, chunk.data(), chunk.size()) < 0) break; // the reader has gone
        // Counting from start keeps one late wake-up from delaying all later chunks.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * k));
    }
    ::close(fd);
}
