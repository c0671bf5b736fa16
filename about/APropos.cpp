/*
 * Fills the about form from the program file's icon, version data and file facts, then runs it
 * modally. The form is created once and reused, so each opening clears the version labels and the
 * link before new values go in. The setters pass their values on to the form, and the path and
 * size lines are read back from there.
 */
#include "about/APropos.h"

#include "about/AboutDlg.h"
#include "about/ByteSize.h"
#include "about/FileFacts.h"
#include "about/MinimizeName.h"
#include "about/URLLink.h"
#include "platform/versioninfo/VersionInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>

TAPropos::TAPropos(QObject* Owner) : QObject(Owner) {
    FAbout = new TAbout(qobject_cast<QWidget*>(Owner));
    connect(FAbout, &TAbout::InternetUpdateRequested, this, &TAPropos::InternetUpdateRequested);
}

TAPropos::~TAPropos() {
    // As a child of the owner widget the form may already be gone; the QPointer is then null and
    // the delete does nothing.
    delete FAbout.data();
}

void TAPropos::SetFilename(const QString& Value) {
    FFilename = Value;
    if (FAbout) FAbout->SetProgramFile(Value);
}

void TAPropos::SetCanUpdate(bool Value) {
    FCanUpdate = Value;
    if (FAbout) FAbout->SetCanUpdate(Value);
}

void TAPropos::OpenDlg() {
    TAbout* form = FAbout;
    if (!form) return;
    for (QLabel* label : {form->Label1, form->Label2, form->Label3, form->Label4, form->Label5,
                          form->Label6, form->Label8, form->Label9})
        label->clear();
    form->URLLink1->SetCaption(QString());

    const auto* owner = qobject_cast<QWidget*>(parent());
    if (!owner || !owner->isWindow() || !QFileInfo(FFilename).isFile()) return;
    const std::string path = QFile::encodeName(FFilename).toStdString();

    QImage icon;
    if (auto png = ExtractFileIcon(path, 0))
        icon.loadFromData(png->data(), static_cast<int>(png->size()));
    // The aspect ratio is kept, so a 64 x 48 icon becomes 32 x 24.
    if (!icon.isNull() && icon.size() != QSize(32, 32))
        icon = icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (icon.isNull())
        form->Image1->clear();
    else
        form->Image1->setPixmap(QPixmap::fromImage(icon));

    if (auto data = ReadFileVersionInfo(path)) {
        if (!data->Root()) return;
        const auto translations = data->Translations();
        if (!translations) return;
        const TVersionTranslation first = translations->front();
        // Where each key of VersionStringKeys goes; ProductVersion and FileVersion
        // both make up Label4.
        QLabel* const targets[] = {form->Label1, form->Label2, form->Label3, form->Label4,
                                   form->Label4, form->Label5, form->Label6, form->URLLink1,
                                   form->Label8, form->Label9};
        static_assert(std::size(targets) == VersionStringKeys.size());
        for (std::size_t index = 0; index < VersionStringKeys.size(); ++index) {
            const auto value =
                data->Query(VersionData::StringPath(first, VersionStringKeys[index]));
            if (!value || value->Bytes.empty()) continue;
            const auto* chars = reinterpret_cast<const char*>(value->Bytes.data());
            // The text ends at the first zero byte or at the end of the block, so an unterminated
            // value is not read past its end.
            QString text =
                QString::fromUtf8(chars, qsizetype(qstrnlen(chars, value->Bytes.size())));
            if (index == 3) text = QStringLiteral("Version ") + text;
            if (index == 4) text = form->Label4->text() + QStringLiteral(" (Build ") + text + u')';
            // SetCaption also resizes the link to its text, which a plain setText would not do.
            if (targets[index] == form->URLLink1)
                form->URLLink1->SetCaption(text);
            else
                targets[index]->setText(text);
        }
    }

    const QString& programFile = form->ProgramFile();
    form->Label7->setText(
        MinimizeName(programFile, QFontMetrics(form->Label7->font()), form->Label7->width() - 10));
    // A file of 1536 bytes shows as 1.50 Ko, with the locale's decimal separator.
    form->Label10->setText(DateTimeToStr(FileDateTimeOf(programFile)) + QStringLiteral(" (") +
                           FormatByteSize(FileSizeOf(programFile), FileSizeUnits) + u')');

    if (!form->isVisible()) form->exec();
}
