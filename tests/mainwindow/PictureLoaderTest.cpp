/*
 * Checks that LoadPictureFile picks a decoder by file extension, turns the bytes into a QImage,
 * and leaves the caller's image untouched when it fails. The fixture encodes one test picture as
 * JPEG and BMP in memory; Put writes those bytes, whole or damaged, under a chosen name, and the
 * test loads that file. Results are compared by the colour in the middle of each quarter, because
 * JPEG is lossy. DecodeJpegData and DecodeBmpData are also called on bytes directly and must agree
 * with the file route.
 */
#include "mainwindow/PictureLoader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Four flat quarters, so that the lossy JPEG keeps each colour in its middle.
QImage Quarters(int Width, int Height, bool Grey = false) {
    // A new QImage has undefined pixels, so the four rectangles must cover all of it. The right
    // and lower ones take the remainder of an odd size: 3 splits into 1 and 2.
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter p(&image);
    const QColor colours[4] = {Grey ? QColor(40, 40, 40) : QColor(200, 30, 30),
                               Grey ? QColor(120, 120, 120) : QColor(30, 200, 30),
                               Grey ? QColor(180, 180, 180) : QColor(30, 30, 200),
                               Grey ? QColor(240, 240, 240) : QColor(230, 230, 40)};
    p.fillRect(0, 0, Width / 2, Height / 2, colours[0]);
    p.fillRect(Width / 2, 0, Width - Width / 2, Height / 2, colours[1]);
    p.fillRect(0, Height / 2, Width / 2, Height - Height / 2, colours[2]);
    p.fillRect(Width / 2, Height / 2, Width - Width / 2, Height - Height / 2, colours[3]);
    return image;
}

bool Near(QRgb a, QRgb b, int Tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= Tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= Tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= Tolerance;
}

// The colour of each quarter's middle matches the source.
void ExpectQuartersLike(const QImage& Got, const QImage& Source, int Tolerance) {
    // A size mismatch ends this helper before a pixel outside the image is read, but the calling
    // test goes on.
    ASSERT_EQ(Got.size(), Source.size());
    const int w = Source.width(), h = Source.height();
    // For 640 x 480 the points are at x 160 and 480 and y 120 and 360, far from the edges at 320
    // and 240 where JPEG blurs colours.
    for (QPoint p : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                     QPoint(3 * w / 4, 3 * h / 4)})
        EXPECT_TRUE(Near(Got.pixel(p), Source.pixel(p), Tolerance))
            << p.x() << "," << p.y() << ": " << std::hex << Got.pixel(p) << " vs "
            << Source.pixel(p);
}

QByteArray Encoded(const QImage& Image, const char* Format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // ASSERT macros need a function that returns void, so a helper that returns a value has to use
    // EXPECT and carry on.
    EXPECT_TRUE(Image.save(&buffer, Format, 95));
    return bytes;
}

