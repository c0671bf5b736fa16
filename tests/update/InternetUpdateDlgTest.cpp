// The update window against a real HTTP server on 127.0.0.1 and real program
// files in a temporary folder: every outcome of the step sequence. The
// window's message boxes, the program start and the application's end are
// answered and recorded by the tests (TUpdateHooks).
#include "update/InternetUpdateDlg.h"
#include "FileContents.h"
#include "WithoutFilePrivileges.h"
#include "tests/support/TestHttpServer.h"
#include "update/DownloadProgress.h"
#include "update/StepIcons.h"
#include "update/UpdateSignature.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of the statement, so the server or the window
// reads the whole text as soon as the call returns.
void WriteAll(const fs::path& Path, const std::string& Data) {
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Data;
}

// The texts go into the XML unescaped, so callers pass names and addresses without markup
// characters. The date is fixed at 2026-03-01, which is why that date stands in the expected
// captions below.
std::string Manifest(const std::string& Version, const std::string& FileName,
                     const std::string& Name = "velquist") {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<QUENLOR>\n"
           "  <PROGRAM NAME=\"" +
           Name + "\">\n    <VERSION>" + Version + "</VERSION>\n    <FILENAME>" + FileName +
           "</FILENAME>\n    <DATETIME>2026-03-01</DATETIME>\n  </PROGRAM>\n</QUENLOR>\n";
}

// A step line as a test sees it: its text and the index of its icon in the window's ImageList1,
// where 0 is under way, 1 done and 2 failed. The defaulted comparison needs both to match, and the
// text exactly, spaces included.
struct Line {
    std::string Caption;
    int Icon;
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this operator by argument lookup and prints caption and icon when a comparison
// fails, instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& Out, const Line& L) {
    return Out << "{\"" << L.Caption << "\", " << L.Icon << "}";
}

// Reads the window's list back into comparable values. An item holds just a QIcon, so the icon's
// index is recovered by comparing cache keys, which are equal for copies of one icon.
std::vector<Line> Lines(const TFormInternetUpdate& Form) {
    std::vector<Line> lines;
    for (int i = 0; i < Form.ListView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = Form.ListView1->topLevelItem(i);
        // Stays -1 when the item's icon is none of the three. No expected line has that value, so
        // a missing or foreign icon fails the comparison.
        int icon = -1;
        for (int k = 0; k < 3; ++k)
            if (item->icon(0).cacheKey() == Form.ImageList1[k].cacheKey()) icon = k;
        lines.push_back({item->text(0).toStdString(), icon});
    }
    return lines;
}

