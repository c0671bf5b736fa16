// Decodes a sound file through libsndfile (every format it reads) and converts
// it the way a sound server converts a stream for a client that records 16-bit
// stereo at 44,100 frames per second: samples as 32-bit floats, the rate
// changed by libsoxr, mono doubled to both channels, two channels picked from
// more, each float scaled by 32768, rounded to the nearest integer and clipped
// to -32768..32767. A 16-bit file at 44,100 frames per second comes out
// sample for sample as it is stored.
// One thread; the decoder owns its libsndfile handle and its resampler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

struct soxr;

class TSoundFileDecoder {
public:
    static constexpr int OutputRate = 44100;

    TSoundFileDecoder() = default;
    ~TSoundFileDecoder();
    TSoundFileDecoder(const TSoundFileDecoder&) = delete;
    TSoundFileDecoder& operator=(const TSoundFileDecoder&) = delete;

    // Opens the file at Path. False with Error set to libsndfile's one-line
    // reason; Unrecognised tells whether libsndfile knew no format in it.
    bool Open(const std::string& Path, std::string& Error, bool& Unrecognised);

    // Opens an open file descriptor, which stays the caller's to close.
    bool OpenDescriptor(int Fd, std::string& Error);

    // Whether libsndfile takes Data, the first bytes of a stream, for the start
    // of a sound file it knows (the twelve bytes it guesses a format from).
    static bool KnowsHeader(const unsigned char* Data, std::size_t Size);

    // Appends the next converted frames (left, right interleaved) to Frames;
    // appends none at the end. False with Error set when the file cannot be
    // decoded further, also when its audio ends before the frame count its
    // header gives (libsndfile reports no error for some damaged files).
    bool Next(std::vector<std::int16_t>& Frames, std::string& Error);

    // When the file has more than two channels: which two are metered, as
    // "6 channels; metering channels 1 and 2 (front left and front right)".
    // Empty otherwise.
    std::string ChannelNote() const;

    int FileRate() const { return rate; }
    int FileChannels() const { return channels; }

private:
    // Takes over the file just opened (or the failure to open it) and
    // prepares the conversion of its Rate and Channels.
    bool Start(const SF_INFO& Info, std::string& Error);
    bool Step(std::vector<std::int16_t>& Frames, std::string& Error); // one block of the file
    void Convert(const float* Stereo, std::size_t Frames, std::vector<std::int16_t>& Out) const;
    bool Flush(std::vector<std::int16_t>& Frames, std::string& Error);

    SNDFILE* file = nullptr;
    soxr* resampler = nullptr; // only when the file's rate is not OutputRate
    int rate = 0, channels = 0;
    sf_count_t announced = -1; // frames the header gives; -1 when unknown or an estimate
    sf_count_t decoded = 0;    // frames read from the file so far
    int left = 0, right = 0;   // the channels metered, from 0
    std::string mapNames;      // "front left and front right" when the file's map names them
    bool ended = false;
    std::vector<float> input;  // one block of the file's frames
    std::vector<float> stereo; // the same block reduced to two channels
    std::vector<float> output; // resampled frames
};
