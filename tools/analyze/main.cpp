// velquist-analyze: meters a recording the way the program meters live audio
// and prints, per buffer, the readings and the meter calls as JSON lines, or
// one summary of the whole recording.
#include "engine/LevelAnalysis.h"
#include "engine/MeterCallLog.h"
#include "platform/wave/PulseWave.h"
#include "tools/analyze/AnalysisJson.h"
#include "tools/analyze/LiveCapture.h"
#include "tools/analyze/RecordingReader.h"
#include "tools/analyze/RecordingSummary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 441 frames of 4 bytes each, which is 10 ms at 44100 frames per second.
constexpr std::size_t DefaultBufferBytes = 1764;
constexpr int ConnectWaitMs = 3000;

// Returns the exit status, so that callers can report and leave in one statement.
int Fail(const std::string& Message) {
    std::fprintf(stderr, "velquist-analyze: %s\n", Message.c_str());
    return 2;
}

// Accepts text only if the number takes up all of it: "12x", " 5", "+5" and an empty text fail, as
// does a value too large for long long. A value below min fails as well but has by then been
// stored in out, so out is to be used only after true.
bool ParseCount(const char* text, long long min, long long& out) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= min;
}

void Usage() {
    std::puts("usage: velquist-analyze [--rms] [--summary] [--buffer-bytes N] [FILE]\n"
              "       velquist-analyze --list-devices\n"
              "       velquist-analyze --device K [--rms] [--buffers N] [--monitor M]\n"
              "FILE: any sound file libsndfile reads (WAV, FLAC, Ogg, ...), converted to\n"
              "16-bit stereo at 44100 Hz; otherwise raw signed 16-bit little-endian stereo\n"
              "at 44100 Hz. No FILE or - reads standard input.\n"
              "--summary prints one JSON object for the whole recording instead of a line\n"
              "per buffer: length, highest readings, clipped buffers, mono/stereo/phase shares.\n"
              "--list-devices prints the input and output device lists as the menus show them.\n"
              "--device K captures N buffers (default 100) from input device K (-1 the default\n"
              "device, 0 up its position in the list, or the server's name of the device);\n"
              "--monitor M plays them on output device M, given the same way.");
}

// Live capture and device lists through the sound server.
int RunLive(bool list, const TLiveOptions& options) {
    // QCoreApplication keeps referring to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[] = "velquist-analyze";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Declared after app, and therefore destroyed before it.
    TPulseWave wave;
    // The connection is made on the event loop; it is waited for here, bounded.
    QEventLoop wait;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // Runs every 10 ms and ends the wait on success or once ConnectWaitMs has passed, so an
    // unreachable server cannot hang the tool.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (wave.Connected() || waited.elapsed() > ConnectWaitMs) wait.quit();
    });
    poll.start(10);
    wait.exec();
    // The wait ends the same way for both outcomes, so the connection is asked about again. An
    // empty LastError means that the time simply ran out.
    if (!wave.Connected())
        return Fail(wave.LastError().empty() ? "cannot reach the sound server: no answer in time"
                                             : wave.LastError());
    TLiveCapture capture(wave, options);
    return list ? capture.ListDevices(stdout) : capture.Run(stdout);
}

} // namespace

