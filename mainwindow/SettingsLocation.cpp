#include "mainwindow/SettingsLocation.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// The part of Path after its last '/'.
std::string NameOf(const std::string& Path) {
    const auto slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Name without its extension: the last '.' and what follows (a leading dot
// alone is no extension).
std::string WithoutExtension(const std::string& Name) {
    const auto dot = Name.rfind('.');
    return dot == std::string::npos || dot == 0 ? Name : Name.substr(0, dot);
}

} // namespace

TSettingsLocation SettingsLocationFor(const std::string& ProgramFile,
                                      const std::string& ConfigHome) {
    const std::string name = NameOf(ProgramFile);
    const std::string folder = ProgramFile.substr(0, ProgramFile.size() - name.size());
    const std::string section = WithoutExtension(name);
    const std::string beside = folder + section + ".ini";
    const std::string folderPath = folder.empty() ? std::string(".") : folder;
    if (access(beside.c_str(), F_OK) == 0 || access(folderPath.c_str(), W_OK) == 0)
        return {beside, section};
    return {ConfigHome + "/velquist/" + section + ".ini", section};
}

std::string UserConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}
