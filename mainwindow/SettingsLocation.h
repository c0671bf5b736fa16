// Where the settings file lives: beside the program file, named after the
// program file's whole name with ".ini" added (a Linux program file has no
// extension: velquist-1.7.0.4 uses velquist-1.7.0.4.ini) and with a section of
// that name. When that folder cannot be written and the file is not already
// there (an installed program), the same file name is used in the user's
// configuration folder instead, under "velquist/".
#pragma once

#include <string>

struct TSettingsLocation {
    std::string FileName; // full path of the settings file
    std::string Section;  // the program file's name without folder
};

// Where "Save config" writes. ConfigHome: the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config).
TSettingsLocation SettingsLocationFor(const std::string& ProgramFile,
                                      const std::string& ConfigHome);

// Where the settings are read from: SettingsLocationFor's file when it exists.
// Otherwise a file that earlier versions saved under the name without its last
// "." part (velquist-1.7.0.ini, section velquist-1.7.0, beside the program or
// in the configuration folder) when there is one, so that saved settings are
// not lost; otherwise SettingsLocationFor's file.
TSettingsLocation SettingsToLoadFor(const std::string& ProgramFile, const std::string& ConfigHome);

// The user's configuration folder from the environment.
std::string UserConfigHome();
