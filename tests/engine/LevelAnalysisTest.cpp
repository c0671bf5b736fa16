/*
 * Checks, with hand-built 16-bit stereo buffers, how samples become level readings and how
 * readings become calls on the meters. The buffer tests pack frames into bytes, pass them to
 * AnalyzeBuffer and, where the display matters, hand the result to FeedMeters with a TMeterCallLog
 * that records the calls. These are compared as one text, so a changed, extra or reordered call
 * fails the test. Other tests fill in the readings by hand to reach the meter rules alone, or
 * compare the analysis with a plain reference calculation. Many expected numbers rest on two
 * rules: halves round to even, and mean squares divide by 882 whatever the length.
 */
#include "engine/LevelAnalysis.h"
#include "engine/MeterCallLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Frames = std::vector<std::pair<std::int16_t, std::int16_t>>;

// A 441-frame capture buffer: the given frames first, silence after them.
std::vector<unsigned char> Buffer(const Frames& frames, std::size_t frameCount = 441) {
    // Four bytes make a frame, left sample first and low byte first, so 441 frames take 1764
    // bytes. Frames beyond frameCount are dropped.
    std::vector<unsigned char> b(frameCount * 4, 0);
    for (std::size_t i = 0; i < frames.size() && i < frameCount; ++i) {
        // The cast to unsigned keeps the bit pattern, so the shift below yields the plain high
        // byte for negative samples too: -32768 becomes 0x8000, stored as 00 80.
        const auto l = static_cast<std::uint16_t>(frames[i].first);
        const auto r = static_cast<std::uint16_t>(frames[i].second);
        b[i * 4 + 0] = l & 0xFF;
        b[i * 4 + 1] = l >> 8;
        b[i * 4 + 2] = r & 0xFF;
        b[i * 4 + 3] = r >> 8;
    }
    return b;
}

// A full buffer alternating between two frames.
Frames Square(std::int16_t l1, std::int16_t r1, std::int16_t l2, std::int16_t r2) {
    Frames f;
    for (int i = 0; i < 441; ++i) f.push_back(i % 2 ? std::pair{l2, r2} : std::pair{l1, r1});
    return f;
}

// Joins the calls in the order made, with "; " after the last one too, which is why the expected
// texts end in a space.
std::string Calls(const std::vector<TMeterCall>& calls) {
    std::string s;
    for (const auto& c : calls) s += ToString(c) + "; ";
    return s;
}

std::vector<TMeterCall> Feed(const std::vector<unsigned char>& buffer, bool rms,
                             std::size_t length) {
    TMeterCallLog log;
    FeedMeters(AnalyzeBuffer(buffer.data(), length), rms, log.Meters());
    return log.Calls;
}

// Silence yields just six calls: LedsMeter3, LedsMeter1 and LedsMeter2 are not touched. With no
// signal the balance rests in the middle at 50 and the phase at 100.
const std::string Silence = "PeekMeter1.SetLevels(0, 0, 0, 0); LedsMeter4.Value(0); "
                            "StereoMeter1.Value(50); PeekMeter2.SetLevels(0, 0, 0, 0); "
                            "PeekMeter3.SetLevels(0, 0, 0, 0); PhaseMeter1.Value(100); ";

struct BufferCase {
    const char* name;
    Frames frames;
    // Selects what the first pair in SetLevels shows: RMS levels when true, peaks when false. The
    // second pair holds peaks in both modes.
    bool rms;
    std::string calls;
    std::size_t length = 1764;
};

class FeedFromBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(FeedFromBuffer, MakesExactlyTheseCalls) {
    const BufferCase& c = GetParam();
    EXPECT_EQ(Calls(Feed(Buffer(c.frames), c.rms, c.length)), c.calls);
}

