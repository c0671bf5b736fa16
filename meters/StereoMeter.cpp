/*
 * Passes three letter labels and two greens to the centre-scale base.
 */
#include "meters/StereoMeter.h"

TStereoMeter::TStereoMeter(QWidget* Parent)
    : TCentreScaleMeter(
          {QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("R"), clLime, clGreen},
          Parent) {}
