#include "update/UpdatePaths.h"

namespace {

constexpr std::string_view NewExtension = ".new";

} // namespace

std::string ProgramNameOf(std::string_view Path) {
    const std::size_t slash = Path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

// The names are built by appending to one string: GCC 12 at -O3 reports a
// false -Wrestrict in the inlined insert of operator+ on temporaries.
std::string NewFileOf(std::string_view ProgramFile) {
    std::string out(ProgramFile);
    out.append(NewExtension);
    return out;
}

std::string OldFileOf(std::string_view NewFile, std::string_view Version) {
    if (NewFile.ends_with(NewExtension)) NewFile.remove_suffix(NewExtension.size());
    std::string out(NewFile);
    out.append(".").append(Version).append(".old");
    return out;
}