// A full buffer at level 255 has RMS sqrt(441 * 65025 / 882) = 180.3, hence 180 beside the peak
// 255. LeftOnly halves this: mono and surround are 127.5, giving RMS 90, and the peak is cut to
// 127. Sample 31805 scales to 247.504, so 248, which lights LedsMeter4; 31804 gives 247 and does
// not. ClipOnRightOnly puts StereoMeter1 at 56 even in peak mode, because the balance follows RMS:
// one frame of 248 gives 8.35, so 8. Right levels 11 and 12 halve to surround peaks 5 and 6, the
// edge between LedsMeter1 and LedsMeter2.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FeedFromBuffer,
    ::testing::Values(
        BufferCase{"DigitalSilence", Square(64, -64, -64, 64), true, Silence},
        BufferCase{"SquareBothRms", Square(32767, 32767, -32768, -32768), true,
                   "PeekMeter1.SetLevels(180, 180, 255, 255); LedsMeter4.Value(255); "
                   "StereoMeter1.Value(50); PeekMeter2.SetLevels(180, 0, 255, 0); "
                   "PeekMeter3.SetLevels(0, 0, 0, 0); PhaseMeter1.Value(100); "
                   "LedsMeter3.OnColor(clLime); LedsMeter3.Value(765); LedsMeter1.Value(255); "
                   "LedsMeter2.Value(0); "},
        BufferCase{"SquareBothPeak", Square(32767, 32767, -32768, -32768), false,
                   "PeekMeter1.SetLevels(255, 255, 255, 255); LedsMeter4.Value(255); "
                   "StereoMeter1.Value(50); PeekMeter2.SetLevels(255, 0, 255, 0); "
                   "PeekMeter3.SetLevels(0, 0, 0, 0); PhaseMeter1.Value(100); "
                   "LedsMeter3.OnColor(clLime); LedsMeter3.Value(765); LedsMeter1.Value(255); "
                   "LedsMeter2.Value(0); "},
        BufferCase{"RightInverted", Square(32767, -32768, -32768, 32767), true,
                   "PeekMeter1.SetLevels(180, 180, 255, 255); LedsMeter4.Value(255); "
                   "StereoMeter1.Value(50); PeekMeter2.SetLevels(0, 0, 0, 0); "
                   "PeekMeter3.SetLevels(180, 0, 255, 0); PhaseMeter1.Value(0); "
                   "LedsMeter3.OnColor(clRed); LedsMeter3.Value(255); LedsMeter1.Value(0); "
                   "LedsMeter2.Value(255); "},
        BufferCase{"LeftOnly", Square(32767, 0, -32768, 0), true,
                   "PeekMeter1.SetLevels(180, 0, 255, 0); LedsMeter4.Value(255); "
                   "StereoMeter1.Value(0); PeekMeter2.SetLevels(90, 0, 127, 0); "
                   "PeekMeter3.SetLevels(90, 0, 127, 0); PhaseMeter1.Value(50); "
                   "LedsMeter3.OnColor(clRed); LedsMeter3.Value(0); LedsMeter1.Value(0); "
                   "LedsMeter2.Value(255); "},
        BufferCase{"ClipAt31805",
                   {{31805, 31805}},
                   false,
                   "PeekMeter1.SetLevels(248, 248, 248, 248); LedsMeter4.Value(255); "
                   "StereoMeter1.Value(50); PeekMeter2.SetLevels(248, 0, 248, 0); "
                   "PeekMeter3.SetLevels(0, 0, 0, 0); PhaseMeter1.Value(100); "
                   "LedsMeter3.OnColor(clLime); LedsMeter3.Value(765); LedsMeter1.Value(255); "
                   "LedsMeter2.Value(0); "},
        BufferCase{"NoClipAt31804",
                   {{31804, 31804}},
                   false,
                   "PeekMeter1.SetLevels(247, 247, 247, 247); LedsMeter4.Value(0); "
                   "StereoMeter1.Value(50); PeekMeter2.SetLevels(247, 0, 247, 0); "
                   "PeekMeter3.SetLevels(0, 0, 0, 0); PhaseMeter1.Value(100); "
                   "LedsMeter3.OnColor(clLime); LedsMeter3.Value(765); LedsMeter1.Value(255); "
                   "LedsMeter2.Value(0); "},
        BufferCase{"ClipOnRightOnly",
                   {{0, -31805}},
                   false,
                   "PeekMeter1.SetLevels(0, 248, 0, 248); LedsMeter4.Value(255); "
                   "StereoMeter1.Value(56); PeekMeter2.SetLevels(124, 0, 124, 0); "
                   "PeekMeter3.SetLevels(124, 0, 124, 0); PhaseMeter1.Value(50); "
                   "LedsMeter3.OnColor(clRed); LedsMeter3.Value(0); LedsMeter1.Value(0); "
                   "LedsMeter2.Value(255); "},
        BufferCase{"MonoAtSurroundPeak5",
                   {{0, 1414}},
                   false,
                   "PeekMeter1.SetLevels(0, 11, 0, 11); LedsMeter4.Value(0); "
                   "StereoMeter1.Value(50); PeekMeter2.SetLevels(5, 0, 5, 0); "
                   "PeekMeter3.SetLevels(5, 0, 5, 0); PhaseMeter1.Value(50); "
                   "LedsMeter3.OnColor(clRed); LedsMeter3.Value(0); LedsMeter1.Value(255); "
                   "LedsMeter2.Value(0); "},
        BufferCase{"StereoAtSurroundPeak6",
                   {{0, 1542}},
                   false,
                   "PeekMeter1.SetLevels(0, 12, 0, 12); LedsMeter4.Value(0); "
                   "StereoMeter1.Value(50); PeekMeter2.SetLevels(6, 0, 6, 0); "
                   "PeekMeter3.SetLevels(6, 0, 6, 0); PhaseMeter1.Value(50); "
                   "LedsMeter3.OnColor(clRed); LedsMeter3.Value(0); LedsMeter1.Value(0); "
                   "LedsMeter2.Value(255); "},
        BufferCase{"HalfwayMonoRms",
                   {{1285, 1414}, {1285, 1414}},
                   true,
                   "PeekMeter1.SetLevels(0, 1, 10, 11); LedsMeter4.Value(0); "
                   "StereoMeter1.Value(51); PeekMeter2.SetLevels(0, 0, 10, 0); "
                   "PeekMeter3.SetLevels(0, 0, 0, 0); PhaseMeter1.Value(95); "
                   "LedsMeter3.OnColor(clLime); LedsMeter3.Value(739); LedsMeter1.Value(255); "
                   "LedsMeter2.Value(0); "},
        BufferCase{"ShorterThanOneFrame", {{32767, 32767}}, true, Silence, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyzeBuffer, HalfwayCaseGivesExactlyHalf) {
    // The samples scale to 10 and 11, so mono is 10.5 in both frames: 2 * 110.25 / 882 = 0.25,
    // whose root is 0.5. The comparison is exact because a result slightly above 0.5 would later
    // round to 1 instead of 0.
    const auto b = Buffer({{1285, 1414}, {1285, 1414}});
    EXPECT_EQ(AnalyzeBuffer(b.data(), b.size()).RmsMono, 0.5);
}

TEST(AnalyzeBuffer, CountsFramesFromTheFullLength) {
    // 441 full-scale frames: only the first 100 are read when Length says so.
    const auto b = Buffer(Square(32767, 32767, -32768, -32768));
    const TLevelReadings all = AnalyzeBuffer(b.data(), b.size());
    // 400 bytes are 100 frames, but the divisor stays 882, so the shorter read gives a lower RMS
    // rather than the same one.
    const TLevelReadings part = AnalyzeBuffer(b.data(), 400);
    EXPECT_EQ(all.RmsLeft, 180);
    EXPECT_EQ(part.RmsLeft, 86); // sqrt(100 * 65025 / 882) = 85.86
    EXPECT_EQ(AnalyzeBuffer(b.data(), 0), TLevelReadings{});
}

// Every sample against the exact quotient s * 255 / 32768 rounded halves to even.
TEST(SampleScaling, EverySampleIsTheRoundedQuotient) {
    // The counter is wider than the sample, since a 16-bit one could not pass 32767 to end the
    // loop.
    for (std::int32_t s = -32768; s <= 32767; ++s) {
        // The division is by a power of two, so the quotient is exact and a half such as 127.5 for
        // 16384 really is a half.
        const long double exact = static_cast<long double>(s) * 255 / 32768;
        ASSERT_EQ(ScaleSample(static_cast<std::int16_t>(s)), Round(exact)) << s;
    }
}

// The readings as the algorithm states them, frame by frame, with the mono
// and surround sums added as doubles.
TLevelReadings ReferenceReadings(const std::vector<unsigned char>& b, std::size_t Length) {
    TLevelReadings r;
    std::int64_t sumL = 0, sumR = 0;
    double sumM = 0, sumS = 0;
    for (std::size_t f = 0; f < Length / 4; ++f) {
        auto sample = [&](std::size_t at) {
            return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
        };
        const std::int32_t L = ScaleSample(sample(4 * f)), R = ScaleSample(sample(4 * f + 2));
        sumL += L * L;
        sumR += R * R;
        r.PeakLeft = std::max(r.PeakLeft, std::abs(L));
        r.PeakRight = std::max(r.PeakRight, std::abs(R));
        // Half levels are kept here: 10 and 11 add 110.25. Such quarters are exact in a double, so
        // adding them loses nothing.
        sumM += ((L + R) * 0.5) * ((L + R) * 0.5);
        sumS += ((R - L) * 0.5) * ((R - L) * 0.5);
        // The peaks use integer division instead, which drops the half: 10 and 11 give 10, not
        // 10.5.
        r.PeakMono = std::max(r.PeakMono, std::abs(L + R) / 2);
        r.PeakSurround = std::max(r.PeakSurround, std::abs(R - L) / 2);
    }
    // 882 is twice the 441 frames of one capture buffer and does not follow Length, so a longer
    // buffer can read above 255: 1024 full-scale frames give 275.
    const long double K = 1.0L / 882.0L;
    r.RmsLeft = Round(std::sqrt(static_cast<long double>(sumL) * K));
    r.RmsRight = Round(std::sqrt(static_cast<long double>(sumR) * K));
    r.RmsMono = static_cast<double>(std::sqrt(K * static_cast<long double>(sumM)));
    r.RmsSurround = static_cast<double>(std::sqrt(K * static_cast<long double>(sumS)));
    return r;
}

TEST(AnalyzeBuffer, MatchesTheFrameByFrameReadings) {
    std::mt19937 rng(16);
    // Loud and quiet noise, the extremes, halfway samples; lengths around a
    // buffer, odd byte counts and buffers of thousands of frames.
    const std::int32_t edges[] = {-32768, 32767, 16384, -16384, 16383, -16385, 64, -65, 0};
    // 1765 and 7 bytes end in a partial frame that must be ignored. 33025 full-scale frames sum to
    // 2147450625, just within the signed 32-bit range; one more frame would pass it.
    for (const std::size_t length : {1764u, 1765u, 4u, 7u, 4096u, 4100u, 12000u, 33025u * 4}) {
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<unsigned char> b(length);
            for (std::size_t i = 0; i + 1 < length; i += 2) {
                std::int32_t v = 0;
                if (kind == 0) v = std::uniform_int_distribution<std::int32_t>(-32768, 32767)(rng);
                if (kind == 1) v = std::uniform_int_distribution<std::int32_t>(-300, 300)(rng);
                if (kind == 2) v = edges[std::uniform_int_distribution<int>(0, 8)(rng)];
                if (kind == 3) v = (i / 4) % 2 ? 32767 : -32768; // full-scale square
                const auto u = static_cast<std::uint16_t>(v);
                b[i] = u & 0xFF;
                b[i + 1] = u >> 8;
            }
            EXPECT_EQ(AnalyzeBuffer(b.data(), b.size()), ReferenceReadings(b, b.size()))
                << "length " << length << ", kind " << kind;
        }
    }
}

