/*
 * Runs an Internet update inside a small dialog: a timer started by the constructor leads to
 * RunSteps, which takes the steps in order and shows each as a line with an icon. The sequence
 * runs on the GUI thread within one timer event, and the download code pumps events so that the
 * window keeps responding. Button and key handlers therefore only set flags while it runs;
 * Cancelled stops transfers, and Timer1Timer acts on the close and terminate requests once
 * RunSteps has returned. Messages, the restart and the exit go through TUpdateHooks, so they can
 * be substituted.
 */
#include "update/InternetUpdateDlg.h"

#include "platform/inet/InetRequest.h"
#include "platform/versioninfo/VersionInfo.h"
#include "update/DownloadProgress.h"
#include "update/FileReplacement.h"
#include "update/ManifestReader.h"
#include "update/ReplaceAccess.h"
#include "update/UpdateFileCheck.h"
#include "update/UpdateLog.h"
#include "update/UpdatePaths.h"
#include "update/VersionCheck.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <unistd.h>

namespace {

QString FromUtf8(const std::string& Text) {
    return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

// Manifest values are 8-bit text, taken byte for byte.
std::string ManifestText(const std::string& Value) {
    // Latin-1 gives every byte a character, so this cannot fail and the result is valid UTF-8: the
    // byte E9 becomes the two bytes C3 A9.
    return QString::fromLatin1(Value.data(), qsizetype(Value.size())).toStdString();
}

// An address as logged: without user names, passwords or query.
QByteArray LoggedAddress(const std::string& Address) {
    return QUrl(FromUtf8(Address))
        .toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
        .toUtf8();
}

const char* ErrorText(TInetError Error) {
    switch (Error) {
    case TInetError::None:
        return "none";
    case TInetError::BadAddress:
    case TInetError::NoAccess:
        return "!NO ACCESS!";
    case TInetError::TooLarge:
        return "!TOO LARGE!";
    case TInetError::Stalled:
        return "the server went silent";
    case TInetError::TimedOut:
        return "the transfer took too long";
    case TInetError::Failed:
        return "the transfer stopped";
    case TInetError::Abandoned:
        return "given up";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new enumerator is not handled.
    return "?";
}

// Redirect statuses (3xx) that reach this point count as failures too.
bool IsSuccess(long HttpStatus) {
    return HttpStatus >= 200 && HttpStatus < 300;
}

// Paths go to the system calls in the file name encoding Qt uses, which need not be the encoding
// of displayed text.
std::string LocalPath(const QString& Path) {
    return QFile::encodeName(Path).toStdString();
}

} // namespace

TUpdateHooks TUpdateHooks::Standard() {
    TUpdateHooks hooks;
    hooks.Confirm = [](QWidget* Parent, const QString& Text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), Text,
                        QMessageBox::Ok | QMessageBox::Cancel, Parent);
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok;
    };
    hooks.Inform = [](QWidget* Parent, const QString& Text) {
        QMessageBox::information(Parent, QStringLiteral("Information"), Text);
    };
    hooks.Warn = [](QWidget* Parent, const QString& Text) {
        // Also on the standard error, for the user's logs; the texts name
        // files, versions and reasons, never keys or file contents.
        qWarning().noquote() << "velquist: update:" << Text;
        QMessageBox::warning(Parent, QStringLiteral("Error"), Text);
    };
    hooks.StartProgram = [](const QString& Program) {
        return QProcess::startDetached(Program, QStringList());
    };
    // Queued, so quit runs only when control is back in an event loop and the handler that asked
    // for it has finished.
    hooks.Terminate = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
    return hooks;
}

