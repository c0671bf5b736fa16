/*
 * Turns a recording, from a file or standard input, into one run of 16-bit little-endian sample
 * bytes. Open settles on one of two sources, a sound file decoder or a raw stream, and Read then
 * serves from that one, so Open must succeed first. Bytes read ahead to recognise the format are
 * kept and handed out first. MeasureLoudness belongs between Open and the first Read, since the
 * meter sees only audio read after it is set up.
 */
#include "tools/analyze/RecordingReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

// The frame marker of MPEG audio: eleven bits set.
bool BareMpegFrame(const unsigned char* Data, std::size_t Size) {
    // FF FB passes and FF 1B does not, as the upper three bits of the second byte must be set.
    return Size >= 2 && Data[0] == 0xFF && (Data[1] & 0xE0) == 0xE0;
}

// Searching for the slash as well keeps a dot in a folder name from counting: "/a.raw/take" stops
// at the slash and is no raw name, while "take.PCM" is one.
bool HasRawName(const std::string& Path) {
    const std::size_t dot = Path.find_last_of("./");
    if (dot == std::string::npos || Path[dot] != '.') return false;
    std::string ext = Path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "raw" || ext == "pcm";
}

// A short read at the end of the input is no error here: the count tells how much came, and the
// stream is left with its failbit set.
std::size_t ReadUpTo(std::istream& In, unsigned char* Into, std::size_t Count) {
    In.read(reinterpret_cast<char*>(Into), static_cast<std::streamsize>(Count));
    return static_cast<std::size_t>(In.gcount());
}

} // namespace

TRecordingReader::~TRecordingReader() {
    decoder.reset(); // before the file it reads
    // Closing a file made by tmpfile also deletes it.
    if (spool) std::fclose(spool);
}

