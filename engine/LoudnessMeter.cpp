/*
 * Measures loudness and peaks of interleaved audio, in 16-bit or float samples. AddFrames cuts the
 * input into chunks, splits them by channel into the planar buffers, and passes those to Windows
 * for loudness and to Peaks for peak levels. Readings gathers the results of one meter, while
 * Album pools the blocks of several. The planar buffers are scratch space shared by successive
 * calls, so each chunk must be fully consumed before the next is split.
 */
#include "engine/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Frames converted and split by channel at once.
constexpr std::size_t ChunkFrames = 1024;
// BlockPeaks counts its blocks from the start of a chunk, so with whole blocks per chunk only the
// last chunk of a call can end in a part block.
static_assert(ChunkFrames % TTruePeakMeter::BlockFrames == 0, "chunks hold whole peak blocks");

// Channels past the sixth become Other, which Weights gives 0: with eight channels the last two
// add nothing to the loudness.
std::vector<TLoudnessChannel> DefaultLayout(unsigned Channels) {
    static constexpr TLoudnessChannel Order[] = {
        TLoudnessChannel::Left, TLoudnessChannel::Right,        TLoudnessChannel::Centre,
        TLoudnessChannel::Lfe,  TLoudnessChannel::LeftSurround, TLoudnessChannel::RightSurround};
    std::vector<TLoudnessChannel> Layout;
    for (unsigned C = 0; C < Channels; ++C)
        Layout.push_back(C < std::size(Order) ? Order[C] : TLoudnessChannel::Other);
    return Layout;
}

// BS.1770 weights: L R C 1.0, surrounds 1.41, LFE and others left out.
std::vector<double> Weights(const std::vector<TLoudnessChannel>& Layout) {
    // Channels left out still get an entry, 0, so that weight C always belongs to channel C.
    std::vector<double> Result;
    for (TLoudnessChannel Channel : Layout) {
        switch (Channel) {
        case TLoudnessChannel::Left:
        case TLoudnessChannel::Right:
        case TLoudnessChannel::Centre:
            Result.push_back(1);
            break;
        case TLoudnessChannel::LeftSurround:
        case TLoudnessChannel::RightSurround:
            Result.push_back(1.41);
            break;
        case TLoudnessChannel::Lfe:
        case TLoudnessChannel::Other:
            Result.push_back(0);
            break;
        }
    }
    return Result;
}

// Hands its argument back so that the constructor can check the layout and rate within its
// initialiser list, before anything is sized by them.
const std::vector<TLoudnessChannel>& Checked(const std::vector<TLoudnessChannel>& Layout,
                                             unsigned long Rate) {
    if (!TLoudnessMeter::Supports(static_cast<unsigned>(Layout.size()), Rate))
        throw std::invalid_argument("loudness meter: unsupported channel count or rate");
    return Layout;
}

// Zero has no logarithm, so digital silence gives no reading; 0.5 gives -6.02 dB.
std::optional<double> Decibels(double Linear) {
    if (!(Linear > 0)) return std::nullopt;
    return 20 * std::log10(Linear);
}

float ToFloat(float Sample) {
    return Sample;
}
// The factor is a power of two and 16 bits fit a float's mantissa, so the result is exact: -32768
// becomes -1.0, 16384 becomes 0.5.
float ToFloat(std::int16_t Sample) {
    return static_cast<float>(Sample) * (1.0f / 32768.0f);
}

// Out[c][i] = frame i's channel c at full scale 1.0.
template <typename TSample>
void Deinterleave(const TSample* In, std::size_t Channels, std::size_t Frames, float* const* Out) {
    // Counts the frames the vector loop has done. The plain loop below takes over from there, for
    // the last one to three frames or for the whole input in other formats.
    std::size_t Start = 0;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<TSample, std::int16_t>) {
        if (Channels == 2) {
            // Four stereo frames at a time, each sample widened to 32 bits in
            // its own lane: left from the low halves, right from the high.
            const __m128 Scale = _mm_set1_ps(1.0f / 32768.0f);
            for (; Start + 4 <= Frames; Start += 4) {
                const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + Start * 2));
                // Shifting up and arithmetically back down extends the sign of the low half: a
                // lane of 0x0005FFFF gives left -1 and right 5.
                const __m128i Left = _mm_srai_epi32(_mm_slli_epi32(V, 16), 16);
                const __m128i Right = _mm_srai_epi32(V, 16);
                _mm_storeu_ps(Out[0] + Start, _mm_mul_ps(_mm_cvtepi32_ps(Left), Scale));
                _mm_storeu_ps(Out[1] + Start, _mm_mul_ps(_mm_cvtepi32_ps(Right), Scale));
            }
        }
    }
