// TPhaseMeter: the phase reading, "180°" at the left end, "0°" at the right.
#pragma once

#include "meters/CentreScaleMeter.h"

class TPhaseMeter : public TCentreScaleMeter {
    Q_OBJECT
public:
    explicit TPhaseMeter(QWidget* Parent = nullptr);
};
