#include "engine/LevelAnalysis.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// 1/882 and 1/127 as the nearest extended-precision numbers.
const long double K = 1.0L / 882.0L;
const long double OneOver127 = 1.0L / 127.0L;

// Samples are little-endian, as is every machine this runs on.
static_assert(std::endian::native == std::endian::little);
inline std::int16_t ReadSample(const unsigned char* p) {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

namespace {
// Every sample's level, so that the per-frame loop is two lookups.
struct TLevelTable {
    std::int16_t Level[65536];
    TLevelTable() {
        for (std::int32_t s = -32768; s <= 32767; ++s)
            Level[std::uint16_t(s)] = static_cast<std::int16_t>(ScaleSample(std::int16_t(s)));
    }
};
const TLevelTable& Levels() {
    static const TLevelTable table;
    return table;
}
} // namespace

std::int32_t ScaleSample(std::int16_t Sample) {
    // s * 255 / 2^15 rounded to nearest, halves to even, in exact integer arithmetic.
    const std::int32_t x = std::int32_t(Sample) * 255;
    const std::int32_t q = x >> 15; // floor
    const std::int32_t rest = x - q * 32768;
    return q + ((rest > 16384) | ((rest == 16384) & q & 1));
}

TLevelReadings AnalyzeBuffer(const void* Data, std::size_t Length) {
    TLevelReadings r;
    std::int32_t sumLeft = 0, sumRight = 0;
    // The mono and surround sums are sums of ((L +- R) * 0.5)^2, multiples of 0.25 far
    // below 2^53: kept as exact integer sums of (L +- R)^2 and scaled once at the end,
    // they equal the double sums added term by term.
    std::int64_t sumMono4 = 0, sumSurround4 = 0;
    const std::int16_t* level = Levels().Level;
    const auto* p = static_cast<const unsigned char*>(Data);
    const std::size_t frames = Length / FrameBytes;
    for (std::size_t f = 0; f < frames; ++f, p += FrameBytes) {
        const std::int32_t L = level[std::uint16_t(ReadSample(p))];
        const std::int32_t R = level[std::uint16_t(ReadSample(p + 2))];
        sumLeft += L * L;
        sumRight += R * R;
        r.PeakLeft = std::max(r.PeakLeft, std::abs(L));
        r.PeakRight = std::max(r.PeakRight, std::abs(R));
        const std::int32_t m = L + R, s = R - L;
        sumMono4 += m * m;
        sumSurround4 += s * s;
        r.PeakMono = std::max(r.PeakMono, std::abs(m) / 2);
        r.PeakSurround = std::max(r.PeakSurround, std::abs(s) / 2);
    }
    const double sumMono = static_cast<double>(sumMono4) * 0.25;
    const double sumSurround = static_cast<double>(sumSurround4) * 0.25;
    r.RmsLeft = Round(std::sqrt(static_cast<long double>(sumLeft) * K));
    r.RmsRight = Round(std::sqrt(static_cast<long double>(sumRight) * K));
    r.RmsMono = static_cast<double>(std::sqrt(K * static_cast<long double>(sumMono)));
    r.RmsSurround = static_cast<double>(std::sqrt(K * static_cast<long double>(sumSurround)));
    return r;
}

void FeedMeters(const TLevelReadings& r, bool RmsLevel, const TMeterSet& m) {
    // 1. Left / right bar.
    if (RmsLevel)
        m.PeekMeter1->SetLevels(r.RmsLeft, r.RmsRight, r.PeakLeft, r.PeakRight);
    else
        m.PeekMeter1->SetLevels(r.PeakLeft, r.PeakRight, r.PeakLeft, r.PeakRight);

    // 2. Clip lamp, decided by the peaks.
    const std::int32_t ref = m.PeekMeter1->Ref();
    if (r.PeakLeft >= ref || r.PeakRight >= ref)
        m.LedsMeter4->SetValue(m.LedsMeter4->Max());
    else
        m.LedsMeter4->SetValue(0);

    // 3. Stereo balance from the rounded RMS values.
    {
        const std::int32_t M = m.StereoMeter1->Max();
        const std::int32_t D = (r.RmsRight - r.RmsLeft) * M;
        std::int32_t S = Round(M * 0.5L + D * OneOver127);
        if (S < 0) S = 0;
        if (S > M) S = M;
        m.StereoMeter1->SetValue(S);
    }

    // 4. Mono bar, 5. surround bar.
    if (RmsLevel)
        m.PeekMeter2->SetLevels(Round(r.RmsMono), 0, r.PeakMono, 0);
    else
        m.PeekMeter2->SetLevels(r.PeakMono, 0, r.PeakMono, 0);
    if (RmsLevel)
        m.PeekMeter3->SetLevels(Round(r.RmsSurround), 0, r.PeakSurround, 0);
    else
        m.PeekMeter3->SetLevels(r.PeakSurround, 0, r.PeakSurround, 0);

    // 6. Phase and the lamps that follow from it; 7. silence.
    const long double mono = r.RmsMono, surround = r.RmsSurround;
    if (mono + surround > 0) {
        const double q = static_cast<double>((mono - surround) / (mono + surround));
        const std::int32_t M = m.PhaseMeter1->Max();
        const std::int32_t P = Round(M * 0.5L * q + M * 0.5L);
        m.PhaseMeter1->SetValue(P);
        const std::int32_t h = m.PhaseMeter1->Max() / 2;
        if (m.PhaseMeter1->Value() > h) {
            m.LedsMeter3->SetOnColor(clLime);
            m.LedsMeter3->SetValue(((h + P) * m.LedsMeter3->Max()) / h);
        } else {
            m.LedsMeter3->SetOnColor(clRed);
            m.LedsMeter3->SetValue(((h - P) * m.LedsMeter3->Max()) / h);
        }
        if (r.PeakSurround <= 5) {
            m.LedsMeter1->SetValue(m.LedsMeter1->Max());
            m.LedsMeter2->SetValue(0);
        } else {
            m.LedsMeter1->SetValue(0);
            m.LedsMeter2->SetValue(m.LedsMeter2->Max());
        }
    } else {
        m.PhaseMeter1->SetValue(m.PhaseMeter1->Max());
    }
}
