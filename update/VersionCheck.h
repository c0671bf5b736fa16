// The version check of the update: the running program's version from its
// version data, the number a version text stands for, the comparison, and the
// captions of the three check lines of the update window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The FileVersion string of the file's version data, read through its first
// translation. False, with Text emptied, when the file does not exist or has
// no version data, root block, translation table or non-empty FileVersion.
bool GetFileVersionText(const std::string& Path, std::string& Text);

// The digits "0" to "9" of Text, in their order, as a decimal number; 0 when
// there are none or the number is above 2,147,483,647. "1.7.0.4" and
// "1, 7, 0, 4" both give 1704.
std::int32_t VersionNumber(std::string_view Text);

// VersionNumber(Current) - VersionNumber(Offered); below 0 means an update is
// offered.
std::int32_t CompareVersions(std::string_view Current, std::string_view Offered);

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
