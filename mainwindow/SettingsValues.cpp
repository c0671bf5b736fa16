/*
 * Converts device names, integers and booleans to and from the text kept in a settings file. A
 * name that would not survive as it stands is written in an escaped form, so DeviceNameValueText
 * and ReadDeviceNameValue must change together. Numbers and booleans share one range-checked
 * parser, and text it rejects gives the caller's default.
 */
#include "mainwindow/SettingsValues.h"

#include "platform/profile/Profile.h"

#include <limits>

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above both bases, so that the parser's single comparison with the base rejects non-digits,
    // and A to F in decimal.
    return 99;
}

// Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and count as
// controls.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// A character the file would not read back where it stands (trimmed blank,
// quote of an enclosing pair, broken line) or that the escaped form uses.
bool NeedsEscape(std::string_view Name, std::size_t At, bool Enclosed) {
    const char c = Name[At];
    const bool end = At == 0 || At + 1 == Name.size();
    return IsControl(static_cast<unsigned char>(c)) || c == '\\' || (end && c == ' ') ||
           (end && Enclosed);
}

} // namespace

std::string DeviceNameValueText(std::string_view Name) {
    const bool enclosed = Name.size() >= 2 && IsQuote(Name.front()) && Name.front() == Name.back();
    // Backslashes further in can stay, since the reader looks for the escaped form only at the
    // start. Once a name is escaped, they are escaped too: a blank followed by a\b becomes
    // \x20a\x5Cb.
    bool plain = !Name.starts_with('\\');
    for (std::size_t i = 0; plain && i < Name.size(); ++i)
        plain = Name[i] == '\\' || !NeedsEscape(Name, i, enclosed);
    if (plain) return std::string(Name);
    // The first character is always escaped: the leading backslash marks the form.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < Name.size(); ++i) {
        const auto c = static_cast<unsigned char>(Name[i]);
        if (i == 0 || NeedsEscape(Name, i, enclosed))
            out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
        else
            out += Name[i];
    }
    return out;
}

std::string ReadDeviceNameValue(std::string_view Text) {
    if (!Text.starts_with('\\')) return std::string(Text);
    std::string name;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\\') {
            name += Text[i];
            continue;
        }
        // Text that breaks the form anywhere comes back whole and undecoded, so a hand-written
        // \\name keeps both backslashes.
        if (i + 3 >= Text.size()) return std::string(Text);
        const int high = DigitValue(Text[i + 2]), low = DigitValue(Text[i + 3]);
        if (Text[i + 1] != 'x' || high > 15 || low > 15) return std::string(Text);
        name += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return name;
}

// Accepts leading blanks but no trailing ones, and a sign only before decimal digits: -5 and $1F
// parse, $-5 does not.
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
    // One above the maximum, so that the digits of -2147483648 get through; without the minus sign
    // the last check refuses them. Testing after each digit also keeps the 64-bit value from
    // overflowing, however long the text.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (char c : Text) {
        const int digit = DigitValue(c);
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return std::int32_t(value);
}

std::int32_t ReadIntegerValue(std::string_view Text, std::int32_t Default) {
    return ParseInt32(Text, true).value_or(Default);
}

bool ReadBoolValue(std::string_view Text, bool Default) {
    const auto value = ParseInt32(Text, true);
    // Any number but zero is true, -1 and 2 included; a word such as "true" is no number and gives
    // Default.
    return value ? *value != 0 : Default;
}

std::string IntegerValueText(std::int32_t Value) {
    return std::to_string(Value);
}

std::string BoolValueText(bool Value) {
    return Value ? "1" : "0";
}

std::optional<std::int32_t> ParseLedsNumber(std::string_view Text) {
    // Here 0x1F is refused, while $1F still gives 31.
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
    // Decimal text covers the whole 32-bit range, and ReadInteger parses it back to the same
    // value.
    return Profile.WriteString(Section, Key, IntegerValueText(Value));
}

bool WriteBool(TProfile& Profile, std::string_view Section, std::string_view Key, bool Value) {
    return Profile.WriteString(Section, Key, BoolValueText(Value));
}