// Gives each test its own folder with the installed program under "app" and the served files under
// "www", a new key pair and a running server. The hooks of the window write into the members here,
// so a window must be destroyed before the fixture; the tests keep it in a local variable for
// that.
class InternetUpdate : public ::testing::Test {
protected:
    // The order counts: Publish needs the "www" folder and the secret key, and the server is given
    // a folder that already exists. A failing copy throws and so fails the test before its body
    // runs.
    void SetUp() override {
        // The process id and the test name keep test programs that run side by side out of each
        // other's folders. What an earlier run left under the same name is removed before the
        // folders are made.
        Dir = fs::temp_directory_path() /
              ("vq-update-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir / "app");
        fs::create_directories(Dir / "www");
        P = Dir / "app" / "velquist";
        N = Dir / "app" / "velquist.new";
        O = Dir / "app" / "velquist.1.7.0.4.old";
        fs::copy_file(VQ_FIXTURE_DIR "/vq_fixture_program", P);
        // A known mode, so that a test can check that the file is still executable after a
        // replacement or a failed one.
        fs::permissions(P, fs::perms(0755));
        // Taken from the copy, not the fixture file, as the reference for every later check that
        // the program is unchanged. A test that puts another file at P must read it again.
        OldProgram = ReadAll(P);
        // Public goes into the window's settings and Secret signs what Publish puts on the server,
        // so a file signed here passes the window's signature check.
        GenerateSigningKeys(Public, Secret);
        // The release 1.7.0.5, signed by the maker.
        Release = Publish("velquist-1.7.0.5", VQ_FIXTURE_DIR "/vq_fixture_next_release", true);
        Server = std::make_unique<TTestHttpServer>((Dir / "www").string());
        Host = Server->Host();
    }
    void TearDown() override {
        // The server stops before the folder it serves is deleted.
        Server.reset();
        fs::remove_all(Dir);
    }

    // Copies a program file to the server's folder, signed or not; its contents.
    std::string Publish(const std::string& Name, const fs::path& From, bool Sign,
                        const TSecretKey* Key = nullptr) {
        const fs::path to = Dir / "www" / Name;
        fs::copy_file(From, to, fs::copy_options::overwrite_existing);
        std::string error;
        if (Sign) {
            // Without a key of its own the file is signed with the fixture's Secret, which matches
            // the Public key of the window. Passing another secret key gives a well-formed
            // signature that the window must reject.
            EXPECT_TRUE(AppendFileSignature(to, Key ? *Key : Secret, error)) << error;
        }
        // Read after signing, so the result includes the appended signature. The installed program
        // is compared with these bytes, which means the signature stays in the file.
        return ReadAll(to);
    }

    void PublishManifest(const std::string& Text) { WriteAll(Dir / "www" / "Update.xml", Text); }

    // A window for P that talks to the test server; its hooks record.
    std::unique_ptr<TFormInternetUpdate> MakeForm() {
        // Construction already starts Timer1, but its event needs a running event loop, so a test
        // can still change settings, limits or hooks before the sequence begins.
        auto form = std::make_unique<TFormInternetUpdate>();
        form->ProgramFile = QString::fromStdString(P.string());
        // Host is a copy of the server's address, so it can still be used after the server object
        // is gone.
        form->Settings = TUpdateSettings{Host, Public};
        // The question is recorded first, then OnConfirm runs, then the answer is given. OnConfirm
        // therefore acts at a known point: the offer is on screen and the download has not begun.
        form->Hooks.Confirm = [this](QWidget*, const QString& Text) {
            Confirms.push_back(Text.toStdString());
            if (OnConfirm) OnConfirm();
            return ConfirmAnswer;
        };
        form->Hooks.Inform = [this](QWidget*, const QString& Text) {
            Informs.push_back(Text.toStdString());
        };
        form->Hooks.Warn = [this](QWidget*, const QString& Text) {
            Warnings.push_back(Text.toStdString());
        };
        // Reports a successful start without running anything, so the sequence goes on to its end.
        form->Hooks.StartProgram = [this](const QString& Program) {
            Started.push_back(Program.toStdString());
            return true;
        };
        // Counts the request to end the application; really ending it would take the test program
        // down.
        form->Hooks.Terminate = [this] { ++Terminated; };
        return form;
    }

    // Shows the window and runs its timer event, as its first timer tick would.
    std::unique_ptr<TFormInternetUpdate> Run() {
        auto form = MakeForm();
        form->show();
        // Called directly instead of waiting for the tick. The call returns when the whole
        // sequence has ended, because the window handles its events itself during transfers, so
        // the tests can look at the final state at once.
        form->Timer1Timer();
        return form;
    }

    // Nothing changed: P as it was, no N, no O, nothing started.
    void ExpectProgramUntouched() {
        // P, N and O are read at the time of the call, so a test that moves the program to another
        // place must set all three for this check to look there.
        EXPECT_EQ(ReadAll(P), OldProgram);
        EXPECT_FALSE(fs::exists(N));
        EXPECT_FALSE(fs::exists(O));
        EXPECT_TRUE(Started.empty());
        EXPECT_TRUE(Informs.empty());
        EXPECT_EQ(Terminated, 0);
    }

    // The installed program, the file the download is written to beside it, and the name the
    // replaced program is kept under.
    fs::path Dir, P, N, O;
    std::string OldProgram, Release;
    TPublicKey Public;
    TSecretKey Secret;
    std::unique_ptr<TTestHttpServer> Server;
    std::string Host;

    // What the confirmation hook returns; false stands for a user who declines the offer.
    bool ConfirmAnswer = true;
    // Empty unless a test sets it. Used to schedule a click or a close that then arrives while the
    // download runs.
    std::function<void()> OnConfirm;
    // Texts in the order they came. They add up over several windows in one test, so loops that
    // check them exactly clear them first.
    std::vector<std::string> Confirms, Informs, Warnings, Started;
    int Terminated = 0;
};

const Line Contacted{"Contact update server", 1};
const Line EntryFound{"Update version : velquist 1.7.0.5 (2026-03-01)", 1};
// Two spaces stand before the colon here, while the line for an unreadable version has one. The
// comparison is exact, so both spellings must be kept as the window writes them.
const Line CurrentRead{"Current version  : velquist 1.7.0.4", 1};
const Line Offered{"Update velquist 1.7.0.4 to 1.7.0.5 (2026-03-01) ?", 1};

TEST_F(InternetUpdate, Design) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Quenlor Internet update");
    EXPECT_EQ(form->size(), QSize(317, 192));
    EXPECT_EQ(form->ListView1->geometry(), QRect(5, 5, 306, 156));
    EXPECT_TRUE(form->ListView1->isHeaderHidden());
    EXPECT_EQ(form->ListView1->columnWidth(0), 302);
    EXPECT_EQ(form->Button1->geometry(), QRect(235, 165, 75, 25));
    EXPECT_EQ(form->Button1->text(), "Cancel");
    // The timer runs from construction on, before the window is shown; showing it is not what
    // starts the sequence.
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 100);

    // The step icons: a blue globe, a green tick in a white box, a red disc with a white cross.
    const QImage globe = StepIconPixmap(StepUnderWay).toImage();
    const QImage tick = StepIconPixmap(StepDone).toImage();
    const QImage cross = StepIconPixmap(StepFailed).toImage();
    for (const QImage* i : {&globe, &tick, &cross}) EXPECT_EQ(i->size(), QSize(16, 16));
    // The colours are tested by the distance between channels at one sample point, not by exact
    // values, so a slight change of shade passes but a wrong or missing shape does not. White and
    // the transparent corner are compared exactly.
    const QColor sea = globe.pixelColor(3, 6);
    EXPECT_GT(sea.blue(), sea.red() + 60);
    EXPECT_EQ(globe.pixelColor(0, 0).alpha(), 0);
    const QColor green = tick.pixelColor(7, 11);
    EXPECT_GT(green.green(), green.red() + 80);
    EXPECT_EQ(tick.pixelColor(12, 12), QColor(Qt::white));
    const QColor red = cross.pixelColor(3, 8);
    EXPECT_GT(red.red(), red.green() + 150);
    EXPECT_EQ(cross.pixelColor(8, 8), QColor(Qt::white));
}

