/*
 * Answers Qt's questions about one reading by calling the source's Read afresh each time, so text
 * and values follow the meter with no cache here. It serves both as a child of a group and as the
 * inner reading of a single-reading TAccessibleMeter. FMeter becomes null when the widget is
 * destroyed, and the methods that touch the widget test it first.
 */
#include "accessibility/AccessibleReading.h"

#include <QWindow>

TAccessibleReading::TAccessibleReading(QWidget* Meter, TReadingSource Source)
    : FMeter(Meter), FSource(std::move(Source)) {}

bool TAccessibleReading::isValid() const {
    return FMeter;
}

QWindow* TAccessibleReading::window() const {
    return FMeter ? FMeter->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TAccessibleReading::parent() const {
    return FMeter ? QAccessible::queryAccessibleInterface(FMeter) : nullptr;
}

QString TAccessibleReading::text(QAccessible::Text Kind) const {
    switch (Kind) {
    case QAccessible::Name:
        return FSource.Name;
    case QAccessible::Description:
        return QString::fromStdString(FSource.Read().Description);
    case QAccessible::Value:
        return QString::number(FSource.Read().Value);
    default:
        return {};
    }
}

QRect TAccessibleReading::rect() const {
    if (!FMeter) return {};
    const QRect local = FSource.Area ? FSource.Area() : FMeter->rect();
    // Moves the area from meter to screen coordinates: a cell at (10, 0) in a meter at (200, 300)
    // gives (210, 300).
    return local.translated(FMeter->mapToGlobal(QPoint(0, 0)));
}

QAccessible::State TAccessibleReading::state() const {
    QAccessible::State s;
    s.readOnly = true;
    s.invisible = !FMeter || !FMeter->isVisible();
    return s;
}

void* TAccessibleReading::interface_cast(QAccessible::InterfaceType Type) {
    return Type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                               : nullptr;
}

QVariant TAccessibleReading::currentValue() const {
    return FSource.Read().Value;
}
QVariant TAccessibleReading::maximumValue() const {
    return FSource.Read().Maximum;
}
QVariant TAccessibleReading::minimumValue() const {
    return FSource.Read().Minimum;
}
