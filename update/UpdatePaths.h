// The names the update derives from the program file's path: the program's
// name in the manifest, the downloaded new file and the kept old file. The
// extension of a name is its last "." and what follows, within the file name.
#pragma once

#include <string>
#include <string_view>

// Path with its extension replaced by Extension (added when it has none).
std::string ChangeFileExt(std::string_view Path, std::string_view Extension);

// The file name without directory and extension: /opt/velquist/velquist gives
// velquist, C:\Tools\Velquist.exe style names Velquist, in the path's letter case.
std::string ProgramNameOf(std::string_view Path);

// N: the program file with the extension ".new".
std::string NewFileOf(std::string_view ProgramFile);

// O: N with the extension "." + Version + ".old" (velquist.1.7.0.4.old).
std::string OldFileOf(std::string_view NewFile, std::string_view Version);
