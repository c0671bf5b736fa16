/*
 * Defines the category object behind lcAudio, which the header only declares.
 */
#include "platform/wave/AudioLog.h"

Q_LOGGING_CATEGORY(lcAudio, "velquist.audio", QtWarningMsg)
