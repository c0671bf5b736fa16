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
        for (std::size_t index = 0; index < VersionStringKeys.size(); ++index) {
            const auto value =
                data->Query(VersionData::StringPath(first, VersionStringKeys[index]));
            if (!value || value->Bytes.empty()) continue;
            const auto* chars = reinterpret_cast<const char*>(value->Bytes.data());
            const QString text = QString::fromUtf8(chars, qstrnlen(chars, value->Bytes.size()));
            switch (index) {
            case 0:
                form->Label1->setText(text);
                break;
            case 1:
                form->Label2->setText(text);
                break;
            case 2:
                form->Label3->setText(text);
                break;
            case 3:
                form->Label4->setText(QStringLiteral("Version ") + text);
                break;
            case 4:
                form->Label4->setText(form->Label4->text() + QStringLiteral(" (Build ") + text +
                                      u')');
                break;
            case 5:
                form->Label5->setText(text);
                break;
            case 6:
                form->Label6->setText(text);
                break;
            case 7:
                form->URLLink1->SetCaption(text);
                break;
            case 8:
                form->Label8->setText(text);
                break;
            case 9:
                form->Label9->setText(text);
                break;
            }
        }
    }

    const QString& programFile = form->ProgramFile();
    form->Label7->setText(
        MinimizeName(programFile, QFontMetrics(form->Label7->font()), form->Label7->width() - 10));
    form->Label10->setText(DateTimeToStr(FileDateTimeOf(programFile)) + QStringLiteral(" (") +
                           FormatByteSize(FileSizeOf(programFile), FileSizeUnits) + u')');

    if (!form->isVisible()) form->exec();
}
