// TStereoMeter: the stereo balance, "L" at the left end, "R" at the right.
#pragma once

#include "meters/CentreScaleMeter.h"

class TStereoMeter : public TCentreScaleMeter {
    Q_OBJECT
public:
    explicit TStereoMeter(QWidget* Parent = nullptr);
};
