// The pictures of the update window: the three 16 x 16 step icons (0 a small
// globe: under way; 1 a green tick in a box: done; 2 a red disc with a white
// cross: failed) and the window's own icon.
#pragma once

#include <QIcon>
#include <QPixmap>

enum TStepIcon { StepUnderWay = 0, StepDone = 1, StepFailed = 2 };

QPixmap StepIconPixmap(TStepIcon Icon, int Size = 16);

QIcon UpdateWindowIcon();
