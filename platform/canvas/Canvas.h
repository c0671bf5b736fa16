// Canvas: the drawing operations of the display controls, on an off-screen
// QImage, with fixed pixel rules:
// - coordinates are pixels, origin top-left, x right, y down;
// - a rectangle (Left, Top, Right, Bottom) covers Left..Right-1 and Top..Bottom-1;
//   an empty or inverted one covers nothing;
// - a line from the current position to (X, Y) leaves out its end point; a pen
//   one pixel wide draws exactly the midpoint-rule pixels of the line;
// - a pen W > 1 pixels wide covers every pixel whose centre lies within W/2 of
//   the segment, so it has round ends; its centre sits on the pixel for odd W
//   and on the pixel's top-left corner for even W, so it is W pixels across;
// - nothing is antialiased except the glyphs of the text.
// Fills and lines write the pixels directly; text, ellipses and pictures go
// through a QPainter opened on the first such call.
//
// High-resolution pictures: an image whose device pixel ratio S is not 1 holds
// S device pixels per pixel of the coordinates above (logical pixels). A
// logical edge v lies on the device edge DeviceCoord(v, S) = floor(v x S + 1/2),
// so rectangles that meet in logical pixels meet in device pixels. A one-pixel
// line covers the device pixels of its logical pixels, a wide pen is the same
// round-ended shape scaled by S and measured on device pixel centres, text is
// drawn with the font at device resolution and pictures are scaled to the
// device rectangle. At S = 1 logical and device pixels are the same.
#pragma once

#include "common/Types.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

class Canvas {
public:
    enum class BrushStyle { Solid, Clear };

