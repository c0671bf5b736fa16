#include "mainwindow/BuiltinLogo.h"

#include "common/Types.h"

namespace {

constexpr int Size = 100;
constexpr int Cells = 10;          // LEDs per row and column
constexpr int Cell = Size / Cells; // 10 pixels per LED cell
constexpr int Led = 8;             // lit square inside its cell, 1 pixel margin

// Lit LEDs of the "V", row by row from the top: two strokes that meet at the
// bottom centre.
bool IsLit(int Row, int Column) {
    const int stroke = Row / 2;
    return Column == stroke || Column == Cells - 1 - stroke;
}

// Bright and dark colour of a row, as the level bars zone them.
TColor RowColour(int Row, bool Lit) {
    if (Row < 2) return Lit ? clRed : clMaroon;
    if (Row < 4) return Lit ? clYellow : clOlive;
    return Lit ? clLime : clGreen;
}

} // namespace

QImage BuiltinLogo() {
    QImage logo(Size, Size, QImage::Format_RGB888);
    logo.fill(Qt::black);
    for (int row = 0; row < Cells; ++row) {
        for (int column = 0; column < Cells; ++column) {
            const bool lit = IsLit(row, column);
            const TColor colour = RowColour(row, lit);
            const int x0 = column * Cell + (Cell - Led) / 2;
            const int y0 = row * Cell + (Cell - Led) / 2;
            for (int y = y0; y < y0 + Led; ++y) {
                uchar* line = logo.scanLine(y);
                for (int x = x0; x < x0 + Led; ++x) {
                    line[3 * x] = RedOf(colour);
                    line[3 * x + 1] = GreenOf(colour);
                    line[3 * x + 2] = BlueOf(colour);
                }
            }
        }
    }
    return logo;
}
