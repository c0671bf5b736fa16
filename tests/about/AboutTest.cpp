// The about box: its design, and OpenDlg on program files made by the build
// with their version data complete, partial or absent.
#include "QtPrinters.h"
#include "about/APropos.h"
#include "about/AboutDlg.h"
#include "about/AboutPictures.h"
#include "about/ByteSize.h"
#include "about/FileFacts.h"
#include "about/MinimizeName.h"
#include "about/URLLink.h"

#include "UrlCatcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The tests drive the box through TAPropos: SetFilename names a program file, OpenDlg reads it
// into the form's labels and enters a modal loop, and a timer started beforehand looks at the box
// and presses its button from inside that loop. Texts are copied out during the loop and compared
// after it. AboutForm() gives access to the form even while it is hidden, so helpers can put old
// text into the labels before an open and read what became of it. File names are resolved under
// VQ_FIXTURE_DIR.
QString Fixture(const char* Name) {
    return QStringLiteral(VQ_FIXTURE_DIR "/") + QString::fromLatin1(Name);
}

// Both flags stay false when the timer callback never ran, which is how a refused open is
// reported.
struct OpenResult {
    bool Shown = false;
    bool Modal = false;
};

// Runs OpenDlg. When it shows the box, Inspect runs inside the box's modal loop
// and then "Ok" closes it; when it does not, no loop runs and Inspect neither.
OpenResult OpenDlgAndInspect(TAPropos& APropos, const std::function<void(TAbout*)>& Inspect = {}) {
    OpenResult result;
    QTimer timer;
    timer.setSingleShot(true);
    // The lambda captures result, APropos and Inspect by reference; the timer is a local declared
    // after result, so it is gone before any of them.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TAbout* form = APropos.AboutForm();
        result.Shown = form->isVisible();
        result.Modal = QApplication::activeModalWidget() == form;
        if (Inspect) Inspect(form);
        // Without this click OpenDlg would not return and the test would hang. It is skipped if
        // Inspect has already closed the box.
        if (form->isVisible()) QTest::mouseClick(form->Button1, Qt::LeftButton);
    });
    // A zero timeout fires only once an event loop runs. Started before the blocking OpenDlg, it
    // therefore fires inside the box's own loop.
    timer.start(0);
    APropos.OpenDlg();
    // A timer still pending here means that OpenDlg ran no loop; stopping it keeps the callback
    // from running after the fact.
    timer.stop();
    EXPECT_FALSE(APropos.AboutForm()->isVisible()); // "Ok" closed it
    return result;
}

// The order fixes the indexes used in the expected lists: 3 is Label4, 5 is Label6 and 6 is
// URLLink1. Label7 and Label10 are left out because they hold the path and the date with size,
// which tests compare separately.
QStringList VersionLabels(TAbout* F) {
    return {F->Label1->text(),   F->Label2->text(), F->Label3->text(),
            F->Label4->text(),   F->Label5->text(), F->Label6->text(),
            F->URLLink1->text(), F->Label8->text(), F->Label9->text()};
}

// Puts a marker in the same nine labels that VersionLabels reads, so that a label emptied by
// OpenDlg can be told from one it never touched.
void FillLabels(TAbout* F) {
    // The cast gives all the list's elements one type, without which the braced list does not
    // compile.
    for (QLabel* l : {F->Label1, F->Label2, F->Label3, F->Label4, F->Label5, F->Label6, F->Label8,
                      F->Label9, static_cast<QLabel*>(F->URLLink1)})
        l->setText(QStringLiteral("old"));
}

// Needs an icon in Image1: a null pixmap gives a null image with no pixel to read, so the test
// without an icon checks isNull() instead.
QRgb IconPixel(TAbout* F, int X, int Y) {
    return F->Image1->pixmap().toImage().pixel(X, Y);
}

// The order of the members matters: APropos takes the address of Owner, and Form is asked from
// APropos, so each must be constructed after the one it uses.
struct AboutFixture : ::testing::Test {
    QWidget Owner; // the main window
    TAPropos APropos{&Owner};
    TAbout* Form = APropos.AboutForm();
    void Open(const char* Name) { APropos.SetFilename(Fixture(Name)); }
};

} // namespace