TEST_F(InternetUpdate, SignedNewerReleaseReplacesTheProgram) {
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    // A file already stands at the name the old program is to be kept under. It must be replaced
    // and must not block the update; the check of O further down shows that.
    WriteAll(O, "left over from an earlier update");
    auto form = Run();
    const auto lines = Lines(*form);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], Contacted);
    EXPECT_EQ(lines[1], EntryFound);
    EXPECT_EQ(lines[2], CurrentRead);
    EXPECT_EQ(lines[3], Offered);
    const auto size = std::int64_t(Release.size());
    // The finished caption has received and total size equal. It is built with the window's own
    // text function because the size of the signed fixture is not fixed.
    EXPECT_EQ(lines[4], (Line{DownloadProgressText(size, size).toStdString(), 1}));
    EXPECT_EQ(lines[5], (Line{"Update files", 1}));
    EXPECT_EQ(form->Button1->text(), "Close");

    // The question repeats the caption of the fourth line under the window's title, so both must
    // change together.
    EXPECT_EQ(Confirms, std::vector<std::string>{"Quenlor Internet update\n" + Offered.Caption});
    EXPECT_EQ(Informs, std::vector<std::string>{"Successful Update"});
    EXPECT_EQ(Started, std::vector<std::string>{P.string()});
    EXPECT_EQ(Terminated, 1);
    EXPECT_TRUE(Warnings.empty());

    // Byte for byte the published file, signature included, under the old name and with the old
    // mode. The former program is kept in O, and N is gone because it became P.
    EXPECT_EQ(ReadAll(P), Release);
    EXPECT_EQ(fs::status(P).permissions(), fs::perms(0755));
    EXPECT_EQ(ReadAll(O), OldProgram);
    EXPECT_FALSE(fs::exists(N));
    // One request for the manifest and one for the file, in that order: the program is not fetched
    // a second time.
    EXPECT_EQ(Server->Requests(), (std::vector<std::string>{"/Update.xml", "/velquist-1.7.0.5"}));
}

TEST_F(InternetUpdate, UnreachableServer) {
    // The server's port once it has stopped: nothing listens there.
    Server.reset();
    auto form = Run();
    EXPECT_EQ(Lines(*form), (std::vector<Line>{{"Contact update server : !NO ACCESS!", 2}}));
    EXPECT_EQ(form->Button1->text(), "Close");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Confirms.empty());
    ExpectProgramUntouched();
    // Escape answers for the button.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), TFormInternetUpdate::mrCancel);
}

TEST_F(InternetUpdate, ManifestTooLarge) {
    // A valid manifest followed by as many spaces as the limit allows, so it is over the limit by
    // exactly its own length. Its content would pass, which leaves the size as the reason for the
    // stop.
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")) +
                    std::string(TFormInternetUpdate::ManifestMaxBytes, ' '));
    auto form = Run();
    EXPECT_EQ(Lines(*form), (std::vector<Line>{{"Contact update server : !TOO LARGE!", 2}}));
    ExpectProgramUntouched();
}

