// Cost of metering one 10 ms capture buffer (441 frames).
#include "engine/LevelAnalysis.h"
#include "engine/MeterCallLog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Builds 441 frames of 4 bytes each, left then right as little-endian 16-bit samples. The right
// channel is quieter and 0.5 rad ahead, so the two differ in level and phase.
std::vector<unsigned char> SineBuffer() {
    std::vector<unsigned char> b(1764);
    for (int i = 0; i < 441; ++i) {
        const auto l = static_cast<std::int16_t>(20000 * std::sin(i * 0.0627));
        const auto r = static_cast<std::int16_t>(15000 * std::sin(i * 0.0627 + 0.5));
        // Going through unsigned keeps the shift below from smearing the sign: -2 becomes 0xFFFE,
        // stored as FE then FF.
        const auto ul = static_cast<std::uint16_t>(l), ur = static_cast<std::uint16_t>(r);
        b[i * 4] = ul & 0xFF;
        b[i * 4 + 1] = ul >> 8;
        b[i * 4 + 2] = ur & 0xFF;
        b[i * 4 + 3] = ur >> 8;
    }
    return b;
}

// Meters that only store, as the real controls do before they paint.
struct StoringBar : ILevelBarMeter {
    std::int32_t v[4]{};
    void SetLevels(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override {
        v[0] = a, v[1] = b, v[2] = c, v[3] = d;
    }
    std::int32_t Ref() const override { return 248; }
    bool PeaksAtRest() const override { return true; }
};
struct StoringScale : IScaleMeter {
    std::int32_t v = 50;
    void SetValue(std::int32_t x) override { v = x; }
    std::int32_t Value() const override { return v; }
    std::int32_t Max() const override { return 100; }
};
struct StoringLamp : ILampMeter {
    std::int32_t v = 127;
    TColor c = clLime;
    void SetValue(std::int32_t x) override { v = x; }
    std::int32_t Value() const override { return v; }
    std::int32_t Max() const override { return 255; }
    void SetOnColor(TColor x) override { c = x; }
};

void BM_AnalyzeBuffer(benchmark::State& state) {
    const auto buffer = SineBuffer();
    // The buffer is built once outside the timed loop; DoNotOptimize keeps the otherwise unused
    // result from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(AnalyzeBuffer(buffer.data(), buffer.size()));
}
BENCHMARK(BM_AnalyzeBuffer);

void BM_AnalyzeAndFeed(benchmark::State& state) {
    const auto buffer = SineBuffer();
    StoringBar b1, b2, b3;
    StoringScale s1, s2;
    StoringLamp l1, l2, l3, l4;
    // Holds the addresses of the locals above, filled by position, so the order must match the
    // members of TMeterSet. The meters keep their values from one iteration to the next.
    const TMeterSet set{&b1, &b2, &b3, &s1, &s2, &l1, &l2, &l3, &l4};
    for (auto _ : state) {
        FeedMeters(AnalyzeBuffer(buffer.data(), buffer.size()), state.range(0) != 0, set);
        // Makes the compiler treat the meters' stored values as read, since nothing here reads
        // them back.
        benchmark::ClobberMemory();
    }
}
// Runs twice, with the flag passed to FeedMeters false, then true.
BENCHMARK(BM_AnalyzeAndFeed)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
