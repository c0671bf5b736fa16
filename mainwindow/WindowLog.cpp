#include "mainwindow/WindowLog.h"

Q_LOGGING_CATEGORY(lcWindow, "velquist.window", QtWarningMsg)