class PictureLoader : public ::testing::Test {
protected:
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
    QString Put(const QString& Name, const QByteArray& Bytes) const {
        // Names such as dir.bmp/a.jpg need their folder first.
        QDir().mkpath(QFileInfo(Path(Name)).path());
        // Opening for writing empties an existing file, so a name can be used again with other
        // content. The file is closed on return, which puts the bytes on disk before the caller
        // loads them.
        QFile f(Path(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
        return Path(Name);
    }
    QTemporaryDir Dir;
    // Members are initialised in the order they are declared, so Source must stay above Jpeg and
    // Bmp, which are encoded from it.
    const QImage Source = Quarters(640, 480);
    const QByteArray Jpeg = Encoded(Source, "JPG");
    const QByteArray Bmp = Encoded(Source, "BMP");
    // Its 3 x 3 size differs from every picture loaded here, so an image that still equals it was
    // not replaced.
    const QImage Marker = Quarters(3, 3);
};

} // namespace

TEST_F(PictureLoader, ExtensionChoosesTheDecoderWithoutCase) {
    // What counts is the text after the last dot of the file name, not of a folder: dir.bmp/a.jpg
    // is a JPEG and dir.jpg/a has no extension. A trailing space makes it another extension, and
    // .bmp alone is enough. The content does not override the name, so real JPEG data under .png
    // fails.
    const struct {
        const char* Name;
        bool IsJpeg; // content written
        bool Loads;
    } cases[] = {
        {"a.jpg", true, true},      {"a.JPG", true, true},     {"a.jpeg", true, true},
        {"a.JpEg", true, true},     {"a.bmp", false, true},    {"a.Bmp", false, true},
        {"a.BMP", false, true},     {"a.b.c.jpg", true, true}, {"dir.bmp/a.jpg", true, true},
        {"a.jpe", true, false},     {"a.png", true, false},    {"a.gif", true, false},
        {"a", true, false},         {"a.", true, false},       {"dir.jpg/a", true, false},
        {"a.jpg.txt", true, false}, {"a.bmp ", false, false},  {".bmp", false, true},
        {"a.bmp", true, false},  // a JPEG named .bmp
        {"b.jpg", false, false}, // a bitmap named .jpg
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Put(c.Name, c.IsJpeg ? Jpeg : Bmp);
        QImage bitmap = Marker;
        EXPECT_EQ(LoadPictureFile(file, bitmap, 32), c.Loads);
        if (c.Loads) {
            // BMP keeps colours exactly, so it gets no tolerance.
            ExpectQuartersLike(bitmap, Source, c.IsJpeg ? 8 : 0);
            if (c.IsJpeg) {
                EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
            }
        } else {
            EXPECT_EQ(bitmap, Marker) << "a failed load leaves the bitmap as it was";
        }
    }
}

TEST_F(PictureLoader, JpegGivesTrueColourOrAPalette) {
    const QString file = Put("big.jpg", Jpeg);
    // Any depth above 8 gives 24-bit colour, whatever the exact value; 9 and 8 are the two sides
    // of the limit.
    for (int depth : {32, 24, 16, 9}) {
        QImage bitmap;
        ASSERT_TRUE(LoadPictureFile(file, bitmap, depth)) << depth;
        EXPECT_EQ(bitmap.format(), QImage::Format_RGB888) << depth;
        EXPECT_EQ(bitmap.size(), QSize(640, 480));
        EXPECT_EQ(bitmap.depth(), 24);
    }
    // Depths below 8 still give an 8-bit indexed image with up to 256 colours. The tolerance is
    // wider here because the palette adds its own error to that of the JPEG.
    for (int depth : {8, 4, 1}) {
        QImage bitmap;
        ASSERT_TRUE(LoadPictureFile(file, bitmap, depth)) << depth;
        EXPECT_EQ(bitmap.format(), QImage::Format_Indexed8) << depth;
        EXPECT_EQ(bitmap.size(), QSize(640, 480));
        EXPECT_GT(bitmap.colorCount(), 0);
        EXPECT_LE(bitmap.colorCount(), 256);
        ExpectQuartersLike(bitmap, Source, 12);
    }
    // The screen's depth by default; the offscreen screen has true colour.
    QImage bitmap;
    ASSERT_TRUE(LoadPictureFile(file, bitmap));
    EXPECT_EQ(bitmap.format(),
              PrimaryScreenDepth() <= 8 ? QImage::Format_Indexed8 : QImage::Format_RGB888);
}

TEST_F(PictureLoader, GreyJpegLoadsInColour) {
    // A greyscale image is saved as a JPEG with one channel, which the loader has to expand to
    // three.
    const QImage grey = Quarters(64, 48, true).convertToFormat(QImage::Format_Grayscale8);
    const QString file = Put("grey.jpeg", Encoded(grey, "JPG"));
    QImage bitmap;
    ASSERT_TRUE(LoadPictureFile(file, bitmap, 32));
    EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
    ExpectQuartersLike(bitmap, grey.convertToFormat(QImage::Format_RGB32), 6);
}

TEST_F(PictureLoader, DamagedOrMissingFilesFail) {
    QByteArray badMarker = Jpeg;
    // Byte 3 is the second half of the marker that follows the two SOI bytes.
    badMarker[3] = char(0x01); // the first marker after SOI is no marker
    QByteArray badBmp = Bmp;
    badBmp.truncate(Bmp.size() / 2);
    QByteArray badBmpHeader = Bmp;
    badBmpHeader[0] = 'X';
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"half.jpg", Jpeg.left(Jpeg.size() / 2)},
        {"noend.jpg", Jpeg.left(Jpeg.size() - 2)}, // all but the end marker
        {"header.jpg", Jpeg.left(200)},
        {"marker.jpg", badMarker},
        {"empty.jpg", {}},
        {"zeros.jpeg", QByteArray(4096, '\0')},
        {"half.bmp", badBmp},
        {"short.bmp", Bmp.left(Bmp.size() - 1)},
        {"header.bmp", badBmpHeader},
        {"empty.bmp", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage bitmap = Marker;
        EXPECT_FALSE(LoadPictureFile(Put(c.Name, c.Bytes), bitmap, 32));
        // The same file is tried again at depth 8, so the palette route has to reject it as well.
        // The check below then covers both attempts.
        EXPECT_FALSE(LoadPictureFile(Path(c.Name), bitmap, 8));
        EXPECT_EQ(bitmap, Marker);
    }
    QImage bitmap;
    EXPECT_FALSE(LoadPictureFile(Path("missing.jpg"), bitmap, 32));
    EXPECT_FALSE(LoadPictureFile(Path("missing.bmp"), bitmap, 32));
    // A folder can carry a picture extension, so the name alone would pass.
    QDir().mkpath(Path("folder.jpg"));
    QDir().mkpath(Path("folder.bmp"));
    EXPECT_FALSE(LoadPictureFile(Path("folder.jpg"), bitmap, 32));
    EXPECT_FALSE(LoadPictureFile(Path("folder.bmp"), bitmap, 32));
    EXPECT_FALSE(LoadPictureFile(QString(), bitmap, 32));
}

