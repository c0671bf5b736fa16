/*
 * Passes three angle labels and two red shades to the centre-scale base.
 */
#include "meters/PhaseMeter.h"

TPhaseMeter::TPhaseMeter(QWidget* Parent)
    : TCentreScaleMeter({QStringLiteral("180\u00B0"), QStringLiteral("90\u00B0"),
                         QStringLiteral("0\u00B0"), clRed, clMaroon},
                        Parent) {}
