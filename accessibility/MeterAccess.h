// TMeterAccess: makes meter widgets readable by assistive technology (a
// screen reader, through Qt's AT-SPI bridge) and tells it when what a
// reading speaks changes: at most four times a second per reading, and
// nothing at all while no assistive technology listens (QAccessible is not
// active: no timer runs, no meter is looked at).
//
// Thread: the GUI thread. The meters it describes are forgotten when they are
// destroyed; the readers of a description look at their meter only.
#pragma once

#include "accessibility/EventPacer.h"
#include "accessibility/HighestRecent.h"
#include "accessibility/ReadingSource.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QWidget;
class TPeekMeter;
class TCentreScaleMeter;
class TLedsMeter;
class TLoudnessStrip;
enum class TLoudnessItem;

class TMeterAccess : public QObject, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit TMeterAccess(QObject* Parent = nullptr);
    ~TMeterAccess() override;

    // Describes Meter by its readings: one makes the widget that reading,
    // several make it a group named GroupName with a child per reading.
    void Describe(QWidget* Meter, const QString& GroupName, std::vector<TReadingSource> Sources);

    // The readings of the meter kinds. A level bar's Channel: 1 (a horizontal
    // bar, or the left one of a vertical meter) or 2 (the right one); it
    // reads the top of what the bar shows, its held peak or its level where
    // that stands higher.
    static TReadingSource LevelSource(const QString& Name, const TPeekMeter& Meter, int Channel);
    static TReadingSource PhaseSource(const QString& Name, const TCentreScaleMeter& Meter);
    static TReadingSource BalanceSource(const QString& Name, const TCentreScaleMeter& Meter);
    static TReadingSource LampSource(const QString& Name, const TLedsMeter& Meter);
    // A reading of the loudness strip as its cell shows it, in Unit on a
    // scale from Minimum to Maximum.
    static TReadingSource LoudnessSource(const QString& Name, const TLoudnessStrip& Strip,
                                         TLoudnessItem Item, const std::string& Unit,
                                         double Minimum, double Maximum);

    // Sends an event to the listener; a hook so tests can see them.
    std::function<void(QAccessibleEvent& Event)> Tell = [](QAccessibleEvent& Event) {
        QAccessible::updateAccessibility(&Event);
    };

    // How often the readings are looked at while a listener is there, and
    // the shortest time between two changes told of one reading.
    static constexpr int PollMs = 50;
    static constexpr int EventIntervalMs = 250;

private:
    void accessibilityActiveChanged(bool Active) override;
    // Tells the listener of every reading of a shown meter whose spoken text
    // changed (for a level: its highest of the last interval).
    void Poll();

    struct TWatched {
        QPointer<QWidget> Meter;
        int Index;
        TReadingSource Source;
        TEventPacer Pacer{EventIntervalMs};
        THighestRecent Highest{EventIntervalMs};
    };
    std::vector<TWatched> FWatched;
    QTimer FTimer;
    QElapsedTimer FClock;
};
