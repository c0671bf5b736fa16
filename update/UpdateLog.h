// The internet update's log: what was fetched from where with what result,
// which versions were compared, and what became of the new file. Silent below
// warnings unless asked for, e.g. QT_LOGGING_RULES="velquist.update.info=true"
// (".debug" for the detail). The update window already shows and prints its
// failures, so they come here at info level, with the reason. Keys and file
// contents are never logged.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
