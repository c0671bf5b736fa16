// The version functions of a program file: the size and contents of its
// version data and its icons, read from the file's ".velquist_version" section.
// Any path may be given; a file without the section has no version data and no
// icon.
#pragma once

#include "platform/versioninfo/VersionData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Size of the file's version data in bytes; 0 when it has none.
std::uint32_t FileVersionInfoSize(const std::string& Path);

// The file's version data; nullopt when it has none.
std::optional<VersionData> ReadFileVersionInfo(const std::string& Path);

// Icon number Index of the file as PNG bytes; nullopt when there is none.
std::optional<std::vector<std::uint8_t>> ExtractFileIcon(const std::string& Path,
                                                         std::size_t Index = 0);
