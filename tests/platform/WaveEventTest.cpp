// The wave notifications' hold: what is made while it is open reaches its
// receiver when it closes, at once and in order, and never ahead of a
// notification posted before it; while closed, it posts.
#include "platform/wave/WaveEvent.h"
#include "platform/wave/WaveEventHold.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the notifications it gets as "<type letter><handle>", and may act
// on one as it arrives.
class TLog : public QObject {
public:
    explicit TLog(std::vector<std::string>& Seen) : seen(Seen) {}
    std::function<void(const TWaveEvent&)> OnEvent;

    bool event(QEvent* Event) override {
        const QEvent::Type t = Event->type();
        const char* letter = t == TWaveEvent::InDataType()    ? "D"
                             : t == TWaveEvent::FailedType()  ? "F"
                             : t == TWaveEvent::StalledType() ? "S"
                                                              : nullptr;
        if (!letter) return QObject::event(Event);
        const auto& e = static_cast<const TWaveEvent&>(*Event);
        seen.push_back(letter + std::to_string(e.Handle));
        if (OnEvent) OnEvent(e);
        return true;
    }

private:
    std::vector<std::string>& seen;
};

using Seen = std::vector<std::string>;

void Deliver() {
    QCoreApplication::sendPostedEvents();
}

TEST(WaveEventHold, HeldNotificationsArriveWhenTheOutermostHoldEndsInOrder) {
    Seen seen;
    TWaveEventHold hold;
    TLog log(seen);
    hold.Open();
    hold.Post(&log, TWaveEvent::InDataType(), 1);
    hold.Open();
    hold.Post(&log, TWaveEvent::StalledType(), 2);
    hold.Close();
    EXPECT_EQ(seen, Seen{}) << "the inner hold's end delivers nothing";
    hold.Post(&log, TWaveEvent::FailedType(), 3);
    hold.Close();
    EXPECT_EQ(seen, (Seen{"D1", "S2", "F3"})) << "delivered within Close, in order";
    Deliver();
    EXPECT_EQ(seen, (Seen{"D1", "S2", "F3"})) << "and not posted as well";
}

TEST(WaveEventHold, WhileClosedNotificationsArePosted) {
    Seen seen;
    TWaveEventHold hold;
    TLog log(seen);
    hold.Post(&log, TWaveEvent::InDataType(), 1);
    EXPECT_EQ(seen, Seen{});
    Deliver();
    EXPECT_EQ(seen, Seen{"D1"});
}

TEST(WaveEventHold, HeldNotificationsQueueBehindOnePostedBefore) {
    Seen seen;
    TWaveEventHold hold;
    TLog log(seen);
    hold.Post(&log, TWaveEvent::StalledType(), 1); // posted, still waiting
    hold.Open();
    hold.Post(&log, TWaveEvent::InDataType(), 2);
    hold.Post(&log, TWaveEvent::InDataType(), 3);
    hold.Close();
    EXPECT_EQ(seen, Seen{}) << "nothing may overtake the waiting notification";
    Deliver();
    EXPECT_EQ(seen, (Seen{"S1", "D2", "D3"}));

    // Once that has been delivered, held ones go at once again.
    hold.Open();
    hold.Post(&log, TWaveEvent::InDataType(), 4);
    hold.Close();
    EXPECT_EQ(seen, (Seen{"S1", "D2", "D3", "D4"}));
}

TEST(WaveEventHold, WhatAReceiverPostsWhileHeldOnesArriveComesAfterThem) {
    Seen seen;
    TWaveEventHold hold;
    TLog log(seen);
    // The first notification makes its receiver post another (as a reset
    // hands buffers back); the second held one still arrives before it.
    log.OnEvent = [&](const TWaveEvent& e) {
        if (e.Handle == 1) hold.Post(&log, TWaveEvent::FailedType(), 9);
    };
    hold.Open();
    hold.Post(&log, TWaveEvent::InDataType(), 1);
    hold.Post(&log, TWaveEvent::InDataType(), 2);
    hold.Close();
    EXPECT_EQ(seen, (Seen{"D1", "D2"}));
    Deliver();
    EXPECT_EQ(seen, (Seen{"D1", "D2", "F9"}));
}

TEST(WaveEventHold, AReceiverGoneBeforeTheHoldEndsGetsNothing) {
    Seen seen;
    TWaveEventHold hold;
    auto gone = std::make_unique<TLog>(seen);
    TLog stays(seen);
    hold.Open();
    hold.Post(gone.get(), TWaveEvent::InDataType(), 1);
    hold.Post(&stays, TWaveEvent::InDataType(), 2);
    hold.Post(nullptr, TWaveEvent::InDataType(), 3);
    gone.reset();
    hold.Close();
    Deliver();
    EXPECT_EQ(seen, Seen{"D2"});
}

} // namespace
