#include "engine/LoudnessMeter.h"

#include <ebur128.h>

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

channel LibraryChannel(TLoudnessChannel Channel) {
    switch (Channel) {
    case TLoudnessChannel::Left:
        return EBUR128_LEFT;
    case TLoudnessChannel::Right:
        return EBUR128_RIGHT;
    case TLoudnessChannel::Centre:
        return EBUR128_CENTER;
    case TLoudnessChannel::LeftSurround:
        return EBUR128_LEFT_SURROUND;
    case TLoudnessChannel::RightSurround:
        return EBUR128_RIGHT_SURROUND;
    case TLoudnessChannel::Lfe:
    case TLoudnessChannel::Other:
        break;
    }
    return EBUR128_UNUSED;
}

std::vector<double> Weights(const std::vector<TLoudnessChannel>& Layout) {
    std::vector<double> Result;
    for (TLoudnessChannel Channel : Layout) {
        switch (LibraryChannel(Channel)) {
        case EBUR128_UNUSED:
            Result.push_back(0);
            break;
        case EBUR128_LEFT_SURROUND:
        case EBUR128_RIGHT_SURROUND:
            Result.push_back(1.41);
            break;
        default:
            Result.push_back(1);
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

std::optional<double> Finite(double Value) {
    if (!std::isfinite(Value)) return std::nullopt;
    return Value;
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

struct TLoudnessMeter::TGatedState {
    explicit TGatedState(ebur128_state* Made) : Handle(Made) {
        if (!Handle) throw std::bad_alloc();
    }
    ~TGatedState() { ebur128_destroy(&Handle); }
    TGatedState(const TGatedState&) = delete;
    TGatedState& operator=(const TGatedState&) = delete;
    ebur128_state* Handle;
};

bool TLoudnessMeter::Supports(unsigned Channels, unsigned long Rate) {
    return Channels >= 1 && Channels <= MaxChannels && Rate >= MinRate && Rate <= MaxRate;
}

TLoudnessMeter::TLoudnessMeter(unsigned Channels, unsigned long SampleRate)
    : TLoudnessMeter(DefaultLayout(Channels), SampleRate) {}

TLoudnessMeter::TLoudnessMeter(std::vector<TLoudnessChannel> ChannelLayout,
                               unsigned long SampleRate)
    : Layout(Checked(ChannelLayout, SampleRate)), Rate(SampleRate), Windows(Weights(Layout), Rate),
      Peaks(static_cast<unsigned>(Layout.size()), Rate), Interleaved(ChunkFrames * Layout.size()),
      Planar(Layout.size(), std::vector<float>(ChunkFrames)) {
    for (const auto& Channel : Planar) PlanarPointers.push_back(Channel.data());
    NewState();
}

TLoudnessMeter::~TLoudnessMeter() = default;

void TLoudnessMeter::NewState() {
    // Histogram mode: the short-term blocks are counted in bins of 0.1 LU, so
    // memory stays constant over hours.
    State = std::make_unique<TGatedState>(ebur128_init(static_cast<unsigned>(Layout.size()), Rate,
                                                       EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM));
    for (std::size_t C = 0; C < Layout.size(); ++C)
        ebur128_set_channel(State->Handle, static_cast<unsigned>(C), LibraryChannel(Layout[C]));
}

void TLoudnessMeter::Reset() {
    NewState();
    Windows.Reset();
    Peaks.Reset();
}

template <typename TSample>
void TLoudnessMeter::AddChunked(const TSample* Input, std::size_t Frames) {
    const std::size_t Channels = Layout.size();
    for (std::size_t Done = 0; Done < Frames;) {
        const std::size_t Count = std::min(ChunkFrames, Frames - Done);
        const TSample* Chunk = Input + Done * Channels;
        for (std::size_t I = 0; I < Count; ++I)
            for (std::size_t C = 0; C < Channels; ++C) {
                const float Sample = ToFloat(Chunk[I * Channels + C]);
                Interleaved[I * Channels + C] = Sample;
                Planar[C][I] = Sample;
            }
        ebur128_add_frames_float(State->Handle, Interleaved.data(), Count);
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
    double Value = 0;
    // The range needs a short-term window above the absolute gate.
    if (Result.Integrated && Result.MaxShortTerm &&
        ebur128_loudness_range(State->Handle, &Value) == EBUR128_SUCCESS)
        Result.Range = Finite(Value);
    Result.TruePeak = Decibels(Peaks.TruePeak());
    Result.SamplePeak = Decibels(Peaks.SamplePeak());
    return Result;
}

TLoudnessReadings TLoudnessMeter::Album(std::span<const TLoudnessMeter* const> Meters) {
    TLoudnessReadings Result;
    std::vector<ebur128_state*> States;
    std::vector<const TGatedLoudness*> Blocks;
    double TruePeak = 0, SamplePeak = 0;
    for (const TLoudnessMeter* Meter : Meters) {
        States.push_back(Meter->State->Handle);
        Blocks.push_back(&Meter->Windows.Gating());
        TruePeak = std::max(TruePeak, Meter->Peaks.TruePeak());
        SamplePeak = std::max(SamplePeak, Meter->Peaks.SamplePeak());
        Result.MaxMomentary = Highest(Result.MaxMomentary, Meter->Windows.MaxMomentary());
        Result.MaxShortTerm = Highest(Result.MaxShortTerm, Meter->Windows.MaxShortTerm());
    }
    Result.Integrated = TGatedLoudness::Integrated(Blocks);
    double Value = 0;
    if (Result.Integrated && Result.MaxShortTerm &&
        ebur128_loudness_range_multiple(States.data(), States.size(), &Value) == EBUR128_SUCCESS)
        Result.Range = Finite(Value);
    Result.TruePeak = Decibels(TruePeak);
    Result.SamplePeak = Decibels(SamplePeak);
    return Result;
}