struct ScaleCase {
    std::int16_t sample;
    std::int32_t level;
};
class SampleScaling : public ::testing::TestWithParam<ScaleCase> {};
TEST_P(SampleScaling, RoundsHalvesToEven) {
    EXPECT_EQ(ScaleSample(GetParam().sample), GetParam().level) << GetParam().sample;
}
// Only 16384 and -16384 fall on an exact half, 127.5 in size, which goes to the even 128. 64 gives
// 0.498 and 65 gives 0.506, so they mark where the level leaves 0. -32768 gives -255 exactly.
INSTANTIATE_TEST_SUITE_P(Samples, SampleScaling,
                         ::testing::Values(ScaleCase{0, 0}, ScaleCase{64, 0}, ScaleCase{-64, 0},
                                           ScaleCase{65, 1}, ScaleCase{-65, -1},
                                           ScaleCase{16383, 127}, ScaleCase{16384, 128},
                                           ScaleCase{-16384, -128}, ScaleCase{16385, 128},
                                           ScaleCase{31804, 247}, ScaleCase{31805, 248},
                                           ScaleCase{32767, 255}, ScaleCase{-32768, -255}));

// Mono RMS of exactly 1.5 and 2.5 from real buffers: both feed 2.
TEST(FeedMeters, MonoRmsHalvesGoToEven) {
    struct {
        Frames frames;
        double rmsMono;
        std::int32_t fed;
    } cases[] = {
        {{{3984, 4112}, {3984, 4112}}, 1.5, 2}, // L 31, R 32: sum 1984.5
        {{{6682, 6811}, {6682, 6811}}, 2.5, 2}, // L 52, R 53: sum 5512.5
    };
    for (const auto& c : cases) {
        const auto b = Buffer(c.frames);
        const TLevelReadings r = AnalyzeBuffer(b.data(), b.size());
        EXPECT_EQ(r.RmsMono, c.rmsMono);
        TMeterCallLog log;
        FeedMeters(r, true, log.Meters());
        // The fourth call is the one on PeekMeter2, with the RMS first and the peak in third
        // place. The peak drops its half, so levels 31 and 32 expect 2 and 31.
        EXPECT_EQ(ToString(log.Calls.at(3)), "PeekMeter2.SetLevels(" + std::to_string(c.fed) +
                                                 ", 0, " + std::to_string(r.PeakMono) + ", 0)");
    }
}