#endif
    for (std::size_t C = 0; C < Channels; ++C)
        for (std::size_t I = Start; I < Frames; ++I) Out[C][I] = ToFloat(In[I * Channels + C]);
}

// Peaks[c][b]: the largest absolute sample of channel c in block b (the
// blocks of TTruePeakMeter) of Frames interleaved frames, at full scale 1.0:
// exactly the peak of the converted samples, found on the integers.
void BlockPeaks(const std::int16_t* In, std::size_t Channels, std::size_t Frames,
                float* const* Peaks) {
    constexpr std::size_t Block = TTruePeakMeter::BlockFrames;
    for (std::size_t B = 0; B * Block < Frames; ++B) {
        const std::size_t Count = std::min(Block, Frames - B * Block);
        const std::int16_t* Start = In + B * Block * Channels;
        // Both extremes are kept as int because -32768 has no positive counterpart in 16 bits:
        // negated here it gives 32768, a peak of exactly 1.0. Starting from 0 makes a silent block
        // read 0.
        int Hi[TLoudnessMeter::MaxChannels] = {}, Lo[TLoudnessMeter::MaxChannels] = {};
        std::size_t I = 0;
#if defined(__SSE2__)
        if (Channels == 2) {
            // Four stereo frames per register: left in the even lanes, right in the odd.
            __m128i VHi = _mm_setzero_si128(), VLo = _mm_setzero_si128();
            for (; I + 4 <= Count; I += 4) {
                const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Start + I * 2));
                VHi = _mm_max_epi16(VHi, V);
                VLo = _mm_min_epi16(VLo, V);
            }
            // Folds four frames into one: moving down 8 bytes lays frames 2 and 3 over 0 and 1,
            // then 4 bytes lays frame 1 over 0. Both steps move whole frames, so left and right
            // never mix.
            VHi = _mm_max_epi16(VHi, _mm_srli_si128(VHi, 8));
            VHi = _mm_max_epi16(VHi, _mm_srli_si128(VHi, 4));
            VLo = _mm_min_epi16(VLo, _mm_srli_si128(VLo, 8));
            VLo = _mm_min_epi16(VLo, _mm_srli_si128(VLo, 4));
            // The extraction returns the lane zero-extended, -1 as 65535; the cast brings the sign
            // back.
            Hi[0] = static_cast<std::int16_t>(_mm_extract_epi16(VHi, 0));
            Hi[1] = static_cast<std::int16_t>(_mm_extract_epi16(VHi, 1));
            Lo[0] = static_cast<std::int16_t>(_mm_extract_epi16(VLo, 0));
            Lo[1] = static_cast<std::int16_t>(_mm_extract_epi16(VLo, 1));
        }
#endif
        // Carries on from the vector result with the frames left over, or does the whole block for
        // other channel counts.
        for (; I < Count; ++I)
            for (std::size_t C = 0; C < Channels; ++C) {
                Hi[C] = std::max<int>(Hi[C], Start[I * Channels + C]);
                Lo[C] = std::min<int>(Lo[C], Start[I * Channels + C]);
            }
        for (std::size_t C = 0; C < Channels; ++C)
            Peaks[C][B] = static_cast<float>(std::max(Hi[C], -Lo[C])) * (1.0f / 32768.0f);
    }
}

// A missing value loses to any present one, so a meter without a maximum does not affect an
// album's.
std::optional<double> Highest(std::optional<double> A, std::optional<double> B) {
    if (!A) return B;
    if (!B) return A;
    return std::max(*A, *B);
}

} // namespace

// The result refers into Readings and is valid only as long as that object lives, so do not keep
// it from a temporary.
const std::optional<double>& ReadingOf(const TLoudnessReadings& Readings, TLoudnessItem Item) {
    switch (Item) {
    case TLoudnessItem::Momentary:
        return Readings.Momentary;
    case TLoudnessItem::ShortTerm:
        return Readings.ShortTerm;
    case TLoudnessItem::Integrated:
        return Readings.Integrated;
    case TLoudnessItem::Range:
        return Readings.Range;
    // Handled after the switch, so that there is a return on every path.
    case TLoudnessItem::TruePeak:
        break;
    }
    return Readings.TruePeak;
}

bool TLoudnessMeter::Supports(unsigned Channels, unsigned long Rate) {
    return Channels >= 1 && Channels <= MaxChannels && Rate >= MinRate && Rate <= MaxRate;
}

TLoudnessMeter::TLoudnessMeter(unsigned Channels, unsigned long SampleRate)
    : TLoudnessMeter(DefaultLayout(Channels), SampleRate) {}

