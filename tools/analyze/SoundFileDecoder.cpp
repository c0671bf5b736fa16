/*
 * Pulls a sound file through libsndfile in blocks of up to 4096 frames of interleaved floats.
 * Start must have succeeded before anything is read, since it picks the channels, sizes the
 * buffers and sets up the resampler. ReadBlock does all the reading: it counts frames, feeds the
 * loudness meter and tells a true end from a truncated file. Next drives Step, which reduces a
 * block to two channels, resamples it if needed and appends 16-bit samples, with Flush draining
 * the resampler at the end. ReadForLoudness runs ReadBlock alone, so both paths move the same file
 * position and ended flag.
 */
#include "tools/analyze/SoundFileDecoder.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t BlockFrames = 4096;
constexpr std::size_t MaxOutputFrames = 65536; // resampler output taken per call

// A run of bytes in memory as a libsndfile stream, for guessing a format.
struct TMemoryStream {
    const unsigned char* Data;
    sf_count_t Size;
    sf_count_t Pos = 0;
};

sf_count_t MemoryLength(void* Stream) {
    return static_cast<TMemoryStream*>(Stream)->Size;
}

// Holds Pos within 0..Size, which MemoryRead relies on for a count that is not negative. With 12
// bytes, a seek to 40 lands on 12 and the next read returns 0, like the end of a file.
sf_count_t MemorySeek(sf_count_t Offset, int Whence, void* Stream) {
    auto* m = static_cast<TMemoryStream*>(Stream);
    const sf_count_t base = Whence == SEEK_CUR ? m->Pos : Whence == SEEK_END ? m->Size : 0;
    m->Pos = std::clamp<sf_count_t>(base + Offset, 0, m->Size);
    return m->Pos;
}

sf_count_t MemoryRead(void* Into, sf_count_t Count, void* Stream) {
    auto* m = static_cast<TMemoryStream*>(Stream);
    const sf_count_t n = std::clamp<sf_count_t>(Count, 0, m->Size - m->Pos);
    std::memcpy(Into, m->Data + m->Pos, static_cast<std::size_t>(n));
    m->Pos += n;
    return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemoryTell(void* Stream) {
    return static_cast<TMemoryStream*>(Stream)->Pos;
}

// Names just the four positions that Start looks for when it picks the two channels.
const char* ChannelName(int Map) {
    switch (Map) {
    case SF_CHANNEL_MAP_LEFT:
        return "left";
    case SF_CHANNEL_MAP_RIGHT:
        return "right";
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return "front left";
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return "front right";
    default:
        return "?";
    }
}

// Full scale is lopsided: -1.0 gives -32768 exactly, while 1.0 gives 32768 and is clipped to
// 32767. NaN is caught first because clamp would let it through and lrint has no defined result
// for it.
std::int16_t ToSample(float Value) {
    if (std::isnan(Value)) return 0;
    const float scaled = std::clamp(Value * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(std::lrint(scaled)); // to nearest, halves to even
}

} // namespace

TSoundFileDecoder::~TSoundFileDecoder() {
    if (resampler) soxr_delete(resampler);
    if (file) sf_close(file);
}

bool TSoundFileDecoder::Open(const std::string& Path, std::string& Error, bool& Unrecognised) {
    SF_INFO info{};
    file = sf_open(Path.c_str(), SFM_READ, &info);
    // The error of a null handle is libsndfile's record of the last failed open, so it counts only
    // when this open failed and is read before another one can replace it.
    Unrecognised = !file && sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT;
    return Start(info, Error);
}

bool TSoundFileDecoder::OpenDescriptor(int Fd, std::string& Error) {
    SF_INFO info{};
    // SF_FALSE keeps sf_close from closing the descriptor, which belongs to the caller.
    file = sf_open_fd(Fd, SFM_READ, &info, SF_FALSE);
    return Start(info, Error);
}

bool TSoundFileDecoder::KnowsHeader(const unsigned char* Data, std::size_t Size) {
    TMemoryStream stream{Data, static_cast<sf_count_t>(Size)};
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info{};
    if (SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &stream)) {
        sf_close(f);
        return true;
    }
    // A known header cut short still names its format; only "not recognised"
    // means raw samples.
    return sf_error(nullptr) != SF_ERR_UNRECOGNISED_FORMAT;
}