TEST(FeedMeters, StereoBalanceSaturatesAtTheEnds) {
    struct {
        // The right level minus the left one, and the reading expected on a scale of 0 to 100. The
        // ends are reached at 63 and -63, and larger differences stay there.
        std::int32_t difference, stereo;
    } cases[] = {{0, 50}, {1, 51}, {62, 99}, {63, 100}, {65, 100}, {-62, 1}, {-63, 0}, {-65, 0}};
    for (const auto& c : cases) {
        TLevelReadings r;
        r.RmsLeft = 100;
        r.RmsRight = 100 + c.difference;
        TMeterCallLog log;
        FeedMeters(r, true, log.Meters());
        EXPECT_EQ(ToString(log.Calls.at(2)), "StereoMeter1.Value(" + std::to_string(c.stereo) + ")")
            << "difference " << c.difference;
    }
}

TEST(FeedMeters, UsesTheControlsMaxAndRef) {
    // StereoMax 200 puts the middle at 100, which is what two zero RMS levels must show, and lit
    // lamps read 100 in place of 255.
    TMeterFormValues v;
    v.Ref = 100;
    v.StereoMax = 200;
    v.PhaseMax = 10;
    v.LampMax = 100;
    TMeterCallLog log(v);
    TLevelReadings r;
    r.PeakLeft = 100; // reaches Ref 100: clip
    r.RmsMono = 3;
    r.RmsSurround = 1; // q = 0.5, P = nearest(2.5 + 5) = 8 (halves to even)
    r.PeakSurround = 6;
    // In peak mode PeekMeter2 shows PeakMono, which is 0, although RmsMono is 3; that value still
    // drives the phase reading.
    FeedMeters(r, false, log.Meters());
    EXPECT_EQ(Calls(log.Calls),
              "PeekMeter1.SetLevels(100, 0, 100, 0); LedsMeter4.Value(100); "
              "StereoMeter1.Value(100); PeekMeter2.SetLevels(0, 0, 0, 0); "
              "PeekMeter3.SetLevels(6, 0, 6, 0); PhaseMeter1.Value(8); "
              "LedsMeter3.OnColor(clLime); LedsMeter3.Value(260); LedsMeter1.Value(0); "
              "LedsMeter2.Value(100); ");
}

} // namespace