// Found by fuzzing: a bitmap header claiming about 1.9e9 x 1.6e9 pixels of 24
// bits overflowed the size check of the pixel block.
TEST_F(PictureLoader, BitmapWithHugeDimensionsFails) {
    const QByteArray bytes =
        QByteArray::fromBase64("Qk1GAAAAAAAAADYAAAAoAAAAAgDSc10DYGAAABgAAAAAABAAAAATCwAAEwsAAAAAAAA"
                               "AAAAAAAD/AP8AAAAAAP8A/wAAAA==");
    QImage bitmap = Marker;
    // At 24 bits a pixel the claimed size is about 7e19 bits, more than 64 bits can count, so a
    // wrapped product could look small enough to pass. The decoder is tried alone first, then
    // through a file.
    EXPECT_FALSE(DecodeBmpData(bytes, bitmap));
    EXPECT_FALSE(LoadPictureFile(Put("huge.bmp", bytes), bitmap, 32));
    EXPECT_EQ(bitmap, Marker);
}

TEST_F(PictureLoader, GoodPictureThenDamagedOne) {
    QImage bitmap;
    ASSERT_TRUE(LoadPictureFile(Put("good.jpg", Jpeg), bitmap, 32));
    // QImage copies share their pixels until one is written to, so this one keeps the first
    // picture whatever happens to bitmap.
    const QImage good = bitmap;
    EXPECT_FALSE(LoadPictureFile(Put("bad.jpg", Jpeg.left(Jpeg.size() / 3)), bitmap, 32));
    EXPECT_EQ(bitmap, good);
}

TEST_F(PictureLoader, DecodersOnBytesMatchTheFiles) {
    QImage fromFile, fromBytes;
    ASSERT_TRUE(LoadPictureFile(Put("x.jpg", Jpeg), fromFile, 8));
    ASSERT_TRUE(DecodeJpegData(Jpeg, fromBytes, 8));
    // The comparison is exact even at depth 8, so the reduction to a palette must give the same
    // result each time for the same bytes.
    EXPECT_EQ(fromFile, fromBytes);
    ASSERT_TRUE(LoadPictureFile(Put("x.bmp", Bmp), fromFile, 32));
    ASSERT_TRUE(DecodeBmpData(Bmp, fromBytes));
    EXPECT_EQ(fromFile, fromBytes);
    // Each decoder checks the data itself, which is why a picture with the wrong one of the two
    // extensions fails to load.
    EXPECT_FALSE(DecodeBmpData(Jpeg, fromBytes));
    EXPECT_FALSE(DecodeJpegData(Bmp, fromBytes, 32));
}
