// Cost of the loudness meter per 10 ms capture buffer (441 stereo frames of
// 16-bit music-like audio), and of taking its readings.
#include "engine/LoudnessMeter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr unsigned long Rate = 44100;
constexpr std::size_t BufferFrames = Rate / 100;

// Notes struck on a beat (fast attack, decay), a changing chord, a bass line
// and a little noise, each voice placed differently between the channels.
std::vector<std::int16_t> Music(double Seconds) {
    constexpr double Beat = 0.25;
    constexpr double Chords[4][3] = {
        {220.0, 277.2, 329.6}, {196.0, 246.9, 293.7}, {174.6, 220.0, 261.6}, {196.0, 246.9, 311.1}};
    std::mt19937 Random(16);
    std::uniform_real_distribution<double> Noise(-0.04, 0.04);
    const auto Frames = static_cast<std::size_t>(Seconds * Rate);
    std::vector<std::int16_t> Out;
    Out.reserve(2 * Frames);
    const auto Sample = [](double X) {
        return static_cast<std::int16_t>(std::clamp(X * 26000, -32768.0, 32767.0));
    };
    for (std::size_t I = 0; I < Frames; ++I) {
        const double T = static_cast<double>(I) / Rate;
        const auto K = static_cast<long>(T / Beat);
        const double Since = T - static_cast<double>(K) * Beat;
        const double Accent = K % 4 == 0 ? 1.0 : 0.55 + 0.3 * static_cast<double>((K * 7) % 3) / 2;
        const double Envelope = Accent * std::exp(-Since * 9);
        const double* Chord = Chords[(K / 8) % 4];
        double Voices[3];
        for (int V = 0; V < 3; ++V) Voices[V] = std::sin(2 * std::numbers::pi * Chord[V] * T);
        const double Bass =
            std::sin(std::numbers::pi * Chord[0] * T) * (0.6 + 0.4 * std::exp(-Since * 4));
        const double N = Noise(Random);
        Out.push_back(Sample(0.35 * Envelope * (Voices[0] + 0.7 * Voices[1]) + 0.3 * Bass + N));
        Out.push_back(Sample(0.35 * Envelope * (Voices[2] + 0.7 * Voices[1]) + 0.3 * Bass - N));
    }
    return Out;
}

// One buffer per iteration, through 8 s of music in a loop, as the live strip
// feeds the meter; Arg(1) also takes the readings every 10th buffer as the
// strip does.
void BM_LoudnessBuffer(benchmark::State& State) {
    const auto Audio = Music(8);
    const std::size_t Buffers = Audio.size() / 2 / BufferFrames;
    TLoudnessMeter Meter(2, Rate);
    std::size_t Next = 0;
    for (auto _ : State) {
        Meter.AddFrames(Audio.data() + Next * 2 * BufferFrames, BufferFrames);
        if (State.range(0) != 0 && Next % 10 == 0) benchmark::DoNotOptimize(Meter.Readings());
        Next = (Next + 1) % Buffers;
    }
}
BENCHMARK(BM_LoudnessBuffer)->Arg(0)->Arg(1);

// The same audio fed ten buffers at a time (what the window gathers between
// two readings), timed per buffer.
void BM_LoudnessTenBuffers(benchmark::State& State) {
    const auto Audio = Music(8);
    const std::size_t Batches = Audio.size() / 2 / (10 * BufferFrames);
    TLoudnessMeter Meter(2, Rate);
    std::size_t Next = 0;
    for (auto _ : State) {
        Meter.AddFrames(Audio.data() + Next * 2 * 10 * BufferFrames, 10 * BufferFrames);
        benchmark::DoNotOptimize(Meter.Readings());
        Next = (Next + 1) % Batches;
    }
    State.counters["per_buffer_ns"] =
        benchmark::Counter(static_cast<double>(State.iterations()) * 10,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoudnessTenBuffers);

// The parts of a buffer's cost: the K-weighted windows and the true peak, on
// planar samples.
template <typename TPart> void PlanarPart(benchmark::State& State, TPart Part) {
    const auto Audio = Music(8);
    const std::size_t Frames = Audio.size() / 2;
    std::vector<float> Left(Frames), Right(Frames);
    for (std::size_t I = 0; I < Frames; ++I) {
        Left[I] = static_cast<float>(Audio[2 * I]) / 32768.0f;
        Right[I] = static_cast<float>(Audio[2 * I + 1]) / 32768.0f;
    }
    std::size_t Next = 0;
    for (auto _ : State) {
        const float* Planar[2] = {Left.data() + Next * BufferFrames,
                                  Right.data() + Next * BufferFrames};
        Part(Planar);
        Next = (Next + 1) % (Frames / BufferFrames);
    }
}
void BM_KWeightedWindows(benchmark::State& State) {
    TLoudnessWindows Windows({1.0, 1.0}, Rate);
    PlanarPart(State, [&](const float* const* Planar) { Windows.Add(Planar, BufferFrames); });
}
BENCHMARK(BM_KWeightedWindows);
void BM_TruePeak(benchmark::State& State) {
    TTruePeakMeter Peaks(2, Rate);
    PlanarPart(State, [&](const float* const* Planar) { Peaks.Add(Planar, BufferFrames); });
}
BENCHMARK(BM_TruePeak);

} // namespace

BENCHMARK_MAIN();
