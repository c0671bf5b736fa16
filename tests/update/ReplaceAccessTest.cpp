// Whether the program file can be replaced, asked before any download: real
// folders and files with real permissions (see WithoutFilePrivileges.h).
#include "update/ReplaceAccess.h"
#include "WithoutFilePrivileges.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder holding app/velquist, the program file to ask about. The process
// id in the name keeps test processes running side by side apart.
class ReplaceAccess : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("vq-access-" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "app");
        P = Dir / "app" / "velquist";
        std::ofstream(P) << "program";
    }
    void TearDown() override {
        // The order matters: an immutable file cannot be deleted, and an ordinary user cannot
        // delete anything from a folder set to 0555. Both must be undone before remove_all. When
        // the file is missing the first call just returns false.
        SetImmutable(P, false);
        fs::permissions(Dir / "app", fs::perms(0755));
        fs::remove_all(Dir);
    }
    // Sets or clears the immutable mark; false where the file system has none.
    static bool SetImmutable(const fs::path& Path, bool On) {
        // Reads the present flags, changes the one bit and writes them back, so the file's other
        // flags survive. The result is also false when the process lacks the privilege to change
        // this mark.
        const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = On ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    std::size_t FilesInFolder() const {
        return std::size_t(std::distance(fs::directory_iterator(Dir / "app"), {}));
    }

    fs::path Dir, P;
};

TEST_F(ReplaceAccess, WritableFolderAndFile) {
    TWithoutFilePrivileges user;
    EXPECT_EQ(ProgramReplaceProblem(P), "");
    EXPECT_EQ(FilesInFolder(), 1u); // the probe files are gone
}

TEST_F(ReplaceAccess, ReasonsInPlainWords) {
    const std::string folder = (Dir / "app").string();
    struct Case {
        const char* What;
        // Runs as the preparation of one row, with the test's full rights, before they are dropped
        // for the question itself.
        std::function<bool()> Arrange; // false: not possible here, skipped
        std::string Problem;
    };
    const Case cases[] = {
        {"folder without write access",
         [&] {
             fs::permissions(Dir / "app", fs::perms(0555));
             return true;
         },
         "no write access to " + folder},
        {"program file of another user in a sticky folder",
         [&] {
             // In a sticky folder everyone may create files, but only the owner of the file or of
             // the folder may rename or delete one. That is why the folder is given away too: its
             // owner could still replace the file.
             fs::permissions(Dir / "app", fs::perms(01777));
             // Only root can give files away; as root both belong to nobody.
             return ::geteuid() == 0 && ::chown(P.c_str(), 65534, 65534) == 0 &&
                    ::chown(folder.c_str(), 65534, 65534) == 0;
         },
         P.string() + " belongs to another user"},
        {"program file marked immutable", [&] { return SetImmutable(P, true); },
         P.string() + " is marked as unchangeable"},
        {"program file missing",
         [&] {
             fs::remove(P);
             return true;
         },
         P.string() + " is not a file that can be replaced"},
        {"program path that is a folder",
         [&] {
             fs::remove(P);
             fs::create_directory(P);
             return true;
         },
         P.string() + " is not a file that can be replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The framework calls these two only once per test, so they are repeated here to give each
        // row a fresh folder, free of the permissions the previous row set.
        TearDown();
        SetUp();
        if (!c.Arrange()) {
            std::printf("skipped here: %s\n", c.What);
            continue;
        }
        {
            // The inner block ends the restriction before the lines below restore the folder and
            // clear the mark, which may need the rights back.
            TWithoutFilePrivileges user;
            EXPECT_EQ(ProgramReplaceProblem(P.string()), c.Problem);
        }
        fs::permissions(Dir / "app", fs::perms(0755));
        SetImmutable(P, false);
        // At most one and not exactly one, because the row with the missing file leaves the folder
        // empty.
        EXPECT_LE(FilesInFolder(), 1u) << "a probe file was left behind";
    }
}

} // namespace
