// Where the settings file is read and written, for program files whose name
// holds dots, and the file saved by earlier versions under the name without
// its last "." part.
#include "mainwindow/SettingsLocation.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace {

// A fresh pair of folders, one for the program and one for the configuration. QTemporaryDir
// deletes them at the end of each case, so files made for one case cannot be found by the next.
struct Folders {
    QTemporaryDir root;
    std::string App() const { return root.filePath("app").toStdString(); }
    std::string Config() const { return root.filePath("config").toStdString(); }
    Folders() {
        QDir(root.path()).mkpath("app");
        // Made in advance because opening a file for writing does not create the folders above it.
        QDir(root.path()).mkpath("config/velquist");
    }
};

// Makes an empty file, as only its presence matters to the lookup. A failed assertion leaves this
// function but not the test that called it.
void Touch(const std::string& Path) {
    QFile f(QString::fromStdString(Path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(SettingsLocation, WholeFileNameAndTheEarlierName) {
    struct Case {
        const char* What;
        const char* Program;
        std::vector<std::string> Existing; // relative to the temporary folder
        // The section always matches the file's own name without .ini, so loading an earlier file
        // also means looking for the earlier section.
        std::string Save, SaveSection, Load, LoadSection;
    };
    const Case cases[] = {
        {"plain name",
         "velquist",
         {},
         "app/velquist.ini",
         "velquist",
         "app/velquist.ini",
         "velquist"},
        {"dotted name, no file yet",
         "velquist-1.7.0.4",
         {},
         "app/velquist-1.7.0.4.ini",
         "velquist-1.7.0.4",
         "app/velquist-1.7.0.4.ini",
         "velquist-1.7.0.4"},
        {"file of an earlier version beside the program",
         "velquist-1.7.0.4",
         {"app/velquist-1.7.0.ini"},
         "app/velquist-1.7.0.4.ini",
         "velquist-1.7.0.4",
         "app/velquist-1.7.0.ini",
         "velquist-1.7.0"},
        {"file of an earlier version in the configuration folder",
         "velquist-1.7.0.4",
         {"config/velquist/velquist-1.7.0.ini"},
         "app/velquist-1.7.0.4.ini",
         "velquist-1.7.0.4",
         "config/velquist/velquist-1.7.0.ini",
         "velquist-1.7.0"},
        {"both: the current name wins",
         "velquist-1.7.0.4",
         {"app/velquist-1.7.0.ini", "app/velquist-1.7.0.4.ini"},
         "app/velquist-1.7.0.4.ini",
         "velquist-1.7.0.4",
         "app/velquist-1.7.0.4.ini",
         "velquist-1.7.0.4"},
        {"name ending in a dot part",
         "velquist.bin",
         {"app/velquist.ini"},
         "app/velquist.bin.ini",
         "velquist.bin",
         "app/velquist.ini",
         "velquist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Folders f;
        const std::string base = f.root.path().toStdString() + "/";
        for (const std::string& e : c.Existing) Touch(base + e);
        // No program file is created; the path alone decides.
        const std::string program = f.App() + "/" + c.Program;
        const TSettingsLocation save = SettingsLocationFor(program, f.Config());
        EXPECT_EQ(save.FileName, base + c.Save);
        EXPECT_EQ(save.Section, c.SaveSection);
        const TSettingsLocation load = SettingsToLoadFor(program, f.Config());
        EXPECT_EQ(load.FileName, base + c.Load);
        EXPECT_EQ(load.Section, c.LoadSection);
    }
}

// A program file in a system folder keeps its settings in the configuration
// folder even for a user who could write beside it (root); a copy of the same
// tree elsewhere keeps them beside it.
TEST(SettingsLocation, SystemFoldersKeepSettingsInTheConfigurationFolder) {
    // System folders count only from the root of the path. The same /usr/bin below a temporary
    // folder is an ordinary folder, and its settings stay beside the program.
    struct Case {
        std::string Program;
        bool System;
    };
    QTemporaryDir root;
    const std::string copy = root.path().toStdString();
    const Case cases[] = {
        {"/usr/bin/velquist", true},
        {"/usr/local/bin/velquist", true},
        {"/bin/velquist", true},
        {"/sbin/velquist", true},
        {"/opt/velquist/velquist", true},
        {"/opt/quenlor/velquist/bin/velquist", true},
        {copy + "/usr/bin/velquist", false},
        {copy + "/opt/velquist", false},
        {copy + "/usrbin/velquist", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        // Cuts at the last slash, so /usr/bin/velquist gives /usr/bin.
        const std::string folder = c.Program.substr(0, c.Program.rfind('/'));
        // Only the ordinary folders are created, since settings can be kept beside a program only
        // in a folder that exists. The system paths are left untouched.
        if (!c.System) QDir().mkpath(QString::fromStdString(folder));
        const std::string config = copy + "/config";
        const TSettingsLocation save = SettingsLocationFor(c.Program, config);
        const TSettingsLocation load = SettingsToLoadFor(c.Program, config);
        // Without any file present, loading and saving must agree on one place.
        const std::string expected =
            c.System ? config + "/velquist/velquist.ini" : folder + "/velquist.ini";
        EXPECT_EQ(save.FileName, expected);
        EXPECT_EQ(load.FileName, expected);
        EXPECT_EQ(save.Section, "velquist");
    }
}

// The window of a program file named velquist-1.7.0.4 reads the settings an
// earlier version saved as velquist-1.7.0.ini and saves them under its own name.
TEST(SettingsLocation, WindowReadsTheEarlierFileAndSavesUnderTheWholeName) {
    QTemporaryDir dir;
    {
        // The inner block closes the file, and so writes out its buffer, before the form reads it.
        QFile f(dir.filePath("velquist-1.7.0.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[velquist-1.7.0]\nLedsNumbers=25\nRmsLevel=1\n");
    }
    TSimulatedWave wave{{"Microphone"}, {"Speakers"}};
    TForm1 form(wave, dir.filePath("velquist-1.7.0.4"));
    // 25 is not the default of 40, so the value can only have come from the earlier file.
    EXPECT_EQ(form.LedCount, 25);
    EXPECT_TRUE(form.RmsLevel1->isChecked());
    form.Saveconfig1->trigger();
    QFile saved(dir.filePath("velquist-1.7.0.4.ini"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The saved file carries the section of the new name; were the earlier one copied over, the
    // next start would look for a section that is not there.
    EXPECT_TRUE(text.startsWith("[velquist-1.7.0.4]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nLedsNumbers=25\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nRmsLevel=1\n")) << text.constData();
    form.close();
}

} // namespace
