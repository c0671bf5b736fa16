// velquist-release manifest [--name NAME] [--date DATE] UPDATE.XML PROGRAM URL:
// writes the entry of a signed program file into the update manifest
// UPDATE.XML, which is created when missing:
//   <PROGRAM NAME="NAME"> with VERSION (the file's FileVersion), FILENAME (URL,
//   where the file is published) and DATETIME (DATE, default today, YYYY-MM-DD).
// NAME defaults to the program file's name without extension; it must be the
// name of the installed program file (velquist). An entry of the same name is
// replaced in place; other text of the manifest is kept byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TManifestEntryFields {
    std::string Name, Version, FileName, DateTime;
};

// Document with the entry written in: replacing the root's child element
// <PROGRAM NAME="..."> of that name, or added as the root's last child; an
// empty Document gives a new manifest. nullopt, with Error set, for a
// document without a closed QUENLOR element or with the entry left open.
std::optional<std::string> WriteManifestEntry(std::string_view Document,
                                              const TManifestEntryFields& Entry,
                                              std::string& Error);

int RunManifestCommand(const std::vector<std::string>& Args);
