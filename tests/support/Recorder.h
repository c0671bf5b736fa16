// A recorder that finds bursts in a source.
#pragma once

#include "tests/support/PulseTool.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// parec on a source; notes the arrival time of every burst on the left
// channel (a loud stretch after at least 100 ms of quiet) and its length.
class TRecorder {
public:
    struct TBurst {
        std::chrono::steady_clock::time_point At;
        std::int64_t Frames = 0; // from its first loud frame to its last
    };
    explicit TRecorder(const std::string& Source);
    void Stop() { tool.Stop(); }
    std::vector<TBurst> Bursts() const;
    std::int64_t Frames() const { return frames; }

private:
    void Run(int Fd, const std::atomic<bool>& Stopping);
    std::atomic<std::int64_t> frames{0};
    mutable std::mutex lock;
    std::vector<TBurst> bursts;
    TPulseTool tool; // last: its loop uses the members above
};
