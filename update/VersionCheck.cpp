#include "update/VersionCheck.h"

#include "platform/versioninfo/VersionInfo.h"

#include <cstring>

bool GetFileVersionText(const std::string& Path, std::string& Text) {
    Text.clear();
    const auto data = ReadFileVersionInfo(Path);
    if (!data || data->Size() == 0 || !data->Root()) return false;
    const auto translations = data->Translations();
    if (!translations) return false;
    const auto value = data->Query(VersionData::StringPath(translations->front(), "FileVersion"));
    if (!value || value->Bytes.empty()) return false;
    const auto* chars = reinterpret_cast<const char*>(value->Bytes.data());
    Text.assign(chars, ::strnlen(chars, value->Bytes.size()));
    return true;
}

std::int32_t VersionNumber(std::string_view Text) {
    constexpr std::int64_t limit = 2147483647;
    std::int64_t number = 0;
    bool digits = false;
    for (const char c : Text) {
        if (c < '0' || c > '9') continue;
        digits = true;
        number = number * 10 + (c - '0');
        if (number > limit) return 0;
    }
    return digits ? static_cast<std::int32_t>(number) : 0;
}

std::int32_t CompareVersions(std::string_view Current, std::string_view Offered) {
    // Both numbers lie in 0 .. 2^31-1, so the difference cannot overflow.
    return VersionNumber(Current) - VersionNumber(Offered);
}

namespace CheckLine {

namespace {
std::string Cat(std::initializer_list<std::string_view> Parts) {
    std::string text;
    for (std::string_view p : Parts) text += p;
    return text;
}
} // namespace

std::string EntryFound(std::string_view Name, std::string_view Offered, std::string_view Date) {
    return Cat({"Update version : ", Name, " ", Offered, " (", Date, ")"});
}

std::string EntryNotFound(std::string_view Name) {
    return Cat({"No update version : ", Name});
}

std::string CurrentRead(std::string_view Name, std::string_view Current) {
    return Cat({"Current version  : ", Name, " ", Current});
}

std::string CurrentNotRead(std::string_view Name) {
    return Cat({"Current version : ", Name, " ?.?.?.?"});
}

std::string UpdateOffered(std::string_view Name, std::string_view Current, std::string_view Offered,
                          std::string_view Date) {
    return Cat({"Update ", Name, " ", Current, " to ", Offered, " (", Date, ")", " ?"});
}

} // namespace CheckLine