// Also called when the open failed, to turn that into Error in one place. On a later failure the
// handle stays in file, and the destructor closes it.
bool TSoundFileDecoder::Start(const SF_INFO& Info, std::string& Error) {
    if (!file) {
        Error = sf_strerror(nullptr);
        return false;
    }
    rate = Info.samplerate;
    channels = Info.channels;
    // The length of MPEG audio without a frame index is only estimated.
    const bool exact = (Info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    // With -1 the truncation check in ReadBlock cannot trigger, as decoded starts at 0 and only
    // grows.
    announced = exact && Info.frames > 0 && Info.frames != SF_COUNT_MAX ? Info.frames : -1;
    if (channels < 1 || rate < 1) {
        Error = "no channels or no sample rate";
        return false;
    }
    left = 0;
    right = channels > 1 ? 1 : 0; // mono goes to both channels
    // libsndfile wants room for one int per channel, given in bytes. The map is cleared when the
    // file has none, so an empty map means "no map" here and in LoudnessLayout.
    map.assign(static_cast<std::size_t>(channels), SF_CHANNEL_MAP_INVALID);
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) != SF_TRUE)
        map.clear();
    if (channels > 1) {
        if (!map.empty()) {
            const auto find = [&](int a, int b) {
                for (std::size_t i = 0; i < map.size(); ++i)
                    if (map[i] == a || map[i] == b) return static_cast<int>(i);
                return -1;
            };
            const int l = find(SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_FRONT_LEFT);
            const int r = find(SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_FRONT_RIGHT);
            // Both sides must be found, or the first two channels stay chosen. A map of front
            // centre, front left, front right gives left = 1 and right = 2.
            if (l >= 0 && r >= 0) {
                left = l;
                right = r;
                mapNames = std::string(ChannelName(map[std::size_t(l)])) + " and " +
                           ChannelName(map[std::size_t(r)]);
            }
        }
    }
    if (rate != OutputRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        // The resampler sees the two picked channels, not the file's, hence the fixed 2.
        resampler = soxr_create(rate, OutputRate, 2, &error, &io, &quality, nullptr);
        if (error) {
            Error = std::string("cannot convert the rate: ") + error;
            return false;
        }
        const double ratio = double(OutputRate) / rate;
        // Room for one converted block and some spare: at 48,000 Hz, 4096 * 0.91875 is 3763, plus
        // 256 makes 4019 frames or 8038 floats. Very low rates hit the cap, which loses nothing
        // because Step and Flush call the resampler repeatedly.
        output.resize(
            2 * std::min<std::size_t>(MaxOutputFrames, std::size_t(BlockFrames * ratio) + 256));
    }
    input.resize(BlockFrames * static_cast<std::size_t>(channels));
    stereo.resize(BlockFrames * 2);
    return true;
}

std::string TSoundFileDecoder::ChannelNote() const {
    if (channels <= 2) return {};
    std::string note = std::to_string(channels) + " channels; metering channels " +
                       std::to_string(left + 1) + " and " + std::to_string(right + 1);
    if (!mapNames.empty()) return note + " (" + mapNames + ")";
    return note + " (the first two: the file marks no left and right channel)";
}

void TSoundFileDecoder::Convert(const float* Stereo, std::size_t Frames,
                                std::vector<std::int16_t>& Out) const {
    Out.reserve(Out.size() + 2 * Frames);
    for (std::size_t i = 0; i < 2 * Frames; ++i) Out.push_back(ToSample(Stereo[i]));
}

bool TSoundFileDecoder::Next(std::vector<std::int16_t>& Frames, std::string& Error) {
    // The resampler may hold back a whole block while its filter fills.
    const std::size_t before = Frames.size();
    // Only growth beyond what the caller already had in Frames counts. At the end of the file Step
    // sets ended, so the loop stops even if Flush added nothing.
    while (!ended && Frames.size() == before)
        if (!Step(Frames, Error)) return false;
    return true;
}

