// TFormInternetUpdate: the update window ("Quenlor Internet update"). One
// timer event runs the whole update as a list of step lines: check that the
// program file can be replaced (a line only when it cannot), fetch the update
// manifest, find the program's entry, read the running version, compare, ask
// the user, download the new program file, check that the maker signed it,
// and put it in place of the program file, which is then started anew while
// this program ends.
#pragma once

#include "platform/inet/InetSession.h"
#include "update/ManifestTree.h"
#include "update/StepIcons.h"
#include "update/UpdateSettings.h"

#include <QByteArray>
#include <QDialog>
#include <QIcon>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// What the window asks of the user and of the system. Tests answer for them.
struct TUpdateHooks {
    // The OK / Cancel confirmation; true for OK.
    std::function<bool(QWidget* Parent, const QString& Text)> Confirm;
    // "Successful Update".
    std::function<void(QWidget* Parent, const QString& Text)> Inform;
    // A failure the user must hear of (writing N, a refused N, replacing P).
    std::function<void(QWidget* Parent, const QString& Text)> Warn;
    // Starts the program file, detached, without a shell.
    std::function<bool(const QString& Program)> StartProgram;
    // Asks the application to end once the window's event has returned.
    std::function<void()> Terminate;

    static TUpdateHooks Standard();
};

class TFormInternetUpdate : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrCancel = 2;
    static constexpr const char* UserAgent = "Mozilla/4.0 (compatible)";
    static constexpr std::size_t BlockSize = 513;
    static constexpr std::int64_t ManifestMaxBytes = 1 << 20;
    static constexpr std::int64_t ProgramMaxBytes = 256 << 20;
    // The product a new program file must name in its version data.
    static constexpr const char* ProductName = "Velquist";

    explicit TFormInternetUpdate(QWidget* Owner = nullptr);
    ~TFormInternetUpdate() override;

    // The controls, by their design names.
    TManifestTree TreeView1; // the manifest tree; never shown
    QTreeWidget* ListView1;
    std::array<QIcon, 3> ImageList1;
    QTimer* Timer1;
    QPushButton* Button1;

    bool Cancelled = false;
    QString ProgramFile;
    TUpdateSettings Settings; // UpdateSettings() of the program
    TUpdateHooks Hooks;       // TUpdateHooks::Standard()
    // Connection and stall time-outs and redirects; the size bound and the
    // whole time-out are set per transfer.
    TInetLimits TransferLimits;
    long ManifestTimeoutSeconds = 60;
    long ProgramTimeoutSeconds = 1800; // 256 MB at about 150 kB/s

    // The step sequence; runs once, on the first timer event.
    void Timer1Timer();
    void Button1Click();

    // A new line with icon 0, drawn at once; then a pause of 100 ms.
    QTreeWidgetItem* AddStepLine(const QString& Caption);
    void SetStepIcon(QTreeWidgetItem* Line, TStepIcon Icon);

    // Reads Address into Stream in blocks of 513 bytes, handling events
    // between blocks and ending early when Cancelled is set; the progress
    // caption goes to ProgressLine after every block. True when the whole
    // body arrived, or when Cancelled ended the transfer. False when the
    // address was not opened, the server answered with other than success
    // (its page is not read), or the transfer ended before its end: broke
    // off, stalled, went past TimeoutSeconds or MaxBytes (Stream then holds
    // what came, emptied when too large). TransferFailure() says why.
    bool DownloadToStream(const std::string& Address, QByteArray& Stream,
                          QTreeWidgetItem* ProgressLine, std::int64_t MaxBytes,
                          long TimeoutSeconds);
    // The manifest: Lines are filled when the transfer worked and Cancelled is not set.
    bool DownloadToStrings(const std::string& Address, std::vector<std::string>& Lines);
    // The new program file: written to FileName (created or replaced) when the
    // transfer worked and Cancelled is not set. A file that cannot be written
    // leaves the reason in WriteError().
    bool DownloadToFile(const std::string& Address, const std::string& FileName,
                        QTreeWidgetItem* ProgressLine);
    TInetError LastTransferError() const { return FTransferError; }
    // The last transfer's HTTP status; 0 when no response came.
    long LastHttpStatus() const { return FHttpStatus; }
    // Why the last transfer failed, as its step line says it after " : ".
    QString TransferFailure() const;
    const QString& WriteError() const { return FWriteError; }

    // True only for a file signed by the maker's key of Settings, whose version
    // data names ProductName and the version the manifest offered, which must
    // be newer than the running program's (the current version read from
    // ProgramFile). When false, RefusalReason() says why in plain words.
    bool VerifyUpdateFile(const std::string& FileName);
    const QString& RefusalReason() const { return FRefusalReason; }

    void setVisible(bool Visible) override; // centred on the screen
    void reject() override;                 // the close box

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FormCreate();
    void RunSteps();
    bool Idle();
    void RequestClose();

    bool FRunning = false;
    bool FCloseRequested = false;
    bool FTerminateRequested = false;
    std::string FOfferedVersion;
    std::string FCurrentVersion;
    QString FRefusalReason;
    TInetError FTransferError = TInetError::None;
    long FHttpStatus = 0;
    QString FWriteError;
};

// Runs the update window modally over Owner (the about box) for the program
// file, then frees it; returns its modal result.
int ShowInternetUpdate(QWidget* Owner, const QString& ProgramFile);
