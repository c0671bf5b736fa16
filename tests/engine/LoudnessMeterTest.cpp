#include "engine/LoudnessMeter.h"
#include "engine/TruePeakMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using TLayout = std::vector<TLoudnessChannel>;
constexpr double Silent = -1000; // a channel's level that stands for silence
const TLayout Stereo = {TLoudnessChannel::Left, TLoudnessChannel::Right};

// A stretch of sine on every channel: peak level per channel (dBFS), length,
// frequency as a share of the rate (0: 1 kHz), phase per channel (degrees)
// and the length of a raised-cosine fade in and out (seconds).
struct TSegment {
    std::vector<double> Levels;
    double Seconds;
    double Cycles = 0;
    std::vector<double> PhaseDegrees = {};
    double Fade = 0;
};

std::vector<TSegment> Tone(double Level, double Seconds, std::size_t Channels = 2) {
    return {{std::vector<double>(Channels, Level), Seconds}};
}

std::vector<TSegment> Join2(std::vector<TSegment> A, const std::vector<TSegment>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

std::vector<TSegment> Repeat(const std::vector<TSegment>& Segments, int Times) {
    std::vector<TSegment> Result;
    for (int I = 0; I < Times; ++I) Result.insert(Result.end(), Segments.begin(), Segments.end());
    return Result;
}

// Interleaved samples of the segments one after the other; the sine runs on
// across segments (its phase counted from the start).
std::vector<float> Synthesise(const std::vector<TSegment>& Segments, unsigned long Rate) {
    std::vector<float> Samples;
    std::size_t Frame = 0;
    for (const TSegment& S : Segments) {
        const std::size_t Channels = S.Levels.size();
        const double Cycles = S.Cycles > 0 ? S.Cycles : 1000.0 / Rate;
        const auto Frames = static_cast<std::size_t>(std::llround(S.Seconds * Rate));
        const double FadeFrames = S.Fade * Rate;
        for (std::size_t I = 0; I < Frames; ++I, ++Frame) {
            const double Edge = std::min<double>(I, Frames - 1 - I);
            const double Gain =
                Edge >= FadeFrames ? 1 : 0.5 - 0.5 * std::cos(std::numbers::pi * Edge / FadeFrames);
            for (std::size_t C = 0; C < Channels; ++C) {
                const double Phase =
                    S.PhaseDegrees.empty() ? 0 : S.PhaseDegrees[C] * std::numbers::pi / 180;
                const double Amplitude = S.Levels[C] <= Silent ? 0 : std::pow(10, S.Levels[C] / 20);
                Samples.push_back(static_cast<float>(
                    Gain * Amplitude * std::sin(2 * std::numbers::pi * Cycles * Frame + Phase)));
            }
        }
    }
    return Samples;
}

// Feeds the samples in chunks of ChunkFrames and calls Check after each.
template <typename TCheck>
void Feed(TLoudnessMeter& Meter, const std::vector<float>& Samples, std::size_t Channels,
          std::size_t ChunkFrames, TCheck Check) {
    const std::size_t Frames = Samples.size() / Channels;
    for (std::size_t Done = 0; Done < Frames; Done += ChunkFrames) {
        const std::size_t Count = std::min(ChunkFrames, Frames - Done);
        Meter.AddFrames(Samples.data() + Done * Channels, Count);
        Check(Done + Count);
    }
}

TLoudnessReadings Measure(const std::vector<TSegment>& Segments, unsigned long Rate = 48000,
                          const TLayout& Layout = Stereo) {
    TLoudnessMeter Meter(Layout, Rate);
    const auto Samples = Synthesise(Segments, Rate);
    Meter.AddFrames(Samples.data(), Samples.size() / Layout.size());
    return Meter.Readings();
}

// The reading, or a value no expectation is near.
double Value(const std::optional<double>& Reading) {
    return Reading.value_or(-999);
}

struct TConformanceCase {
    std::string Name;
    std::vector<TSegment> Signal;
    TLayout Layout;
    std::vector<TLoudnessItem> Readings; // each against Expected
    double Expected;
    double Below, Above; // tolerance
};

const TLayout FiveChannels = {TLoudnessChannel::Left, TLoudnessChannel::Right,
                              TLoudnessChannel::Centre, TLoudnessChannel::LeftSurround,
                              TLoudnessChannel::RightSurround};

// The EBU's minimum-requirement cases that are synthesised: 48 kHz stereo,
// 1 kHz sine, levels as sample peaks; read at the end of the signal.
std::vector<TConformanceCase> ConformanceCases() {
    using R = TLoudnessItem;
    const auto M_S_I = std::vector<R>{R::Momentary, R::ShortTerm, R::Integrated};
    const auto TruePeakSine = [](double Peak, double Cycles, double Degrees) {
        // 1 s of the same sine on both channels, starting at Degrees, faded
        // in and out over 0.1 s.
        return std::vector<TSegment>{
            {{20 * std::log10(Peak), 20 * std::log10(Peak)}, 1.0, Cycles, {Degrees, Degrees}, 0.1}};
    };
    auto Case4 = Tone(-72, 10);
    for (auto Part : {Tone(-36, 10), Tone(-23, 60), Tone(-36, 10), Tone(-72, 10)})
        Case4.insert(Case4.end(), Part.begin(), Part.end());
    const auto Join = [](std::vector<std::vector<TSegment>> Parts) {
        std::vector<TSegment> Result;
        for (auto& Part : Parts) Result.insert(Result.end(), Part.begin(), Part.end());
        return Result;
    };
    return {
        // 3341 case 1: -23 dBFS, 20 s: M, S, I = -23.0 +-0.1
        {"3341_1", Tone(-23, 20), Stereo, M_S_I, -23, 0.1, 0.1},
        // case 2: -33 dBFS, 20 s: M, S, I = -33.0 +-0.1
        {"3341_2", Tone(-33, 20), Stereo, M_S_I, -33, 0.1, 0.1},
        // case 3: -36 dBFS 10 s, -23 dBFS 60 s, -36 dBFS 10 s: I = -23.0 (relative gate)
        {"3341_3",
         Join({Tone(-36, 10), Tone(-23, 60), Tone(-36, 10)}),
         Stereo,
         {R::Integrated},
         -23,
         0.1,
         0.1},
        // case 4: -72/-36/-23/-36/-72 dBFS, 10/10/60/10/10 s: I = -23.0 (both gates)
        {"3341_4", Case4, Stereo, {R::Integrated}, -23, 0.1, 0.1},
        // case 5: -26 dBFS 20 s, -20 dBFS 20.1 s, -26 dBFS 20 s: I = -23.0
        {"3341_5",
         Join({Tone(-26, 20), Tone(-20, 20.1), Tone(-26, 20)}),
         Stereo,
         {R::Integrated},
         -23,
         0.1,
         0.1},
        // case 6: 5.0 channels L R C Ls Rs at -28, -28, -24, -30, -30 dBFS, 20 s: I = -23.0
        {"3341_6", {{{-28, -28, -24, -30, -30}, 20}}, FiveChannels, {R::Integrated}, -23, 0.1, 0.1},
        // True peak cases, 1 s faded in and out over 0.1 s:
        // case 15: sine at fs/4, peak 0.5, 0 degrees: true peak -6.0 +0.2/-0.4 dBTP
        {"3341_15", TruePeakSine(0.5, 0.25, 0), Stereo, {R::TruePeak}, -6, 0.4, 0.2},
        // case 16: fs/4, 0.5, 45 degrees (samples at -9 dBFS): -6.0 dBTP
        {"3341_16", TruePeakSine(0.5, 0.25, 45), Stereo, {R::TruePeak}, -6, 0.4, 0.2},
        // case 17: fs/6, 0.5, 60 degrees: -6.0 dBTP
        {"3341_17", TruePeakSine(0.5, 1.0 / 6, 60), Stereo, {R::TruePeak}, -6, 0.4, 0.2},
        // case 18: fs/8, 0.5, 67.5 degrees: -6.0 dBTP
        {"3341_18", TruePeakSine(0.5, 0.125, 67.5), Stereo, {R::TruePeak}, -6, 0.4, 0.2},
        // case 19: fs/4, 1.41, 45 degrees (samples at 0 dBFS): +3.0 dBTP
        {"3341_19", TruePeakSine(1.41, 0.25, 45), Stereo, {R::TruePeak}, 3, 0.4, 0.2},
        // 3342 case 1: -20 dBFS 20 s, then -30 dBFS 20 s: LRA = 10 +-1 LU
        {"3342_1", Join({Tone(-20, 20), Tone(-30, 20)}), Stereo, {R::Range}, 10, 1, 1},
        // case 2: -20 dBFS 20 s, then -15 dBFS 20 s: LRA = 5
        {"3342_2", Join({Tone(-20, 20), Tone(-15, 20)}), Stereo, {R::Range}, 5, 1, 1},
        // case 3: -40 dBFS 20 s, then -20 dBFS 20 s: LRA = 20
        {"3342_3", Join({Tone(-40, 20), Tone(-20, 20)}), Stereo, {R::Range}, 20, 1, 1},
        // case 4: -50/-35/-20/-35/-50 dBFS, 20 s each: LRA = 15
        {"3342_4",
         Join({Tone(-50, 20), Tone(-35, 20), Tone(-20, 20), Tone(-35, 20), Tone(-50, 20)}),
         Stereo,
         {R::Range},
         15,
         1,
         1},
    };
}

class Conformance : public testing::TestWithParam<TConformanceCase> {};

TEST_P(Conformance, ReadsTheExpectedValueWithinTolerance) {
    const TConformanceCase& Case = GetParam();
    const TLoudnessReadings R = Measure(Case.Signal, 48000, Case.Layout);
    for (TLoudnessItem Which : Case.Readings) {
        const double Got = Value(ReadingOf(R, Which));
        EXPECT_GE(Got, Case.Expected - Case.Below) << "reading " << static_cast<int>(Which);
        EXPECT_LE(Got, Case.Expected + Case.Above) << "reading " << static_cast<int>(Which);
    }
}

INSTANTIATE_TEST_SUITE_P(Tech3341And3342, Conformance, testing::ValuesIn(ConformanceCases()),
                         [](const auto& Info) { return Info.param.Name; });

// 3341 case 9: -20 dBFS 1.34 s, -30 dBFS 1.66 s, five times: S = -23.0 +-0.1,
// constant once the 3 s window is full. Case 12: -20 dBFS 0.18 s, -30 dBFS
// 0.22 s, 25 times: M = -23.0, constant after 1 s. Read every 10 ms.
TEST(LoudnessMeter, WindowsReadConstantOnAPeriodicSignal) {
    struct TCase {
        std::vector<TSegment> Period;
        int Times;
        double From; // seconds
        TLoudnessItem Which;
    };
    for (const TCase& Case :
         {TCase{{Tone(-20, 1.34)[0], Tone(-30, 1.66)[0]}, 5, 3.0, TLoudnessItem::ShortTerm},
          TCase{{Tone(-20, 0.18)[0], Tone(-30, 0.22)[0]}, 25, 1.0, TLoudnessItem::Momentary}}) {
        TLoudnessMeter Meter(2, 48000);
        int Checked = 0;
        Feed(Meter, Synthesise(Repeat(Case.Period, Case.Times), 48000), 2, 480,
             [&](std::size_t Frames) {
                 if (Frames < Case.From * 48000) return;
                 const double Got = Value(ReadingOf(Meter.Readings(), Case.Which));
                 ++Checked;
                 ASSERT_NEAR(Got, -23, 0.1) << "at " << Frames / 48000.0 << " s";
             });
        EXPECT_GT(Checked, 100);
    }
}

// 3341 cases 10 and 13: one burst of -23 dBFS 1 kHz sine, 3 s long (case 10:
// max S = -23.0 +-0.1) or 0.4 s long (case 13: max M = -23.0 +-0.1), after
// silence; the maxima must catch it wherever it starts. Twenty starts spread
// over 100 ms, fed in 100 ms chunks.
TEST(LoudnessMeter, MaximaCatchABurstWhereverItStarts) {
    for (const auto& [Seconds, Which] : {std::pair{3.0, &TLoudnessReadings::MaxShortTerm},
                                         std::pair{0.4, &TLoudnessReadings::MaxMomentary}}) {
        for (int Start = 0; Start < 20; ++Start) {
            TLoudnessMeter Meter(2, 48000);
            const double Lead = 0.5 + Start * 0.00513;
            const auto Samples = Synthesise(
                {Tone(Silent, Lead)[0], Tone(-23, Seconds)[0], Tone(Silent, 1)[0]}, 48000);
            Feed(Meter, Samples, 2, 4800, [](std::size_t) {});
            EXPECT_NEAR(Value(Meter.Readings().*Which), -23, 0.1)
                << Seconds << " s burst after " << Lead << " s";
        }
    }
}

// The first reading of each kind comes once its window is full; silence and
// a signal below the absolute gate give none.
TEST(LoudnessMeter, NoReadingBeforeAWindowIsFullNorForSilence) {
    EXPECT_EQ(TLoudnessMeter(2, 48000).Readings(), TLoudnessReadings{});

    const TLoudnessReadings Short = Measure(Tone(-23, 0.3));
    EXPECT_FALSE(Short.Momentary || Short.ShortTerm || Short.Integrated || Short.Range ||
                 Short.MaxMomentary || Short.MaxShortTerm);
    EXPECT_NEAR(Value(Short.SamplePeak), -23, 0.01);
    EXPECT_NEAR(Value(Short.TruePeak), -23, 0.05);

    const TLoudnessReadings Second = Measure(Tone(-23, 1));
    EXPECT_NEAR(Value(Second.Momentary), -23, 0.1);
    EXPECT_NEAR(Value(Second.Integrated), -23, 0.1);
    EXPECT_FALSE(Second.ShortTerm || Second.Range || Second.MaxShortTerm);

    EXPECT_EQ(Measure(Tone(Silent, 5)), TLoudnessReadings{});
    const TLoudnessReadings Quiet = Measure(Tone(-80, 5));
    EXPECT_FALSE(Quiet.Momentary || Quiet.ShortTerm || Quiet.Integrated || Quiet.Range);
    EXPECT_NEAR(Value(Quiet.SamplePeak), -80, 0.01);
}

// The gated mean is of the blocks' own energies: a steady tone's integrated
// loudness is its momentary loudness, at any level.
TEST(LoudnessMeter, IntegratedLoudnessOfASteadyToneIsExact) {
    for (double Level : {-23.0, -23.04, -18.97, -40.33, -9.01}) {
        const TLoudnessReadings R = Measure(Tone(Level, 3));
        EXPECT_NEAR(Value(R.Integrated), Value(R.MaxMomentary), 0.002) << Level;
    }
}

TEST(LoudnessMeter, ResetStartsAnew) {
    TLoudnessMeter Meter(2, 44100);
    const auto Loud = Synthesise(Tone(-10, 5), 44100);
    const auto Soft = Synthesise(Tone(-30, 5), 44100);
    Meter.AddFrames(Loud.data(), Loud.size() / 2);
    Meter.Reset();
    EXPECT_EQ(Meter.Readings(), TLoudnessReadings{});
    Meter.AddFrames(Soft.data(), Soft.size() / 2);
    TLoudnessMeter Fresh(2, 44100);
    Fresh.AddFrames(Soft.data(), Soft.size() / 2);
    EXPECT_EQ(Meter.Readings(), Fresh.Readings());
}

// Live capture's 16-bit samples read as the same values in floats, whatever
// the chunk sizes they come in.
TEST(LoudnessMeter, SixteenBitAndFloatInputReadAlike) {
    const auto Floats = Synthesise(Join2(Tone(-18, 4), Tone(-30, 3)), 44100);
    std::vector<std::int16_t> Shorts;
    std::vector<float> Rounded;
    for (float S : Floats) {
        Shorts.push_back(static_cast<std::int16_t>(std::lround(S * 32768)));
        Rounded.push_back(static_cast<float>(Shorts.back()) / 32768);
    }
    TLoudnessMeter FromShorts(2, 44100), FromFloats(2, 44100);
    for (std::size_t Done = 0, Step = 1; Done < Shorts.size() / 2;
         Done += Step, Step = Step * 7 % 3001 + 1)
        FromShorts.AddFrames(Shorts.data() + Done * 2, std::min(Step, Shorts.size() / 2 - Done));
    FromFloats.AddFrames(Rounded.data(), Rounded.size() / 2);
    const TLoudnessReadings R = FromShorts.Readings();
    EXPECT_TRUE(R.Momentary && R.ShortTerm && R.Integrated && R.Range && R.TruePeak);
    const TLoudnessReadings F = FromFloats.Readings();
    // Alike but for the rounding of sums split where the chunks end.
    for (auto Reading : {&TLoudnessReadings::Momentary, &TLoudnessReadings::ShortTerm,
                         &TLoudnessReadings::Integrated, &TLoudnessReadings::Range,
                         &TLoudnessReadings::TruePeak, &TLoudnessReadings::MaxMomentary,
                         &TLoudnessReadings::MaxShortTerm, &TLoudnessReadings::SamplePeak})
        EXPECT_NEAR(Value(R.*Reading), Value(F.*Reading), 1e-9);
}

// The 16-bit peaks, found on the integers, are those of the converted
// samples to the bit: full scale negative, the last frame of a block, the
// first of the next, a short tail, on each channel of every channel count.
TEST(LoudnessMeter, SixteenBitPeaksAreThoseOfTheConvertedSamples) {
    struct TCase {
        std::size_t Channels, Frames, SpikeFrame;
        std::int16_t Spike;
    };
    const TCase Cases[] = {{2, 441, 63, -32768}, {2, 441, 64, 32767},   {2, 441, 440, -32768},
                           {2, 130, 3, -20000},  {1, 441, 127, -32768}, {3, 201, 200, 32767},
                           {6, 300, 65, -32768}, {2, 3, 1, -32768}};
    for (const TCase& Case : Cases)
        for (std::size_t Channel = 0; Channel < Case.Channels; ++Channel) {
            std::vector<std::int16_t> Shorts(Case.Frames * Case.Channels);
            for (std::size_t I = 0; I < Shorts.size(); ++I)
                Shorts[I] =
                    static_cast<std::int16_t>(static_cast<int>(I * 2654435761u % 2001) - 1000);
            Shorts[Case.SpikeFrame * Case.Channels + Channel] = Case.Spike;
            std::vector<float> Floats;
            for (std::int16_t S : Shorts) Floats.push_back(static_cast<float>(S) / 32768);
            TLoudnessMeter FromShorts(static_cast<unsigned>(Case.Channels), 44100),
                FromFloats(static_cast<unsigned>(Case.Channels), 44100);
            FromShorts.AddFrames(Shorts.data(), Case.Frames);
            FromFloats.AddFrames(Floats.data(), Case.Frames);
            const TLoudnessReadings R = FromShorts.Readings(), F = FromFloats.Readings();
            const std::string Where = std::to_string(Case.Channels) + " channels, spike at frame " +
                                      std::to_string(Case.SpikeFrame) + " of channel " +
                                      std::to_string(Channel);
            EXPECT_EQ(R.SamplePeak, F.SamplePeak) << Where;
            EXPECT_EQ(R.TruePeak, F.TruePeak) << Where;
            EXPECT_NEAR(Value(R.SamplePeak), 20 * std::log10(std::abs(Case.Spike) / 32768.0), 1e-9)
                << Where;
        }
}

// Each channel of 16-bit stereo reaches its own filter: a tone on one
// channel, the other left out of the loudness, reads to the bit as the tone
// alone, fed in chunks of every length.
TEST(LoudnessMeter, SixteenBitStereoSplitsIntoItsChannels) {
    const auto Tone16 = Synthesise({{{-14}, 3.6, 0.013, {}, 0.4}}, 44100);
    std::vector<std::int16_t> Mono;
    for (float S : Tone16) Mono.push_back(static_cast<std::int16_t>(std::lround(S * 32767)));
    const auto FedInChunks = [](TLoudnessMeter& Meter, const std::vector<std::int16_t>& Samples,
                                std::size_t Channels) {
        const std::size_t Frames = Samples.size() / Channels;
        for (std::size_t Done = 0, Step = 1; Done < Frames;
             Done += Step, Step = Step * 5 % 1031 + 1)
            Meter.AddFrames(Samples.data() + Done * Channels, std::min(Step, Frames - Done));
        return Meter.Readings();
    };
    TLoudnessMeter Alone({TLoudnessChannel::Left}, 44100);
    const TLoudnessReadings Expected = FedInChunks(Alone, Mono, 1);
    ASSERT_TRUE(Expected.Integrated && Expected.TruePeak);
    for (std::size_t Signal : {0u, 1u}) {
        std::vector<std::int16_t> Stereo(Mono.size() * 2, 0);
        for (std::size_t I = 0; I < Mono.size(); ++I) Stereo[I * 2 + Signal] = Mono[I];
        TLayout Layout = {TLoudnessChannel::Lfe, TLoudnessChannel::Lfe};
        Layout[Signal] = TLoudnessChannel::Left;
        TLoudnessMeter Meter(Layout, 44100);
        EXPECT_EQ(FedInChunks(Meter, Stereo, 2), Expected) << "signal on channel " << Signal;
    }
}

// Channels filtered side by side read to the bit as the same channel
// filtered alone: a signal on one channel of a layout, silence on the others.
TEST(LoudnessMeter, ChannelsFilteredTogetherReadAsAlone) {
    struct TCase {
        TLayout Layout;
        std::size_t Signal;
    };
    using enum TLoudnessChannel;
    const TCase Cases[] = {
        {{Left, Right}, 0},         {{Left, Right}, 1},
        {{Left, Right, Centre}, 2}, {{Lfe, Left, Other, Right}, 3},
        {{Left, LeftSurround}, 1},  {{Left, Right, Centre, Lfe, LeftSurround, RightSurround}, 5}};
    const auto Segments = [](std::size_t Channels, std::size_t Signal) {
        std::vector<double> Loud(Channels, Silent), Soft(Channels, Silent);
        Loud[Signal] = -12;
        Soft[Signal] = -31;
        return std::vector<TSegment>{{Loud, 4, 0.013, {}, 0.5}, {Soft, 3.5, 0.002}};
    };
    for (const TCase& Case : Cases) {
        const TLoudnessReadings Together =
            Measure(Segments(Case.Layout.size(), Case.Signal), 48000, Case.Layout);
        const TLoudnessReadings Alone = Measure(Segments(1, 0), 48000, {Case.Layout[Case.Signal]});
        EXPECT_TRUE(Together.Integrated && Together.Range) << Case.Signal;
        EXPECT_EQ(Together, Alone) << Case.Layout.size() << " channels, signal on " << Case.Signal;
    }
}

// The loudness weights: L R C 1.0, surrounds 1.41, the LFE left out of the
// loudness but not the peaks; the default layout runs L R C LFE Ls Rs.
TEST(LoudnessMeter, ChannelWeights) {
    const auto FiveOne = Measure({{{-28, -28, -24, -6, -30, -30}, 20}}, 48000,
                                 {TLoudnessChannel::Left, TLoudnessChannel::Right,
                                  TLoudnessChannel::Centre, TLoudnessChannel::Lfe,
                                  TLoudnessChannel::LeftSurround, TLoudnessChannel::RightSurround});
    EXPECT_NEAR(Value(FiveOne.Integrated), -23, 0.1);
    EXPECT_NEAR(Value(FiveOne.SamplePeak), -6, 0.01);

    TLoudnessMeter Default(6, 48000);
    const auto Samples = Synthesise({{{-28, -28, -24, -6, -30, -30}, 20}}, 48000);
    Default.AddFrames(Samples.data(), Samples.size() / 6);
    EXPECT_EQ(Default.Readings(), FiveOne);

    // One channel counts once: 3 dB below the same tone on two.
    EXPECT_NEAR(Value(Measure(Tone(-23, 5, 1), 48000, {TLoudnessChannel::Left}).Integrated), -26.01,
                0.1);
}

// Every rate is measured as it stands; true peak oversamples 4x below 96 kHz
// and 2x below 192 kHz.
TEST(LoudnessMeter, RatesAreMeasuredAsTheyStand) {
    for (unsigned long Rate : {8000ul, 22050ul, 44100ul, 48000ul, 88200ul, 96000ul, 192000ul}) {
        const TLoudnessReadings R = Measure(Tone(-23, 5), Rate);
        EXPECT_NEAR(Value(R.Integrated), -23, 0.1) << Rate;
        EXPECT_NEAR(Value(R.MaxMomentary), -23, 0.1) << Rate;
        if (Rate >= 192000) continue;
        // Samples at -3.01 dBFS between peaks at 0 dBTP.
        const auto Peak = Measure({{{0, 0}, 1, 0.25, {45, 45}, 0.1}}, Rate).TruePeak;
        EXPECT_NEAR(Value(Peak), 0, 0.2) << Rate;
    }
    EXPECT_FALSE(TLoudnessMeter::Supports(0, 48000));
    EXPECT_FALSE(TLoudnessMeter::Supports(7, 48000));
    EXPECT_FALSE(TLoudnessMeter::Supports(2, 100));
    EXPECT_THROW(TLoudnessMeter(7, 48000), std::invalid_argument);
}

// Skipping blocks that cannot raise the true peak changes nothing: a peak
// late in a long signal, far above what came before, is found exactly.
TEST(LoudnessMeter, TruePeakFindsALatePeak) {
    auto Signal = Tone(-20, 10);
    Signal.push_back({{-3, -3}, 0.05, 0.25, {45, 45}, 0.01});
    Signal.push_back(Tone(-20, 1)[0]);
    const TLoudnessReadings R = Measure(Signal);
    EXPECT_NEAR(Value(R.TruePeak), -3, 0.2);
    EXPECT_NEAR(Value(R.SamplePeak), -6.01, 0.01);
}

// A short burst just above the peak found so far, at any place within the
// blocks and their runs, reads exactly as it reads after silence: the values
// left out could not raise the peak, and none that could is left out.
TEST(LoudnessMeter, TruePeakLeavesOutOnlyWhatCannotRaiseIt) {
    constexpr std::size_t Lead = 4410, Gap = 64, Quiet = 300, Burst = 6;
    const auto Sine = [](std::vector<float>& Out, std::size_t From, std::size_t Count, double Peak,
                         double Cycles) {
        for (std::size_t I = 0; I < Count; ++I)
            Out[From + I] = static_cast<float>(
                Peak * std::sin(2 * std::numbers::pi * Cycles * double(I) + std::numbers::pi / 4));
    };
    // Fed as the window feeds it: a capture buffer at a time.
    const auto TruePeak = [](const std::vector<float>& Signal) {
        TTruePeakMeter Meter(1, 44100);
        for (std::size_t Done = 0; Done < Signal.size(); Done += 441) {
            const float* Planar[] = {Signal.data() + Done};
            Meter.Add(Planar, std::min<std::size_t>(441, Signal.size() - Done));
        }
        return Meter.TruePeak();
    };
    for (std::size_t At = 0; At < TTruePeakMeter::BlockFrames; ++At) {
        std::vector<float> Whole(Lead + Gap + 2 * Quiet + Burst), Lone(Whole.size());
        Sine(Whole, 0, Lead, 0.5, 0.25);
        for (auto* Signal : {&Whole, &Lone}) {
            Sine(*Signal, Lead + Gap, 2 * Quiet + Burst, 0.05, 0.01);
            Sine(*Signal, Lead + Gap + Quiet + At, Burst, 0.55, 0.25);
        }
        const std::vector<float> Before(Whole.begin(), Whole.begin() + Lead + Gap);
        ASSERT_GT(TruePeak(Lone), TruePeak(Before)) << At;
        EXPECT_EQ(TruePeak(Whole), TruePeak(Lone)) << At;
    }
}

// The album's integrated loudness and range are those of its tracks played
// one after the other; its peaks the highest of the tracks'.
TEST(LoudnessMeter, AlbumReadingsCoverAllTracks) {
    const auto First = Synthesise(Tone(-20, 20), 48000);
    const auto Second = Synthesise(Tone(-30, 20), 48000);
    TLoudnessMeter A(2, 48000), B(2, 48000), Both(2, 48000);
    A.AddFrames(First.data(), First.size() / 2);
    B.AddFrames(Second.data(), Second.size() / 2);
    Both.AddFrames(First.data(), First.size() / 2);
    Both.AddFrames(Second.data(), Second.size() / 2);
    const TLoudnessMeter* Meters[] = {&A, &B};
    const TLoudnessReadings Album = TLoudnessMeter::Album(Meters);
    const TLoudnessReadings Whole = Both.Readings();
    EXPECT_NEAR(Value(Album.Integrated), Value(Whole.Integrated), 0.05);
    EXPECT_NEAR(Value(Album.Range), 10, 1);
    EXPECT_EQ(Album.TruePeak, A.Readings().TruePeak);
    EXPECT_EQ(Album.SamplePeak, A.Readings().SamplePeak);
    EXPECT_EQ(Album.MaxMomentary, A.Readings().MaxMomentary);

    TLoudnessMeter Quiet(2, 48000);
    const TLoudnessMeter* Silence[] = {&Quiet};
    EXPECT_EQ(TLoudnessMeter::Album(Silence), TLoudnessReadings{});
}

} // namespace
