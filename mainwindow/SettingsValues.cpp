/*
 * Converts settings between profile text and integers or flags. Reading goes through ParseInt32,
 * which accepts a text only as a whole, and the readers put the caller's default in place of a
 * refused one. Writing produces plain decimal, which the same parser reads back.
 */
#include "mainwindow/SettingsValues.h"

#include "platform/profile/Profile.h"

#include <limits>

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above both bases, so the single test against base refuses foreign characters as well as hex
    // letters in a decimal number.
    return 99;
}

} // namespace

// A sign and a hex prefix exclude each other: "-$10" fails at the "$". Leading blanks are skipped,
// trailing ones refused.
std::optional<std::int32_t> ParseInt32(std::string_view Text, bool AcceptZeroX) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
    int base = 10;
    bool negative = false;
    if (Text.starts_with('$')) {
        base = 16;
        Text.remove_prefix(1);
    } else if (AcceptZeroX && Text.size() > 2 &&
               (Text.starts_with("0x") || Text.starts_with("0X"))) {
        base = 16;
        Text.remove_prefix(2);
    } else if (Text.starts_with('+') || Text.starts_with('-')) {
        negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    if (Text.empty()) return std::nullopt;
    // One more than the largest int32, so that "-2147483648" gets through the loop. Testing after
    // each digit also keeps long input from overflowing the 64-bit value.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (char c : Text) {
        const int digit = DigitValue(c);
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    if (negative) value = -value;
    // Refuses a positive 2147483648, also when written "$80000000"; hex never wraps to a negative
    // number.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return std::int32_t(value);
}

std::int32_t ReadIntegerValue(std::string_view Text, std::int32_t Default) {
    return ParseInt32(Text, true).value_or(Default);
}

// Any number but 0 is true, so "-1" gives true, while the word "true" gives Default.
bool ReadBoolValue(std::string_view Text, bool Default) {
    const auto value = ParseInt32(Text, true);
    return value ? *value != 0 : Default;
}

std::string IntegerValueText(std::int32_t Value) {
    return std::to_string(Value);
}

std::string BoolValueText(bool Value) {
    return Value ? "1" : "0";
}

// "$1F" gives 31 here, but "0x1F" is refused at the "x".
std::optional<std::int32_t> ParseLedsNumber(std::string_view Text) {
    return ParseInt32(Text, false);
}

std::int32_t ReadInteger(const TProfile& Profile, std::string_view Section, std::string_view Key,
                         std::int32_t Default) {
    return ReadIntegerValue(Profile.ReadString(Section, Key, ""), Default);
}

bool ReadBool(const TProfile& Profile, std::string_view Section, std::string_view Key,
              bool Default) {
    return ReadBoolValue(Profile.ReadString(Section, Key, ""), Default);
}

bool WriteInteger(TProfile& Profile, std::string_view Section, std::string_view Key,
                  std::int32_t Value) {
    return Profile.WriteString(Section, Key, IntegerValueText(Value));
}

bool WriteBool(TProfile& Profile, std::string_view Section, std::string_view Key, bool Value) {
    return Profile.WriteString(Section, Key, BoolValueText(Value));
}
