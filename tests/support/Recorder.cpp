/*
 * Reads audio from the tool's pipe in chunks of up to 10 ms and cuts the loud stretches out of it
 * frame by frame. The tool's thread adds finished bursts under the lock, and Bursts copies them
 * under the same lock.
 */
#include "tests/support/Recorder.h"

#include <cstdlib>
#include <unistd.h>

TRecorder::TRecorder(const std::string& Source)
    : tool(TPulseTool::Record, Source,
           [this](int Fd, const std::atomic<bool>& Stopping) { Run(Fd, Stopping); }) {}

void TRecorder::Run(int Fd, const std::atomic<bool>& Stopping) {
    std::vector<std::int16_t> chunk(441 * 2);
    // Frames since the last loud one; frames into the current burst (-1: none).
    std::int64_t quiet = 0, inBurst = -1, lastLoud = 0;
    TBurst current;
    while (!Stopping) {
        const ssize_t got = ::read(Fd, chunk.data(), chunk.size() * 2);
        if (got <= 0) break;
        const auto now = std::chrono::steady_clock::now();
        const std::size_t n = static_cast<std::size_t>(got) / 4;
        for (std::size_t i = 0; i < n; ++i) {
            const bool loud = std::abs(chunk[2 * i]) > 8000;
            // Since quiet starts at 0, a sound within the first 100 ms of the recording starts no
            // burst.
            if (inBurst < 0 && loud && quiet >= 4410) {
                inBurst = 0;
                lastLoud = 0;
                // Counts back from the end of the chunk: with n = 441 and i = 0 the burst began 10
                // ms before now.
                current.At = now - std::chrono::microseconds((n - i) * 1000000 / 44100);
            }
            if (inBurst >= 0) {
                if (loud) lastLoud = inBurst;
                // If frame 99 was the last loud one, frame 540 gives 541 - 99 = 442 and ends the
                // burst, with a length of 100.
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
}

std::vector<TRecorder::TBurst> TRecorder::Bursts() const {
    std::lock_guard<std::mutex> g(lock);
    return bursts;
}