// Both cases end before the question. An equal version counts as a good result with the done icon,
// while a missing entry is a failure; the program name is compared with its letter case.
TEST_F(InternetUpdate, ChecksThatStopTheSequence) {
    struct Case {
        const char* What;
        std::string Manifest;
        std::vector<Line> Lines;
    };
    const Case cases[] = {
        {"same version",
         Manifest("1.7.0.4", Server->Url("velquist-1.7.0.5")),
         {Contacted,
          {"Update version : velquist 1.7.0.4 (2026-03-01)", 1},
          CurrentRead,
          {"No need update", 1}}},
        {"entry in another letter case",
         Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5"), "Velquist"),
         {Contacted, {"No update version : velquist", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        PublishManifest(c.Manifest);
        auto form = Run();
        EXPECT_EQ(Lines(*form), c.Lines);
        EXPECT_EQ(form->Button1->text(), "Close");
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(Confirms.empty());
    ExpectProgramUntouched();
    // The server's record covers the windows of both cases, so neither run asked for the program
    // file.
    for (const std::string& path : Server->Requests()) EXPECT_EQ(path, "/Update.xml");
}

TEST_F(InternetUpdate, UnreadableCurrentVersionIsOfferedAnUpdate) {
    // A program file from which the window reads no version. OldProgram is read again, since P now
    // has other contents.
    fs::copy_file(VQ_FIXTURE_DIR "/vq_fixture_plain", P, fs::copy_options::overwrite_existing);
    OldProgram = ReadAll(P);
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    ConfirmAnswer = false;
    auto form = Run();
    const auto lines = Lines(*form);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], (Line{"Current version : velquist ?.?.?.?", 2}));
    // The unknown version is put in as an empty text, which leaves two spaces before "to". The
    // update is offered all the same: the window cannot tell that the program is current.
    EXPECT_EQ(lines[3], (Line{"Update velquist  to 1.7.0.5 (2026-03-01) ? canceled", 2}));
}

TEST_F(InternetUpdate, RefusedConfirmationClosesTheWindow) {
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    ConfirmAnswer = false;
    auto form = Run();
    EXPECT_EQ(Lines(*form),
              (std::vector<Line>{
                  Contacted, EntryFound, CurrentRead, {Offered.Caption + " canceled", 2}}));
    EXPECT_EQ(Confirms.size(), 1u);
    // Unlike the stops by a check or a failure, which leave the window open with a Close button, a
    // refusal closes it with no further click.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), TFormInternetUpdate::mrCancel);
    ExpectProgramUntouched();
    EXPECT_EQ(Server->Requests(), std::vector<std::string>{"/Update.xml"});
}

TEST_F(InternetUpdate, CancelDuringTheDownload) {
    // A file that takes seconds to arrive.
    WriteAll(Dir / "www" / "big", std::string(300000, 'b'));
    PublishManifest(Manifest("1.7.0.5", Server->Url("slow/big")));
    TFormInternetUpdate* window = nullptr;
    // Captured by reference because the window is made after this line; the pointer is set by the
    // time the question comes. The 400 ms start at the question, so the click lands within the
    // slow transfer.
    OnConfirm = [&] { QTimer::singleShot(400, window->Button1, &QPushButton::click); };
    auto form = MakeForm();
    window = form.get();
    form->show();
    form->Timer1Timer();
    const auto lines = Lines(*form);
    ASSERT_EQ(lines.size(), 5u);
    // The icon of a cancelled step stays at under way: the download neither finished nor failed.
    // The caption checks below make sure that the click came after the first block and before the
    // last.
    EXPECT_EQ(lines[4].Icon, 0);
    EXPECT_TRUE(lines[4].Caption.starts_with("Download : ")) << lines[4];
    EXPECT_NE(lines[4].Caption, "Download") << "no block arrived before the Cancel";
    EXPECT_FALSE(lines[4].Caption.starts_with("Download : 100%")) << lines[4];
    EXPECT_TRUE(form->Cancelled);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), TFormInternetUpdate::mrCancel);
    ExpectProgramUntouched();
}

TEST_F(InternetUpdate, CloseBoxDuringTheDownloadLetsTheUpdateFinish) {
    PublishManifest(Manifest("1.7.0.5", Server->Url("slow/velquist-1.7.0.5")));
    TFormInternetUpdate* window = nullptr;
    // The close box is not a Cancel: the request to close arrives during the transfer, the
    // sequence runs to its end with Cancelled still false, and the window goes away afterwards.
    OnConfirm = [&] { QTimer::singleShot(150, window, &QWidget::close); };
    auto form = MakeForm();
    window = form.get();
    form->show();
    form->Timer1Timer();
    EXPECT_EQ(Lines(*form).back(), (Line{"Update files", 1}));
    EXPECT_FALSE(form->Cancelled);
    EXPECT_EQ(ReadAll(P), Release);
    EXPECT_EQ(Started.size(), 1u);
    EXPECT_FALSE(form->isVisible()); // closed once the sequence returned
}