// Timer1 is already started here, but it cannot fire before an event loop runs, so a caller still
// has time to set ProgramFile between construction and exec().
TFormInternetUpdate::TFormInternetUpdate(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Settings(UpdateSettings()), Hooks(TUpdateHooks::Standard()) {
    setObjectName(QStringLiteral("FormInternetUpdate"));
    setWindowTitle(QStringLiteral("Quenlor Internet update"));
    setWindowIcon(UpdateWindowIcon());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(317, 192);

    // The array is indexed by TStepIcon, so the loop bound and the enumerators 0 to 2 must stay in
    // step.
    for (int i = 0; i < 3; ++i) ImageList1[i] = QIcon(StepIconPixmap(TStepIcon(i)));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(5, 5, 306, 156);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Description")});
    ListView1->setColumnWidth(0, 302);
    ListView1->header()->hide();
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setIconSize(QSize(16, 16));

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(235, 165, 75, 25);
    // In a dialog a push button is auto-default unless told otherwise, and Enter would then press
    // it and cancel the update.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TFormInternetUpdate::Button1Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFormInternetUpdate::Timer1Timer);
    Timer1->start();

    FormCreate();
}

TFormInternetUpdate::~TFormInternetUpdate() = default;

void TFormInternetUpdate::FormCreate() {
    Button1->setText(QStringLiteral("Cancel"));
}

// Centres the window on the available screen area only when it goes from hidden to shown, so a
// repeated call does not move a window the user has dragged.
void TFormInternetUpdate::setVisible(bool Visible) {
    if (Visible && !isVisible()) {
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    QDialog::setVisible(Visible);
}

// Leaves Cancelled alone: a close request by itself does not stop the steps. They run to their
// end, and Timer1Timer then closes the window.
void TFormInternetUpdate::RequestClose() {
    // While the sequence runs, the window closes once its event has returned.
    if (FRunning)
        FCloseRequested = true;
    else
        done(mrCancel);
}

void TFormInternetUpdate::Button1Click() {
    // Set before RequestClose so that a transfer under way sees it at its next check. After the
    // sequence has ended it has no effect, and the same button simply closes the window.
    Cancelled = true;
    RequestClose();
}

// QDialog also sends the window's close button here, so that way of closing is deferred like the
// others while the steps run.
void TFormInternetUpdate::reject() {
    RequestClose();
}

void TFormInternetUpdate::keyPressEvent(QKeyEvent* Event) {
    // QDialog would turn Escape into reject(), which does not set Cancelled. Handling it here
    // makes Escape act like the button.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        Button1Click();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// The steps do not return to the event loop between lines, so the list is repainted directly, and
// the short pause gives each line time to be seen. The item belongs to ListView1, and the pointer
// is valid until the list is cleared.
QTreeWidgetItem* TFormInternetUpdate::AddStepLine(const QString& Caption) {
    auto* line = new QTreeWidgetItem(ListView1, QStringList{Caption});
    line->setIcon(0, ImageList1[StepUnderWay]);
    ListView1->scrollToItem(line);
    ListView1->viewport()->repaint();
    QThread::msleep(100);
    return line;
}

void TFormInternetUpdate::SetStepIcon(QTreeWidgetItem* Line, TStepIcon Icon) {
    Line->setIcon(0, ImageList1[Icon]);
}

// Handed to the transfer as its idle callback: pending events are handled first, so a click on
// Cancel that is waiting in the queue already counts in the answer.
bool TFormInternetUpdate::Idle() {
    QCoreApplication::processEvents();
    return !Cancelled;
}

QString TFormInternetUpdate::TransferFailure() const {
    // Short enough for the window's fixed column after "Contact update server : ".
    if (FTransferError == TInetError::None && FHttpStatus != 0 && !IsSuccess(FHttpStatus)) {
        const QString what = FHttpStatus == 404 || FHttpStatus == 410 ? QStringLiteral("not found")
                             : FHttpStatus >= 500 ? QStringLiteral("server error")
                                                  : QStringLiteral("refused");
        return QStringLiteral("%1 (HTTP %2)").arg(what).arg(FHttpStatus);
    }
    return QString::fromLatin1(ErrorText(FTransferError));
}

// True means the data arrived or the transfer was given up, so callers must also look at Cancelled
// before using Stream. On false, FTransferError and FHttpStatus hold what TransferFailure needs.
bool TFormInternetUpdate::DownloadToStream(const std::string& Address, QByteArray& Stream,
                                           QTreeWidgetItem* ProgressLine, std::int64_t MaxBytes,
                                           long TimeoutSeconds) {
    const TInetIdle idle = [this] { return Idle(); };
    // A copy, so the two limits set for this transfer do not carry over to the next one.
    TInetLimits limits = TransferLimits;
    limits.MaxBytes = MaxBytes;
    limits.TransferTimeoutSeconds = TimeoutSeconds;
    TInetSession session(UserAgent);
    qCDebug(lcUpdate, "fetching %s", LoggedAddress(Address).constData());
    // Cleared first, or a transfer that fails before any response could be reported with the
    // status of the previous one.
    FHttpStatus = 0;
    auto request = session.OpenUrl(Address, limits, idle, FTransferError);
    // Cancelled while waiting for the response: read as a transfer that
    // stopped at once, with nothing received.
    if (!request) {
        qCInfo(lcUpdate, "%s not fetched: %s", LoggedAddress(Address).constData(),
               ErrorText(FTransferError));
        return FTransferError == TInetError::Abandoned;
    }

    FHttpStatus = request->StatusCode();
    // An unknown length becomes -1, for which the progress caption shows the received amount
    // without a percentage.
    const std::int64_t total = request->ContentLength().value_or(-1);
    qCDebug(lcUpdate, "%s: HTTP status %ld, %lld bytes announced",
            LoggedAddress(Address).constData(), FHttpStatus, static_cast<long long>(total));
    // An error page is no manifest and no program file.
    if (!IsSuccess(FHttpStatus)) {
        qCInfo(lcUpdate, "%s not fetched: %s", LoggedAddress(Address).constData(),
               qUtf8Printable(TransferFailure()));
        return false;
    }
    if (total > 0) Stream.reserve(qsizetype(total));
    std::int64_t received = 0;
    std::array<std::uint8_t, BlockSize> block;
    for (;;) {
        QCoreApplication::processEvents();
        if (Cancelled) break;
        block.fill(0);
        // A read of 0 bytes ends the loop both at the end of the data and after an error;
        // request->Error() below tells them apart. Only the n bytes read are appended, not the
        // whole block.
        const std::size_t n = request->Read(block.data(), block.size(), idle);
        Stream.append(reinterpret_cast<const char*>(block.data()), qsizetype(n));
        received += std::int64_t(n);
        if (ProgressLine) ProgressLine->setText(0, DownloadProgressText(received, total));
        QCoreApplication::processEvents();
        if (n == 0) break;
    }
    FTransferError = request->Error();
    qCInfo(lcUpdate, "%s: HTTP status %ld, %lld bytes received%s%s",
           LoggedAddress(Address).constData(), FHttpStatus, static_cast<long long>(received),
           FTransferError == TInetError::None ? "" : ", stopped: ",
           FTransferError == TInetError::None ? "" : ErrorText(FTransferError));
    // The part received before the limit was hit is dropped, so no caller can take it for a
    // complete file.
    if (FTransferError == TInetError::TooLarge) Stream.clear();
    return FTransferError == TInetError::None || FTransferError == TInetError::Abandoned;
}

bool TFormInternetUpdate::DownloadToStrings(const std::string& Address,
                                            std::vector<std::string>& Lines) {
    QByteArray stream;
    const bool arrived =
        DownloadToStream(Address, stream, nullptr, ManifestMaxBytes, ManifestTimeoutSeconds);
    // After a cancel Lines stays as the caller passed it, although the return value is still true.
    if (arrived && !Cancelled)
        Lines = SplitLines(std::string_view(stream.constData(), std::size_t(stream.size())));
    return arrived;
}

// The return value speaks for the transfer only. A failed write still returns true and is reported
// through FWriteError, which is cleared at the start so that it always belongs to this call.
bool TFormInternetUpdate::DownloadToFile(const std::string& Address, const std::string& FileName,
                                         QTreeWidgetItem* ProgressLine) {
    FWriteError.clear();
    QByteArray stream;
    const bool arrived =
        DownloadToStream(Address, stream, ProgressLine, ProgramMaxBytes, ProgramTimeoutSeconds);
    if (arrived && !Cancelled) {
        FWriteError = FromUtf8(WriteNewFile(
            FileName, std::string_view(stream.constData(), std::size_t(stream.size()))));
        if (FWriteError.isEmpty()) qCInfo(lcUpdate, "downloaded to %s", FileName.c_str());
    }
    return arrived;
}

// An empty reason means accepted. FOfferedVersion and FCurrentVersion are part of the check, so
// RunSteps has to fill both before calling this.
bool TFormInternetUpdate::VerifyUpdateFile(const std::string& FileName) {
    FRefusalReason = FromUtf8(UpdateFileRefusal(
        FileName, {Settings.PublicKey, ProductName, FOfferedVersion, FCurrentVersion}));
    if (FRefusalReason.isEmpty())
        qCInfo(lcUpdate, "%s: signature and version accepted", FileName.c_str());
    else
        qCInfo(lcUpdate, "%s refused: %s", FileName.c_str(), qUtf8Printable(FRefusalReason));
    return FRefusalReason.isEmpty();
}

void TFormInternetUpdate::Timer1Timer() {
    // The interval timer is stopped at once, so the sequence runs once per start. FRunning also
    // guards against a nested call, since the steps process events themselves.
    Timer1->stop();
    if (FRunning) return;
    FRunning = true;
    Cancelled = false;
    ListView1->clear();
    TreeView1.Clear();
    RunSteps();
    Button1->setText(QStringLiteral("Close"));
    FRunning = false;
    // Both requests wait until the steps have unwound and FRunning is false; closing or quitting
    // earlier would happen underneath code that still uses the list lines.
    if (FTerminateRequested) Hooks.Terminate();
    if (FCloseRequested) done(mrCancel);
}

// Each step that cannot go on marks its line and returns, and later steps rely on the results of
// earlier ones. The order also keeps the risk low: nothing is downloaded before the user agrees,
// and the program file is not touched before the download has passed VerifyUpdateFile.
void TFormInternetUpdate::RunSteps() {
    const std::string P = LocalPath(ProgramFile);

    // Nothing is fetched for a program file this user cannot replace.
    if (const std::string problem = ProgramReplaceProblem(P); !problem.empty()) {
        QTreeWidgetItem* line = AddStepLine(QStringLiteral("Check write access"));
        line->setText(0, QStringLiteral("Cannot update: ") + FromUtf8(problem));
        SetStepIcon(line, StepFailed);
        return;
    }

    // Fetch the manifest.
    qCInfo(lcUpdate, "fetching the manifest from %s",
           LoggedAddress(ManifestAddress(Settings)).constData());
    const QString contact = QStringLiteral("Contact update server");
    QTreeWidgetItem* line = AddStepLine(contact);
    std::vector<std::string> lines;
    if (!DownloadToStrings(ManifestAddress(Settings), lines)) {
        line->setText(0, contact + QStringLiteral(" : ") + TransferFailure());
        SetStepIcon(line, StepFailed);
        return;
    }
    std::string manifest;
    // The lines are joined again with CR LF, so the parser gets the same line ending after every
    // line, the last one included.
    for (const std::string& l : lines) manifest += l + "\r\n";
    ParseManifest(manifest, TreeView1);
    SetStepIcon(line, StepDone);

    // The program's entry.
    const std::string name = ProgramNameOf(P);
    line = AddStepLine(QString::fromLatin1(CheckLine::CheckVersion));
    const TProgramEntry entry = FindProgramEntry(TreeView1, name);
    // The converted texts are for display and the log. The comparison and the later file check use
    // entry.Version as it stands in the manifest.
    const std::string offered = ManifestText(entry.Version);
    const std::string date = ManifestText(entry.DateTime);
    if (!entry.Found) {
        line->setText(0, FromUtf8(CheckLine::EntryNotFound(name)));
        SetStepIcon(line, StepFailed);
        return;
    }
    line->setText(0, FromUtf8(CheckLine::EntryFound(name, offered, date)));
    SetStepIcon(line, StepDone);

    // The running version.
    line = AddStepLine(QString::fromLatin1(CheckLine::CheckVersion));
    // A reference to the member, so the version read here is also what VerifyUpdateFile checks
    // against and what goes into the name of the old file.
    std::string& current = FCurrentVersion;
    if (GetFileVersionText(P, current)) {
        line->setText(0, FromUtf8(CheckLine::CurrentRead(name, current)));
        SetStepIcon(line, StepDone);
    } else {
        // An unreadable version marks the line as failed but does not end the sequence; the
        // comparison still takes place.
        line->setText(0, FromUtf8(CheckLine::CurrentNotRead(name)));
        SetStepIcon(line, StepFailed);
    }

    // Compare, and ask.
    line = AddStepLine(QString::fromLatin1(CheckLine::CompareVersions));
    // Negative means the running version is the older one. An equal or lower offer ends the update
    // here, so this path never goes back a version.
    const bool newer = CompareVersions(current, entry.Version) < 0;
    qCInfo(lcUpdate, "running version %s, offered %s: %s", current.c_str(), offered.c_str(),
           newer ? "update offered" : "no update needed");
    if (!newer) {
        line->setText(0, QString::fromLatin1(CheckLine::NoNeedUpdate));
        SetStepIcon(line, StepDone);
        return;
    }
    line->setText(0, FromUtf8(CheckLine::UpdateOffered(name, current, offered, date)));
    if (!Hooks.Confirm(this, windowTitle() + u'\n' + line->text(0))) {
        line->setText(0, line->text(0) + QStringLiteral(" canceled"));
        SetStepIcon(line, StepFailed);
        // Declining also closes the window, through the flag, because the sequence is still
        // running at this point.
        FCloseRequested = true;
        return;
    }
    SetStepIcon(line, StepDone);

    // Download and check the new file.
    line = AddStepLine(QStringLiteral("Download"));
    const std::string N = NewFileOf(P);
    qCInfo(lcUpdate, "downloading %s to %s", LoggedAddress(entry.FileName).constData(), N.c_str());
    // Recorded before the download because VerifyUpdateFile compares the new file with the version
    // the manifest promised.
    FOfferedVersion = entry.Version;
    const bool fetched = DownloadToFile(entry.FileName, N, line);
    // The order of these checks matters. A write error comes with a true return value, so it is
    // looked at first. A cancelled transfer can also return true, so Cancelled is tested before
    // fetched; in that case this run has written nothing to N and there is nothing to delete.
    if (!FWriteError.isEmpty()) {
        SetStepIcon(line, StepFailed);
        Hooks.Warn(this, FWriteError);
        return;
    }
    if (Cancelled) return;
    if (!fetched) {
        line->setText(0, QStringLiteral("Download : ") + TransferFailure());
        SetStepIcon(line, StepFailed);
        return;
    }
    // The check reads the file on disk, the same one that is then renamed into place. A refused
    // file is deleted so that it does not stay beside the program.
    if (!VerifyUpdateFile(N)) {
        ::unlink(N.c_str());
        line->setText(0, QStringLiteral("Download refused: ") + FRefusalReason);
        SetStepIcon(line, StepFailed);
        Hooks.Warn(this, QStringLiteral("The new program file was refused and not installed: ") +
                             FRefusalReason + u'.');
        return;
    }
    SetStepIcon(line, StepDone);

    // Put it in place.
    line = AddStepLine(QStringLiteral("Update files"));
    // On failure ReplaceProgramFile has its own message saying where the program file stands, so
    // that text is passed on whole to the user and the log.
    const TReplaceResult replaced = ReplaceProgramFile(P, N, OldFileOf(N, current));
    if (!replaced.Ok) {
        qCInfo(lcUpdate, "%s not replaced: %s", P.c_str(), replaced.Message.c_str());
        SetStepIcon(line, StepFailed);
        Hooks.Warn(this, QStringLiteral("The update failed.\n") + FromUtf8(replaced.Message));
        return;
    }
    qCInfo(lcUpdate, "%s replaced by %s", P.c_str(), N.c_str());
    SetStepIcon(line, StepDone);
    Hooks.Inform(this, QStringLiteral("Successful Update"));
    // ProgramFile now names the new version. With the standard hooks the message above is modal,
    // so the new program starts only after the user has dismissed it.
    Hooks.StartProgram(ProgramFile);
    // Only a request: Timer1Timer ends this process after RunSteps has returned.
    FTerminateRequested = true;
}

// Blocks until the dialog closes and returns its result code. The path is set before exec()
// because the steps start from the timer inside it.
int ShowInternetUpdate(QWidget* Owner, const QString& ProgramFile) {
    TFormInternetUpdate form(Owner);
    form.ProgramFile = ProgramFile;
    return form.exec();
}
