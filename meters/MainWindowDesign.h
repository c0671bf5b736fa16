// The property values the main window's design gives each kind of control,
// used by the main window and by velquist-render --form. Where the window's
// controls of one class differ, the first of them is taken: PeekMeter1
// (vertical, no caption) and LedsMeter1 ("Mono", lime); the window sets the
// others' kind, caption and colour itself.
#pragma once

#include <QFont>

class QWidget;

// White is the colour of the design font; this is its face and size.
QFont DesignFont();

// Applies the design values to Control if it is one of the meter classes; returns false for any
// other widget.
bool ApplyMainWindowDesign(QWidget& Control);
