// The meters as assistive technology sees them through Qt's accessibility
// interfaces, the change events they send, and the focus mark.
#include "accessibility/MeterAccess.h"
#include "meters/LedsMeter.h"
#include "meters/LoudnessStrip.h"
#include "meters/PeekMeter.h"
#include "meters/StereoMeter.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The description changes sent, with when they were sent.
struct TToldChange {
    QString Name, Description;
    qint64 AtMs;
};
std::vector<TToldChange> Told;
QElapsedTimer Clock;

// Runs the event loop for Ms milliseconds.
void Wait(int Ms) {
    // A nested loop, not a sleep: the timers and paint events of this thread must go on running
    // while the test waits.
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Plays the listener. It reads name and description from the interface at the moment of the event,
// so Told holds what would be spoken then, stamped with the time since SetUp.
void Record(QAccessibleEvent& Event) {
    if (Event.type() != QAccessible::DescriptionChanged) return;
    const QAccessibleInterface* i = Event.accessibleInterface();
    Told.push_back(
        {i->text(QAccessible::Name), i->text(QAccessible::Description), Clock.elapsed()});
}

// Three meters on one window, with the scale and peak timing that the expected figures below are
// worked out from. The window is the parent and deletes them.
class AccessibleMeter : public ::testing::Test {
protected:
    void SetUp() override {
        Told.clear();
        Clock.start();
        Window.resize(400, 300);
        Levels = new TPeekMeter(&Window);
        Levels->SetKind(sbVertical);
        Levels->SetRef(248);
        // The peak is held for 6 paints and then falls by 12 a paint: 128 becomes 116 on the
        // seventh.
        Levels->SetPeekDelai(6);
        Levels->SetPeekSpeed(12);
        Levels->setGeometry(0, 0, 120, 200);
        Balance = new TStereoMeter(&Window);
        Balance->SetMax(100);
        Balance->setGeometry(150, 0, 180, 41);
        Clip = new TLedsMeter(&Window);
        Clip->setGeometry(150, 60, 45, 40);
        Clip->SetValue(0);
    }
    // The flag belongs to the whole process; left on, it would give the next test a listener.
    void TearDown() override { QAccessible::setActive(false); }

    // Describes the three meters as the main window does.
    TMeterAccess& Describe() {
        auto* a = new TMeterAccess(&Window);
        a->Describe(Levels, QStringLiteral("Left and right levels"),
                    {TMeterAccess::LevelSource(QStringLiteral("Left level"), *Levels, 1),
                     TMeterAccess::LevelSource(QStringLiteral("Right level"), *Levels, 2)});
        // No group name: a meter with a single source takes the source's name and has no children,
        // as the lamp's test shows.
        a->Describe(Balance, {},
                    {TMeterAccess::BalanceSource(QStringLiteral("Stereo balance"), *Balance)});
        a->Describe(Clip, {}, {TMeterAccess::LampSource(QStringLiteral("Clip lamp"), *Clip)});
        return *a;
    }

    // For a single bar or meter only: a group has no value interface, and this would follow its
    // null pointer.
    static double Value(QAccessibleInterface* i) {
        return i->valueInterface()->currentValue().toDouble();
    }

    QWidget Window;
    TPeekMeter* Levels;
    TStereoMeter* Balance;
    TLedsMeter* Clip;
};

TEST_F(AccessibleMeter, TwoBarsAreAGroupOfTwoProgressBarsReadOnTheirScale) {
    Describe();
    // The order is left level, right level, left peak, right peak.
    Levels->SetLevels(128, 26, 128, 26); // a -6 dBFS left and a -20 dBFS right tone
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(Levels);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Left and right levels");
    EXPECT_EQ(group->text(QAccessible::Description),
              "Left level: peak -6 dB; Right level: peak -20 dB");
    EXPECT_EQ(group->valueInterface(), nullptr);
    ASSERT_EQ(group->childCount(), 2);
    QAccessibleInterface* left = group->child(0);
    QAccessibleInterface* right = group->child(1);
    EXPECT_EQ(left->text(QAccessible::Name), "Left level");
    EXPECT_EQ(right->text(QAccessible::Name), "Right level");
    EXPECT_EQ(left->role(), QAccessible::ProgressBar);
    EXPECT_EQ(left->parent(), group);
    EXPECT_EQ(group->indexOfChild(right), 1);
    EXPECT_EQ(Value(left), -6);
    EXPECT_EQ(Value(right), -20);
    EXPECT_EQ(right->text(QAccessible::Description), "peak -20 dB");
    EXPECT_EQ(left->valueInterface()->minimumValue().toDouble(), -80);
    // The top is full scale, not the 0 dB mark: 6 x log2(255/248) = 0.2409.
    EXPECT_NEAR(left->valueInterface()->maximumValue().toDouble(), 0.2409, 1e-4);
    // Each bar takes its half of the control.
    Window.show();
    // Accessible rectangles are in screen coordinates, so the meter's corner is mapped once the
    // window is shown. The 120 pixels split into 60 and 60, which puts x = 90 in the right bar.
    const QPoint origin = Levels->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(left->rect(), QRect(origin, QSize(60, 200)));
    EXPECT_EQ(right->rect(), QRect(origin + QPoint(60, 0), QSize(60, 200)));
    EXPECT_EQ(group->childAt(origin.x() + 90, origin.y() + 10), right);
}

TEST_F(AccessibleMeter, ALevelReadsTheHeldPeakUntilItFalls) {
    Describe();
    QAccessibleInterface* left = QAccessible::queryAccessibleInterface(Levels)->child(0);
    Levels->SetLevels(10, 0, 128, 0); // a peak of 128 over a level of 10
    for (int paint = 0; paint < 6; ++paint) Levels->PaintToImage();
    EXPECT_EQ(Value(left), -6) << "held for six paints";
    Levels->PaintToImage();
    // 116 reads 6 x log2(116/248) = -6.6, rounded to -7.
    EXPECT_EQ(Levels->Channel1().Peek, 116);
    EXPECT_EQ(Value(left), -7);
    // Where the level stands above the falling peak, the bar's top is read.
    Levels->SetLevels(120, 0, 0, 0);
    // 120 gives -6.3 and so -6, while the peak of 116 would give -7: the two can be told apart.
    EXPECT_EQ(Value(left), LevelDb(120, 248));
}

TEST_F(AccessibleMeter, ALampSaysOnWhileLitAndTheBalanceItsSide) {
    Describe();
    // Fetched once and asked again after each change: the interface must answer with the meter's
    // state at the time of the call.
    QAccessibleInterface* clip = QAccessible::queryAccessibleInterface(Clip);
    EXPECT_EQ(clip->text(QAccessible::Name), "Clip lamp");
    EXPECT_EQ(clip->role(), QAccessible::ProgressBar);
    EXPECT_EQ(clip->childCount(), 0);
    EXPECT_EQ(clip->text(QAccessible::Description), "off");
    Clip->SetValue(Clip->Max());
    EXPECT_EQ(clip->text(QAccessible::Description), "on");
    EXPECT_EQ(Value(clip), 1);
    QAccessibleInterface* balance = QAccessible::queryAccessibleInterface(Balance);
    Balance->SetValue(0);
    EXPECT_EQ(balance->text(QAccessible::Description), "left");
    EXPECT_EQ(Value(balance), 0);
    EXPECT_EQ(balance->valueInterface()->maximumValue().toInt(), 100);
}

TEST_F(AccessibleMeter, TheLoudnessStripIsAGroupOfItsFiveReadingsAsShown) {
    auto* strip = new TLoudnessStrip(&Window);
    strip->setGeometry(0, 220, 400, 60);
    const std::pair<const char*, TLoudnessItem> items[] = {
        {"Momentary loudness", TLoudnessItem::Momentary},
        {"Integrated loudness", TLoudnessItem::Integrated},
        {"True peak", TLoudnessItem::TruePeak}};
    std::vector<TReadingSource> sources;
    for (const auto& [name, item] : items)
        sources.push_back(TMeterAccess::LoudnessSource(
            QString::fromLatin1(name), *strip, item,
            item == TLoudnessItem::TruePeak ? "dBTP" : "LUFS", -70, 0));
    // The second Describe adds the strip to the object that the fixture's Describe made.
    Describe().Describe(strip, QStringLiteral("Loudness"), std::move(sources));
    TLoudnessReadings r;
    // Integrated is not set, which must read as no reading rather than as a number.
    r.Momentary = -18.04;
    r.TruePeak = -0.96;
    strip->SetReadings(r);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(strip);
    ASSERT_EQ(group->childCount(), 3);
    EXPECT_EQ(group->text(QAccessible::Name), "Loudness");
    QAccessibleInterface* momentary = group->child(0);
    EXPECT_EQ(momentary->text(QAccessible::Name), "Momentary loudness");
    EXPECT_EQ(momentary->text(QAccessible::Description), "-18.0 LUFS");
    // The value is rounded like the text: -18.04 would not equal -18.0.
    EXPECT_EQ(Value(momentary), -18.0);
    EXPECT_EQ(group->child(1)->text(QAccessible::Description), "no reading");
    EXPECT_EQ(group->child(2)->text(QAccessible::Description), "-1.0 dBTP");
    Window.show();
    EXPECT_EQ(group->child(2)->rect(),
              strip->ReadingRect(TLoudnessItem::TruePeak).translated(strip->mapToGlobal(QPoint())));
}

TEST_F(AccessibleMeter, AMeterLookedAtBeforeItWasDescribedGetsItsReadings) {
    // Qt keeps the interface it makes at the first query, so Describe must also reach a widget
    // that already has one.
    EXPECT_NE(QAccessible::queryAccessibleInterface(Clip)->text(QAccessible::Name), "Clip lamp");
    Describe();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Clip)->text(QAccessible::Name), "Clip lamp");
}