long long TSoundFileDecoder::ReadBlock(std::string& Error) {
    const sf_count_t got = sf_readf_float(file, input.data(), BlockFrames);
    // Checked before the count: frames that arrive together with an error are neither counted nor
    // metered.
    if (sf_error(file) != SF_ERR_NO_ERROR) {
        Error = sf_strerror(file);
        return -1;
    }
    if (got <= 0) {
        ended = true;
        // A header that gives 100,000 frames with audio stopping after 40,960 is a failure, not a
        // normal end.
        if (decoded < announced) {
            Error = "the audio ends or cannot be decoded after frame " + std::to_string(decoded) +
                    " of the " + std::to_string(announced) + " the header gives";
            return -1;
        }
        return 0;
    }
    decoded += got;
    if (loudness) loudness->AddFrames(input.data(), static_cast<std::size_t>(got));
    return got;
}

bool TSoundFileDecoder::ReadForLoudness(std::string& Error) {
    for (;;) {
        const long long got = ReadBlock(Error);
        if (got <= 0) return got == 0;
    }
}

std::vector<TLoudnessChannel> TSoundFileDecoder::LoudnessLayout() const {
    using C = TLoudnessChannel;
    // An empty layout is how callers learn that the loudness of this file cannot be measured.
    if (channels < 1 || channels > static_cast<int>(TLoudnessMeter::MaxChannels)) return {};
    std::vector<C> layout;
    for (int m : map) {
        switch (m) {
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            layout.push_back(C::Left);
            break;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            layout.push_back(C::Right);
            break;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            layout.push_back(C::Centre);
            break;
        case SF_CHANNEL_MAP_LFE:
            layout.push_back(C::Lfe);
            break;
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
            layout.push_back(C::LeftSurround);
            break;
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            layout.push_back(C::RightSurround);
            break;
        // Unlisted positions still get an entry, so that the layout keeps one entry per channel in
        // the file's order.
        default:
            layout.push_back(C::Other);
            break;
        }
    }
    if (!layout.empty()) return layout;
    static const std::vector<C> ByCount[] = {
        {C::Left},
        {C::Left, C::Right},
        {C::Left, C::Right, C::Centre},
        {C::Left, C::Right, C::LeftSurround, C::RightSurround},
        {C::Left, C::Right, C::Centre, C::LeftSurround, C::RightSurround},
        {C::Left, C::Right, C::Centre, C::Lfe, C::LeftSurround, C::RightSurround}};
    // The table has six rows, so the index stays inside it only while MaxChannels is no more than
    // six.
    return ByCount[channels - 1];
}

bool TSoundFileDecoder::Step(std::vector<std::int16_t>& Frames, std::string& Error) {
    const long long got = ReadBlock(Error);
    if (got < 0) return false;
    if (got == 0) return Flush(Frames, Error);
    const auto n = static_cast<std::size_t>(got);
    const auto ch = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < n; ++i) {
        // For mono, left and right are both 0 and the one channel is copied twice.
        stereo[2 * i] = input[i * ch + std::size_t(left)];
        stereo[2 * i + 1] = input[i * ch + std::size_t(right)];
    }
    if (!resampler) {
        Convert(stereo.data(), n, Frames);
        return true;
    }
    const float* in = stereo.data();
    std::size_t pending = n;
    const std::size_t capacity = output.size() / 2;
    for (;;) {
        std::size_t used = 0, made = 0;
        if (soxr_error_t error =
                soxr_process(resampler, in, pending, &used, output.data(), capacity, &made)) {
            Error = std::string("cannot convert the rate: ") + error;
            return false;
        }
        Convert(output.data(), made, Frames);
        in += 2 * used;
        pending -= used;
        // A full output buffer may mean that more is waiting, so the resampler is asked again even
        // with no input left. The input pointer stays non-null then, since a null one would tell
        // soxr that the stream has ended.
        if (pending == 0 && made < capacity) return true;
    }
}

bool TSoundFileDecoder::Flush(std::vector<std::int16_t>& Frames, std::string& Error) {
    if (!resampler) return true;
    const std::size_t capacity = output.size() / 2;
    for (;;) {
        std::size_t made = 0;
        // No input: the resampler gives out what its filter still holds.
        if (soxr_error_t error =
                soxr_process(resampler, nullptr, 0, nullptr, output.data(), capacity, &made)) {
            Error = std::string("cannot convert the rate: ") + error;
            return false;
        }
        // Only an empty result ends the drain; a partly filled buffer is converted and the
        // resampler asked once more.
        if (made == 0) return true;
        Convert(output.data(), made, Frames);
    }
}
