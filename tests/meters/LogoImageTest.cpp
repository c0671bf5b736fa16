// The logo panel: the centred square, the stretched picture, its own copy.
#include "meters/LogoImage.h"
#include "tests/meters/MeterPictures.h"

#include <gtest/gtest.h>

namespace {

// A new QImage holds uninitialised pixels, so the fill is what gives the picture a defined
// content. With one colour throughout, stretching cannot blend in other shades and the tests can
// compare colours exactly.
QImage Solid(int W, int H, Qt::GlobalColor c, QImage::Format f = QImage::Format_RGB888) {
    QImage img(W, H, f);
    img.fill(c);
    return img;
}

// The side is the smaller dimension less a margin of 2 at both ends, and the spare length is
// halved downwards. For 81 x 40 the side is 36, the spare width is 77 - 36 = 41, and the left edge
// is 2 + 20 = 22.
TEST(LogoImagePicture, SquareCentredInTheMargin) {
    const struct {
        int W, H;
        QRect square;
    } cases[] = {
        {80, 40, QRect(22, 2, 36, 36)},  // the main window's panel
        {200, 40, QRect(82, 2, 36, 36)}, // wide: centred across
        {50, 50, QRect(2, 2, 46, 46)},   // square: the whole inside
        {40, 80, QRect(2, 22, 36, 36)},  // tall: centred down
        {81, 40, QRect(22, 2, 36, 36)},  // odd difference: extra pixel on the right
        {40, 81, QRect(2, 22, 36, 36)},  // ... and below
        {5, 9, QRect(2, 4, 1, 1)},
    };
    for (const auto& c : cases) {
        TLogoImage logo;
        logo.resize(c.W, c.H);
        logo.SetBackColor(clBlue);
        logo.SetImage(Solid(20, 5, Qt::red)); // not square: stretched to the square
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        const QImage img = logo.PaintToImage();
        ASSERT_EQ(img.size(), QSize(c.W, c.H));
        ExpectLogoSquare(img, c.square, clRed, clBlue);
    }
}

TEST(LogoImagePicture, NoRoomOrNoPictureLeavesTheBackground) {
    const struct {
        // A dimension of 4 is used up by the two margins, so the side is 0 and even a set picture
        // must leave the whole area in the back colour.
        int W, H;
        bool picture;
    } cases[] = {{80, 40, false}, {4, 40, true}, {40, 4, true}, {3, 3, true}, {1, 1, true}};
    for (const auto& c : cases) {
        TLogoImage logo;
        logo.resize(c.W, c.H);
        logo.SetBackColor(clGreen);
        if (c.picture) logo.SetImage(Solid(8, 8, Qt::red));
        const QImage img = logo.PaintToImage();
        EXPECT_EQ(CountColor(img, clGreen, img.rect()), c.W * c.H) << c.W << "x" << c.H;
    }
    TLogoImage empty;
    EXPECT_TRUE(empty.Image().isNull());
    empty.resize(0, 0);
    EXPECT_TRUE(empty.PaintToImage().isNull());
}

TEST(LogoImagePicture, KeepsItsOwnCopyOfThePicture) {
    TLogoImage logo;
    logo.resize(80, 40);
    {
        QImage mine = Solid(6, 6, Qt::red, QImage::Format_RGB32);
        logo.SetImage(mine);
        mine.fill(Qt::blue); // the caller changes its picture ...
        // Format and size are those handed in, so the stretching happens when painting and does
        // not replace the stored picture.
        EXPECT_EQ(logo.Image().format(), QImage::Format_RGB32);
        EXPECT_EQ(logo.Image().size(), QSize(6, 6));
    } // ... and frees it
    // The paint comes after the inner block has ended, so it can rely only on what the control
    // holds itself. No back colour was set, hence the black surround.
    ExpectLogoSquare(logo.PaintToImage(), QRect(22, 2, 36, 36), clRed, clBlack);
}

TEST(LogoImagePicture, BackColorChangesOnlyAroundTheSquare) {
    TLogoImage logo;
    logo.resize(200, 40);
    logo.SetImage(Solid(3, 3, Qt::yellow));
    ExpectLogoSquare(logo.PaintToImage(), QRect(82, 2, 36, 36), clYellow, clBlack);
    // The same control is painted again without a new SetImage, so the colour change alone must
    // renew the surround and keep the square.
    logo.SetBackColor(clMaroon);
    ExpectLogoSquare(logo.PaintToImage(), QRect(82, 2, 36, 36), clYellow, clMaroon);
}

} // namespace
