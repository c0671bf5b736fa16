/*
 * Presents a meter widget to Qt's accessibility layer in one of two shapes, chosen by the number
 * of sources. With exactly one, FOwn answers for the text and values and there are no children;
 * otherwise each source becomes a child registered in Qt's cache, and FParts keeps the ids.
 * FSources is not changed after construction, so FOwn, FParts and the reading indexes stay in
 * step.
 */
#include "accessibility/AccessibleMeter.h"

TAccessibleMeter::TAccessibleMeter(QWidget* Meter, const QString& GroupName,
                                   std::vector<TReadingSource> Sources)
    : QAccessibleWidget(Meter), FGroupName(GroupName), FSources(std::move(Sources)) {
    if (Single()) {
        FOwn = std::make_unique<TAccessibleReading>(Meter, FSources.front());
        return;
    }
    for (const TReadingSource& s : FSources)
        FParts.push_back(
            QAccessible::registerAccessibleInterface(new TAccessibleReading(Meter, s)));
}

TAccessibleMeter::~TAccessibleMeter() {
    // Qt's cache holds the children by id, so they are released through it rather than with
    // delete.
    for (const QAccessible::Id id : FParts) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* TAccessibleMeter::Reading(int Index) {
    return Single() ? this : child(Index);
}

QString TAccessibleMeter::text(QAccessible::Text Kind) const {
    if (Single()) return FOwn->text(Kind);
    if (Kind == QAccessible::Name) return FGroupName;
    if (Kind != QAccessible::Description) return {};
    QStringList parts;
    for (const QAccessible::Id id : FParts) {
        const QAccessibleInterface* p = QAccessible::accessibleInterface(id);
        parts << p->text(QAccessible::Name) + QStringLiteral(": ") +
                     p->text(QAccessible::Description);
    }
    return parts.join(QStringLiteral("; "));
}

QAccessible::Role TAccessibleMeter::role() const {
    return Single() ? FSources.front().Role : QAccessible::Grouping;
}

int TAccessibleMeter::childCount() const {
    return int(FParts.size());
}

QAccessibleInterface* TAccessibleMeter::child(int Index) const {
    return Index >= 0 && Index < childCount() ? QAccessible::accessibleInterface(FParts[Index])
                                              : nullptr;
}

int TAccessibleMeter::indexOfChild(const QAccessibleInterface* Child) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessible::accessibleInterface(FParts[i]) == Child) return i;
    return -1;
}

QAccessibleInterface* TAccessibleMeter::childAt(int X, int Y) const {
    // Tests screen coordinates, as rect() gives them; the first match wins.
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* c = child(i); c->rect().contains(X, Y)) return c;
    return nullptr;
}

void* TAccessibleMeter::interface_cast(QAccessible::InterfaceType Type) {
    // A group has no FOwn, which the value methods dereference, so only a single reading offers
    // the value interface.
    if (Type == QAccessible::ValueInterface && Single())
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}
