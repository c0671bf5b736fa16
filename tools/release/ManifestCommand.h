// velquist-release manifest [--name NAME] [--date DATE] UPDATE.XML PROGRAM URL:
// writes the entry of a signed program file into the update manifest
// UPDATE.XML, which is created when missing:
//   <PROGRAM NAME="NAME"> with VERSION (the file's FileVersion), FILENAME (URL,
//   where the file is published) and DATETIME (DATE, default today, YYYY-MM-DD).
// NAME defaults to PROGRAM's file name; it must be the whole file name of the
// installed program file (velquist), so a release published as
// velquist-1.7.0.5 needs --name velquist. An entry of the same name is
// replaced in place; other text of the manifest, comments included, is kept
// byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TManifestEntryFields {
    std::string Name, Version, FileName, DateTime;
};

// Document with the entry written in: replacing the first element after the
// QUENLOR root's opening tag whose tag begins with PROGRAM NAME="..." (the
// entry the program reads), or added as the root's last child (at the end of
// the document when the root is never closed). Comments, declarations and
// every other byte of the document are kept. An empty Document gives a new
// manifest. nullopt, with Error set, for a document without a QUENLOR element
// or with the entry left open.
std::optional<std::string> WriteManifestEntry(std::string_view Document,
                                              const TManifestEntryFields& Entry,
                                              std::string& Error);

int RunManifestCommand(const std::vector<std::string>& Args);
