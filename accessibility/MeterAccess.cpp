/*
 * Registers meters with Qt's accessibility and polls them for changes to announce. Describe stores
 * the sources twice: in FWatched for polling, and in the shared Descriptions table from which
 * MeterFactory builds a TAccessibleMeter when Qt asks for one. Qt's activation state starts and
 * stops the timer; a tick runs a visible meter's reading through Highest, where the source asks
 * for it, and then through Pacer before events go out by Tell. The source builders capture plain
 * pointers to their meter, so a source must not be read after its meter is gone.
 */
#include "accessibility/MeterAccess.h"

#include "accessibility/AccessibleMeter.h"
#include "meters/CentreScaleMeter.h"
#include "meters/LedsMeter.h"
#include "meters/LoudnessStrip.h"
#include "meters/PeekMeter.h"

#include <QHash>
#include <QWidget>

#include <algorithm>

namespace {

struct TDescription {
    QString GroupName;
    std::vector<TReadingSource> Sources;
};

// The described meters, for the factory Qt asks when it first looks at one.
QHash<const QObject*, TDescription>& Descriptions() {
    static QHash<const QObject*, TDescription> d;
    return d;
}

QAccessibleInterface* MeterFactory(const QString&, QObject* Object) {
    const auto it = Descriptions().constFind(Object);
    // No description means nullptr, which leaves the object to Qt's other factories.
    if (it == Descriptions().cend()) return nullptr;
    return new TAccessibleMeter(static_cast<QWidget*>(Object), it->GroupName, it->Sources);
}

} // namespace

TMeterAccess::TMeterAccess(QObject* Parent) : QObject(Parent) {
    // The factory is process-wide, so the static's one-time initialiser installs it once, however
    // many TMeterAccess objects are made.
    static const bool installed = (QAccessible::installFactory(&MeterFactory), true);
    (void)installed;
    FTimer.setInterval(PollMs);
    connect(&FTimer, &QTimer::timeout, this, &TMeterAccess::Poll);
    FClock.start();
    QAccessible::installActivationObserver(this);
    // The observer hears only of later changes, so the present state is applied by hand.
    accessibilityActiveChanged(QAccessible::isActive());
}

TMeterAccess::~TMeterAccess() {
    QAccessible::removeActivationObserver(this);
}

void TMeterAccess::Describe(QWidget* Meter, const QString& GroupName,
                            std::vector<TReadingSource> Sources) {
    // Copied before the move below empties Sources; i matches the child order, so Reading(i) finds
    // the same reading.
    for (int i = 0; i < int(Sources.size()); ++i) FWatched.push_back({Meter, i, Sources[i]});
    Descriptions().insert(Meter, {GroupName, std::move(Sources)});
    // Without this, a new object at the freed address would be taken for the old meter.
    QObject::connect(Meter, &QObject::destroyed, [Meter] { Descriptions().remove(Meter); });
    // An object Qt looked at before it was described keeps the plain widget
    // interface it got then: that one is dropped, the next look asks the factory.
    const QAccessibleInterface* known = QAccessible::queryAccessibleInterface(Meter);
    if (known && !dynamic_cast<const TAccessibleMeter*>(known))
        QAccessible::deleteAccessibleInterface(
            QAccessible::uniqueId(const_cast<QAccessibleInterface*>(known)));
}

void TMeterAccess::accessibilityActiveChanged(bool Active) {
    if (Active)
        FTimer.start();
    else
        FTimer.stop();
}

void TMeterAccess::Poll() {
    const std::int64_t nowMs = FClock.elapsed();
    for (TWatched& w : FWatched) {
        if (!w.Meter || !w.Meter->isVisible()) continue;
        const TSpokenReading current = w.Source.Read();
        // Highest is fed at every poll of a visible meter, before the pacer can refuse, so a peak
        // polled between two announcements still counts.
        const TSpokenReading r = w.Source.TellHighest ? w.Highest.Offer(current, nowMs) : current;
        if (!w.Pacer.Offer(r.Description, nowMs)) continue;
        // Asking for the interface creates it through the factory if Qt has none yet.
        auto* meter =
            dynamic_cast<TAccessibleMeter*>(QAccessible::queryAccessibleInterface(w.Meter));
        if (!meter) continue;
        QAccessibleInterface* reading = meter->Reading(w.Index);
        QAccessibleValueChangeEvent value(reading, r.Value);
        Tell(value);
        QAccessibleEvent description(reading, QAccessible::DescriptionChanged);
        Tell(description);
    }
}

TReadingSource TMeterAccess::LevelSource(const QString& Name, const TPeekMeter& Meter,
                                         int Channel) {
    const TPeekMeter* m = &Meter;
    auto read = [m, Channel] {
        const TPeekChannel& c = Channel == 2 ? m->Channel2() : m->Channel1();
        return LevelReading(std::max(c.Peek, c.Level), m->Max(), m->Ref());
    };
    // The left and right bars of a vertical meter take a half each.
    auto area = [m, Channel] {
        const QRect r = m->rect();
        if (m->Kind() != sbVertical) return r;
        // The halves share no pixel at odd widths: of 5 pixels the left takes 2, the right 3.
        return Channel == 2 ? r.adjusted(r.width() / 2, 0, 0, 0)
                            : r.adjusted(0, 0, -(r.width() - r.width() / 2), 0);
    };
    return {Name, QAccessible::ProgressBar, read, area, true};
}

TReadingSource TMeterAccess::PhaseSource(const QString& Name, const TCentreScaleMeter& Meter) {
    const TCentreScaleMeter* m = &Meter;
    return {Name, QAccessible::ProgressBar, [m] { return PhaseReading(m->Value(), m->Max()); }, {}};
}

TReadingSource TMeterAccess::BalanceSource(const QString& Name, const TCentreScaleMeter& Meter) {
    const TCentreScaleMeter* m = &Meter;
    return {
        Name, QAccessible::ProgressBar, [m] { return BalanceReading(m->Value(), m->Max()); }, {}};
}

TReadingSource TMeterAccess::LampSource(const QString& Name, const TLedsMeter& Meter) {
    const TLedsMeter* m = &Meter;
    return {Name, QAccessible::ProgressBar, [m] { return LampReading(m->Brightness()); }, {}};
}

TReadingSource TMeterAccess::LoudnessSource(const QString& Name, const TLoudnessStrip& Strip,
                                            TLoudnessItem Item, const std::string& Unit,
                                            double Minimum, double Maximum) {
    const TLoudnessStrip* s = &Strip;
    // The figure as the cell shows it: a number, or a dash while there is none.
    auto read = [s, Item, Unit, Minimum, Maximum] {
        bool shown = false;
        // A text that is not a number leaves shown false, and the reading gets nullopt instead of
        // 0.
        const double v = s->ReadingText(Item).toDouble(&shown);
        return LoudnessReading(shown ? std::optional<double>(v) : std::nullopt, Unit, Minimum,
                               Maximum);
    };
    return {Name, QAccessible::ProgressBar, read, [s, Item] { return s->ReadingRect(Item); }};
}
