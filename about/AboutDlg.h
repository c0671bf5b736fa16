// TAbout: the about box ("A Propos"). TAPropos fills its labels from the
// program file; the form itself only shows them, opens the web link of
// URLLink1, and asks for the update window through InternetUpdateRequested.
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class TURLLink;

class TAbout : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString ProgramFile READ ProgramFile WRITE SetProgramFile)
    Q_PROPERTY(bool CanUpdate READ CanUpdate WRITE SetCanUpdate)

public:
    explicit TAbout(QWidget* Parent = nullptr);

    const QString& ProgramFile() const { return FProgramFile; }
    void SetProgramFile(const QString& Value) { FProgramFile = Value; }
    bool CanUpdate() const { return FCanUpdate; }
    void SetCanUpdate(bool Value) { FCanUpdate = Value; }

    // Shown centred on the screen.
    void setVisible(bool Visible) override;

    // The controls, by their design names.
    QLabel* Image2; // header banner
    QLabel* Image1; // the program file's first icon
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label7;
    QLabel* Label10;
    QFrame* Bevel1;
    QLabel* Image3; // small logo
    TURLLink* URLLink1;
    QPushButton* UpdateButton;
    QPushButton* Button1;

signals:
    // "Internet Update" was clicked: the update window is to run modally over
    // Owner (this form) for the program file.
    void InternetUpdateRequested(QWidget* Owner, const QString& ProgramFile);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();
    void Button1Click();
    void URLLink1Click();
    void UpdateButtonClick();

    QString FProgramFile;
    bool FCanUpdate = false;
};
