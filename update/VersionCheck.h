// The version check of the update: the running program's version from its
// version data, the comparison of two version texts, and the captions of the
// three check lines of the update window.
#pragma once

#include <string>
#include <string_view>

// The FileVersion string of the file's version data, read through its first
// translation. False, with Text emptied, when the file does not exist or has
// no version data, root block, translation table or non-empty FileVersion.
bool GetFileVersionText(const std::string& Path, std::string& Text);

// Compares two version texts part by part as numbers. The parts are the runs
// of digits "0" to "9", whatever lies between them, so "1.7.0.4" and
// "1, 7, 0, 4" are equal; a missing part counts as 0 (1.7 equals 1.7.0.0), so
// a text without digits counts as 0. Numbers of any length compare exactly.
// Below 0: Current is older than Offered, an update is offered; 0: equal;
// above 0: Current is newer.
int CompareVersions(std::string_view Current, std::string_view Offered);

// Captions of the check lines.
namespace CheckLine {
inline constexpr const char* CheckVersion = "Check version";
inline constexpr const char* CompareVersions = "Compare versions";
inline constexpr const char* NoNeedUpdate = "No need update";

std::string EntryFound(std::string_view Name, std::string_view Offered, std::string_view Date);
std::string EntryNotFound(std::string_view Name);
std::string CurrentRead(std::string_view Name, std::string_view Current);
std::string CurrentNotRead(std::string_view Name);
std::string UpdateOffered(std::string_view Name, std::string_view Current, std::string_view Offered,
                          std::string_view Date);
} // namespace CheckLine
