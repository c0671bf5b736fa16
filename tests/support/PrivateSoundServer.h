// A sound server of the test's own, on a private runtime directory, socket
// and (for PipeWire) D-Bus session bus: PulseAudio, or PipeWire with
// wireplumber and pipewire-pulse. The server is managed by the tests' Python
// harness (scripts/vqtest/pulse_server.py, serve mode), which this class
// drives; the test process's environment points libpulse and pactl at it.
// Also a player that feeds a sink a generated signal in real time, and a
// recorder that finds bursts in a source.
#pragma once

#include "tests/support/ScriptProcess.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// Thread: the test's thread only (each call waits for the harness's answer).
// Ownership: the server, its processes and its directory live as long as the
// instance; the environment it set stays set.
class TPrivateSoundServer {
public:
    enum TKind { PulseAudio, PipeWire };
    explicit TPrivateSoundServer(TKind Kind = PulseAudio);

    static const char* Name(TKind Kind) { return Kind == PulseAudio ? "PulseAudio" : "PipeWire"; }

    // Starts the server (again) and loads the modules given ("module-null-sink
    // sink_name=a ..."); true once it answers and has loaded them.
    bool Start(const std::vector<std::string>& Modules = {});
    // Stops every process of the server (the D-Bus bus stays).
    void Stop();
    // Stops (SIGSTOP) or resumes (SIGCONT) the process that serves the
    // protocol.
    void Freeze(bool On);
    // PipeWire: starts the session manager (which links streams) afresh;
    // nothing on PulseAudio.
    void RestartSessionManager();
    // pactl with these arguments; its standard output, or "" on failure.
    std::string Pactl(const std::vector<std::string>& Args);
    // The id of the loaded module whose arguments contain Text, or "".
    std::string ModuleWith(const std::string& Text);
    std::string Path(const std::string& Name) const;
    std::string Log() const;

    const TKind Kind;

private:
    // One command to the harness; its output, or nothing if it failed.
    std::optional<std::string> Command(const std::vector<std::string>& Words) const;
    // Mutable: Log() asks the harness too; the conversation is the state.
    mutable TScriptProcess harness;
    std::string dir;
};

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

// A signal generator: fills Frames with the frames from index First on
// (interleaved signed 16-bit stereo at 44,100 Hz).
using TSignal = std::function<void(std::vector<std::int16_t>& Frames, std::int64_t First)>;

// pacat playing a generated signal into a sink, written 10 ms at a time on
// an absolute schedule so that little waits in the pipe. Ends when stopped
// or when pacat goes (with its server).
class TPlayer {
public:
    TPlayer(const std::string& Sink, TSignal Signal);
    ~TPlayer();
    void Stop();
    // When the block holding frame Index was written (steady clock).
    std::chrono::steady_clock::time_point WrittenAt(std::int64_t Index) const;
    std::chrono::steady_clock::time_point Started() const { return start; }
    const std::string& Sink() const { return sink; }
    const TSignal& Signal() const { return signal; }

private:
    void Run();
    std::string sink;
    TSignal signal;
    std::atomic<pid_t> child{0};
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point start;
    std::thread thread;
};

// parec on a source; notes the arrival time of every burst on the left
// channel (a loud stretch after at least 100 ms of quiet) and its length.
class TRecorder {
public:
    struct TBurst {
        std::chrono::steady_clock::time_point At;
        std::int64_t Frames = 0; // from its first loud frame to its last
    };
    explicit TRecorder(const std::string& Source);
    ~TRecorder();
    void Stop();
    std::vector<TBurst> Bursts() const;
    std::int64_t Frames() const { return frames; }

private:
    std::atomic<pid_t> child{0};
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> frames{0};
    mutable std::mutex lock;
    std::vector<TBurst> bursts;
    std::thread thread;
};