// Members are initialised in the order of their declaration, so Layout and Rate must be declared
// ahead of the members built from them here.
TLoudnessMeter::TLoudnessMeter(std::vector<TLoudnessChannel> ChannelLayout,
                               unsigned long SampleRate)
    : Layout(Checked(ChannelLayout, SampleRate)), Rate(SampleRate), Windows(Weights(Layout), Rate),
      Peaks(static_cast<unsigned>(Layout.size()), Rate),
      Planar(Layout.size(), std::vector<float>(ChunkFrames)),
      PlanarPeaks(Layout.size(), std::vector<float>(ChunkFrames / TTruePeakMeter::BlockFrames)) {
    // Both tables hold the same addresses: Deinterleave writes through PlanarOut, and Windows and
    // Peaks are given PlanarPointers. The buffers must not be resized afterwards, or the tables
    // would point at freed memory.
    for (auto& Channel : Planar) {
        PlanarOut.push_back(Channel.data());
        PlanarPointers.push_back(Channel.data());
    }
    for (auto& Channel : PlanarPeaks) PeakPointers.push_back(Channel.data());
}

TLoudnessMeter::~TLoudnessMeter() = default;

// Both are cleared together so that loudness and peaks cover the same frames. The planar buffers
// need no clearing, as they are refilled before they are read.
void TLoudnessMeter::Reset() {
    Windows.Reset();
    Peaks.Reset();
}

template <typename TSample>
void TLoudnessMeter::AddChunked(const TSample* Input, std::size_t Frames) {
    const std::size_t Channels = Layout.size();
    for (std::size_t Done = 0; Done < Frames;) {
        // 2500 frames go through as 1024, 1024 and 452; zero frames skip the loop.
        const std::size_t Count = std::min(ChunkFrames, Frames - Done);
        const TSample* Chunk = Input + Done * Channels;
        // Must come first: the calls below read the planar buffers it fills.
        Deinterleave(Chunk, Channels, Count, PlanarOut.data());
        Windows.Add(PlanarPointers.data(), Count);
        // Only 16-bit input has integers for BlockPeaks to search, so float input is passed on
        // without block peaks.
        if constexpr (std::is_same_v<TSample, std::int16_t>) {
            BlockPeaks(Chunk, Channels, Count, PeakPointers.data());
            Peaks.Add(PlanarPointers.data(), Count, PeakPointers.data());
        } else {
            Peaks.Add(PlanarPointers.data(), Count);
        }
        Done += Count;
    }
}

void TLoudnessMeter::AddFrames(const std::int16_t* Input, std::size_t Frames) {
    AddChunked(Input, Frames);
}

void TLoudnessMeter::AddFrames(const float* Input, std::size_t Frames) {
    AddChunked(Input, Frames);
}

TLoudnessReadings TLoudnessMeter::Readings() const {
    TLoudnessReadings Result;
    Result.Momentary = Windows.Momentary();
    Result.ShortTerm = Windows.ShortTerm();
    Result.MaxMomentary = Windows.MaxMomentary();
    Result.MaxShortTerm = Windows.MaxShortTerm();
    Result.Integrated = Windows.Gating().Integrated();
    // The range needs a short-term window above the absolute gate.
    if (Result.Integrated && Result.MaxShortTerm) Result.Range = Windows.ShortTermGating().Range();
    Result.TruePeak = Decibels(Peaks.TruePeak());
    Result.SamplePeak = Decibels(Peaks.SamplePeak());
    return Result;
}

// Pools the meters' blocks instead of averaging their results, so a track with 300 blocks weighs
// three times one with 100, and the relative gate follows the common mean. Momentary and ShortTerm
// are not set, since they describe a single running stream.
TLoudnessReadings TLoudnessMeter::Album(std::span<const TLoudnessMeter* const> Meters) {
    TLoudnessReadings Result;
    std::vector<const TGatedLoudness*> Blocks, ShortBlocks;
    // Peaks are compared as linear values and converted once at the end; with no meters they stay
    // 0, which Decibels turns into no reading.
    double TruePeak = 0, SamplePeak = 0;
    for (const TLoudnessMeter* Meter : Meters) {
        ShortBlocks.push_back(&Meter->Windows.ShortTermGating());
        Blocks.push_back(&Meter->Windows.Gating());
        TruePeak = std::max(TruePeak, Meter->Peaks.TruePeak());
        SamplePeak = std::max(SamplePeak, Meter->Peaks.SamplePeak());
        Result.MaxMomentary = Highest(Result.MaxMomentary, Meter->Windows.MaxMomentary());
        Result.MaxShortTerm = Highest(Result.MaxShortTerm, Meter->Windows.MaxShortTerm());
    }
    Result.Integrated = TGatedLoudness::Integrated(Blocks);
    if (Result.Integrated && Result.MaxShortTerm) Result.Range = TGatedLoudness::Range(ShortBlocks);
    Result.TruePeak = Decibels(TruePeak);
    Result.SamplePeak = Decibels(SamplePeak);
    return Result;
}
