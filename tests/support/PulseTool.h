// pacat or parec, the sound server's command-line clients, on a device: a
// child process whose standard input (Play) or output (Record) is a pipe
// that a loop of the caller's writes or reads in a thread of its own.
// Thread: made, stopped and destroyed on one thread; Loop runs on the
// tool's. The loop ends when Stopping holds or the pipe fails (the tool has
// gone, with its server); the tool is then ended and waited for.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

class TPulseTool {
public:
    enum TDirection { Play, Record };
    using TLoop = std::function<void(int Fd, const std::atomic<bool>& Stopping)>;
    // Raw 16-bit stereo at 44,100 Hz with 20 ms of latency.
    TPulseTool(TDirection Direction, const std::string& Device, TLoop Loop);
    ~TPulseTool();
    // Ends the tool and waits for the loop; again, nothing.
    void Stop();

private:
    std::atomic<pid_t> child{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};
