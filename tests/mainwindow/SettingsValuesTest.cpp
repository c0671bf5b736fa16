/*
 * Checks the conversions between settings text and typed values: integers, booleans, device names
 * and the number typed for the LED count. Most tests run tables of text and expected result
 * straight through the conversion functions. The last one goes through a TProfile on a real file,
 * so that reading, writing and the resulting bytes are checked together. Unreadable text gives the
 * caller's default for integers and booleans, an empty optional for the typed LED number, and the
 * text itself for device names.
 */
#include "mainwindow/SettingsValues.h"
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

TEST(SettingsValues, IntegerAndBooleanReads) {
    // No row spells 40, so a 40 in the Integer column means the text was refused. A false is
    // ambiguous: "0" is false by value, "abc" by default; the checks after the loop use the
    // default true to tell the two apart.
    struct Case {
        const char* Text;
        std::int32_t Integer; // read with default 40
        bool Boolean;         // read with default false
    } cases[] = {
        {"0x20", 32, true},
        {"0X20", 32, true},
        {"$20", 32, true},
        {"$1F", 31, true},
        {"$1f", 31, true},
        {"0x", 40, false},
        {"$", 40, false},
        {"$1", 1, true},
        {"0x7FFFFFFF", 2147483647, true},
        {"0x80000000", 40, false},
        {"abc", 40, false},
        {"", 40, false},
        {"  12", 12, true},
        {"\t12", 12, true},
        {"-3", -3, true},
        {"+7", 7, true},
        {"12abc", 40, false},
        {"12 ", 40, false},
        {"-", 40, false},
        {"-$10", 40, false},
        {"- 3", 40, false},
        {"0", 0, false},
        {"00", 0, false},
        {"yes", 40, false},
        {"true", 40, false},
        {"2", 2, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483647", 2147483647, true},
        {"2147483648", 40, false},
        {"-2147483649", 40, false},
        {"99999999999999999999", 40, false},
        {"1.5", 40, false},
        {"0x1g", 40, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadIntegerValue(c.Text, 40), c.Integer) << '"' << c.Text << '"';
        EXPECT_EQ(ReadBoolValue(c.Text, false), c.Boolean) << '"' << c.Text << '"';
    }
    EXPECT_TRUE(ReadBoolValue("yes", true)); // unreadable: the default, whichever it is
    EXPECT_TRUE(ReadBoolValue("", true));
    EXPECT_FALSE(ReadBoolValue("0", true));
}

TEST(SettingsValues, WrittenForms) {
    EXPECT_EQ(IntegerValueText(200), "200");
    EXPECT_EQ(IntegerValueText(-2), "-2");
    // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    EXPECT_EQ(IntegerValueText(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(BoolValueText(true), "1");
    EXPECT_EQ(BoolValueText(false), "0");
    // The default 12345 is not in the list, so a failed read cannot pass for a round trip.
    for (std::int32_t v : {0, 1, -1, 40, 2147483647, -2147483647 - 1})
        EXPECT_EQ(ReadIntegerValue(IntegerValueText(v), 12345), v);
}

// Device names: written as they are unless the file would not read them
// back so; the escaped form decodes to the name, and values of files written
// before it (no backslash first, or a backslash not starting "\xHH") are
// names as they stand.
TEST(SettingsValues, DeviceNameValues) {
    // An escaped value must begin with an escape to be recognised, so "trail " also has its
    // harmless t (hex 74) escaped. Once a name is escaped, its inner backslashes are too: "a\b"
    // stays, " a\b" does not. Quotes matter only as a matching pair around the name.
    const struct {
        std::string name, written;
    } names[] = {
        {"alsa_output.pci-0000_00_1f.3.analog-stereo",
         "alsa_output.pci-0000_00_1f.3.analog-stereo"},
        {"Rock & Roll", "Rock & Roll"},
        {"a\\b", "a\\b"},
        {"'a\"", "'a\""},
        {"\"", "\""},
        {"", ""},
        {" lead", "\\x20lead"},
        {"trail ", "\\x74rail\\x20"},
        {"in side", "in side"},
        {"a\nb\r", "\\x61\\x0Ab\\x0D"},
        {"a\tb\x7F", "\\x61\\x09b\\x7F"},
        {"'single'", "\\x27single\\x27"},
        {"\"double\"", "\\x22double\\x22"},
        {"\\lead", "\\x5Clead"},
        {"\\x20", "\\x5Cx20"},
        {" a\\b", "\\x20a\\x5Cb"},
        {"caf\xC3\xA9 ", "\\x63af\xC3\xA9\\x20"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(DeviceNameValueText(n.name), n.written);
        EXPECT_EQ(ReadDeviceNameValue(n.written), n.name);
    }
    // One malformed escape keeps the whole text: "\x41\" starts well but ends in a lone backslash,
    // so nothing of it is decoded.
    for (const char* old : {"\\b", "\\x4", "\\xZZ1", "\\x41\\", "\\X41", "x\\x41"})
        EXPECT_EQ(ReadDeviceNameValue(old), old);
    EXPECT_EQ(ReadDeviceNameValue("\\x41\\x62c"), "Abc");
}

TEST(SettingsValues, LedsNumberDialogText) {
    // Stricter than the file's reader: "$1F" is taken but "0x20" is not. The empty optional keeps
    // a refusal distinct from a typed 0.
    const struct {
        const char* Text;
        std::optional<std::int32_t> Expected;
    } cases[] = {
        {"12", 12},    {"  12", 12},  {"-3", -3},         {"+3", 3},
        {"$1F", 31},   {"  $1F", 31}, {"0", 0},           {"2147483647", 2147483647},
        {"12abc", {}}, {"", {}},      {"   ", {}},        {"0x20", {}},
        {"$", {}},     {"-$1F", {}},  {"2147483648", {}}, {"$80000000", {}},
        {"abc", {}},   {"12 ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLedsNumber(c.Text), c.Expected) << '"' << c.Text << '"';
}

TEST(SettingsValues, TypedKeysThroughTheProfile) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vq-values-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "velquist.ini";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the profile opens it.
    std::ofstream(file) << "[velquist]\nLedsNumbers=$20\nHideTitle=yes\nAdvenced=2\n";
    TProfile profile(file.string());
    EXPECT_EQ(ReadInteger(profile, "velquist", "LedsNumbers", 40), 32);
    EXPECT_EQ(ReadInteger(profile, "velquist", "DeviceInput", -1), -1); // missing key
    EXPECT_FALSE(ReadBool(profile, "velquist", "HideTitle", false));
    EXPECT_TRUE(ReadBool(profile, "velquist", "Advenced", false));
    EXPECT_TRUE(ReadBool(profile, "velquist", "LogoVisible", true));

    ASSERT_TRUE(WriteInteger(profile, "velquist", "LedsNumbers", 32));
    ASSERT_TRUE(WriteBool(profile, "velquist", "HideTitle", false));
    ASSERT_TRUE(WriteInteger(profile, "velquist", "DeviceOutput", -2));
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    // Changed keys keep their place, the untouched "Advenced=2" keeps its text, and the new key
    // goes to the end.
    EXPECT_EQ(text.str(), "[velquist]\nLedsNumbers=32\nHideTitle=0\nAdvenced=2\nDeviceOutput=-2\n");
    std::filesystem::remove_all(dir);
}