TEST_F(AccessibleMeter, ChangesAreToldAtMostFourTimesASecondAndOnlyWhileAListenerIsThere) {
    Describe().Tell = &Record;
    Window.show();
    // No listener: the meters change, nothing is told.
    Clip->SetValue(Clip->Max());
    Wait(3 * TMeterAccess::PollMs);
    Clip->SetValue(0);
    Wait(3 * TMeterAccess::PollMs);
    EXPECT_TRUE(Told.empty());

    QAccessible::setActive(true);
    // The first text counts as read by the listener itself and is not told. Without this wait the
    // lit lamp could be that first text, and its change would be missing.
    Wait(2 * TMeterAccess::PollMs); // what the listener reads first
    Clip->SetValue(Clip->Max());
    // The balance moves every 10 ms for 1.2 s.
    for (int i = 0; i < 120; ++i) {
        // Each step differs from the last, so there is always something new to tell and only the
        // interval limits the count.
        Balance->SetValue(i % 100);
        Wait(10);
    }
    std::vector<qint64> balance;
    bool clipOn = false;
    for (const TToldChange& t : Told) {
        if (t.Name == "Stereo balance") balance.push_back(t.AtMs);
        if (t.Name == "Clip lamp") clipOn = t.Description == "on";
    }
    EXPECT_TRUE(clipOn);
    ASSERT_GE(balance.size(), 3u);
    // The 5 ms allow for the stamp being taken in Record, a little after the decision to tell.
    for (std::size_t i = 1; i < balance.size(); ++i)
        EXPECT_GE(balance[i] - balance[i - 1], TMeterAccess::EventIntervalMs - 5);

    // A meter that stands still tells nothing more.
    Wait(TMeterAccess::EventIntervalMs + 3 * TMeterAccess::PollMs);
    // The wait before this lets out a change that was held back until its interval ended; the
    // count must then stay put for as long again.
    const std::size_t settled = Told.size();
    Wait(TMeterAccess::EventIntervalMs + 3 * TMeterAccess::PollMs);
    EXPECT_EQ(Told.size(), settled);

    // The listener goes: changes are no longer told.
    QAccessible::setActive(false);
    Clip->SetValue(0);
    Wait(TMeterAccess::EventIntervalMs + 3 * TMeterAccess::PollMs);
    EXPECT_EQ(Told.size(), settled);
}

