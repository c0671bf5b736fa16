#include "tools/analyze/RecordingReader.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
std::uint32_t U32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t U16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

bool ReadExact(std::istream& in, unsigned char* p, std::size_t n) {
    in.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}
} // namespace

bool TRecordingReader::Open(std::string& Error) {
    in.read(reinterpret_cast<char*>(pending), sizeof pending);
    pendingCount = static_cast<std::size_t>(in.gcount());
    if (in.bad()) {
        Error = "cannot read the input";
        return false;
    }
    if (pendingCount < 12 || std::memcmp(pending, "RIFF", 4) != 0 ||
        std::memcmp(pending + 8, "WAVE", 4) != 0) {
        in.clear(in.rdstate() & ~std::ios::failbit);
        return true; // raw samples; the bytes read so far are the first ones
    }
    pendingCount = 0;
    bool haveFormat = false;
    for (;;) {
        unsigned char chunk[8];
        if (!ReadExact(in, chunk, 8)) {
            Error = "WAV file has no data chunk";
            return false;
        }
        const std::uint32_t size = U32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > 4096) {
                Error = "WAV file has a malformed format chunk";
                return false;
            }
            std::vector<unsigned char> fmt(size + (size & 1));
            if (!ReadExact(in, fmt.data(), fmt.size())) {
                Error = "WAV file is truncated in its format chunk";
                return false;
            }
            std::uint16_t tag = U16(&fmt[0]);
            if (tag == 0xFFFE && size >= 40) tag = U16(&fmt[24]); // extensible: sub-format
            const std::uint16_t channels = U16(&fmt[2]);
            const std::uint32_t rate = U32(&fmt[4]);
            const std::uint16_t bits = U16(&fmt[14]);
            if (tag != 1 || channels != 2 || rate != 44100 || bits != 16) {
                Error = "WAV format is " + std::to_string(channels) + " channel(s), " +
                        std::to_string(rate) + " Hz, " + std::to_string(bits) +
                        " bits, format tag " + std::to_string(tag) +
                        "; expected 16-bit PCM stereo at 44100 Hz";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                Error = "WAV file has its data before its format chunk";
                return false;
            }
            limited = true;
            left = size;
            return true;
        } else {
            in.ignore(std::streamsize(size) + (size & 1));
            if (!in) {
                Error = "WAV file is truncated";
                return false;
            }
        }
    }
}

bool TRecordingReader::Read(unsigned char* Buffer, std::size_t Count, std::size_t& Got,
                            std::string& Error) {
    Got = 0;
    while (Got < Count && pendingPos < pendingCount) Buffer[Got++] = pending[pendingPos++];
    std::size_t want = Count - Got;
    if (limited && want > left) want = static_cast<std::size_t>(left);
    if (want > 0) {
        in.read(reinterpret_cast<char*>(Buffer + Got), static_cast<std::streamsize>(want));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            Error = "cannot read the input";
            return false;
        }
        Got += n;
        if (limited) left -= n;
    }
    return true;
}
