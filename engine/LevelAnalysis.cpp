#include "engine/LevelAnalysis.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// 1/127 as the nearest extended-precision number.
const long double OneOver127 = 1.0L / 127.0L;

// Samples are little-endian, as is every machine this runs on.
static_assert(std::endian::native == std::endian::little);

// ScaleSample in a form the compiler turns into vector code: floor(x / 2^15)
// by an arithmetic shift, the remainder by a mask, then halves to even.
inline std::int32_t Scaled(std::int32_t Sample) {
    const std::int32_t x = Sample * 255;
    const std::int32_t q = x >> 15;
    const std::int32_t rest = x & 32767;
    // One more when rest passes half, or is half and q is odd.
    return q + ((rest + 16383 + (q & 1)) >> 15);
}

// Frames per block: its sums of squares stay within 32 bits (510^2 x 1024 < 2^31).
constexpr std::size_t BlockFrames = 1024;

} // namespace

std::int32_t ScaleSample(std::int16_t Sample) {
    // s * 255 / 2^15 rounded to nearest, halves to even, in exact integer arithmetic.
    return Scaled(Sample);
}

TLevelReadings AnalyzeBuffer(const void* Data, std::size_t Length, std::size_t RmsFrames) {
    TLevelReadings r;
    // 1 / (2 x RmsFrames) as the nearest extended-precision number: 1/882 for 441.
    const long double K = 1.0L / (2.0L * static_cast<long double>(RmsFrames));
    // The mono and surround sums are sums of ((L +- R) * 0.5)^2, multiples of 0.25 far
    // below 2^53: kept as exact integer sums of (L +- R)^2 and scaled once at the end,
    // they equal the double sums added term by term.
    std::int64_t sumLeft = 0, sumRight = 0, sumMono4 = 0, sumSurround4 = 0;
    std::int32_t peakLeft = 0, peakRight = 0, peakMono2 = 0, peakSurround2 = 0;
    const auto* p = static_cast<const unsigned char*>(Data);
    std::size_t frames = Length / FrameBytes;
    while (frames > 0) {
        const std::size_t n = std::min(frames, BlockFrames);
        // One 32-bit word per frame: the left sample in its low half (little-endian).
        std::int32_t words[BlockFrames];
        std::memcpy(words, p, n * FrameBytes);
        std::int32_t sl = 0, sr = 0, sm = 0, ss = 0;
        for (std::size_t f = 0; f < n; ++f) {
            const std::int32_t L = Scaled(std::int16_t(words[f]));
            const std::int32_t R = Scaled(words[f] >> 16);
            const std::int32_t m = L + R, s = R - L;
            sl += L * L;
            sr += R * R;
            sm += m * m;
            ss += s * s;
            peakLeft = std::max(peakLeft, L < 0 ? -L : L);
            peakRight = std::max(peakRight, R < 0 ? -R : R);
            peakMono2 = std::max(peakMono2, m < 0 ? -m : m);
            peakSurround2 = std::max(peakSurround2, s < 0 ? -s : s);
        }
        sumLeft += sl, sumRight += sr, sumMono4 += sm, sumSurround4 += ss;
        p += n * FrameBytes;
        frames -= n;
    }
    r.PeakLeft = peakLeft;
    r.PeakRight = peakRight;
    // abs(L + R) div 2: the halving of the largest sum is the largest halving.
    r.PeakMono = peakMono2 / 2;
    r.PeakSurround = peakSurround2 / 2;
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
