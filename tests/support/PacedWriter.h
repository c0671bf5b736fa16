#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Writes a repeating block of frames to a FIFO (a pipe source's), 10 ms at a
// time on an absolute schedule, until stopped or the reader goes away.
class TPacedWriter {
public:
    TPacedWriter(std::string Fifo, std::vector<char> Block);
    ~TPacedWriter();
    void Stop();

private:
    void Run();
    std::string fifo;
    std::vector<char> block;
    std::atomic<bool> stop{false};
    std::thread thread;
};
