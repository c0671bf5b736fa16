// A PulseAudio server of the test's own (private runtime directory and
// socket, no autospawn), and a writer that feeds a pipe source in real time.
// The test process's environment points libpulse at the private server.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class TPrivatePulseServer {
public:
    TPrivatePulseServer();
    ~TPrivatePulseServer();

    // Starts the server (again) with the native protocol and the modules given.
    bool Start(const std::vector<std::string>& Modules);
    void Stop();
    // pactl with these arguments; its standard output, or "" on failure.
    std::string Pactl(const std::vector<std::string>& Args);
    std::string Path(const std::string& Name) const;
    std::string Log() const;

private:
    QTemporaryDir dir;
    QProcess server;
};

// Writes a repeating block of frames to a FIFO, 10 ms at a time on an
// absolute schedule, until stopped or the reader goes away.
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
