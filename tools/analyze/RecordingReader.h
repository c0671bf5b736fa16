// Reads a recording as 16-bit stereo PCM at 44,100 frames per second: raw
// little-endian samples, or a WAV file of exactly that format.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

class TRecordingReader {
public:
    explicit TRecordingReader(std::istream& In) : in(In) {}

    // Reads the WAV header when there is one. False with Error set when the
    // input is a WAV file of another format or cannot be read.
    bool Open(std::string& Error);

    // Fills up to Count bytes of sample data; returns the number read
    // (0 at the end). False with Error set on a read failure.
    bool Read(unsigned char* Buffer, std::size_t Count, std::size_t& Got, std::string& Error);

private:
    std::istream& in;
    unsigned char pending[12] = {};
    std::size_t pendingCount = 0, pendingPos = 0;
    bool limited = false;        // a WAV data chunk bounds the samples
    unsigned long long left = 0; // bytes left in that chunk
};
