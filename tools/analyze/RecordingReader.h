// Reads a recording as the analysis format, 16-bit little-endian stereo at
// 44,100 frames per second, as a stream of bytes. A sound file that libsndfile
// reads (by its header; on standard input too) is decoded and converted by
// TSoundFileDecoder. Raw samples of the analysis format, passed on unchanged,
// come from a file named .raw or .pcm, from any input when the caller asks
// for raw samples, and from standard input that holds no sound file header;
// any other file libsndfile cannot read is refused. On standard input a bare
// MPEG frame marker counts as raw samples, which may begin with the same
// two bytes.
// One thread; the reader owns the file it opens and reads standard input.
#pragma once

#include "engine/LevelAnalysis.h"
#include "engine/LoudnessMeter.h"
#include "tools/analyze/SoundFileDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class TRecordingReader {
public:
    TRecordingReader() = default;
    ~TRecordingReader();
    TRecordingReader(const TRecordingReader&) = delete;
    TRecordingReader& operator=(const TRecordingReader&) = delete;

    // Opens Path, or standard input for "-"; Raw takes it as raw samples
    // without looking for a header. False with Error set (one line) when it
    // cannot be opened, is a directory, or is a file that is neither named as
    // raw samples nor a sound file libsndfile reads.
    bool Open(const std::string& Path, bool Raw, std::string& Error);

    // Fills up to Count bytes; Got is the number filled (0 at the end).
    // False with Error set when the input cannot be read or decoded further.
    bool Read(unsigned char* Buffer, std::size_t Count, std::size_t& Got, std::string& Error);

    // The decoder's note on the channels metered, empty for raw samples.
    std::string ChannelNote() const;

    // Measures the loudness of what is read from now on, as the recording is
    // stored: a sound file at its own rate with all its channels, raw samples
    // as 16-bit stereo at 44,100 Hz. False, and nothing measured, for a file
    // of more channels than the loudness meter takes.
    bool MeasureLoudness();
    // The meter, or nullptr when nothing is measured.
    const TLoudnessMeter* Loudness() const { return loudness.get(); }

private:
    bool OpenRaw(std::istream& In, std::string& Error);
    bool OpenStandardInput(bool Raw, std::string& Error);

    // Raw samples.
    std::ifstream fileStream;
    std::istream* raw = nullptr;
    unsigned char prefix[12] = {}; // standard input's first bytes, read to tell its kind
    std::size_t prefixCount = 0, prefixPos = 0;

    // A sound file, and standard input copied to an unnamed file for it.
    std::unique_ptr<TSoundFileDecoder> decoder;
    std::FILE* spool = nullptr;
    std::vector<std::int16_t> samples;  // one block from the decoder
    std::vector<unsigned char> decoded; // its bytes, little-endian
    std::size_t decodedPos = 0;         // next byte of decoded to hand out

    std::unique_ptr<TLoudnessMeter> loudness;
    unsigned char rawCarry[FrameBytes] = {}; // raw bytes of a frame not yet complete
    std::size_t rawCarryCount = 0;
    void FeedRawLoudness(const unsigned char* Bytes, std::size_t Count);
};
