#include "update/UpdatePaths.h"

namespace {

constexpr std::string_view NewExtension = ".new";

} // namespace

std::string ProgramNameOf(std::string_view Path) {
    const std::size_t slash = Path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

std::string NewFileOf(std::string_view ProgramFile) {
    return std::string(ProgramFile) + std::string(NewExtension);
}

std::string OldFileOf(std::string_view NewFile, std::string_view Version) {
    if (NewFile.ends_with(NewExtension)) NewFile.remove_suffix(NewExtension.size());
    return std::string(NewFile) + "." + std::string(Version) + ".old";
}
