#include "update/UpdatePaths.h"

namespace {

// Index of the first character of the file name.
std::size_t NameStart(std::string_view Path) {
    const std::size_t slash = Path.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Index of the extension's ".", or the length when there is none.
std::size_t ExtensionStart(std::string_view Path) {
    const std::size_t dot = Path.find_last_of('.');
    return dot == std::string_view::npos || dot < NameStart(Path) ? Path.size() : dot;
}

} // namespace

// The names are built by appending to one string: GCC 12 at -O3 reports a
// false -Wrestrict in the inlined insert of operator+ on temporaries.
std::string ChangeFileExt(std::string_view Path, std::string_view Extension) {
    const std::string_view stem = Path.substr(0, ExtensionStart(Path));
    std::string out;
    out.reserve(stem.size() + Extension.size());
    out.append(stem).append(Extension);
    return out;
}

std::string ProgramNameOf(std::string_view Path) {
    const std::size_t start = NameStart(Path);
    return std::string(Path.substr(start, ExtensionStart(Path) - start));
}

std::string NewFileOf(std::string_view ProgramFile) {
    return ChangeFileExt(ProgramFile, ".new");
}

std::string OldFileOf(std::string_view NewFile, std::string_view Version) {
    std::string extension = ".";
    extension.append(Version).append(".old");
    return ChangeFileExt(NewFile, extension);
}
