// The names the update derives from the program file's path: the program's
// name in the manifest, the downloaded new file and the kept old file. A Linux
// program file has no extension: its whole file name is the program's name
// (velquist-1.7.0.4 is the program "velquist-1.7.0.4"), and the other files
// add to it.
#pragma once

#include <string>
#include <string_view>

// The file name without directory, in the path's letter case:
// /opt/velquist/velquist-1.7.0.4 gives velquist-1.7.0.4.
std::string ProgramNameOf(std::string_view Path);

// N: the program file's path followed by ".new".
std::string NewFileOf(std::string_view ProgramFile);

// O: N with its ".new" replaced by "." + Version + ".old"
// (/opt/velquist/velquist.1.7.0.4.old).
std::string OldFileOf(std::string_view NewFile, std::string_view Version);