// Every file here arrives whole, and the refusal comes from the checks after the download. The
// reason must read the same in the step line, in RefusalReason and in the message box.
TEST_F(InternetUpdate, RefusedFilesAreExplainedAndNotInstalled) {
    TPublicKey otherPublic;
    TSecretKey otherSecret;
    GenerateSigningKeys(otherPublic, otherSecret);
    std::string tampered = Release;
    // One bit of one byte in the middle is flipped. The length stays the same, so the size cannot
    // give the change away.
    tampered[tampered.size() / 2] ^= 0x20;
    WriteAll(Dir / "www" / "tampered", tampered);
    Publish("unsigned", VQ_FIXTURE_DIR "/vq_fixture_next_release", false);
    Publish("other-key", VQ_FIXTURE_DIR "/vq_fixture_next_release", true, &otherSecret);
    // This file and the older release below carry a valid signature of the maker, so they pass
    // that check and must be stopped by the product name and the version found in the file.
    Publish("other-product", VQ_FIXTURE_DIR "/vq_fixture_other_product", true);
    Publish("velquist-1.7.0.3", VQ_FIXTURE_DIR "/vq_fixture_older_release", true);
    WriteAll(Dir / "www" / "page.html", "<html>Moved</html>");

    const std::string notSigned = "the file is not signed by the maker";
    const std::string badSignature =
        "the file's signature is not the maker's, or the file was changed after signing";
    struct Case {
        const char* What;
        std::string Version, File, Reason;
        // False runs the window without a public key. Even a correctly signed release is then
        // refused, since nothing can be checked.
        bool WithKey = true;
    };
    const Case cases[] = {
        {"tampered", "1.7.0.5", "tampered", badSignature},
        {"unsigned", "1.7.0.5", "unsigned", notSigned},
        {"signed with another key", "1.7.0.5", "other-key", badSignature},
        {"another product", "1.7.0.5", "other-product", "the file is not a Velquist program file"},
        {"not the version offered", "1.7.0.6", "velquist-1.7.0.5",
         "the file is version 1.7.0.5, not the offered 1.7.0.6"},
        {"a signed older build offered as newer", "1.7.0.5", "velquist-1.7.0.3",
         "the file is version 1.7.0.3, not the offered 1.7.0.5"},
        {"a program built without a public key", "1.7.0.5", "velquist-1.7.0.5",
         "this program has no key of the maker to check files with", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Cleared for each case, because the warnings are compared as a whole list and those of
        // the earlier cases would still be in it.
        Warnings.clear();
        PublishManifest(Manifest(c.Version, Server->Url(c.File)));
        auto form = MakeForm();
        if (!c.WithKey) form->Settings.PublicKey.reset();
        form->show();
        form->Timer1Timer();
        const auto lines = Lines(*form);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[4], (Line{"Download refused: " + c.Reason, 2}));
        EXPECT_EQ(form->RefusalReason().toStdString(), c.Reason);
        EXPECT_EQ(Warnings,
                  std::vector<std::string>{
                      "The new program file was refused and not installed: " + c.Reason + "."});
        EXPECT_EQ(form->Button1->text(), "Close");
        ExpectProgramUntouched();
    }
}

// What went wrong with a transfer, in the step line: a page instead of the
// file, a transfer cut short, a server that goes silent or drips.
struct TransferCase {
    const char* What;
    std::string Path; // on the test server
    // Joined to the server's host for the manifest test and given to Url for the download test, so
    // one table serves both transfers.
    std::string Failure;
    // The whole time-out; libcurl notices a stall only once the bytes of the
    // last few seconds averaged below a byte a second.
    long TimeoutSeconds = 20;
};

// The path of the stalling case is a parameter because the two transfers should fall silent after
// different amounts: 100 for the small manifest, 1048576 for the program file. In the drip case
// two bytes a second stay above the stall limit of one, so the total time-out of 2 seconds has to
// end it.
std::vector<TransferCase> TransferFailures(std::string StalledPath) {
    return {
        {"missing", "missing", "not found (HTTP 404)"},
        {"server error", "status/500", "server error (HTTP 500)"},
        {"forbidden", "status/403", "refused (HTTP 403)"},
        {"cut short", "lie/30000", "the transfer stopped"},
        {"silent after its start", std::move(StalledPath), "the server went silent"},
        {"a byte every 0.5 s", "drip/1000", "the transfer took too long", 2},
    };
}

