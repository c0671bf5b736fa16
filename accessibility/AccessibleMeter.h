// TAccessibleMeter: a meter widget as assistive technology sees it. With one
// reading the widget is that reading (its name, role, value on the meter's
// scale and the sentence as description); with several it is a group named
// GroupName whose children are the readings, and whose description joins
// their sentences.
//
// Thread: the GUI thread. Made by the factory TMeterAccess installs and owned
// by Qt's cache of accessible objects, which deletes it with its widget; it
// deletes its children.
#pragma once

#include "accessibility/AccessibleReading.h"
#include "accessibility/ReadingSource.h"

#include <QAccessibleWidget>

#include <memory>
#include <vector>

class TAccessibleMeter : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    TAccessibleMeter(QWidget* Meter, const QString& GroupName, std::vector<TReadingSource> Sources);
    ~TAccessibleMeter() override;

    // The accessible object of reading Index: this one for a single reading,
    // its child otherwise.
    QAccessibleInterface* Reading(int Index);
    int ReadingCount() const { return int(FSources.size()); }
    const TReadingSource& Source(int Index) const { return FSources[Index]; }

    QString text(QAccessible::Text Kind) const override;
    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int X, int Y) const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    QVariant currentValue() const override { return FOwn->currentValue(); }
    void setCurrentValue(const QVariant&) override {} // read-only
    QVariant maximumValue() const override { return FOwn->maximumValue(); }
    QVariant minimumValue() const override { return FOwn->minimumValue(); }
    QVariant minimumStepSize() const override { return FOwn->minimumStepSize(); }

private:
    bool Single() const { return FSources.size() == 1; }

    QString FGroupName;
    std::vector<TReadingSource> FSources;
    std::unique_ptr<TAccessibleReading> FOwn; // a single reading: what this one says
    std::vector<QAccessible::Id> FParts;      // several: the children, in Qt's cache
};