int main(int argc, char** argv) {
    bool rms = false, summary = false;
    long long bufferBytes = DefaultBufferBytes;
    std::string file = "-";
    bool haveFile = false, haveBufferBytes = false, list = false, live = false;
    TLiveOptions liveOptions;
    long long number = 0;
    // One pass over the arguments; an option that takes a value consumes it by advancing i.
    // Conflicts between options are judged after the loop, so their order does not matter.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rms") {
            rms = true;
        } else if (a == "--summary") {
            summary = true;
        } else if (a == "--list-devices") {
            list = true;
        } else if (a == "--device" || a == "--monitor") {
            if (i + 1 >= argc) return Fail(a + " needs a device number or name");
            const std::string value = argv[++i];
            const bool input = a == "--device";
            // Tells positions from names. "-1" and "3" are positions, "2000000" exceeds the limit
            // and is taken as a name, and "-2" is neither and is refused. The upper limit also
            // makes the cast to int lossless. A position clears a name given earlier for the same
            // device.
            if (ParseCount(value.c_str(), -1, number) && number <= 1000000) {
                (input ? liveOptions.InputDevice : liveOptions.OutputDevice) =
                    static_cast<int>(number);
                (input ? liveOptions.InputName : liveOptions.OutputName).clear();
            } else if (!value.empty() && value[0] != '-') {
                (input ? liveOptions.InputName : liveOptions.OutputName) = value;
            } else {
                return Fail(a + " needs a device number from -1 up or a device name, not '" +
                            value + "'");
            }
            // Only --device asks for live capture; --monitor merely says where it is played.
            live |= input;
        } else if (a == "--buffers") {
            if (i + 1 >= argc) return Fail("--buffers needs a number");
            if (!ParseCount(argv[++i], 1, liveOptions.Buffers))
                return Fail("--buffers needs a whole number from 1 up, not '" +
                            std::string(argv[i]) + "'");
        } else if (a == "--buffer-bytes") {
            // Remembered apart from the value, because giving the default size explicitly must
            // also clash with live capture.
            haveBufferBytes = true;
            if (i + 1 >= argc) return Fail("--buffer-bytes needs a number");
            if (!ParseCount(argv[++i], 1, bufferBytes) || bufferBytes > (1 << 24))
                return Fail("--buffer-bytes needs a whole number from 1 to 16777216, not '" +
                            std::string(argv[i]) + "'");
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            // A lone "-" does not come here; it falls through and is taken as the FILE that means
            // standard input.
            return Fail("unknown option '" + a + "'");
        } else if (!haveFile) {
            file = a;
            haveFile = true;
        } else {
            return Fail("more than one input file given");
        }
    }

    // Live capture has its own length option and output, so options for recordings are refused
    // rather than ignored. --rms applies to both and is passed on.
    if (list || live) {
        if (haveFile || haveBufferBytes || summary)
            return Fail("a FILE, --buffer-bytes or --summary cannot go with live capture");
        liveOptions.Rms = rms;
        return RunLive(list, liveOptions);
    }

    TRecordingReader reader;
    std::string error;
    if (!reader.Open(file, error)) return Fail(file + ": " + error);
    // Goes to standard error, so that standard output holds nothing but JSON.
    if (const std::string note = reader.ChannelNote(); !note.empty())
        std::fprintf(stderr, "velquist-analyze: %s: %s\n", file.c_str(), note.c_str());

    // One buffer serves the whole recording, and its size is also what SummaryJson is given.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bufferBytes));
    TMeterCallLog log;
    TRecordingSummary totals;
    for (long long index = 0;; ++index) {
        std::size_t got = 0;
        if (!reader.Read(buffer.data(), buffer.size(), got, error))
            return Fail(file + ": " + error);
        // Ends a recording whose length is a whole multiple of the buffer size. An empty one ends
        // here at once, and --summary then prints totals of zero buffers.
        if (got == 0) break;
        // The analysis covers the full buffer, so the bytes left over from the previous read must
        // be silenced. With 5000 bytes and the default size the third read gets 1472 bytes, and
        // 292 zeros follow them.
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
        const TLevelReadings r = AnalyzeBuffer(buffer.data(), buffer.size());
        // Emptied before the feed, so that the line or the totals see the calls of this buffer
        // only.
        log.Calls.clear();
        FeedMeters(r, rms, log.Meters());
        if (summary)
            totals.Add(r, log.Calls, got);
        else
            std::printf("%s\n", BufferJsonLine(index, r, log.CallsJson()).c_str());
        // A short read marks the end; the padded buffer has been reported and nothing further is
        // read.
        if (got < buffer.size()) break;
    }
    if (summary) std::printf("%s\n", SummaryJson(totals, buffer.size()).c_str());
    // Output is buffered, so a write error such as a full disk may show only here; it gives exit
    // status 1 instead of the 2 used by Fail.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
