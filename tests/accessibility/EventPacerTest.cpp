#include "accessibility/EventPacer.h"

#include <gtest/gtest.h>

namespace {

TEST(EventPacer, TheFirstTextIsWhatTheListenerReadItself) {
    TEventPacer p(250);
    EXPECT_FALSE(p.Offer("peak -6 dB", 0));
    EXPECT_FALSE(p.Offer("peak -6 dB", 1000));
    EXPECT_TRUE(p.Offer("peak -7 dB", 1000));
}

TEST(EventPacer, OnlyAChangeOfTheSpokenTextIsTold) {
    TEventPacer p(250);
    p.Offer("off", 0);
    EXPECT_TRUE(p.Offer("on", 10));
    for (int t = 20; t < 2000; t += 10) EXPECT_FALSE(p.Offer("on", t)) << t;
    EXPECT_TRUE(p.Offer("off", 2000));
}

TEST(EventPacer, AtMostOneChangeAnIntervalAndTheLastOneIsToldWhenItEnds) {
    TEventPacer p(250);
    p.Offer("a", 0);
    EXPECT_TRUE(p.Offer("b", 100));
    // A text that changes every 10 ms for a second.
    std::vector<std::int64_t> told;
    for (int t = 110; t < 1110; t += 10)
        if (p.Offer(std::to_string(t), t)) told.push_back(t);
    EXPECT_EQ(told, (std::vector<std::int64_t>{350, 600, 850, 1100}));
    // It stops changing: the text now is told once the interval is over.
    EXPECT_FALSE(p.Offer("last", 1200));
    EXPECT_FALSE(p.Offer("last", 1349));
    EXPECT_TRUE(p.Offer("last", 1350));
    EXPECT_FALSE(p.Offer("last", 5000));
}

TEST(EventPacer, ABackAndForthWithinAnIntervalTellsNothing) {
    TEventPacer p(250);
    p.Offer("a", 0);
    EXPECT_TRUE(p.Offer("b", 0));
    EXPECT_FALSE(p.Offer("a", 100));
    EXPECT_FALSE(p.Offer("b", 300)); // the same as told last
    EXPECT_TRUE(p.Offer("a", 300));
}

} // namespace
