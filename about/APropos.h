// TAPropos: the about component of the main window. Holds the program file's
// path and whether updates are offered, owns the one about form, and fills and
// shows it from the program file with OpenDlg.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class TAbout;
class QWidget;

class TAPropos : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Filename READ Filename WRITE SetFilename)
    Q_PROPERTY(bool CanUpdate READ CanUpdate WRITE SetCanUpdate)

public:
    // Owner: the component's owner; OpenDlg acts only when it is a window.
    // The about form is created here, over Owner when it is a widget.
    explicit TAPropos(QObject* Owner);
    ~TAPropos() override;

    const QString& Filename() const { return FFilename; }
    // Also stored in the about form's ProgramFile.
    void SetFilename(const QString& Value);
    bool CanUpdate() const { return FCanUpdate; }
    // Also stored in the about form's CanUpdate.
    void SetCanUpdate(bool Value);

    // Empties the version labels; then, when the owner is a window and the file
    // exists, shows its icon, version strings, path, date and size, and shows
    // the box modally unless it is already showing. Version data without a
    // root block or translation table leaves the box closed.
    Q_INVOKABLE void OpenDlg();

    TAbout* AboutForm() const { return FAbout; }

signals:
    // The about box's "Internet Update" was clicked (see TAbout).
    void InternetUpdateRequested(QWidget* Owner, const QString& ProgramFile);

private:
    QString FFilename;
    bool FCanUpdate = false;
    QPointer<TAbout> FAbout;
};
