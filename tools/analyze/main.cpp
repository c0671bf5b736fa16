// velquist-analyze: meters a recording the way the program meters live audio
// and prints, per buffer, the readings and the meter calls as JSON lines, or
// one summary of the whole recording; or measures the loudness of files.
#include "engine/LevelAnalysis.h"
#include "engine/LoudnessMeter.h"
#include "engine/MeterCallLog.h"
#include "platform/wave/PulseWave.h"
#include "tools/analyze/AnalysisJson.h"
#include "tools/analyze/LiveCapture.h"
#include "tools/analyze/RecordingReader.h"
#include "tools/analyze/RecordingSummary.h"
#include "tools/analyze/SoundFileDecoder.h"
#include "tools/analyze/ToolError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// 441 frames of 16-bit stereo.
constexpr std::size_t DefaultBufferBytes = 1764;
constexpr int ConnectWaitMs = 3000;
// Turns a byte position in the converted recording into seconds for error messages; with four
// bytes a frame it is 176,400.
constexpr double BytesPerSecond = 44100.0 * FrameBytes;

// The whole text must be a number: "", "12x", "+5" and values too large for long long all fail.
// out may have been written even then (12 for "12x"), so it holds a checked value only after true.
bool ParseCount(const char* text, long long min, long long& out) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= min;
}

void Usage() {
    std::puts("usage: velquist-analyze [--rms] [--summary] [--buffer-bytes N] [--raw] [FILE]\n"
              "       velquist-analyze --loudness FILE...\n"
              "       velquist-analyze --list-devices\n"
              "       velquist-analyze --device K [--rms] [--summary] [--buffers N] [--monitor M]\n"
              "       velquist-analyze --application TEXT [--rms] [--summary] [--buffers N]\n"
              "                        [--monitor M]\n"
              "\n"
              "FILE is a sound file libsndfile reads (WAV, FLAC, Ogg, ...), converted to\n"
              "16-bit stereo at 44100 Hz. Raw signed 16-bit little-endian stereo at 44100 Hz\n"
              "comes from standard input (no FILE, or -), from a file named .raw or .pcm,\n"
              "or from any FILE with --raw; any other file that is not a sound file is\n"
              "refused.\n"
              "\n"
              "  --rms             bars show RMS levels (the \"Rms Level\" option)\n"
              "  --summary         one JSON object for the whole recording or capture instead\n"
              "                    of a line per buffer: length, highest readings, clipped\n"
              "                    buffers, mono/stereo/phase shares; for a recording also\n"
              "                    its loudness readings, as --loudness gives them\n"
              "  --loudness        EBU R128 loudness of each sound file, at its own rate with\n"
              "                    up to 5.1 channels: one JSON line per file (integrated\n"
              "                    loudness, loudness range, highest momentary and short-term\n"
              "                    loudness, true peak, sample peak; null for no reading),\n"
              "                    then, for several files, an \"album\" line\n"
              "  --buffer-bytes N  bytes per buffer of a recording (default 1764, 10 ms)\n"
              "  --raw             FILE is raw samples, whatever its name or first bytes\n"
              "  --list-devices    print the input and output device lists as the menus\n"
              "                    show them, with the server's names of the devices, and\n"
              "                    the applications' streams (\"applications\")\n"
              "  --device K        capture live from input device K: -1 the default device,\n"
              "                    0 the first device after it, 1 the next, and so on (its\n"
              "                    place in the --list-devices input list minus one); or\n"
              "                    the server's name of the device, such as s1.monitor\n"
              "  --application TEXT  capture live what one application plays: the first\n"
              "                    stream whose application name contains TEXT (any case),\n"
              "                    waited for up to 5 s\n"
              "  --buffers N       live buffers to capture (default 100)\n"
              "  --monitor M       play the captured audio on output device M: -1 the default\n"
              "                    device, 0 the first device after it (its place in the\n"
              "                    --list-devices output list minus two), or its name");
}

