// The update manifest: a simple tag scanner that reads it into a
// TManifestTree, and the lookup of a program's entry in that tree.
//
// The manifest is 8-bit text, read byte for byte without decoding:
//   <?xml ...?>
//   <QUENLOR>
//     <PROGRAM NAME="velquist">
//       <VERSION>1.7.0.5</VERSION>
//       <FILENAME>http://host/velquist-1.7.0.5</FILENAME>
//       <DATETIME>2026-03-01</DATETIME>
//     </PROGRAM>
//   </QUENLOR>
// An element's node holds its tag text; once closed, "=" and its trimmed text
// content are appended (VERSION=1.7.0.5). Closing tags are matched by nesting
// depth alone, and lookups match node texts by prefix.
#pragma once

#include "update/ManifestTree.h"

#include <string>
#include <string_view>
#include <vector>

// Fills Tree (which is not emptied first) from the manifest text. Never fails:
// text after the last tag is ignored, an empty tag "<>" adds nothing, a ">"
// before the next "<" counts as ordinary text, and a closing tag with no open
// element is ignored.
void ParseManifest(std::string_view Text, TManifestTree& Tree);

// The first node whose text begins with Prefix, from Start (or from the first
// top-level node when Start is None) onward in document order to the end of
// the whole tree; None when there is none.
TManifestTree::TNode FindNode(const TManifestTree& Tree, std::string_view Prefix,
                              TManifestTree::TNode Start);

// The part after the first "=", or the whole text without one, with every
// double-quote character removed.
std::string NodeValue(std::string_view NodeText);

struct TProgramEntry {
    bool Found = false;
    std::string Version;  // VERSION
    std::string FileName; // FILENAME: the new program file's address
    std::string DateTime; // DATETIME: release date, free text
};

// The entry <PROGRAM NAME="Name"> under the first QUENLOR node, and its
// fields. A missing VERSION leaves all three fields empty, a missing FILENAME
// leaves DATETIME empty.
TProgramEntry FindProgramEntry(const TManifestTree& Tree, std::string_view Name);

// The lines of a received text: a line ends at a carriage return, a line feed,
// or the two together; a last line without an ending counts too.
std::vector<std::string> SplitLines(std::string_view Text);