TEST_F(InternetUpdate, ManifestTransferFailuresAreNamed) {
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    for (const TransferCase& c : TransferFailures("stall/100")) {
        SCOPED_TRACE(c.What);
        auto form = MakeForm();
        // The manifest address is the host followed by "/Update.xml".
        form->Settings.ServerHost = Host + "/" + c.Path;
        form->TransferLimits.StallTimeoutSeconds = 1;
        form->ManifestTimeoutSeconds = c.TimeoutSeconds;
        const auto start = std::chrono::steady_clock::now();
        form->show();
        form->Timer1Timer();
        // Less than the 20 seconds of the default total time-out, so the silent case passes here
        // by its stall limit and not by running out the total time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(Lines(*form), (std::vector<Line>{{"Contact update server : " + c.Failure, 2}}));
        // Read whole: the captions, beside their icon, fit the column.
        const QTreeWidget& list = *form->ListView1;
        // Text, icon and 8 pixels more must fit the fixed column width. A longer failure text
        // would be cut off in the window, so new wordings are held to this limit too.
        EXPECT_LE(list.fontMetrics().horizontalAdvance(list.topLevelItem(0)->text(0)) +
                      list.iconSize().width() + 8,
                  list.columnWidth(0));
        EXPECT_EQ(form->Button1->text(), "Close");
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(Confirms.empty());
    ExpectProgramUntouched();
}

TEST_F(InternetUpdate, DownloadTransferFailuresAreNamed) {
    // Silent after 1 MB of the program file.
    for (const TransferCase& c : TransferFailures("stall/1048576")) {
        SCOPED_TRACE(c.What);
        // The manifest itself is good and names the failing address, so the four steps before the
        // download succeed and the failure stands in the fifth line.
        PublishManifest(Manifest("1.7.0.5", Server->Url(c.Path)));
        auto form = MakeForm();
        form->TransferLimits.StallTimeoutSeconds = 1;
        form->ProgramTimeoutSeconds = c.TimeoutSeconds;
        form->show();
        form->Timer1Timer();
        const auto lines = Lines(*form);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[4], (Line{"Download : " + c.Failure, 2}));
        // A failed transfer is told in the step line alone. Message boxes are for refused files
        // and for file errors on this computer.
        EXPECT_TRUE(Warnings.empty());
        EXPECT_EQ(form->Button1->text(), "Close");
        ExpectProgramUntouched();
    }
}

TEST_F(InternetUpdate, DownloadAddressThatCannotBeOpened) {
    // Nothing listens on port 1, so the connection is refused at once. The caption uses the same
    // words as an unreachable update server.
    PublishManifest(Manifest("1.7.0.5", "http://127.0.0.1:1/velquist-1.7.0.5"));
    auto form = Run();
    const auto lines = Lines(*form);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], (Line{"Download : !NO ACCESS!", 2}));
    EXPECT_EQ(form->Button1->text(), "Close");
    EXPECT_TRUE(form->isVisible());
    ExpectProgramUntouched();
}

TEST_F(InternetUpdate, UnwritableFolderIsToldBeforeAnythingIsFetched) {
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    // Without write permission on the folder no file in it can be created or renamed, whatever the
    // mode of the program file itself.
    fs::permissions(Dir / "app", fs::perms(0555));
    std::unique_ptr<TFormInternetUpdate> form;
    {
        // Mode bits do not hold back root, so the run takes place without that privilege. The
        // inner block ends it before the permissions are set back.
        TWithoutFilePrivileges user;
        form = Run();
    }
    // Restored before any check, since TearDown cannot delete the contents of a folder it may not
    // write to.
    fs::permissions(Dir / "app", fs::perms(0755));
    EXPECT_EQ(
        Lines(*form),
        (std::vector<Line>{{"Cannot update: no write access to " + (Dir / "app").string(), 2}}));
    EXPECT_EQ(form->Button1->text(), "Close");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Confirms.empty());
    EXPECT_TRUE(Server->Requests().empty());
    ExpectProgramUntouched();
}

TEST_F(InternetUpdate, DottedProgramNameFindsItsOwnEntry) {
    // The program file velquist-1.7.0.4 is the program "velquist-1.7.0.4",
    // not "velquist-1.7.0", whose entry comes first here.
    const fs::path dotted = Dir / "app" / "velquist-1.7.0.4";
    fs::rename(P, dotted);
    // Set before Run, because MakeForm takes the program's path from P. N and O still hold the
    // names for "velquist", so this test spells out its own paths.
    P = dotted;
    // Cutting the file name at its last dot would give "velquist-1.7.0" and match the first entry,
    // with version 9.9.9.9. The expected lines show that the whole file name is the key.
    PublishManifest("<QUENLOR>\n"
                    "<PROGRAM NAME=\"velquist-1.7.0\"><VERSION>9.9.9.9</VERSION>"
                    "<FILENAME>" +
                    Server->Url("unsigned") +
                    "</FILENAME></PROGRAM>\n"
                    "<PROGRAM NAME=\"velquist-1.7.0.4\"><VERSION>1.7.0.5</VERSION>"
                    "<FILENAME>" +
                    Server->Url("velquist-1.7.0.5") +
                    "</FILENAME>"
                    "<DATETIME>2026-03-01</DATETIME></PROGRAM>\n</QUENLOR>\n");
    auto form = Run();
    const auto lines = Lines(*form);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], (Line{"Update version : velquist-1.7.0.4 1.7.0.5 (2026-03-01)", 1}));
    EXPECT_EQ(lines[2], (Line{"Current version  : velquist-1.7.0.4 1.7.0.4", 1}));
    EXPECT_EQ(lines[5], (Line{"Update files", 1}));
    EXPECT_EQ(ReadAll(P), Release);
    // The kept name is the whole program name, then the version, then "old". Here the number
    // appears twice: once from the file name and once from the version read.
    EXPECT_EQ(ReadAll(Dir / "app" / "velquist-1.7.0.4.1.7.0.4.old"), OldProgram);
    EXPECT_FALSE(fs::exists(Dir / "app" / "velquist-1.7.0.4.new"));
    EXPECT_EQ(Started, std::vector<std::string>{P.string()});
}

