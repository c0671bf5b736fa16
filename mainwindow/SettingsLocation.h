// Where the settings file lives: beside the program file, with the program
// file's extension replaced by ".ini" and a section named after the program
// file. When that folder cannot be written and the file is not already there
// (an installed program), the same file name is used in the user's
// configuration folder instead, under "velquist/".
#pragma once

#include <string>

struct TSettingsLocation {
    std::string FileName; // full path of the settings file
    std::string Section;  // the program file's name without folder and extension
};

// ConfigHome: the user's configuration folder ($XDG_CONFIG_HOME, or ~/.config).
TSettingsLocation SettingsLocationFor(const std::string& ProgramFile,
                                      const std::string& ConfigHome);

// The user's configuration folder from the environment.
std::string UserConfigHome();