// Live capture and device lists through the sound server.
int RunLive(bool list, const TLiveOptions& options) {
    // QCoreApplication keeps references to argc and argv, so these locals are declared before it
    // and outlive it. Only this function creates the application; recordings and loudness are
    // handled without an event loop.
    int argc = 1;
    char name[] = "velquist-analyze";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TPulseWave wave;
    // The connection is made on the event loop; it is waited for here, bounded.
    QEventLoop wait;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // Looks every 10 ms and leaves the loop on a connection or once 3000 ms have passed, so a
    // server that does not answer cannot hold the program forever.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (wave.Connected() || waited.elapsed() > ConnectWaitMs) wait.quit();
    });
    poll.start(10);
    wait.exec();
    // The loop ends the same way for success and timeout, so the connection is asked about again.
    // An error the server connection recorded takes precedence over the general timeout text.
    if (!wave.Connected())
        return Fail(wave.LastError().empty() ? "cannot reach the sound server: no answer in time"
                                             : wave.LastError());
    TLiveCapture capture(wave, options);
    return list ? capture.ListDevices(stdout) : capture.Run(stdout);
}

// Meters the recording in File ("-" for standard input) buffer by buffer.
int RunRecording(const std::string& File, bool Raw, bool Rms, bool Summary,
                 std::size_t BufferBytes) {
    TRecordingReader reader;
    std::string error;
    if (!reader.Open(File, Raw, error)) return Fail(File + ": " + error);
    // Notes go to standard error so that standard output carries nothing but JSON lines.
    if (const std::string note = reader.ChannelNote(); !note.empty())
        std::fprintf(stderr, "velquist-analyze: %s: %s\n", File.c_str(), note.c_str());
    // Must come before the first Read, because only what is read afterwards is measured. A file
    // with too many channels is still metered; just its loudness is missing, so this warns and
    // goes on.
    if (Summary && !reader.MeasureLoudness())
        std::fprintf(stderr,
                     "velquist-analyze: %s: no loudness: it is measured for 1 to 6 channels\n",
                     File.c_str());

    std::vector<unsigned char> buffer(BufferBytes);
    // A buffer smaller than one frame would give 0 here, so the count is held to at least 1. The
    // default 1764 bytes give 441.
    const std::size_t frames = std::max<std::size_t>(buffer.size() / FrameBytes, 1);
    TMeterCallLog log;
    TRecordingSummary totals;
    for (long long index = 0;; ++index) {
        std::size_t got = 0;
        if (!reader.Read(buffer.data(), buffer.size(), got, error)) {
            // Full buffers before this one plus what this one still received: at index 100 with
            // 1764-byte buffers and nothing received, 176,400 bytes make 1.000 s.
            const double seconds =
                double(static_cast<std::size_t>(index) * BufferBytes + got) / BytesPerSecond;
            char where[64];
            std::snprintf(where, sizeof where, "stopped at %.3f s (buffer %lld): ", seconds, index);
            std::fflush(stdout); // the lines of the buffers before stay, before this one
            return Fail(File + ": " + where + error);
        }
        // Reached when the recording is empty or its length is an exact multiple of the buffer
        // size; no buffer of pure padding is metered.
        if (got == 0) break;
        // The buffer still holds the bytes of the previous round. If the last read gives 500 of
        // 1764 bytes, the other 1264 become silence, and the summary is told 500 so that the
        // padding does not count as recording.
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
        // RMS over the frames of this buffer, whatever its size.
        const TLevelReadings r = AnalyzeBuffer(buffer.data(), buffer.size(), frames);
        // The log gathers calls until it is cleared, and both the JSON line and the summary expect
        // those of one buffer.
        log.Calls.clear();
        FeedMeters(r, Rms, log.Meters());
        if (Summary)
            totals.Add(r, log.Calls, got);
        else
            std::printf("%s\n", BufferJsonLine(index, r, log.CallsJson()).c_str());
        // A buffer that was not filled is taken as the last, which relies on Read stopping short
        // only at the end of the input.
        if (got < buffer.size()) break;
    }
    if (Summary) {
        // Without a meter, default readings stand in, so the summary is still printed.
        const TLoudnessReadings loudness =
            reader.Loudness() ? reader.Loudness()->Readings() : TLoudnessReadings{};
        std::printf("%s\n", SummaryJson(totals, buffer.size(), &loudness).c_str());
    }
    // Flushing here brings out write errors, such as a full disk, that buffered printing may not
    // have shown yet. They give status 1, apart from the 2 of Fail.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The loudness of each file, then of them all as an album. The lines are
// printed only once every file has been measured, so a failure prints none.
int RunLoudness(const std::vector<std::string>& Files) {
    // Every meter is kept until the end, because the album figure is worked out from the meters
    // themselves and not from their printed readings.
    std::vector<std::unique_ptr<TLoudnessMeter>> meters;
    std::string lines;
    for (const std::string& file : Files) {
        TSoundFileDecoder decoder;
        std::string error;
        bool unrecognised = false;
        std::error_code ignored;
        // The error code keeps a missing or unreadable path from throwing; such a path counts as
        // no directory here and goes on to Open, which gives the reason.
        if (std::filesystem::is_directory(file, ignored))
            return Fail(file + ": is a directory, not a sound file");
        if (!decoder.Open(file, error, unrecognised))
            return Fail(
                file + ": " +
                (unrecognised ? "not a sound file libsndfile reads (" + error + ")" : error));
        const auto layout = decoder.LoudnessLayout();
        const auto rate = static_cast<unsigned long>(decoder.FileRate());
        if (layout.empty())
            return Fail(file + ": " + std::to_string(decoder.FileChannels()) +
                        " channels: loudness is measured for 1 to 6 channels (up to 5.1)");
        // Asked before the meter is built, so an unsuitable rate ends in a message naming the
        // accepted range.
        if (!TLoudnessMeter::Supports(static_cast<unsigned>(layout.size()), rate))
            return Fail(file + ": a rate of " + std::to_string(rate) +
                        " Hz: loudness is measured from " +
                        std::to_string(TLoudnessMeter::MinRate) + " to " +
                        std::to_string(TLoudnessMeter::MaxRate) + " Hz");
        auto meter = std::make_unique<TLoudnessMeter>(layout, rate);
        // Has to precede ReadForLoudness, since blocks read without a meter attached would go
        // unmeasured.
        decoder.FeedLoudness(meter.get());
        if (!decoder.ReadForLoudness(error)) {
            char where[64];
            // Time in the file's own rate, as nothing is converted here: 120,000 frames at 48,000
            // Hz give 2.500 s.
            std::snprintf(where, sizeof where,
                          "stopped at %.3f s: ", double(decoder.FramesRead()) / double(rate));
            return Fail(file + ": " + where + error);
        }
        lines += LoudnessJsonLine(file, decoder.FileChannels(), decoder.FileRate(),
                                  double(decoder.FramesRead()) / double(rate), meter->Readings()) +
                 "\n";
        meters.push_back(std::move(meter));
    }
    // For a single file the album would only repeat it, so that line is left out. The pointers
    // gathered here are borrowed; meters stays the owner.
    if (meters.size() > 1) {
        std::vector<const TLoudnessMeter*> album;
        for (const auto& meter : meters) album.push_back(meter.get());
        lines += AlbumJsonLine(TLoudnessMeter::Album(album)) + "\n";
    }
    std::fputs(lines.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The first of Options that was given, or "".
std::string FirstGiven(const std::set<std::string>& Given,
                       std::initializer_list<const char*> Options) {
    // The order of Options decides which one is named, not the order on the command line.
    for (const char* o : Options)
        if (Given.count(o)) return o;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    bool rms = false, summary = false, raw = false;
    long long bufferBytes = DefaultBufferBytes;
    std::string file = "-";
    std::vector<std::string> files; // every FILE, for --loudness
    std::set<std::string> given;    // the options given, and "a FILE"
    TLiveOptions liveOptions;
    long long number = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Arguments are taken in order, so help is printed only if nothing before it was refused.
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        }
        // A lone "-" is a file, meaning standard input. Values such as the -1 in "--device -1" do
        // not reach this test, because their option steps past them with ++i.
        if (a.size() > 1 && a[0] == '-' && a != "-") {
            given.insert(a);
        } else {
            given.insert("a FILE");
            files.push_back(a);
            // Keeps the last name only; outside --loudness a second file is refused below, before
            // this is used.
            file = a;
            continue;
        }
        if (a == "--rms") {
            rms = true;
        } else if (a == "--summary") {
            summary = true;
        } else if (a == "--raw") {
            raw = true;
        } else if (a == "--list-devices" || a == "--loudness") {
        } else if (a == "--device" || a == "--monitor") {
            if (i + 1 >= argc) return Fail(a + " needs a device number or name");
            const std::string value = argv[++i];
            const bool input = a == "--device";
            // The upper bound keeps the cast to int in range. "-1" and "3" are taken as numbers
            // and clear a name given earlier, "s1.monitor" becomes a name, and "-5" or an empty
            // value is refused.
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
        } else if (a == "--application") {
            // An empty text is refused because it is contained in every application name and would
            // match any stream.
            if (i + 1 >= argc || !*argv[i + 1]) return Fail("--application needs a name");
            liveOptions.Application = argv[++i];
        } else if (a == "--buffers") {
            if (i + 1 >= argc) return Fail("--buffers needs a number");
            // The index is advanced inside the call, so argv[i] in the message is the refused
            // value itself.
            if (!ParseCount(argv[++i], 1, liveOptions.Buffers))
                return Fail("--buffers needs a whole number from 1 up, not '" +
                            std::string(argv[i]) + "'");
        } else if (a == "--buffer-bytes") {
            if (i + 1 >= argc) return Fail("--buffer-bytes needs a number");
            // The limit of 1 << 24 bounds the buffer allocated in RunRecording to 16 MiB, and the
            // minimum of 1 keeps it from being empty.
            if (!ParseCount(argv[++i], 1, bufferBytes) || bufferBytes > (1 << 24))
                return Fail("--buffer-bytes needs a whole number from 1 to 16777216, not '" +
                            std::string(argv[i]) + "'");
        } else {
            return Fail("unknown option '" + a + "'");
        }
    }

    // Every option given is used: those of another mode are refused.
    if (given.count("--loudness")) {
        // What this mode accepts is taken out, and whatever remains does not belong to it. The set
        // is sorted, so with both --summary and --rms the message names --rms.
        given.erase("--loudness");
        given.erase("a FILE");
        if (!given.empty()) return Fail("--loudness cannot go with " + *given.begin());
        if (files.empty()) return Fail("--loudness needs one or more sound files");
        if (std::count(files.begin(), files.end(), "-"))
            return Fail("--loudness reads sound files, not standard input");
        return RunLoudness(files);
    }
    if (files.size() > 1) return Fail("more than one input file given");
    if (given.count("--list-devices")) {
        // A file is not taken out here, so it is refused too, under its entry "a FILE".
        given.erase("--list-devices");
        if (!given.empty()) return Fail("--list-devices cannot go with " + *given.begin());
        return RunLive(true, liveOptions);
    }
    if (given.count("--device") && given.count("--application"))
        return Fail("--device cannot go with --application");
    if (given.count("--device") || given.count("--application")) {
        const std::string mode = given.count("--device") ? "--device" : "--application";
        if (const std::string o = FirstGiven(given, {"a FILE", "--buffer-bytes", "--raw"});
            !o.empty())
            return Fail("live capture (" + mode + ") cannot go with " + o);
        // These two flags are shared with recordings, so they are handed to the live options only
        // once the mode is known.
        liveOptions.Rms = rms;
        liveOptions.Summary = summary;
        return RunLive(false, liveOptions);
    }
    if (const std::string o = FirstGiven(given, {"--buffers", "--monitor"}); !o.empty())
        return Fail(o + " goes with live capture only: give --device or --application too");

    // With no FILE given, file is still "-" and the recording comes from standard input. The cast
    // is exact, as the size was held to 1..16777216 above.
    return RunRecording(file, raw, rms, summary, static_cast<std::size_t>(bufferBytes));
}
