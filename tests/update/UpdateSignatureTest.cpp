// Signed program files: a signed program still runs and shows its version
// data; any change to the contents or the block, another key, or no block at
// all fails the check.
#include "update/UpdateSignature.h"
#include "FileContents.h"
#include "update/VersionCheck.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the data is written out before the
// next check opens the file; truncation keeps a shorter case from leaving the tail of a longer
// one.
void WriteAll(const fs::path& Path, const std::string& Data) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Data;
}

// Gives each test its own copy of the fixture program and a fresh key pair, since the tests
// rewrite the file. The process id in the folder name keeps test processes running side by side
// apart.
class UpdateSignature : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("vq-sig-" + std::to_string(::getpid()));
        fs::create_directories(Dir);
        Program = Dir / "velquist";
        fs::copy_file(VQ_FIXTURE_DIR "/vq_fixture_program", Program,
                      fs::copy_options::overwrite_existing);
        GenerateSigningKeys(Public, Secret);
    }
    void TearDown() override { fs::remove_all(Dir); }

    fs::path Dir, Program;
    TPublicKey Public;
    TSecretKey Secret;
};

TEST_F(UpdateSignature, SignedProgramVerifiesRunsAndKeepsItsVersionData) {
    EXPECT_EQ(CheckFileSignature(Program, Public), TSignatureCheck::Unsigned);
    const auto before = fs::file_size(Program);
    std::string error;
    ASSERT_TRUE(AppendFileSignature(Program, Secret, error)) << error;
    EXPECT_EQ(fs::file_size(Program), before + SignatureBlockSize);
    EXPECT_TRUE(HasSignatureBlock(Program));
    EXPECT_EQ(CheckFileSignature(Program, Public), TSignatureCheck::Valid);

    std::string version;
    EXPECT_TRUE(GetFileVersionText(Program, version));
    EXPECT_EQ(version, "1.7.0.4");
    const int status = std::system(Program.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Signed once only.
    EXPECT_FALSE(AppendFileSignature(Program, Secret, error));
    EXPECT_NE(error.find("already signed"), std::string::npos) << error;
}

TEST_F(UpdateSignature, EveryChangeFailsTheCheck) {
    std::string error;
    ASSERT_TRUE(AppendFileSignature(Program, Secret, error)) << error;
    const std::string signed_ = ReadAll(Program);
    // The offset of the block's first byte: block - 1 is the last byte of the program, and block +
    // 8 and block + 40 lie inside the block.
    const std::size_t block = signed_.size() - SignatureBlockSize;

    struct Case {
        const char* What;
        std::string Data;
        TSignatureCheck Check;
    };
    // Changes the lowest bit of one byte in a fresh copy, so the size stays the same and no case
    // builds on another.
    const auto flip = [&](std::size_t At) {
        std::string d = signed_;
        d[At] = char(d[At] ^ 0x01);
        return d;
    };
    // Changed contents or a changed signature leave a block that is still recognised, hence
    // BadSignature. A changed length field, end marker or file size means that no block is
    // recognised, hence Unsigned, even where only the first program byte was dropped.
    const Case cases[] = {
        {"first byte", flip(0), TSignatureCheck::BadSignature},
        {"a byte in the middle", flip(block / 2), TSignatureCheck::BadSignature},
        {"last program byte", flip(block - 1), TSignatureCheck::BadSignature},
        {"signature", flip(block + 40), TSignatureCheck::BadSignature},
        {"length field", flip(block + 8), TSignatureCheck::Unsigned},
        {"end marker", flip(signed_.size() - 1), TSignatureCheck::Unsigned},
        {"a byte appended", signed_ + "x", TSignatureCheck::Unsigned},
        {"cut short", signed_.substr(0, signed_.size() - 1), TSignatureCheck::Unsigned},
        {"program bytes removed", signed_.substr(1), TSignatureCheck::Unsigned},
        {"empty", "", TSignatureCheck::Unsigned},
    };
    for (const Case& c : cases) {
        WriteAll(Program, c.Data);
        EXPECT_EQ(CheckFileSignature(Program, Public), c.Check) << c.What;
    }

    // The last case left the file empty; with the intact signed file back, only the foreign key
    // can make the check fail.
    WriteAll(Program, signed_);
    TPublicKey other;
    TSecretKey otherSecret;
    GenerateSigningKeys(other, otherSecret);
    EXPECT_EQ(CheckFileSignature(Program, other), TSignatureCheck::BadSignature);
    EXPECT_EQ(CheckFileSignature((Dir / "missing").string(), Public), TSignatureCheck::Unreadable);
    EXPECT_EQ(CheckFileSignature(Dir.string(), Public), TSignatureCheck::Unreadable);
}

TEST(UpdateSignatureKeys, HexText) {
    TPublicKey pub;
    TSecretKey sec;
    GenerateSigningKeys(pub, sec);
    const std::string hex = KeyToHex(pub);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(PublicKeyFromHex(hex), pub);
    EXPECT_EQ(PublicKeyFromHex("  " + hex + "\n"), pub);
    EXPECT_EQ(SecretKeyFromHex(KeyToHex(sec)), sec);
    // Empty, one digit short, one too many, a character that is no hex digit, and the other kind
    // of key: each is refused, while blanks around a good key are accepted.
    for (const std::string& bad :
         {std::string(), hex.substr(1), hex + "0", hex.substr(0, 63) + "g", KeyToHex(sec)})
        EXPECT_EQ(PublicKeyFromHex(bad), std::nullopt) << bad;
    EXPECT_EQ(SecretKeyFromHex(hex), std::nullopt);
}

} // namespace