// Builds the form without TAPropos, so the values compared are those its constructor leaves,
// before any program file is read.
TEST(AboutDesign, ControlsFontsAndPlaces) {
    TAbout form;
    EXPECT_EQ(form.windowTitle(), "A Propos");
    EXPECT_EQ(form.objectName(), "About");
    // Equal minimum and maximum sizes keep the user from resizing the box.
    EXPECT_EQ(form.minimumSize(), QSize(410, 280));
    EXPECT_EQ(form.maximumSize(), QSize(410, 280));
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_FALSE(form.CanUpdate());

    // Pixels and Bold count only when Family is set; rows with nullptr must match the whole font
    // of the form instead.
    struct Place {
        QWidget* Control;
        QRect Rect;
        const char* Family; // nullptr: the form's font
        int Pixels;
        bool Bold;
    };
    // Rectangles are x, y, width, height. Some overlap by design: Label1 covers y 1 to 24 while
    // Label2 starts at 17, and both lie over the banner in Image2.
    const Place places[] = {
        {form.Image2, {0, 0, 411, 77}, nullptr, 0, false},
        {form.Image1, {16, 16, 32, 32}, nullptr, 0, false},
        {form.Label1, {80, 1, 326, 24}, "Trebuchet MS", 19, true},
        {form.Label2, {80, 17, 326, 59}, "Haettenschweiler", 48, true},
        {form.Label3, {80, 88, 326, 16}, "Arial", 13, false},
        {form.Label4, {80, 104, 326, 16}, "Arial", 13, false},
        {form.Label5, {80, 120, 326, 15}, "Arial", 12, false},
        {form.Label6, {80, 136, 326, 15}, "Arial", 12, false},
        {form.Label8, {80, 152, 326, 15}, "Arial", 12, false},
        {form.Label9, {80, 168, 326, 15}, "Arial", 12, false},
        {form.Label7, {80, 190, 326, 15}, nullptr, 0, false},
        {form.Label10, {80, 205, 326, 15}, nullptr, 0, false},
        {form.Bevel1, {80, 223, 326, 3}, nullptr, 0, false},
        {form.Image3, {80, 230, 16, 16}, nullptr, 0, false},
        {form.UpdateButton, {80, 250, 155, 25}, nullptr, 0, false},
        {form.Button1, {330, 250, 75, 25}, nullptr, 0, false},
    };
    for (const auto& p : places) {
        // The top edge names the row in a failure message; only the two buttons share one, 250.
        SCOPED_TRACE(p.Rect.top());
        EXPECT_EQ(p.Control->geometry(), p.Rect);
        if (p.Family) {
            EXPECT_EQ(p.Control->font().family(), p.Family);
            EXPECT_EQ(p.Control->font().pixelSize(), p.Pixels);
            EXPECT_EQ(p.Control->font().bold(), p.Bold);
        } else {
            EXPECT_EQ(p.Control->font(), form.font());
        }
        if (auto* label = qobject_cast<QLabel*>(p.Control)) {
            EXPECT_FALSE(label->autoFillBackground()); // transparent over the banner
        }
    }
    EXPECT_EQ(form.Button1->text(), "Ok");
    EXPECT_TRUE(form.Button1->isDefault());
    EXPECT_EQ(form.UpdateButton->text(), "Internet Update");

    // The banner: white with a blue band along its bottom edge; the logo: transparent corners.
    const QImage banner = form.Image2->pixmap().toImage();
    // One sample near the top and one at y = 74, inside the band at the foot of the 77-pixel-high
    // banner.
    EXPECT_EQ(banner.pixel(300, 10), qRgb(255, 255, 255));
    EXPECT_EQ(banner.pixel(200, 74), qRgb(0x1c, 0x3f, 0x94));
    EXPECT_EQ(qAlpha(form.Image3->pixmap().toImage().pixel(0, 0)), 0);

    // The web link: Arial 12 px, blue; underlined while hovered; hand cursor.
    EXPECT_EQ(form.URLLink1->pos(), QPoint(100, 230));
    EXPECT_EQ(form.URLLink1->font().family(), "Arial");
    EXPECT_EQ(form.URLLink1->font().pixelSize(), 12);
    EXPECT_EQ(form.URLLink1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Copying the normal font and changing the underline alone shows that the two fonts differ in
    // nothing else.
    QFont hover = form.URLLink1->font();
    hover.setUnderline(true);
    EXPECT_EQ(form.URLLink1->FocusFont(), hover);
    EXPECT_EQ(form.URLLink1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(form.URLLink1->AutoSize());
}

TEST(AboutDesign, UpdateButtonOnlyWhenUpdatesAreOffered) {
    QWidget owner;
    TAPropos apropos(&owner);
    EXPECT_FALSE(apropos.CanUpdate());
    // Going back to false checks that an offer can also be withdrawn, not just made.
    for (bool can : {false, true, false}) {
        apropos.SetCanUpdate(can);
        EXPECT_EQ(apropos.AboutForm()->CanUpdate(), can);
        // A child counts as visible only while its window is shown, so the button can be tested
        // only between show() and hide(). show() runs no modal loop.
        apropos.AboutForm()->show();
        EXPECT_EQ(apropos.AboutForm()->UpdateButton->isVisible(), can);
        apropos.AboutForm()->hide();
    }
    // The name reaches the form's ProgramFile() from SetFilename alone, without OpenDlg.
    apropos.SetFilename(QStringLiteral("/opt/velquist/velquist"));
    EXPECT_EQ(apropos.AboutForm()->ProgramFile(), "/opt/velquist/velquist");
}

TEST_F(AboutFixture, ProgramFileFillsTheBoxAndOpensTheWebLink) {
    // Must exist before the link is clicked, or the address would go to the desktop's browser.
    UrlCatcher catcher;
    Open("vq_fixture_program");
    QStringList labels;
    QString label7, label10;
    const auto result = OpenDlgAndInspect(APropos, [&](TAbout* f) {
        labels = VersionLabels(f);
        label7 = f->Label7->text();
        label10 = f->Label10->text();
        QTest::mouseClick(f->URLLink1, Qt::LeftButton);
    });
    EXPECT_TRUE(result.Shown);
    EXPECT_TRUE(result.Modal);
    // The empty strings at indexes 5, 7 and 8 stand for Label6, Label8 and Label9, which this
    // file's version data leaves blank.
    EXPECT_EQ(labels, QStringList({"Quenlor", "Velquist", "Velquist stereo level meter",
                                   "Version 1.0 (Build 1.7.0.4)", "Copyright (C) Quenlor", "",
                                   "www.quenlor.example", "", ""}));
    EXPECT_EQ(catcher.Opened, QStringList{"http://www.quenlor.example/"});

    // The path is fitted to 316 pixels, 10 less than the 326-pixel width of Label7.
    EXPECT_EQ(label7,
              MinimizeName(Fixture("vq_fixture_program"), QFontMetrics(Form->Label7->font()), 316));
    // The size of the built program is not known in advance, so the expected text is computed from
    // the file itself.
    const QString size = FormatByteSize(QFile(Fixture("vq_fixture_program")).size(), FileSizeUnits);
    EXPECT_EQ(label10,
              DateTimeToStr(FileDateTimeOf(Fixture("vq_fixture_program"))) + " (" + size + ")");
    // The comparison above uses the program's own formatting functions, so this pattern checks the
    // shape independently: a date text, then a size such as "(15.9 Ko)" with either decimal
    // separator.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\S.* \(\d+[.,]\d+ Ko\)$)")).match(label10).hasMatch())
        << label10.toStdString();

    // The program icon in Image1.
    const QImage icon = ProgramIcon(32);
    // Two separate points are compared, the centre and one near the lower edge, so a plain or
    // misplaced picture is unlikely to pass.
    EXPECT_EQ(IconPixel(Form, 16, 16), icon.pixel(16, 16));
    EXPECT_EQ(IconPixel(Form, 10, 26), icon.pixel(10, 26));
}

TEST_F(AboutFixture, SizeAndPathOfALargeFileInADeepFolder) {
    QTemporaryDir dir;
    const QString deep = dir.path() + "/Programs/Quenlor/Velquist/Releases/Current/bin";
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = deep + "/velquist";
    ASSERT_TRUE(QFile::copy(Fixture("vq_fixture_program"), path));
    QFile f(path);
    // 626688 is 612 * 1024, which gives the round "612.0 Ko" expected below.
    ASSERT_TRUE(f.resize(626688)); // bytes after the section headers change nothing
    APropos.SetFilename(path);
    QString label4, label7, label10;
    OpenDlgAndInspect(APropos, [&](TAbout* form) {
        label4 = form->Label4->text();
        label7 = form->Label7->text();
        label10 = form->Label10->text();
    });
    // The version text must be the same as for the original file, although the copy has another
    // length.
    EXPECT_EQ(label4, "Version 1.0 (Build 1.7.0.4)");
    // Label10 uses the default locale, so either decimal separator is accepted.
    EXPECT_TRUE(label10.endsWith(" (612.0 Ko)") || label10.endsWith(" (612,0 Ko)"))
        << label10.toStdString();
    // The length of the temporary folder's path varies between machines, so the test accepts each
    // stage of shortening that still has an ellipsis.
    EXPECT_TRUE(label7.startsWith("/.../") || label7.startsWith(".../")) << label7.toStdString();
    EXPECT_TRUE(label7.endsWith("/bin/velquist") || label7.endsWith(".../velquist"));
    EXPECT_LE(QFontMetrics(Form->Label7->font()).horizontalAdvance(label7), 316);
}

TEST_F(AboutFixture, NothingShownWithoutAFileOrAWindowAsOwner) {
    // A missing file, an empty name and a folder must all be refused.
    for (const QString& name : {Fixture("missing"), QString(), QString(VQ_FIXTURE_DIR)}) {
        APropos.SetFilename(name);
        FillLabels(Form);
        EXPECT_FALSE(OpenDlgAndInspect(APropos).Shown);
        // The "old" texts must be gone: a refused open still empties the labels.
        EXPECT_EQ(VersionLabels(Form), QStringList(9, QString()));
    }

    // The program file used here opens normally under a top-level widget, so a refusal can come
    // only from the owner: one is no widget at all, the other is a widget inside a window.
    QObject notAWidget;
    QWidget window;
    QWidget child(&window);
    for (QObject* owner : {&notAWidget, static_cast<QObject*>(&child)}) {
        TAPropos apropos(owner);
        apropos.SetFilename(Fixture("vq_fixture_program"));
        FillLabels(apropos.AboutForm());
        EXPECT_FALSE(OpenDlgAndInspect(apropos).Shown);
        EXPECT_EQ(VersionLabels(apropos.AboutForm()), QStringList(9, QString()));
    }
}

TEST_F(AboutFixture, PartialVersionData) {
    // The member Fixture does not hide the helper function outside this struct, so
    // Fixture(c.Fixture) below still builds the path.
    struct Case {
        const char* Fixture;
        bool Shown;
        QStringList Labels;
    };
    // 300 characters, to show that a long value reaches its label uncut.
    const QString longValue = QString("0123456789").repeated(30);
    const QStringList program = {"Quenlor",
                                 "Velquist",
                                 "Velquist stereo level meter",
                                 "Version 1.0 (Build 1.7.0.4)",
                                 "Copyright (C) Quenlor",
                                 "",
                                 "www.quenlor.example",
                                 "",
                                 ""};
    QStringList noProductVersion = program;
    // Index 3 is Label4. Without a product version the text before the build number is empty, but
    // the space in front of the bracket stays.
    noProductVersion[3] = " (Build 1.7.0.4)";
    QStringList longComments = program;
    longComments[5] = longValue;
    // Nine empty labels go with both outcomes: the first two files still show the box, while the
    // next two are refused. That is why Shown is listed apart from the texts.
    const Case cases[] = {
        {"vq_fixture_plain", true, QStringList(9, QString())},
        {"vq_fixture_no_version_data", true, QStringList(9, QString())},
        {"vq_fixture_no_root", false, QStringList(9, QString())},
        {"vq_fixture_no_translation", false, QStringList(9, QString())},
        {"vq_fixture_no_product_version", true, noProductVersion},
        {"vq_fixture_long_value", true, longComments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fixture);
        Open(c.Fixture);
        FillLabels(Form);
        // FillLabels leaves Label7 alone, so the path of the previous case has to be removed here.
        Form->Label7->clear();
        QStringList labels;
        QString label7;
        const auto result = OpenDlgAndInspect(APropos, [&](TAbout* f) {
            labels = VersionLabels(f);
            label7 = f->Label7->text();
        });
        EXPECT_EQ(result.Shown, c.Shown);
        // A shown box is judged by the texts copied inside its loop. For a refused one Inspect
        // never ran and labels is empty, so the form itself is read.
        if (c.Shown) {
            EXPECT_EQ(labels, c.Labels);
            EXPECT_EQ(label7,
                      MinimizeName(Fixture(c.Fixture), QFontMetrics(Form->Label7->font()), 316));
        } else {
            EXPECT_EQ(VersionLabels(Form), c.Labels);
        }
    }
}

TEST_F(AboutFixture, EachOpenReplacesTheIcon) {
    const QImage program = ProgramIcon(32);
    Open("vq_fixture_program");
    OpenDlgAndInspect(APropos);
    EXPECT_EQ(IconPixel(Form, 16, 16), program.pixel(16, 16));
    // Read after the box has closed, which leaves its texts in place.
    const QStringList first = VersionLabels(Form);

    Open("vq_fixture_other_icon");
    OpenDlgAndInspect(APropos);
    // Centre and corner are both red, so no part of the earlier icon shows through at either
    // point.
    EXPECT_EQ(IconPixel(Form, 16, 16), qRgb(255, 0, 0));
    EXPECT_EQ(IconPixel(Form, 0, 0), qRgb(255, 0, 0));

    Open("vq_fixture_program"); // the same file again: same texts, its icon back
    OpenDlgAndInspect(APropos);
    EXPECT_EQ(IconPixel(Form, 16, 16), program.pixel(16, 16));
    EXPECT_EQ(VersionLabels(Form), first);

    Open("vq_fixture_no_icon");
    EXPECT_TRUE(OpenDlgAndInspect(APropos).Shown);
    // A file without an icon must clear Image1 rather than leave the icon of the program opened
    // before it.
    EXPECT_TRUE(Form->Image1->pixmap().isNull());
}

TEST_F(AboutFixture, OpenWhileShowingRefreshesWithoutASecondLoop) {
    Open("vq_fixture_program");
    // Shown directly, so the form is visible without a modal loop. If OpenDlg entered one now,
    // nothing would close it and the test would hang.
    Form->show();
    APropos.OpenDlg(); // returns at once: the box is already up
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->Label2->text(), "Velquist");
    Form->hide();
}

TEST_F(AboutFixture, InternetUpdateAsksForTheUpdateWindow) {
    APropos.SetCanUpdate(true);
    Open("vq_fixture_program");
    // The spy stores signal arguments as QVariant, which needs the pointer type to be registered.
    qRegisterMetaType<QWidget*>();
    QSignalSpy spy(&APropos, &TAPropos::InternetUpdateRequested);
    bool buttonShown = false;
    OpenDlgAndInspect(APropos, [&](TAbout* f) {
        // Has to be read inside the loop, because the button is no longer visible once the box has
        // closed.
        buttonShown = f->UpdateButton->isVisible();
        QTest::mouseClick(f->UpdateButton, Qt::LeftButton);
    });
    EXPECT_TRUE(buttonShown);
    ASSERT_EQ(spy.size(), 1);
    // The signal carries the about form as its window argument, followed by the full path of the
    // program file.
    EXPECT_EQ(spy[0][0].value<QWidget*>(), Form);
    EXPECT_EQ(spy[0][1].toString(), Fixture("vq_fixture_program"));
}
