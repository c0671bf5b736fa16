// A player that feeds a sink a generated signal in real time.
#pragma once

#include "tests/support/PulseTool.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A signal generator: fills Frames with the frames from index First on
// (interleaved signed 16-bit stereo at 44,100 Hz).
using TSignal = std::function<void(std::vector<std::int16_t>& Frames, std::int64_t First)>;

// pacat playing a generated signal into a sink, written 10 ms at a time on
// an absolute schedule so that little waits in the pipe. Ends when stopped
// or when pacat goes (with its server).
class TPlayer {
public:
    TPlayer(const std::string& Sink, TSignal Signal);
    void Stop() { tool.Stop(); }
    // When the block holding frame Index was written (steady clock).
    std::chrono::steady_clock::time_point WrittenAt(std::int64_t Index) const;
    std::chrono::steady_clock::time_point Started() const { return start; }
    const std::string& Sink() const { return sink; }
    const TSignal& Signal() const { return signal; }

private:
    void Run(int Fd, const std::atomic<bool>& Stopping);
    std::string sink;
    TSignal signal;
    std::chrono::steady_clock::time_point start;
    TPulseTool tool; // last: its loop uses the members above
};
