// One reading a meter offers to assistive technology: its fixed name, its
// role, and how to read it now. Thread: the GUI thread; Read and Area look at
// the meter, which must outlive the source.
#pragma once

#include "accessibility/SpokenReading.h"

#include <QAccessible>
#include <QRect>
#include <QString>

#include <functional>

struct TReadingSource {
    QString Name;
    QAccessible::Role Role = QAccessible::ProgressBar;
    std::function<TSpokenReading()> Read;
    // Where it shows, in the meter's coordinates; the whole meter when empty.
    std::function<QRect()> Area;
    // Changes are told of the highest reading of the last interval between
    // them (a level), rather than of the reading now.
    bool TellHighest = false;
};
