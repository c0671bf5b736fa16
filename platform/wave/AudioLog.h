// The audio layer's log: why the sound server connection, a device or a
// stream did what it did. Silent below warnings unless asked for, e.g.
// QT_LOGGING_RULES="velquist.audio.info=true" (".debug" for the detail).
// Failures the program reports to the user anyway come at info level, with
// the reason; warnings are kept for those it reports nowhere else.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)