    // Draws on Image, which is converted to 32-bit RGB if it is not already;
    // the image's device pixel ratio is the scale (a ratio that is not a
    // positive number counts as 1). The image must outlive the canvas and must
    // not be copied while it draws.
    explicit Canvas(QImage& Image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The device edge of the logical edge V at scale Scale.
    static std::int64_t DeviceCoord(std::int64_t V, double Scale);
    // The device size of a picture of W by H logical pixels (negative sizes count as 0).
    static QSize DeviceSize(int W, int H, double Scale);

    // Logical size: every logical pixel that holds a device pixel of the image.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    double Scale() const { return FScale; }

    // Pen of lines and outlines. A width below 1 draws one pixel wide.
    void SetPenColor(TColor Color) { FPenColor = Color; }
    void SetPenWidth(int Width) { FPenWidth = Width < 1 ? 1 : Width; }
    TColor PenColor() const { return FPenColor; }
    int PenWidth() const { return FPenWidth; }

    // Brush of FillRect, of the inside of Ellipse and of the cell of an opaque TextOut.
    void SetBrushColor(TColor Color) { FBrushColor = Color; }
    void SetBrushStyle(BrushStyle Style) { FBrushStyle = Style; }
    TColor BrushColor() const { return FBrushColor; }
    BrushStyle GetBrushStyle() const { return FBrushStyle; }

    // Font and text colour of TextOut, TextWidth and TextHeight. Text metrics
    // are logical pixels whatever the scale.
    void SetFont(const QFont& Font);
    void SetFontColor(TColor Color) { FFontColor = Color; }
    const QFont& Font() const { return FFont; }

    // Fills (Left, Top, Right, Bottom) with the brush colour, whatever the brush style.
    void FillRect(int Left, int Top, int Right, int Bottom);

    void MoveTo(int X, int Y);
    // A line from the current position to (X, Y), which becomes the current position.
    void LineTo(int X, int Y);

    // Text with its cell's top-left corner at (X, Y), in the font colour. With a
    // solid brush the cell (X, Y, X + TextWidth, Y + TextHeight) is filled first.
    void TextOut(int X, int Y, const QString& Text);
    int TextWidth(const QString& Text) const;
    int TextHeight(const QString& Text) const;

    // The ellipse inscribed in (Left, Top, Right, Bottom), filled with the brush
    // (unless clear) and outlined with the pen; it covers Left..Right-1 and
    // Top..Bottom-1. An empty or inverted rectangle draws nothing.
    void Ellipse(int Left, int Top, int Right, int Bottom);

    // A picture at its own size (in logical pixels) with its top-left corner at (X, Y).
    void Draw(int X, int Y, const QImage& Graphic);
    // A picture scaled to fill (Left, Top, Right, Bottom), whatever its proportions.
    void StretchDraw(int Left, int Top, int Right, int Bottom, const QImage& Graphic);

    // Limits every drawing to the device pixels of Device (within the image)
    // until ClearClip. The pixels drawn inside the clip are the ones the same
    // drawing makes without it.
    void SetClip(const QRect& Device);
    void ClearClip();

    // A run of device pixels on one row: X0..X1-1 of row Y.
    struct DeviceSpan {
        int Y, X0, X1;
    };
    // The runs of device pixels within Device that hold exactly Color, row by row.
    std::vector<DeviceSpan> SpansOf(const QRect& Device, TColor Color) const;
    // Sets the pixels of Spans to Color, within the clip.
    void FillSpans(const std::vector<DeviceSpan>& Spans, TColor Color);

    // Bounds of what is drawn. While tracking is on, each drawing operation
    // adds the device pixels it may have written to a rectangle that
    // TakeTouched returns and empties. Pixels the canvas writes itself count
    // exactly; text, ellipses and pictures drawn through the painter count by a
    // rectangle that holds them with a margin. Always within the image.
    void SetTracking(bool On) { FTracking = On; }
    // What is touched so far; TakeTouched also empties it.
    QRect Touched() const;
    QRect TakeTouched();

private:
    std::int64_t Dev(std::int64_t V) const { return FScaled ? DeviceCoord(V, FScale) : V; }
    QRect DeviceRect(std::int64_t Left, std::int64_t Top, std::int64_t Right,
                     std::int64_t Bottom) const;
    QPainter& Painter();
    QRect ClipRect() const;
    void Span(std::int64_t Y, std::int64_t X0, std::int64_t X1, std::uint32_t Pixel);
    void FillDevice(std::int64_t Left, std::int64_t Top, std::int64_t Right, std::int64_t Bottom,
                    std::uint32_t Pixel);
    template <class Plot>
    void MidpointLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1,
                      Plot&& Put);
    void ThinLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1);
    void ScaledThinLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1);
    void WideLine(std::int64_t X0, std::int64_t Y0, std::int64_t X1, std::int64_t Y1);
    void Touch(std::int64_t Left, std::int64_t Top, std::int64_t Right, std::int64_t Bottom);
    void TouchLogical(QRect Logical, int Margin);

    QImage& FImage;
    QImage FDevice; // scaled: the image's pixels at a ratio of 1, for the painter
    QImage& PaintTarget() { return FScaled ? FDevice : FImage; }
    std::uint8_t* FBits = nullptr;
    qsizetype FStride = 0;
    int FDevWidth = 0, FDevHeight = 0; // device pixels
    int FWidth = 0, FHeight = 0;       // logical pixels
    double FScale = 1;
    bool FScaled = false; // FScale != 1
    std::unique_ptr<QPainter> FPainter;

    TColor FPenColor = clBlack;
    int FPenWidth = 1;
    TColor FBrushColor = clWhite;
    BrushStyle FBrushStyle = BrushStyle::Solid;
    QFont FFont;
    QFontMetrics FMetrics;
    TColor FFontColor = clBlack;
    int FPenX = 0, FPenY = 0;

    // Clip, inclusive device pixels: the whole image unless FClipped.
    bool FClipped = false;
    std::int64_t FClipL = 0, FClipT = 0, FClipR = -1, FClipB = -1;

    bool FTracking = false;
    // Touched device pixels, inclusive; empty while FTouchL > FTouchR.
    std::int64_t FTouchL = 1, FTouchT = 1, FTouchR = 0, FTouchB = 0;
};
