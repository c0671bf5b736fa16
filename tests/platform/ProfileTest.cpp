#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vq-profile-XXXXXX").string();
        Path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(Path);
    }
    fs::path Path;
};

// Runs Body in a child process and returns its exit status; used where the
// test changes process-wide limits or identity.
int InChild(const std::function<int()>& Body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(Body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A file with everything the writer must leave alone.
const std::string Untidy = "; settings\r\n"
                           "stray=before any section\r\n"
                           "\r\n"
                           "[Other]\r\n"
                           "Top = 7\r\n"
                           "\r\n"
                           "  [ VELQUIST ]  ; ours\r\n"
                           "   leDsNumbers   =   0x20   \r\n"
                           "# comment = not a key\r\n"
                           "no equals sign\r\n"
                           "Logo=\"/tmp/a b.jpg\"\r\n"
                           "\r\n"
                           "\r\n"
                           "[velquist]\r\n"
                           "Hidden=second section of the name\r\n"
                           "[Last]\r\n"
                           "x=1";

} // namespace

TEST(ProfileRead, FindsValuesByTheProfileRules) {
    struct Case {
        const char* Section;
        const char* Key;
        std::optional<std::string> Expected;
    } cases[] = {
        {"velquist", "LedsNumbers", "0x20"},      // names without case, blanks trimmed
        {"VelQuist", "LEDSNUMBERS", "0x20"},      //
        {"velquist", "logo", "/tmp/a b.jpg"},     // a pair of quotes removed
        {" velquist ", " Logo ", "/tmp/a b.jpg"}, // names given with blanks
        {"Other", "top", "7"},                    //
        {"velquist", "Hidden", std::nullopt},     // only the first section of a name
        {"velquist", "# comment", std::nullopt},  // comment lines are no keys
        {"velquist", "no equals sign", std::nullopt},
        {"velquist", "stray", std::nullopt},    // lines before the first section
        {"Other", "LedsNumbers", std::nullopt}, // another section's key
        {"Missing", "Top", std::nullopt},       //
        {"Last", "x", "1"},                     // unterminated last line
    };
    for (const auto& c : cases)
        EXPECT_EQ(TProfile::FindValue(Untidy, c.Section, c.Key), c.Expected)
            << c.Section << " / " << c.Key;
}

TEST(ProfileRead, ValueDetails) {
    EXPECT_EQ(TProfile::FindValue("[s]\nk='x'\n", "s", "k"), "x");
    EXPECT_EQ(TProfile::FindValue("[s]\nk=\"x'\n", "s", "k"), "\"x'"); // no matching pair
    EXPECT_EQ(TProfile::FindValue("[s]\nk=\"\n", "s", "k"), "\"");
    EXPECT_EQ(TProfile::FindValue("[s]\nk=1 ; note\n", "s", "k"), "1 ; note"); // no inline comments
    EXPECT_EQ(TProfile::FindValue("[s]\nk=a=b\n", "s", "k"), "a=b");
    EXPECT_EQ(TProfile::FindValue("[s]\nk=\n", "s", "k"), "");
    EXPECT_EQ(TProfile::FindValue("[s]\nk=1\nk=2\n", "s", "k"), "1");        // first key counts
    EXPECT_EQ(TProfile::FindValue("\xEF\xBB\xBF[s]\nk=1\n", "s", "k"), "1"); // byte order mark
    EXPECT_EQ(TProfile::FindValue("[s\nk=1\n", "s", "k"), std::nullopt);     // no ']': no section
    const std::string longValue(1500, 'v');
    EXPECT_EQ(TProfile::FindValue("[s]\nk=" + longValue + "\n", "s", "k"),
              longValue.substr(0, 1023));
}

TEST(ProfileWrite, ReplacesOnlyTheKeysLine) {
    const auto out = TProfile::SetValue(Untidy, "VELQUIST", "ledsnumbers", "32");
    ASSERT_TRUE(out);
    std::string expected = Untidy;
    const std::string old = "   leDsNumbers   =   0x20   \r\n";
    expected.replace(expected.find(old), old.size(), "leDsNumbers=32\r\n");
    EXPECT_EQ(*out, expected);
    // Writing the same value again changes nothing.
    EXPECT_EQ(TProfile::SetValue(*out, "velquist", "LedsNumbers", "32"), *out);
}

TEST(ProfileWrite, AddsAKeyAfterTheLastLineOfItsSection) {
    const auto out = TProfile::SetValue(Untidy, "velquist", "Top", "200");
    ASSERT_TRUE(out);
    std::string expected = Untidy;
    const std::string last = "Logo=\"/tmp/a b.jpg\"\r\n";
    expected.insert(expected.find(last) + last.size(), "Top=200\r\n");
    EXPECT_EQ(*out, expected);

    // An empty section, and a section ending in an unterminated line.
    EXPECT_EQ(TProfile::SetValue("[a]\n\n[b]\n", "A", "k", "v"), "[a]\nk=v\n\n[b]\n");
    EXPECT_EQ(TProfile::SetValue(Untidy, "last", "y", "2"), Untidy + "\r\ny=2\r\n");
}

TEST(ProfileWrite, AddsSectionsAndFiles) {
    EXPECT_EQ(TProfile::SetValue("", "velquist", "Top", "200"), "[velquist]\nTop=200\n");
    EXPECT_EQ(TProfile::SetValue(Untidy, "New", "k", "v"), Untidy + "\r\n\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(TProfile::SetValue("[a]\nx=1\n\n", "b", "k", ""), "[a]\nx=1\n\n[b]\nk=\n");
    EXPECT_EQ(TProfile::SetValue("; only a comment", "b", "k", "v"),
              "; only a comment\n\n[b]\nk=v\n");
}

TEST(ProfileWrite, RefusesWhatCannotBeStored) {
    const struct {
        const char *Section, *Key, *Value;
    } cases[] = {
        {"", "k", "v"},
        {"s", "", "v"},
        {"s", "  ", "v"},
        {"a]b", "k", "v"},
        {"s", "a=b", "v"},
        {"s", ";k", "v"},
        {"s", "#k", "v"},
        {"s", "[k", "v"},
        {"s\nx", "k", "v"},
        {"s", "k\rx", "v"},
        {"s", "k", "line\nk2=injected"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(TProfile::SetValue("[s]\n", c.Section, c.Key, c.Value))
            << c.Section << " / " << c.Key << " / " << c.Value;
}

TEST(ProfileFile, ReadsDefaultsAndWritesANewFile) {
    TempDir dir;
    TProfile profile((dir.Path / "velquist.ini").string());
    EXPECT_EQ(profile.ReadString("velquist", "Top", "200"), "200"); // no file
    EXPECT_EQ(profile.ReadString("velquist", "Top", std::string(2000, 'd')),
              std::string(1023, 'd'));

    ASSERT_TRUE(profile.WriteString("velquist", "Top", "200"));
    ASSERT_TRUE(profile.WriteString("velquist", "Left", "-5"));
    ASSERT_TRUE(profile.WriteString("velquist", "LogoFileName", ""));
    ASSERT_TRUE(profile.WriteString("velquist", "LogoFilename", "/x.jpg")); // one key
    EXPECT_EQ(ReadFile(dir.Path / "velquist.ini"),
              "[velquist]\nTop=200\nLeft=-5\nLogoFileName=/x.jpg\n");
    EXPECT_EQ(profile.ReadString("VELQUIST", "left", ""), "-5");
    EXPECT_EQ(profile.ReadString("velquist", "Width", "300"), "300"); // missing key
    EXPECT_EQ(profile.ErrorText(), "");

    // Nothing but the settings file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1);
}

TEST(ProfileFile, KeepsOtherLinesPermissionsAndLinks) {
    TempDir dir;
    const auto real = dir.Path / "real.ini";
    WriteFile(real, Untidy);
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, dir.Path / "velquist.ini");

    TProfile profile((dir.Path / "velquist.ini").string());
    ASSERT_TRUE(profile.WriteString("velquist", "LedsNumbers", "32"));
    EXPECT_EQ(ReadFile(real), *TProfile::SetValue(Untidy, "velquist", "LedsNumbers", "32"));
    EXPECT_TRUE(fs::is_symlink(dir.Path / "velquist.ini"));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ProfileFile, RefusesToReplaceAReadOnlyFile) {
    TempDir dir;
    const auto file = dir.Path / "velquist.ini";
    WriteFile(file, Untidy);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // As root the file stays writable to access(); drop to an ordinary user.
    const int status = InChild([&] {
        if (::getuid() == 0 && (::chown(dir.Path.c_str(), 65534, 65534) != 0 ||
                                ::chown(file.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 ||
                                ::setuid(65534) != 0))
            return 2;
        TProfile profile(file.string());
        if (profile.WriteString("velquist", "LedsNumbers", "32")) return 3;
        return profile.ErrorText().starts_with("not writable") ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(file), Untidy);
}

TEST(ProfileFile, FailedWritesLeaveTheOldFile) {
    TempDir dir;
    const auto file = dir.Path / "velquist.ini";
    WriteFile(file, Untidy);

    // Read-only folder: the temporary file cannot be made. Root ignores folder
    // permissions, so the writer runs as an ordinary user that owns the file.
    fs::permissions(dir.Path, fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    int status = InChild([&] {
        if (::getuid() == 0 && (::chown(file.c_str(), 65534, 65534) != 0 || ::setgid(65534) != 0 ||
                                ::setuid(65534) != 0))
            return 2;
        TProfile profile(file.string());
        if (profile.WriteString("velquist", "LedsNumbers", "32")) return 3;
        return profile.ErrorText().starts_with("cannot create a temporary file") ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(file), Untidy);
    fs::permissions(dir.Path, fs::perms::owner_all);

    // Full disk, stood in for by a file size limit below the new file's size.
    status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        TProfile profile(file.string());
        if (profile.WriteString("velquist", "LedsNumbers", "32")) return 3;
        return profile.ErrorText().starts_with("cannot write") ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(file), Untidy);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1)
        << "temporary file left behind";

    // A folder that does not exist.
    TProfile missing((dir.Path / "no" / "velquist.ini").string());
    EXPECT_FALSE(missing.WriteString("velquist", "Top", "1"));
    EXPECT_NE(missing.ErrorText(), "");
    EXPECT_FALSE(fs::exists(dir.Path / "no"));
}

// Whatever stands at the path instead of a regular file of a sane size reads
// as a file that cannot be read: at once (a FIFO without a writer would block
// the open, /dev/zero would be read until memory runs out) and with the
// defaults; a write refuses to replace it. Each case runs in a child bounded
// in time and memory, so that a reader that blocks or reads on fails.
TEST(ProfileFile, AnythingButABoundedRegularFileReadsAsUnreadable) {
    TempDir dir;
    const auto path = dir.Path / "velquist.ini";
    const std::string oversize = "[velquist]\nTop=7\n" + std::string(TProfile::MaxFileSize, ';');
    const struct {
        const char* Name;
        std::function<void()> Make;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }},
        {"folder", [&] { fs::create_directory(path); }},
        {"over the size bound", [&] { WriteFile(path, oversize); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(path);
        c.Make();
        const auto type = fs::symlink_status(path).type();
        const int status = InChild([&] {
            ::alarm(10);
            const rlimit memory{512u << 20, 512u << 20};
            ::setrlimit(RLIMIT_AS, &memory);
            TProfile profile(path.string());
            if (profile.ReadString("velquist", "Top", "200") != "200") return 2;
            if (profile.WriteString("velquist", "Top", "5")) return 3;
            return profile.ErrorText().empty() ? 4 : 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fs::symlink_status(path).type(), type); // left as it was
    }
    // Exactly at the bound the file is still read.
    fs::remove_all(path);
    WriteFile(path, oversize.substr(0, TProfile::MaxFileSize));
    EXPECT_EQ(TProfile(path.string()).ReadString("velquist", "Top", "200"), "7");
}
