/*
 * Runs a modal file dialog with an extra label that previews the highlighted file. Each change of
 * selection decodes that file through LoadPictureFile, so a path the loader refuses leaves the
 * label empty. The caller's FileName is written only after the dialog is accepted.
 */
#include "mainwindow/PictureDialog.h"

#include "mainwindow/PictureLoader.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

QString PictureDialogFilter() {
    return QStringLiteral("Tout (*.jpg *.jpeg *.bmp);;JPEG Image File (*.jpg);;"
                          "JPEG Image File (*.jpeg);;Bitmaps (*.bmp)");
}

bool OpenPictureDialog1(QWidget* Parent, QString& FileName) {
    QFileDialog dialog(Parent);
    dialog.setObjectName(QStringLiteral("OpenPictureDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(PictureDialogFilter());
    // The preview needs the dialog's own widgets, not the desktop's dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);

    auto* preview = new QLabel(&dialog);
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The label takes a new column to the right of the existing ones, over all rows: in a grid of
    // 4 rows and 3 columns, column 3 with a span of 4.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    // With the label as context object, the connection ends when the label is destroyed.
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& path) {
                         QImage picture;
                         if (LoadPictureFile(path, picture))
                             preview->setPixmap(QPixmap::fromImage(picture.scaled(
                                 preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                         else
                             preview->clear();
                     });

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first();
    return true;
}
