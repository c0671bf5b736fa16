// velquist-analyze: meters a recording the way the program meters live audio
// and prints, per buffer, the readings and the meter calls as JSON lines.
#include "engine/LevelAnalysis.h"
#include "engine/MeterCallLog.h"
#include "tools/analyze/RecordingReader.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t DefaultBufferBytes = 1764;

int Fail(const std::string& Message) {
    std::fprintf(stderr, "velquist-analyze: %s\n", Message.c_str());
    return 2;
}

std::string Number(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "0";
}

std::string ReadingsJson(const TLevelReadings& r) {
    return "{\"PeakLeft\": " + std::to_string(r.PeakLeft) +
           ", \"PeakRight\": " + std::to_string(r.PeakRight) +
           ", \"PeakMono\": " + std::to_string(r.PeakMono) +
           ", \"PeakSurround\": " + std::to_string(r.PeakSurround) +
           ", \"RmsLeft\": " + std::to_string(r.RmsLeft) +
           ", \"RmsRight\": " + std::to_string(r.RmsRight) + ", \"RmsMono\": " + Number(r.RmsMono) +
           ", \"RmsSurround\": " + Number(r.RmsSurround) + "}";
}

bool ParseCount(const char* text, long long min, long long& out) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end && out >= min;
}

void Usage() {
    std::puts("usage: velquist-analyze [--rms] [--buffer-bytes N] [FILE]\n"
              "FILE: raw signed 16-bit little-endian stereo at 44100 Hz, or such a WAV file;\n"
              "no FILE or - reads standard input.");
}

} // namespace

int main(int argc, char** argv) {
    bool rms = false;
    long long bufferBytes = DefaultBufferBytes;
    std::string file = "-";
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rms") {
            rms = true;
        } else if (a == "--buffer-bytes") {
            if (i + 1 >= argc) return Fail("--buffer-bytes needs a number");
            if (!ParseCount(argv[++i], 1, bufferBytes) || bufferBytes > (1 << 24))
                return Fail("--buffer-bytes needs a whole number from 1 to 16777216, not '" +
                            std::string(argv[i]) + "'");
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return Fail("unknown option '" + a + "'");
        } else if (!haveFile) {
            file = a;
            haveFile = true;
        } else {
            return Fail("more than one input file given");
        }
    }

    std::ifstream fileStream;
    std::istream* in = &std::cin;
    if (file != "-") {
        fileStream.open(file, std::ios::binary);
        if (!fileStream) return Fail("cannot open '" + file + "': " + std::strerror(errno));
        in = &fileStream;
    }
    TRecordingReader reader(*in);
    std::string error;
    if (!reader.Open(error)) return Fail(file + ": " + error);

    std::vector<unsigned char> buffer(static_cast<std::size_t>(bufferBytes));
    TMeterCallLog log;
    for (long long index = 0;; ++index) {
        std::size_t got = 0;
        if (!reader.Read(buffer.data(), buffer.size(), got, error))
            return Fail(file + ": " + error);
        if (got == 0) break;
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
        const TLevelReadings r = AnalyzeBuffer(buffer.data(), buffer.size());
        log.Calls.clear();
        FeedMeters(r, rms, log.Meters());
        std::printf("{\"buffer\": %lld, \"readings\": %s, \"calls\": %s}\n", index,
                    ReadingsJson(r).c_str(), log.CallsJson().c_str());
        if (got < buffer.size()) break;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
