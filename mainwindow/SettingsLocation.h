// Where the settings file lives: beside the program file, named after the
// program file's whole name with ".ini" added (a Linux program file has no
// extension: velquist-1.7.0.4 uses velquist-1.7.0.4.ini) and with a section of
// that name. A program file in a system folder (under /usr, /bin, /sbin or
// /opt: an installed package) and one whose folder cannot be written, with the
// file not already there, use the same file name in the user's configuration
// folder instead, under "velquist/": whoever runs an installed program, even
// root, never writes beside it.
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
// "." part (velquist-1.7.0.ini, section velquist-1.7.0, beside a program
// outside the system folders or in the configuration folder) when there is
// one, so that saved settings are not lost; otherwise SettingsLocationFor's
// file.
TSettingsLocation SettingsToLoadFor(const std::string& ProgramFile, const std::string& ConfigHome);

// The user's configuration folder from the environment.
std::string UserConfigHome();
