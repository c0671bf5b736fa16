// Value encodings of the settings file and the number syntax of the
// "Leds number" dialog. Pure functions, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TProfile;

// A whole number in signed 32-bit range: optional leading blanks (space, tab),
// then an optional sign and decimal digits, or "$" and hexadecimal digits, or,
// when AcceptZeroX, "0x"/"0X" and hexadecimal digits. Nothing may follow.
std::optional<std::int32_t> ParseInt32(std::string_view Text, bool AcceptZeroX);

// Integer value of the settings file: ParseInt32 with the "0x" prefix (which
// takes more than two characters, as it needs a digit); Default otherwise.
std::int32_t ReadIntegerValue(std::string_view Text, std::int32_t Default);
// Boolean value: read as an integer, non-zero is true; Default otherwise.
bool ReadBoolValue(std::string_view Text, bool Default);
// Written forms: decimal with a leading minus sign, "1" or "0".
std::string IntegerValueText(std::int32_t Value);
std::string BoolValueText(bool Value);

// A device's server name as a value of the settings file. A name that the
// file reads back as itself is written as it is. Any other (a blank at either
// end, a pair of quotes round it, a control character such as a line break
// or tab, a leading backslash) is written escaped: its first character, each
// of those characters and every backslash as "\\xHH" (two hexadecimal digits
// of the byte), everything else as it is; so the value starts with "\\x".
std::string DeviceNameValueText(std::string_view Name);
// The name a value stands for: a value that starts with a backslash and
// whose every backslash begins a "\xHH" is decoded; any other value, as
// files written before the escaped form hold, is the name itself.
std::string ReadDeviceNameValue(std::string_view Text);

// The "Leds number" dialog's text: ParseInt32 without the "0x" prefix; an
// empty or malformed text, or one out of range, gives nothing.
std::optional<std::int32_t> ParseLedsNumber(std::string_view Text);

// Typed reads and writes of one key (missing key: Default).
std::int32_t ReadInteger(const TProfile& Profile, std::string_view Section, std::string_view Key,
                         std::int32_t Default);
bool ReadBool(const TProfile& Profile, std::string_view Section, std::string_view Key,
              bool Default);
bool WriteInteger(TProfile& Profile, std::string_view Section, std::string_view Key,
                  std::int32_t Value);
bool WriteBool(TProfile& Profile, std::string_view Section, std::string_view Key, bool Value);
