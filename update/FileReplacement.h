// The new file N of the update and step "Update files": N is written whole or
// not at all, then the verified N takes the place of the program file P, and P
// is kept as O. Either P ends up being N, with P's file mode, or P is left (or
// put back) as it was; N is removed on failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The file operations the replacement uses; each returns 0 or an errno value.
// Tests put failing ones in to reach every way back.
struct TFileOps {
    std::function<int(const std::string& From, const std::string& To)> Rename;
    std::function<int(const std::string& Path)> Remove;
};

const TFileOps& SystemFileOps();

// Writes Data to N through a temporary file beside it that is synced and then
// renamed to N, so that N is either the whole data or as it was. "" when
// written; otherwise "Cannot write N: " and the system's reason (a full disk
// reads "No space left on device"), and no temporary file is left.
std::string WriteNewFile(const std::string& N, std::string_view Data);

struct TReplaceResult {
    bool Ok = false;
    std::string Message; // on failure: what went wrong and where P stands
};

// In this order: gives N the file mode of P; when a file (not a directory) O
// exists, deletes it; renames P to O; deletes a file P should one still
// exist; renames N to P. Ok only when P is then the file that N was.
TReplaceResult ReplaceProgramFile(const std::string& P, const std::string& N, const std::string& O,
                                  const TFileOps& Ops = SystemFileOps());
