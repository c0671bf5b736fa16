// Live capture for velquist-analyze: the program's own stream logic on a wave
// backend, four buffers in flight, each filled buffer printed as a JSON line
// exactly as for a recording, or all of them summed up in one summary as for
// a recording. Optionally the monitor path plays the captured
// audio on an output device, three buffers late, as the program does.
#pragma once

#include "platform/wave/WaveBackend.h"

#include <cstdio>
#include <string>

struct TLiveOptions {
    int InputDevice = -1;   // -1 the default device, 0.. a position in the list
    int OutputDevice = -2;  // -2 no monitor, -1 the default device, 0.. a position
    std::string InputName;  // a server's device name, instead of InputDevice
    std::string OutputName; // a server's device name, instead of OutputDevice
    // Meter the first application's stream whose name contains this
    // (case-insensitive) instead of an input device, waited for this long.
    std::string Application;
    int ApplicationWaitMs = 5000;
    bool Rms = false;        // the "Rms Level" option
    bool Summary = false;    // one summary at the end instead of a line per buffer
    long long Buffers = 100; // buffers to print
    int StallMs = 3000;      // no buffer for this long ends the capture with an error
};

class TLiveCapture {
public:
    TLiveCapture(TWaveBackend& Wave, const TLiveOptions& Options) : wave(Wave), options(Options) {}

    // Prints the device lists as one JSON object: the captions as the menus
    // show them and the server's names of the devices ("" for the fixed
    // items), and the applications' streams ("applications": name, media
    // name and sink of each). Returns the exit status.
    int ListDevices(std::FILE* Out);

    // Captures Options.Buffers buffers and prints them, or their summary. Needs a
    // QCoreApplication. Returns the exit status: 0, or 2 with one line on
    // standard error when a device cannot be opened or capture stops.
    int Run(std::FILE* Out);

private:
    // Waits for the application's stream Options.Application names; its
    // full name, or "" when none came in time.
    std::string AwaitApplication(const class TWaveStreams& Streams);

    TWaveBackend& wave;
    TLiveOptions options;
};
