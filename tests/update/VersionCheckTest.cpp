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

TEST(VersionCheck, CompareVersions) {
    // Sign of CompareVersions(Current, Offered): below 0 offers an update.
    struct Case {
        const char* Current;
        const char* Offered;
        int Sign;
    };
    const Case cases[] = {
        {"1.7.0.4", "1.7.0.4", 0},
        {"1.7.0.4", "1.7.0.5", -1},
        {"1.7.0.5", "1.7.0.4", 1},
        {"1.7.0.4", "2.0.0.0", -1},
        {"1.7.0.4", "1.6.9.9", 1},
        // Part by part, not the digits joined together (1800 < 17010).
        {"1.7.0.10", "1.8.0.0", -1},
        {"1.8.0.0", "1.7.0.10", 1},
        {"1.7.0.9", "1.7.0.10", -1},
        {"1.7.0.4", "1.7.0.40", -1},
        {"1.7.10.4", "1.7.0.456", 1},
        // The parts are the runs of digits, whatever separates them.
        {"1, 7, 0, 4", "1.7.0.4", 0},
        {"1.7.0.4", "v1-7 (0) 4", 0},
        {"1, 7, 0, 4", "1.7.0.5", -1},
        // Leading zeros and missing parts.
        {"1.07.000.4", "1.7.0.4", 0},
        {"1.7", "1.7.0.0", 0},
        {"1.7", "1.7.0.1", -1},
        {"1.7.0.4.1", "1.7.0.4", 1},
        // Texts without digits count as 0: a current version that cannot be
        // read is offered any real version, an empty offer is never newer.
        {"", "1.7.0.5", -1},
        {"", "", 0},
        {"", "VERSION", 0},
        {"1.7.0.4", "VERSION", 1},
        {"1.7.0.4", "", 1},
        {"0.0.0.0", "", 0},
        // Numbers beyond 32 and 64 bits compare exactly, without overflow.
        {"1.7.0.4", "1.7.0.4294967296", -1},
        {"1.7.0.4294967297", "1.7.0.4294967296", 1},
        {"2147483648", "2147483647", 1},
        {"1.99999999999999999999999", "1.99999999999999999999998", 1},
        {"1.99999999999999999999999", "2", -1},
        {"12345678901234567890123", "12345678901234567890123", 0},
    };
    for (const Case& c : cases) {
        const int result = CompareVersions(c.Current, c.Offered);
        EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.Current << " / " << c.Offered;
        const int reverse = CompareVersions(c.Offered, c.Current);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.Sign) << c.Offered << " / " << c.Current;
    }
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
        {"/home/a.b/velquist", "velquist"},
        // A Linux program file has no extension: the whole name counts.
        {"/x/velquist-1.7.0.4", "velquist-1.7.0.4"},
        {"/x/velquist.1.7", "velquist.1.7"},
        {"C:/Tools/Velquist.exe", "Velquist.exe"},
        {"velquist", "velquist"},
        {"/x/.hidden", ".hidden"},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(ProgramNameOf(path), name) << path;

    EXPECT_EQ(NewFileOf("/opt/velquist/velquist"), "/opt/velquist/velquist.new");
    EXPECT_EQ(NewFileOf("/home/a.b/velquist"), "/home/a.b/velquist.new");
    EXPECT_EQ(NewFileOf("/x/velquist-1.7.0.4"), "/x/velquist-1.7.0.4.new");
    EXPECT_EQ(OldFileOf("/opt/velquist/velquist.new", "1.7.0.4"),
              "/opt/velquist/velquist.1.7.0.4.old");
    EXPECT_EQ(OldFileOf(NewFileOf("/x/velquist-1.7.0.4"), "1.7.0.4"),
              "/x/velquist-1.7.0.4.1.7.0.4.old");
    // A current version that could not be read leaves an empty version.
    EXPECT_EQ(OldFileOf("/x/velquist.new", ""), "/x/velquist..old");
}

} // namespace
