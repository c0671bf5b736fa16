/*
 * Reads a file's version text, compares version texts and builds the captions that show the
 * outcome. The comparison walks both texts in step, taking one run of digits from each and
 * stopping at the first difference. The digits are never converted to integers, so no part can
 * overflow.
 */
#include "update/VersionCheck.h"

#include "platform/versioninfo/VersionInfo.h"

#include <cstring>
#include <optional>

bool GetFileVersionText(const std::string& Path, std::string& Text) {
    Text.clear();
    const auto data = ReadFileVersionInfo(Path);
    if (!data || data->Size() == 0 || !data->Root()) return false;
    const auto translations = data->Translations();
    if (!translations) return false;
    const auto value = data->Query(VersionData::StringPath(translations->front(), "FileVersion"));
    if (!value || value->Bytes.empty()) return false;
    const auto* chars = reinterpret_cast<const char*>(value->Bytes.data());
    // The length is bounded by the value's size, so the text ends at the first zero byte or,
    // without one, at the end of the data.
    Text.assign(chars, ::strnlen(chars, value->Bytes.size()));
    return true;
}

namespace {

// Unlike std::isdigit, this is defined for negative char values and ignores the locale.
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// The next run of digits at or after Pos, without its leading zeros ("" for
// zero), and Pos moved past it; nullopt when no digit is left.
std::optional<std::string_view> NextPart(std::string_view Text, std::size_t& Pos) {
    while (Pos < Text.size() && !IsDigit(Text[Pos])) ++Pos;
    // "No part left" must stay distinct from the empty view that stands for zero, or
    // CompareVersions would stop at the first 0 in both texts.
    if (Pos == Text.size()) return std::nullopt;
    while (Pos < Text.size() && Text[Pos] == '0') ++Pos;
    const std::size_t start = Pos;
    while (Pos < Text.size() && IsDigit(Text[Pos])) ++Pos;
    return Text.substr(start, Pos - start);
}

// Two digit runs without leading zeros: the longer is the larger number.
int CompareNumbers(std::string_view A, std::string_view B) {
    // With equal lengths, character order is number order: "10" beats "9" by length, "12" beats
    // "10" by text.
    if (A.size() != B.size()) return A.size() < B.size() ? -1 : 1;
    const int c = A.compare(B);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int CompareVersions(std::string_view Current, std::string_view Offered) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const auto a = NextPart(Current, i);
        const auto b = NextPart(Offered, j);
        if (!a && !b) return 0;
        if (const int c = CompareNumbers(a.value_or(""), b.value_or(""))) return c;
    }
}

namespace CheckLine {

namespace {
// Joins the pieces by appending, since += takes a string_view directly. The views need to last
// only for the call.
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
