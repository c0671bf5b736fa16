// TAccessibleReading: one reading of a meter that shows several (the left
// and right bars of one control), as a child of the meter's accessible
// object: read-only, with its value on the meter's scale and the sentence
// to speak as its description.
//
// Thread: the GUI thread. Made and owned by the meter's TAccessibleMeter
// (through Qt's cache of accessible objects); invalid once the meter widget
// is gone.
#pragma once

#include "accessibility/ReadingSource.h"

#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

class TAccessibleReading : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    TAccessibleReading(QWidget* Meter, TReadingSource Source);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text Kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return FSource.Role; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {} // read-only
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override { return 1; }

private:
    QPointer<QWidget> FMeter;
    TReadingSource FSource;
};