TEST_F(InternetUpdate, ProgramThatCannotBeRenamed) {
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    // A folder named like O: the program file cannot be renamed to it.
    fs::create_directories(O / "in-the-way");
    auto form = Run();
    const auto lines = Lines(*form);
    ASSERT_EQ(lines.size(), 6u);
    // The download and its checks succeeded; the failure belongs to the step after them. The
    // program must still be at P with its mode, and the new file must be gone.
    EXPECT_EQ(lines[4].Icon, 1);
    EXPECT_EQ(lines[5], (Line{"Update files", 2}));
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_NE(Warnings[0].find("Cannot rename \"" + P.string()), std::string::npos) << Warnings[0];
    EXPECT_EQ(ReadAll(P), OldProgram);
    EXPECT_EQ(fs::status(P).permissions(), fs::perms(0755));
    EXPECT_FALSE(fs::exists(N));
    EXPECT_TRUE(Started.empty());
    EXPECT_TRUE(Informs.empty());
    EXPECT_EQ(Terminated, 0);
    EXPECT_EQ(form->Button1->text(), "Close");
}

TEST_F(InternetUpdate, NewFileThatCannotBeWritten) {
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    // The same obstacle at the name of the new file. The failure now falls in the download step,
    // so there is no "Update files" line.
    fs::create_directories(N / "in-the-way");
    auto form = Run();
    const auto lines = Lines(*form);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].Icon, 2);
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_TRUE(Warnings[0].starts_with("Cannot write " + N.string())) << Warnings[0];
    EXPECT_EQ(form->Button1->text(), "Close");
    EXPECT_EQ(ReadAll(P), OldProgram);
    EXPECT_TRUE(Started.empty());
}

TEST_F(InternetUpdate, FullDiskIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system takes root";
    // The program in a file system of 64 kB, filled up beside it but for
    // nothing, or for a part of the new file (its writes then stop midway).
    const fs::path small = Dir / "small";
    fs::create_directories(small);
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    // Unmounts when the test body is left, also through a failed ASSERT, so before TearDown
    // deletes the folder; a mount point in use cannot be removed. The lazy detach works even while
    // a file there is still open.
    struct TUnmount {
        fs::path Where;
        ~TUnmount() { ::umount2(Where.c_str(), MNT_DETACH); }
    } unmount{small};
    fs::copy_file(P, small / "velquist");
    // All three paths move to the small file system, since the window works beside the program and
    // ExpectProgramUntouched reads them.
    P = small / "velquist";
    N = small / "velquist.new";
    O = small / "velquist.1.7.0.4.old";
    PublishManifest(Manifest("1.7.0.5", Server->Url("velquist-1.7.0.5")));
    // In bytes: with 0 the first write finds no room, with 8192 two pages of 4096 can be written
    // before the disk is full.
    for (const std::uintmax_t free : {0, 8192}) {
        SCOPED_TRACE(free);
        Warnings.clear();
        {
            std::ofstream filler(small / "filler", std::ios::binary | std::ios::trunc);
            const std::string page(4096, 'f');
            // Each page is flushed, so the full disk shows in the state of the stream right away
            // and ends the loop.
            while (filler.write(page.data(), std::streamsize(page.size())).flush()) {
            }
        }
        // Cutting the end off the filler gives back exactly the wanted space; with 0 the file
        // keeps its size.
        fs::resize_file(small / "filler", fs::file_size(small / "filler") - free);
        auto form = Run();
        const auto lines = Lines(*form);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[4].Icon, 2);
        EXPECT_EQ(Warnings, std::vector<std::string>{"Cannot write " + N.string() +
                                                     ": No space left on device"});
        EXPECT_EQ(form->Button1->text(), "Close");
        ExpectProgramUntouched();
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(small))
            left.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"filler", "velquist"}))
            << "no temporary file left";
    }
}

