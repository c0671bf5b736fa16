#include "engine/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Frames converted and split by channel at once.
constexpr std::size_t ChunkFrames = 1024;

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

const std::vector<TLoudnessChannel>& Checked(const std::vector<TLoudnessChannel>& Layout,
                                             unsigned long Rate) {
    if (!TLoudnessMeter::Supports(static_cast<unsigned>(Layout.size()), Rate))
        throw std::invalid_argument("loudness meter: unsupported channel count or rate");
    return Layout;
}

std::optional<double> Decibels(double Linear) {
    if (!(Linear > 0)) return std::nullopt;
    return 20 * std::log10(Linear);
}

float ToFloat(float Sample) {
    return Sample;
}
float ToFloat(std::int16_t Sample) {
    return static_cast<float>(Sample) * (1.0f / 32768.0f);
}

std::optional<double> Highest(std::optional<double> A, std::optional<double> B) {
    if (!A) return B;
    if (!B) return A;
    return std::max(*A, *B);
}

} // namespace

bool TLoudnessMeter::Supports(unsigned Channels, unsigned long Rate) {
    return Channels >= 1 && Channels <= MaxChannels && Rate >= MinRate && Rate <= MaxRate;
}

TLoudnessMeter::TLoudnessMeter(unsigned Channels, unsigned long SampleRate)
    : TLoudnessMeter(DefaultLayout(Channels), SampleRate) {}

TLoudnessMeter::TLoudnessMeter(std::vector<TLoudnessChannel> ChannelLayout,
                               unsigned long SampleRate)
    : Layout(Checked(ChannelLayout, SampleRate)), Rate(SampleRate), Windows(Weights(Layout), Rate),
      Peaks(static_cast<unsigned>(Layout.size()), Rate),
      Planar(Layout.size(), std::vector<float>(ChunkFrames)) {
    for (const auto& Channel : Planar) PlanarPointers.push_back(Channel.data());
}

TLoudnessMeter::~TLoudnessMeter() = default;

void TLoudnessMeter::Reset() {
    Windows.Reset();
    Peaks.Reset();
}

template <typename TSample>
void TLoudnessMeter::AddChunked(const TSample* Input, std::size_t Frames) {
    const std::size_t Channels = Layout.size();
    for (std::size_t Done = 0; Done < Frames;) {
        const std::size_t Count = std::min(ChunkFrames, Frames - Done);
        const TSample* Chunk = Input + Done * Channels;
        for (std::size_t C = 0; C < Channels; ++C) {
            float* Out = Planar[C].data();
            for (std::size_t I = 0; I < Count; ++I) Out[I] = ToFloat(Chunk[I * Channels + C]);
        }
        Windows.Add(PlanarPointers.data(), Count);
        Peaks.Add(PlanarPointers.data(), Count);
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

TLoudnessReadings TLoudnessMeter::Album(std::span<const TLoudnessMeter* const> Meters) {
    TLoudnessReadings Result;
    std::vector<const TGatedLoudness*> Blocks, ShortBlocks;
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
