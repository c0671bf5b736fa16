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

#include "engine/LoudnessMeter.h"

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
    // Frames read from the file so far.
    long long FramesRead() const { return decoded; }

    // What each of the file's channels carries for the loudness weights, from
    // its channel map, or else by the count: L; L R; L R C; L R Ls Rs;
    // L R C Ls Rs; L R C LFE Ls Rs. Empty beyond six channels.
    std::vector<TLoudnessChannel> LoudnessLayout() const;

    // From now on every block read goes to Meter as well, at the file's own
    // rate with all its channels, before any conversion. Meter stays the
    // caller's and must outlive the reading.
    void FeedLoudness(TLoudnessMeter* Meter) { loudness = Meter; }

    // Reads the rest of the file for the loudness meter only, without
    // converting it. False with Error set as for Next.
    bool ReadForLoudness(std::string& Error);

private:
    // Takes over the file just opened (or the failure to open it) and
    // prepares the conversion of its Rate and Channels.
    bool Start(const SF_INFO& Info, std::string& Error);
    bool Step(std::vector<std::int16_t>& Frames, std::string& Error); // one block of the file
    // Reads the next block into input: its frame count, 0 at the end, -1 on failure.
    long long ReadBlock(std::string& Error);
    void Convert(const float* Stereo, std::size_t Frames, std::vector<std::int16_t>& Out) const;
    bool Flush(std::vector<std::int16_t>& Frames, std::string& Error);

    SNDFILE* file = nullptr;
    soxr* resampler = nullptr; // only when the file's rate is not OutputRate
    int rate = 0, channels = 0;
    sf_count_t announced = -1; // frames the header gives; -1 when unknown or an estimate
    sf_count_t decoded = 0;    // frames read from the file so far
    int left = 0, right = 0;   // the channels metered, from 0
    std::string mapNames;      // "front left and front right" when the file's map names them
    std::vector<int> map;      // the file's channel map; empty when it has none
    TLoudnessMeter* loudness = nullptr;
    bool ended = false;
    std::vector<float> input;  // one block of the file's frames
    std::vector<float> stereo; // the same block reduced to two channels
    std::vector<float> output; // resampled frames
};