bool TRecordingReader::Open(const std::string& Path, bool Raw, std::string& Error) {
    if (Path == "-") return OpenStandardInput(Raw, Error);
    std::error_code ignored;
    // On Linux a directory opens for reading and fails only later, so it is caught first. A
    // missing path is not a directory and goes on to the open below, which gives the reason.
    if (std::filesystem::is_directory(Path, ignored)) {
        Error = "is a directory, not a recording";
        return false;
    }
    fileStream.open(Path, std::ios::binary);
    if (!fileStream) {
        Error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // This path keeps fileStream open, as Read takes its bytes from it; the decoder opens the path
    // itself, so there the stream is closed again.
    if (Raw || HasRawName(Path)) return OpenRaw(fileStream, Error);
    auto file = std::make_unique<TSoundFileDecoder>();
    bool unrecognised = false;
    if (!file->Open(Path, Error, unrecognised)) {
        if (unrecognised)
            Error = "not a sound file libsndfile reads (" + Error +
                    "); raw samples need a .raw or .pcm name, --raw or standard input";
        return false;
    }
    decoder = std::move(file);
    fileStream.close();
    return true;
}

bool TRecordingReader::OpenStandardInput(bool Raw, std::string& Error) {
    if (Raw) return OpenRaw(std::cin, Error);
    // Standard input may be a pipe and cannot be rewound, so the bytes read here are either
    // written to the spool file or handed out first by Read.
    prefixCount = ReadUpTo(std::cin, prefix, sizeof prefix);
    if (std::cin.bad()) {
        Error = "cannot read the input";
        return false;
    }
    // Raw samples can look like an MPEG frame: a first sample of -1 is FF FF. Such a start is
    // therefore taken as raw.
    if (BareMpegFrame(prefix, prefixCount) || !TSoundFileDecoder::KnowsHeader(prefix, prefixCount))
        return OpenRaw(std::cin, Error);

    // libsndfile needs to seek: the rest of the stream goes to an unnamed file.
    spool = std::tmpfile();
    if (!spool) {
        Error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    std::vector<char> block(1 << 16);
    bool written = std::fwrite(prefix, 1, prefixCount, spool) == prefixCount;
    // If the input ended within the prefix, the stream has already failed and the loop is skipped.
    while (written && std::cin) {
        std::cin.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto n = static_cast<std::size_t>(std::cin.gcount());
        written = std::fwrite(block.data(), 1, n, spool) == n;
    }
    if (std::cin.bad()) {
        Error = "cannot read the input";
        return false;
    }
    if (!written || std::fflush(spool) != 0) {
        Error = std::string("cannot write a temporary file: ") + std::strerror(errno);
        return false;
    }
    // The decoder reads through the descriptor, past the stdio buffer, so the data had to be
    // flushed and the position set back to the start.
    std::rewind(spool);
    decoder = std::make_unique<TSoundFileDecoder>();
    return decoder->OpenDescriptor(fileno(spool), Error);
}

bool TRecordingReader::OpenRaw(std::istream& In, std::string&) {
    // Clears failbit alone: the end of the input and a real read error stay recorded.
    In.clear(In.rdstate() & ~std::ios::failbit); // a short input ended the prefix
    raw = &In;
    prefixPos = 0;
    return true;
}

std::string TRecordingReader::ChannelNote() const {
    return decoder ? decoder->ChannelNote() : std::string();
}

// Returns false, with no meter set up, if the decoder gives no layout or the meter does not
// support the channel count or rate. A decoder feeds the meter itself, at the file's own rate; raw
// input is metered by Read as two channels at the output rate.
bool TRecordingReader::MeasureLoudness() {
    if (decoder) {
        const auto layout = decoder->LoudnessLayout();
        if (layout.empty() ||
            !TLoudnessMeter::Supports(static_cast<unsigned>(layout.size()),
                                      static_cast<unsigned long>(decoder->FileRate())))
            return false;
        loudness = std::make_unique<TLoudnessMeter>(layout, decoder->FileRate());
        decoder->FeedLoudness(loudness.get());
        return true;
    }
    loudness = std::make_unique<TLoudnessMeter>(2, TSoundFileDecoder::OutputRate);
    return true;
}

// A read may end inside a frame, so its bytes wait in rawCarry for the next call: with 4-byte
// frames, 10 bytes give two frames and leave 2 bytes over. The low byte comes first, so 34 12 is
// 0x1234.
void TRecordingReader::FeedRawLoudness(const unsigned char* Bytes, std::size_t Count) {
    std::int16_t frames[512 * 2];
    std::size_t made = 0;
    const auto flush = [&] {
        loudness->AddFrames(frames, made / 2);
        made = 0;
    };
    for (std::size_t i = 0; i < Count; ++i) {
        rawCarry[rawCarryCount++] = Bytes[i];
        if (rawCarryCount < FrameBytes) continue;
        for (std::size_t c = 0; c < 2; ++c)
            frames[made++] =
                static_cast<std::int16_t>(rawCarry[2 * c] | (rawCarry[2 * c + 1] << 8));
        rawCarryCount = 0;
        if (made == std::size(frames)) flush();
    }
    flush();
}

// Fills the whole buffer unless the input ends, so a Got below Count with a true result means the
// end, and 0 that nothing was left.
bool TRecordingReader::Read(unsigned char* Buffer, std::size_t Count, std::size_t& Got,
                            std::string& Error) {
    Got = 0;
    if (decoder) {
        while (Got < Count) {
            // Decoded bytes that did not fit stay in decoded for the next call; more are fetched
            // only when they are used up.
            if (decodedPos == decoded.size()) {
                samples.clear();
                if (!decoder->Next(samples, Error)) return false;
                if (samples.empty()) break;
                decoded.resize(2 * samples.size());
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    // Split by shifts, so the byte order does not depend on the machine: -2 is
                    // 0xFFFE and becomes FE FF.
                    const auto v = static_cast<std::uint16_t>(samples[i]);
                    decoded[2 * i] = static_cast<unsigned char>(v & 0xFF);
                    decoded[2 * i + 1] = static_cast<unsigned char>(v >> 8);
                }
                decodedPos = 0;
            }
            const std::size_t n = std::min(Count - Got, decoded.size() - decodedPos);
            std::memcpy(Buffer + Got, decoded.data() + decodedPos, n);
            Got += n;
            decodedPos += n;
        }
        return true;
    }
    while (Got < Count && prefixPos < prefixCount) Buffer[Got++] = prefix[prefixPos++];
    if (Got < Count) {
        raw->read(reinterpret_cast<char*>(Buffer + Got), static_cast<std::streamsize>(Count - Got));
        Got += static_cast<std::size_t>(raw->gcount());
        // Only badbit is an error; reaching the end sets eofbit and failbit and just gives a short
        // count.
        if (raw->bad()) {
            Error = "cannot read the input";
            return false;
        }
    }
    // Only raw input gets here, so decoded audio is not metered twice.
    if (loudness) FeedRawLoudness(Buffer, Got);
    return true;
}