TEST_F(InternetUpdate, ProgressAfterEveryBlock) {
    // Two blocks of 513 bytes. After the first the caption shows 513 of 1026 bytes, 50% and
    // 513/1024 = 0.5 Ko; after the second 1026/1024 = 1.00 Ko.
    std::string data(1026, 'x');
    WriteAll(Dir / "www" / "two-blocks", data);
    auto form = MakeForm();
    // The transfer handles events, so a running timer could start the whole step sequence in the
    // middle of it.
    form->Timer1->stop(); // no step sequence here, only the transfer
    QTreeWidgetItem* line = form->AddStepLine("Download");
    std::vector<std::string> captions;
    // Records each change of the caption as it happens. The final text alone would not show
    // whether the line was updated between the blocks.
    QObject::connect(form->ListView1->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& Index) {
                         captions.push_back(Index.data().toString().toStdString());
                     });
    const fs::path target = Dir / "app" / "two-blocks";
    ASSERT_TRUE(form->DownloadToFile(Server->Url("two-blocks"), target.string(), line));
    // Set again after the final empty read, to the same text (no change to see).
    EXPECT_EQ(captions, (std::vector<std::string>{"Download : 50% (0.5 Ko/1.00 Ko)",
                                                  "Download : 100% (1.00 Ko/1.00 Ko)"}));
    EXPECT_EQ(line->text(0), "Download : 100% (1.00 Ko/1.00 Ko)");
    EXPECT_EQ(ReadAll(target), data);

    // Without a Content-Length: the size received, no percentage.
    captions.clear();
    // Writes to the same target again. With no total size known, the caption has nothing to divide
    // by and shows the received amount alone.
    ASSERT_TRUE(form->DownloadToFile(Server->Url("nolength/two-blocks"), target.string(), line));
    EXPECT_EQ(captions, (std::vector<std::string>{"Download : 0.5 Ko", "Download : 1.00 Ko"}));
    EXPECT_EQ(line->text(0), "Download : 1.00 Ko");

    // An address that cannot be opened writes nothing.
    fs::remove(target);
    EXPECT_FALSE(form->DownloadToFile("http://127.0.0.1:1/x", target.string(), line));
    EXPECT_FALSE(fs::exists(target));
}

// A measured run: the rate of a transfer in 513-byte blocks with events handled
// and the caption rebuilt after each block.
TEST_F(InternetUpdate, TransferRate) {
    std::string data(16 << 20, '\0');
    // The pattern repeats every 256 bytes but moves on by one every 4096: byte 0 is 0 and byte
    // 4096 is 1. A block lost or put in the wrong place is therefore likely to show in the
    // comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 4096);
    WriteAll(Dir / "www" / "large", data);
    auto form = MakeForm();
    form->Timer1->stop();
    QTreeWidgetItem* line = form->AddStepLine("Download");
    const fs::path target = Dir / "app" / "large";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(form->DownloadToFile(Server->Url("large"), target.string(), line));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Compared as a truth value, so that a failure does not print two texts of 16 MiB.
    EXPECT_TRUE(ReadAll(target) == data);
    EXPECT_TRUE(line->text(0).startsWith("Download : 100% ("));
    // The rate is printed and not tested, since it depends on the machine. The 16777216 bytes make
    // about 32704 blocks of 513 bytes.
    std::printf("16 MiB in %.2f s: %.1f MiB/s, %.0f blocks/s\n", seconds, 16 / seconds,
                double(data.size()) / 513 / seconds);
}

TEST_F(InternetUpdate, ShowInternetUpdateRunsTheWindowModally) {
    // The test program's own settings name 127.0.0.1:1, where nothing listens.
    std::vector<Line> seen;
    // ShowInternetUpdate returns when its window has closed, so the test cannot act after the
    // call. The timer is started before it and fires in the event loop of the modal window.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The window is created inside ShowInternetUpdate and not handed out, so it is looked for
        // among the application's top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TFormInternetUpdate*>(w);
            // Waits until the button reads "Close", that is until the sequence has ended. A click
            // before that would be a Cancel and leave an unfinished list.
            if (!form || !form->isVisible() || form->Button1->text() != "Close") continue;
            EXPECT_TRUE(form->isModal());
            // Copied before the click, because the window may be gone once the call has returned.
            seen = Lines(*form);
            form->Button1->click();
        }
    });
    poll.start(50);
    const int result = ShowInternetUpdate(nullptr, QString::fromStdString(P.string()));
    EXPECT_EQ(result, TFormInternetUpdate::mrCancel);
    EXPECT_EQ(seen, (std::vector<Line>{{"Contact update server : !NO ACCESS!", 2}}));
}

} // namespace
