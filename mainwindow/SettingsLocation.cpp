#include "mainwindow/SettingsLocation.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// The part of Path after its last '/'.
std::string NameOf(const std::string& Path) {
    const auto slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The folder of Path with its trailing '/', or "" for a bare name.
std::string FolderOf(const std::string& Path) {
    return Path.substr(0, Path.size() - NameOf(Path).size());
}

// Name without its last '.' and what follows (a leading dot alone is kept):
// the name earlier versions gave the settings file and section.
std::string EarlierName(const std::string& Name) {
    const auto dot = Name.rfind('.');
    return dot == std::string::npos || dot == 0 ? Name : Name.substr(0, dot);
}

bool Exists(const std::string& Path) {
    return access(Path.c_str(), F_OK) == 0;
}

// Folder (with its trailing '/') is one of the system's program folders or
// lies inside one.
bool IsSystemFolder(const std::string& Folder) {
    for (const char* system : {"/usr/", "/bin/", "/sbin/", "/opt/"})
        if (Folder.starts_with(system)) return true;
    return false;
}

std::string InConfigHome(const std::string& ConfigHome, const std::string& Section) {
    return ConfigHome + "/velquist/" + Section + ".ini";
}

} // namespace

TSettingsLocation SettingsLocationFor(const std::string& ProgramFile,
                                      const std::string& ConfigHome) {
    const std::string section = NameOf(ProgramFile);
    const std::string folder = FolderOf(ProgramFile);
    const std::string beside = folder + section + ".ini";
    const std::string folderPath = folder.empty() ? std::string(".") : folder;
    if (!IsSystemFolder(folder) && (Exists(beside) || access(folderPath.c_str(), W_OK) == 0))
        return {beside, section};
    return {InConfigHome(ConfigHome, section), section};
}

TSettingsLocation SettingsToLoadFor(const std::string& ProgramFile, const std::string& ConfigHome) {
    TSettingsLocation current = SettingsLocationFor(ProgramFile, ConfigHome);
    const std::string earlier = EarlierName(current.Section);
    if (Exists(current.FileName) || earlier == current.Section) return current;
    const std::string folder = FolderOf(ProgramFile);
    std::vector<std::string> files;
    if (!IsSystemFolder(folder)) files.push_back(folder + earlier + ".ini");
    files.push_back(InConfigHome(ConfigHome, earlier));
    for (const std::string& file : files)
        if (Exists(file)) return {file, earlier};
    return current;
}

std::string UserConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}
