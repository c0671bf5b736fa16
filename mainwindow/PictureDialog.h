// The picture open dialog of "Load image": JPEG and bitmap files, with a
// preview of the selected picture.
#pragma once

#include <QString>

class QWidget;

// The dialog's filter, the kinds in order: all three, JPEG by each extension, bitmaps.
QString PictureDialogFilter();

// Shows the dialog; true with the chosen file's full path, false when cancelled.
bool OpenPictureDialog1(QWidget* Parent, QString& FileName);
