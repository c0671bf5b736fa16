#include "mainwindow/BuiltinLogo.h"

#include <gtest/gtest.h>

TEST(BuiltinLogo, ALedMatrixVee) {
    const QImage logo = BuiltinLogo();
    ASSERT_EQ(logo.size(), QSize(100, 100));
    EXPECT_EQ(logo.format(), QImage::Format_RGB888);
    EXPECT_EQ(logo.depth(), 24);
    EXPECT_EQ(logo, BuiltinLogo());

    // LED cells of 10 pixels with an 8-pixel LED; the one-pixel margins are black.
    const struct {
        int Row, Column;
        QRgb Colour;
    } leds[] = {
        {0, 0, qRgb(255, 0, 0)},   // top left of the V: lit red
        {0, 9, qRgb(255, 0, 0)},   //
        {0, 1, qRgb(128, 0, 0)},   // unlit maroon beside it
        {2, 1, qRgb(255, 255, 0)}, // lit yellow
        {3, 5, qRgb(128, 128, 0)}, // unlit olive
        {5, 2, qRgb(0, 255, 0)},   // lit lime
        {9, 4, qRgb(0, 255, 0)},   // the point of the V
        {9, 5, qRgb(0, 255, 0)},   //
        {9, 0, qRgb(0, 128, 0)},   // unlit green
        {6, 4, qRgb(0, 128, 0)},   //
    };
    for (const auto& led : leds) {
        const int x = led.Column * 10, y = led.Row * 10;
        EXPECT_EQ(logo.pixel(x + 1, y + 1), led.Colour) << led.Row << "," << led.Column;
        EXPECT_EQ(logo.pixel(x + 8, y + 8), led.Colour) << led.Row << "," << led.Column;
        EXPECT_EQ(logo.pixel(x, y + 5), qRgb(0, 0, 0));
        EXPECT_EQ(logo.pixel(x + 9, y + 5), qRgb(0, 0, 0));
        EXPECT_EQ(logo.pixel(x + 5, y + 9), qRgb(0, 0, 0));
    }
    int lit = 0;
    for (int y = 5; y < 100; y += 10)
        for (int x = 5; x < 100; x += 10) {
            const QRgb c = logo.pixel(x, y);
            lit += qRed(c) == 255 || qGreen(c) == 255;
        }
    EXPECT_EQ(lit, 20); // two strokes of one LED per row
}