TEST_F(AccessibleMeter, ALevelTellsItsHighestOfTheLastInterval) {
    Describe().Tell = &Record;
    Window.show();
    QAccessible::setActive(true);
    const TPeekChannel steady{0, 128, 128}, dip{0, 116, 116}; // -6 dB, -7 dB
    Levels->SetChannels(steady, steady);
    Wait(2 * TMeterAccess::PollMs);   // what the listener reads first
    Levels->SetChannels(dip, steady); // for a moment: not told
    Wait(2 * TMeterAccess::PollMs);
    Levels->SetChannels(steady, steady);
    Wait(TMeterAccess::EventIntervalMs);
    Levels->SetChannels({0, 31, 31}, steady); // -18 dB, to stay: told once the peak is past
    // One interval for the old -6 to drop out of the recent readings, and one more for the pacing.
    Wait(2 * TMeterAccess::EventIntervalMs);
    std::vector<std::string> left;
    for (const TToldChange& t : Told)
        if (t.Name == "Left level") left.push_back(t.Description.toStdString());
    // One entry only: -6 was what the listener read at the start, the dip to -7 stayed under the
    // recent -6, and 31 gives 6 x log2(31/248) = -18.
    EXPECT_EQ(left, std::vector<std::string>{"peak -18 dB"});
}

// The frame round a meter that has the keyboard focus is drawn on the screen
// only: the meter's own picture stays the same.
TEST_F(AccessibleMeter, AFocusedMeterIsMarkedOnTheScreenOnly) {
    Window.setFocusPolicy(Qt::StrongFocus);
    // Focus has to lie somewhere else first: showing a window can hand it to the first widget that
    // accepts Tab, which would be a meter.
    Window.setFocus(); // as the main window does: not a meter
    Levels->setFocusPolicy(Qt::TabFocus);
    Balance->setFocusPolicy(Qt::TabFocus);
    Window.show();
    Window.activateWindow();
    Wait(50);
    ASSERT_FALSE(Levels->hasFocus());
    // A copy of its own, so that the later paints cannot change what it is compared with.
    const QImage picture = Levels->PaintToImage().copy();
    const QImage unfocused = Levels->grab().toImage();
    EXPECT_EQ(unfocused.pixel(0, 0), qRgb(0, 0, 0));
    Levels->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Levels->hasFocus());
    const QImage focused = Levels->grab().toImage();
    int marked = 0;
    // Counts the white pixels of the top row. A dotted line leaves gaps, so a quarter of the width
    // is asked for, not all of it.
    for (int x = 0; x < focused.width(); ++x) marked += focused.pixel(x, 0) == qRgb(255, 255, 255);
    EXPECT_GT(marked, focused.width() / 4) << "a dotted frame along the top edge";
    EXPECT_EQ(focused.pixel(focused.width() / 2, focused.height() / 2),
              unfocused.pixel(unfocused.width() / 2, unfocused.height() / 2));
    EXPECT_EQ(Levels->PaintToImage(), picture);
    Balance->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Levels->grab().toImage(), unfocused);
}

} // namespace
