// The check VerifyUpdateFile makes of a downloaded program file, on real
// signed program files: who signed it, which product, which version, and
// whether that version is newer than the running program's.
#include "update/UpdateFileCheck.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each row asks about one file and compares the exact refusal text. Most of the refused files are
// sound in the other respects, so the text shows which check turned them down.
TEST(UpdateFileCheck, VerifyUpdateFileRefusals) {
    const fs::path dir = fs::temp_directory_path() / ("vq-check-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The facts carry only the first public key. The second pair makes a signature that is
    // properly formed but belongs to someone else.
    TPublicKey key, otherKey;
    TSecretKey secret, otherSecret;
    GenerateSigningKeys(key, secret);
    GenerateSigningKeys(otherKey, otherSecret);
    // Copies a fixture program file, signed with Secret when given.
    const auto file = [&](const char* Name, const char* Fixture, const TSecretKey* Secret) {
        const fs::path to = dir / Name;
        // copy_file throws when the target exists, so each name may be used only once, in a folder
        // emptied beforehand. Signing the copy leaves the shared fixture untouched.
        fs::copy_file(fs::path(VQ_FIXTURE_DIR) / Fixture, to);
        std::string error;
        if (Secret) {
            EXPECT_TRUE(AppendFileSignature(to, *Secret, error)) << error;
        }
        return to.string();
    };
    const std::string newer = file("newer", "vq_fixture_next_release", &secret);  // 1.7.0.5
    const std::string equal = file("equal", "vq_fixture_program", &secret);       // 1.7.0.4
    const std::string older = file("older", "vq_fixture_older_release", &secret); // 1.7.0.3
    // Same build as the accepted file, so only the absent signature can be the reason for refusing
    // it.
    const std::string unsigned_ = file("unsigned", "vq_fixture_next_release", nullptr);
    const std::string otherSigner = file("other-key", "vq_fixture_next_release", &otherSecret);
    const std::string otherProduct = file("other-product", "vq_fixture_other_product", &secret);
    const std::string noVersion = file("plain", "vq_fixture_plain", &secret);

    struct Case {
        const char* What;
        std::string Path;
        // Offered is the version the file is expected to have, and Running that of the program
        // asking; an empty Running means unknown and skips the comparison of the two.
        const char* Offered;
        const char* Running;
        std::string Refusal; // empty: accepted
        bool WithKey = true;
    };
    const Case cases[] = {
        {"signed newer build", newer, "1.7.0.5", "1.7.0.4", ""},
        {"signed newer build, running version unknown", newer, "1.7.0.5", "", ""},
        {"signed older build offered as itself", older, "1.7.0.3", "1.7.0.4",
         "the file's version 1.7.0.3 is not newer than this program's 1.7.0.4"},
        {"signed equal build", equal, "1.7.0.4", "1.7.0.4",
         "the file's version 1.7.0.4 is not newer than this program's 1.7.0.4"},
        {"signed newer build on a newer program (1.7.0.10 > 1.7.0.5)", newer, "1.7.0.5", "1.7.0.10",
         "the file's version 1.7.0.5 is not newer than this program's 1.7.0.10"},
        {"signed older build offered as newer", older, "1.7.0.5", "1.7.0.4",
         "the file is version 1.7.0.3, not the offered 1.7.0.5"},
        {"unsigned", unsigned_, "1.7.0.5", "1.7.0.4", "the file is not signed by the maker"},
        {"signed with another key", otherSigner, "1.7.0.5", "1.7.0.4",
         "the file's signature is not the maker's, or the file was changed after signing"},
        {"another product", otherProduct, "1.7.0.5", "1.7.0.4",
         "the file is not a Velquist program file"},
        {"no version data", noVersion, "1.7.0.5", "1.7.0.4",
         "the file is not a Velquist program file"},
        {"missing", (dir / "missing").string(), "1.7.0.5", "1.7.0.4",
         "the downloaded file cannot be read"},
        {"program without the maker's key", newer, "1.7.0.5", "1.7.0.4",
         "this program has no key of the maker to check files with", false},
    };
    for (const Case& c : cases) {
        // Without a key the optional is empty, and even the file accepted in the first row must
        // then be refused.
        const TUpdateFileFacts facts{c.WithKey ? std::optional(key) : std::nullopt, "Velquist",
                                     c.Offered, c.Running};
        EXPECT_EQ(UpdateFileRefusal(c.Path, facts), c.Refusal) << c.What;
    }
    // Reached even after failed rows, since EXPECT does not end the test.
    fs::remove_all(dir);
}

} // namespace
