// Writing the new file N whole or not at all, and putting it in place: P becomes N with P's file
// mode and the old P is kept as O; when any rename or deletion fails, P is left or put back as it
// was and N is removed.
#include "update/FileReplacement.h"
#include "FileContents.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of its statement, so the data is written before the
// mode is set. Setting the mode explicitly is needed because creation is subject to the umask and
// an existing file keeps its old mode.
void WriteFile(const fs::path& Path, const std::string& Data, mode_t Mode) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Data;
    ::chmod(Path.c_str(), Mode);
}

mode_t ModeOf(const fs::path& Path) {
    struct stat st;
    ::stat(Path.c_str(), &st);
    // Drops the file type and keeps the permission and set-id bits, so a regular file of mode
    // 0100750 compares equal to 0750.
    return st.st_mode & 07777;
}

class FileReplacement : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test programs that run at the same time out of
        // each other's folder.
        Dir = fs::temp_directory_path() /
              ("vq-replace-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
        P = (Dir / "velquist").string();
        N = (Dir / "velquist.new").string();
        O = (Dir / "velquist.1.7.0.4.old").string();
        // P and N have different modes, so a check for 0750 shows that the mode came from the old
        // program and not from the new file.
        WriteFile(P, "old program", 0750);
        WriteFile(N, "new program", 0644);
    }
    void TearDown() override { fs::remove_all(Dir); }

    fs::path Dir;
    std::string P, N, O;
};

TEST_F(FileReplacement, NewFileIsWrittenWholeOrNotAtAll) {
    const std::string data(100000, 'n');
    EXPECT_EQ(WriteNewFile(N, data), "");
    EXPECT_EQ(ReadAll(N), data);
    // A folder in N's place: kept, with the reason named and no file left.
    fs::remove(N);
    fs::create_directories(fs::path(N) / "in-the-way");
    EXPECT_EQ(WriteNewFile(N, data), "Cannot write " + N + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(N));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), {}), 2) << "P and the folder N only";
    EXPECT_EQ(WriteNewFile((Dir / "gone" / "velquist.new").string(), data),
              "Cannot write " + (Dir / "gone" / "velquist.new").string() +
                  ": No such file or directory");
}

TEST_F(FileReplacement, NewFileTakesThePlaceOfTheProgram) {
    WriteFile(O, "left over from an earlier update", 0644);
    const TReplaceResult r = ReplaceProgramFile(P, N, O);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(ReadAll(P), "new program");
    EXPECT_EQ(ModeOf(P), 0750u);
    EXPECT_EQ(ReadAll(O), "old program");
    EXPECT_FALSE(fs::exists(N));
}

TEST_F(FileReplacement, ProgramThatCannotBeRenamedStaysAsItWas) {
    // A folder in the way of O: not a file to delete, and no rename target.
    fs::create_directories(fs::path(O) / "inside");
    const TReplaceResult r = ReplaceProgramFile(P, N, O);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(ReadAll(P), "old program");
    EXPECT_EQ(ModeOf(P), 0750u);
    EXPECT_FALSE(fs::exists(N));
    EXPECT_NE(r.Message.find("Cannot rename"), std::string::npos) << r.Message;
    EXPECT_NE(r.Message.find("not changed"), std::string::npos) << r.Message;
}

TEST_F(FileReplacement, MissingProgramFile) {
    fs::remove(P);
    const TReplaceResult r = ReplaceProgramFile(P, N, O);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(fs::exists(N));
    EXPECT_NE(r.Message.find("Cannot read the program file"), std::string::npos) << r.Message;
}

TEST_F(FileReplacement, EveryFailedStepLeavesOrPutsBackTheProgram) {
    // A case names the step that is refused and what must be left on disk afterwards.
    struct Case {
        const char* What;
        std::string FailRename; // "from>to", or empty
        std::string FailRemove; // path, or empty
        bool FailPutBack;       // the rename of O back to P fails too
        std::string Said;       // part of the message
        std::string OldHolds;   // what O holds afterwards ("" when absent)
    };
    const Case cases[] = {
        {"deleting a left-over O", "", O, false, "Cannot delete", "left over"},
        {"renaming P to O", P + ">" + O, "", false, "Cannot rename \"" + P, ""},
        {"renaming N to P", N + ">" + P, "", false, "Cannot rename \"" + N, ""},
        {"renaming N to P and putting P back", N + ">" + P, "", true, "kept as", "old program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each round alters the files, so all three are put back first. O is absent except in the
        // round that refuses its deletion.
        WriteFile(P, "old program", 0750);
        WriteFile(N, "new program", 0644);
        fs::remove(O);
        if (c.FailRemove == O) WriteFile(O, "left over", 0644);
        const TFileOps& system = SystemFileOps();
        // A refused call returns an error number without touching the disk, and any other call
        // really happens, so the files checked below are the true result of the steps that ran.
        // The key "from>to" picks out one rename: refusing N to P still lets P move to O first.
        const TFileOps failing{[&](const std::string& From, const std::string& To) {
                                   if (From + ">" + To == c.FailRename) return EACCES;
                                   if (c.FailPutBack && From == O && To == P) return EIO;
                                   return system.Rename(From, To);
                               },
                               [&](const std::string& Path) {
                                   return Path == c.FailRemove ? EACCES : system.Remove(Path);
                               }};
        const TReplaceResult r = ReplaceProgramFile(P, N, O, failing);
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Message.find(c.Said), std::string::npos) << r.Message;
        EXPECT_FALSE(fs::exists(N));
        // With the way back refused too, P is gone and the old program survives only as O, which
        // is why the message has to say where it is kept.
        if (c.FailPutBack) {
            EXPECT_FALSE(fs::exists(P));
        } else {
            EXPECT_EQ(ReadAll(P), "old program");
            EXPECT_EQ(ModeOf(P), 0750u);
        }
        // An absent O reads as an empty string, so one column of the table covers both outcomes.
        EXPECT_EQ(fs::exists(O) ? ReadAll(O) : "", c.OldHolds);
    }
}

} // namespace
