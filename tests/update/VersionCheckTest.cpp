// The version check: version numbers and their comparison, the running
// program's version from its version data, the check line captions, and the
// names derived from the program file's path.
#include "update/VersionCheck.h"
#include "update/UpdatePaths.h"

#include <gtest/gtest.h>

namespace {

std::string Fixture(const char* Name) {
    return std::string(VQ_FIXTURE_DIR "/") + Name;
}

TEST(VersionCheck, VersionNumber) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"1.7.0.4", 1704},
        {"1, 7, 0, 4", 1704},
        {"1.7.0.10", 17010},
        {"1.8.0.0", 1800},
        {"0001.2", 12},
        {"", 0},
        {"VERSION", 0},
        {"v2 beta 3", 23},
        {"2147483647", 2147483647},
        {"2.147.483.648", 0},         // above 2,147,483,647
        {"1.2.3.4.5.6.7.8.9.0.1", 0}, // more than ten digits
        {"00000000000000000007", 7},  // leading zeros do not count
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(VersionNumber(text), number) << text;
}

TEST(VersionCheck, CompareVersions) {
    struct Case {
        const char* Current;
        const char* Offered;
        bool UpdateOffered;
    };
    const Case cases[] = {
        {"1.7.0.4", "1.7.0.5", true},
        {"1.7.0.4", "1.7.0.4", false},
        {"1.7.0.5", "1.7.0.4", false},
        // 17010 against 1800: the current version counts as newer.
        {"1.7.0.10", "1.8.0.0", false},
        // A current version that cannot be read counts as 0.
        {"", "1.7.0.5", true},
        {"", "VERSION", false},
        {"1.7.0.4", "12345678901", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.Current, c.Offered) < 0, c.UpdateOffered)
            << c.Current << " / " << c.Offered;
    EXPECT_EQ(CompareVersions("1.7.0.10", "1.8.0.0"), 17010 - 1800);
    EXPECT_EQ(CompareVersions("0", "2147483647"), -2147483647);
}

TEST(VersionCheck, GetFileVersionText) {
    struct Case {
        std::string Path;
        bool Read;
        std::string Text;
    };
    const Case cases[] = {
        {Fixture("vq_fixture_program"), true, "1.7.0.4"},
        {Fixture("vq_fixture_next_release"), true, "1.7.0.5"},
        {Fixture("vq_fixture_plain"), false, ""},
        {Fixture("vq_fixture_no_version_data"), false, ""},
        {Fixture("vq_fixture_no_root"), false, ""},
        {Fixture("vq_fixture_no_translation"), false, ""},
        {Fixture("vq_fixture_no_file_version"), false, ""},
        {Fixture("missing"), false, ""},
        {VQ_FIXTURE_DIR, false, ""},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(GetFileVersionText(c.Path, text), c.Read) << c.Path;
        EXPECT_EQ(text, c.Text) << c.Path;
    }
}

TEST(VersionCheck, CheckLineCaptions) {
    EXPECT_EQ(CheckLine::EntryFound("velquist", "1.7.0.5", "1 March 2026"),
              "Update version : velquist 1.7.0.5 (1 March 2026)");
    EXPECT_EQ(CheckLine::EntryNotFound("velquist"), "No update version : velquist");
    EXPECT_EQ(CheckLine::CurrentRead("velquist", "1.7.0.4"), "Current version  : velquist 1.7.0.4");
    EXPECT_EQ(CheckLine::CurrentNotRead("velquist"), "Current version : velquist ?.?.?.?");
    EXPECT_EQ(CheckLine::UpdateOffered("velquist", "1.7.0.4", "1.7.0.5", "1 March 2026"),
              "Update velquist 1.7.0.4 to 1.7.0.5 (1 March 2026) ?");
    EXPECT_EQ(CheckLine::UpdateOffered("velquist", "", "1.7.0.5", ""),
              "Update velquist  to 1.7.0.5 () ?");
    EXPECT_STREQ(CheckLine::NoNeedUpdate, "No need update");
}

TEST(VersionCheck, NamesFromTheProgramPath) {
    const std::pair<const char*, const char*> names[] = {
        {"/opt/velquist/velquist", "velquist"},
        {"C:/Tools/Velquist.exe", "Velquist"},
        {"/home/a.b/velquist", "velquist"},
        {"/x/velquist.1.7", "velquist.1"},
        {"velquist", "velquist"},
        {"/x/.hidden", ""},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(ProgramNameOf(path), name) << path;

    EXPECT_EQ(NewFileOf("/opt/velquist/velquist"), "/opt/velquist/velquist.new");
    EXPECT_EQ(NewFileOf("/home/a.b/velquist"), "/home/a.b/velquist.new");
    EXPECT_EQ(NewFileOf("C:/Tools/Velquist.exe"), "C:/Tools/Velquist.new");
    EXPECT_EQ(OldFileOf("/opt/velquist/velquist.new", "1.7.0.4"),
              "/opt/velquist/velquist.1.7.0.4.old");
    // A current version that could not be read leaves an empty version.
    EXPECT_EQ(OldFileOf("C:/Tools/Velquist.new", ""), "C:/Tools/Velquist..old");
}

} // namespace
