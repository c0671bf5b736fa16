// The program's command line, read before the application object exists, so
// that --help, --version and a wrong argument are answered on a terminal
// without a display. Qt's own options (-platform, -style, -session, ...) are
// left to the application object. Free of Qt.
#pragma once

#include <string>

struct TCommandLine {
    enum TAction { Run, Help, Version, Wrong };
    TAction Action = Run;
    std::string Message; // for Wrong: the one line to show, without the program name
};

// Reads Args[1] to Args[Count - 1]; the first of --help, --version or a wrong
// argument decides.
TCommandLine ParseCommandLine(int Count, const char* const* Args);

// The text --help prints.
std::string UsageText();
