// The logging category of the main window: the settings file read and
// written, devices the window waits for, the window states asked for.
// Silent below warnings unless QT_LOGGING_RULES asks for more
// (e.g. "velquist.window.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWindow)
