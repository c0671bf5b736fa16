// A sound server of the test's own, on a private runtime directory, socket
// and (for PipeWire) D-Bus session bus: PulseAudio, or PipeWire with
// wireplumber and pipewire-pulse. The server is managed by the tests' Python
// harness (scripts/vqtest/pulse_server.py, serve mode), which this class
// drives; the test process's environment points libpulse and pactl at it.
#pragma once

#include "tests/support/ScriptProcess.h"

#include <optional>
#include <string>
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
