// VersionDescription: the text from which the build makes a resource block,
// one setting per line ("name=value"; blank lines and lines starting with "#"
// are skipped):
//   file_version=1.7.0.4        fixed file version
//   product_version=1.0         fixed product version (default: the file version)
//   root=none                   the root block carries no value
//   translation=040C04E4        an entry of the translation table (repeatable, in order)
//   translation=none            no translation table
//   string.Key=Value            a string of the first translation's table
//                               (040C04E4 when there is no translation)
//   string.040904B0.Key=Value   a string of the table named by 8 hex digits
//   icon=/path/icon.png         an icon, PNG bytes (repeatable; the first is icon 0)
//   version_data=none           the block carries no version data at all
// A later line for the same string key replaces the earlier value.
#pragma once

#include "platform/versioninfo/VersionResource.h"

#include <string>
#include <vector>

struct VersionDescription {
    bool HasVersionData = true;
    VersionResource Resource;
    std::vector<std::string> IconPaths;
};

// false with a message naming the line when a line cannot be read.
bool ParseVersionDescription(const std::string& Text, VersionDescription& Out, std::string& Error);
