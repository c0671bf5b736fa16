/*
 * Feeds readings with made-up times to a window of 250 ms and checks that the highest one within
 * it is returned, so no test waits for a clock.
 */
#include "accessibility/HighestRecent.h"

#include <gtest/gtest.h>

namespace {

TSpokenReading Level(double dB) {
    return {dB, -80, 0, "peak " + std::to_string(int(dB)) + " dB"};
}

TEST(HighestRecent, AOneBufferDipOfTheHeldPeakIsNotWhatIsTold) {
    THighestRecent h(250);
    h.Offer(Level(-6), 0);
    // A steady tone whose held peak dips for a moment every 70 ms, looked at every 50 ms.
    for (int t = 50; t < 2000; t += 50) {
        // At multiples of 50 the remainder is below 10 only at 350, 700 and so on, so one look in
        // seven meets the dip.
        const bool dip = t % 70 < 10;
        EXPECT_EQ(h.Offer(Level(dip ? -7 : -6), t).Value, -6) << t;
    }
}

TEST(HighestRecent, APeakStaysForTheSpanThenTheLevelNowIsTold) {
    THighestRecent h(250);
    h.Offer(Level(-20), 0);
    EXPECT_EQ(h.Offer(Level(-3), 50).Description, "peak -3 dB");
    EXPECT_EQ(h.Offer(Level(-20), 100).Value, -3);
    // 249 ms after the peak: still inside the span.
    EXPECT_EQ(h.Offer(Level(-20), 299).Value, -3);
    EXPECT_EQ(h.Offer(Level(-20), 300).Value, -20); // 250 ms after the peak
}

TEST(HighestRecent, TheLatestOfEqualReadingsIsTold) {
    THighestRecent h(250);
    h.Offer({-6, -80, 0, "first"}, 0);
    EXPECT_EQ(h.Offer({-6, -80, 0, "second"}, 10).Description, "second");
    EXPECT_EQ(h.Offer({-9, -80, 0, "lower"}, 20).Description, "second");
}

} // namespace
