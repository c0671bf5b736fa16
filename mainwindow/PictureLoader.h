// LoadPictureFile: reads a logo picture, a Windows bitmap (.bmp) or a JPEG
// file (.jpg, .jpeg), into a bitmap. The extension decides the decoder, not
// the content: a JPEG file named .bmp fails.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>

// The largest picture file read; a logo larger than this is not loaded.
constexpr std::size_t MaxPictureFileSize = 64 * 1024 * 1024;

// Bits per pixel of the primary screen (32 when there is none).
int PrimaryScreenDepth();

// Fills Bitmap with the picture of the file and returns true; returns false on
// any error (Bitmap is then left as it was). The extension (from the last dot
// of the file name, compared without case) chooses the decoder: ".bmp" the
// bitmap reader; ".jpg" and ".jpeg" the JPEG decoder at full size, giving a
// 24-bit bitmap (QImage::Format_RGB888), or an 8-bit bitmap with a palette of
// up to 256 colours (QImage::Format_Indexed8) when ScreenDepth is 8 or less.
// A JPEG with damaged or missing data fails. Any other extension: false,
// without opening the file.
bool LoadPictureFile(const QString& FileName, QImage& Bitmap,
                     int ScreenDepth = PrimaryScreenDepth());

// The whole of a regular file of at most MaxPictureFileSize bytes; false for
// anything else, without blocking.
bool ReadPictureFile(const QString& FileName, QByteArray& Bytes);

// The two decoders on bytes in memory, as LoadPictureFile uses them on files.
bool DecodeJpegData(const QByteArray& Data, QImage& Bitmap, int ScreenDepth);
bool DecodeBmpData(const QByteArray& Data, QImage& Bitmap);
