// TLoudnessStrip: the loudness readings in one row of five cells, each a
// caption over a figure: momentary, short-term and integrated loudness
// (LUFS), loudness range (LU) and the highest true peak (dBTP). A reading
// that is not there yet shows a dash; the integrated figure and the true
// peak take the warning colour above their targets. The texts scale with the
// strip's size.
//
// Thread: the GUI thread. The strip only shows readings; the measurement is
// its owner's. A double click asks the owner to start it anew. A press of the
// left button is reported (MouseDown, the window's drag) once the pointer
// moves with it held: a drag the window manager ran from the press itself
// would take the second press of a double click.
#pragma once

#include "common/Types.h"
#include "engine/LoudnessMeter.h"
#include "meters/BufferedControl.h"

#include <QFont>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

class QMouseEvent;

// Everything the strip's picture is drawn from but the readings.
struct TLoudnessStripKey {
    int W, H;
    double Ratio;
    TColor BackColor, FontColor, ValueColor, WarnColor;
    double IntegratedTarget, TruePeakTarget;
    QFont Font;
    bool operator==(const TLoudnessStripKey&) const = default;
};

class TLoudnessStrip : public TBufferedControl<TLoudnessStrip, TLoudnessStripKey> {
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(quint32 ValueColor READ ValueColor WRITE SetValueColor)
    Q_PROPERTY(quint32 WarnColor READ WarnColor WRITE SetWarnColor)
    Q_PROPERTY(double IntegratedTarget READ IntegratedTarget WRITE SetIntegratedTarget)
    Q_PROPERTY(double TruePeakTarget READ TruePeakTarget WRITE SetTruePeakTarget)
    Q_PROPERTY(QFont Font READ font WRITE SetFont)

public:
    explicit TLoudnessStrip(QWidget* Parent = nullptr);

    // The readings shown. Stores them and requests a repaint of the cells
    // whose text or colour they change, none when every cell stays the same.
    void SetReadings(const TLoudnessReadings& Readings);
    const TLoudnessReadings& Readings() const { return FReadings; }

    // What a cell shows now: its caption, its figure ("-23.0", or a dash
    // for a missing reading), and where it lies on the strip (logical
    // pixels, control coordinates).
    static QString Caption(TLoudnessItem Item);
    QString ReadingText(TLoudnessItem Item) const;
    QRect ReadingRect(TLoudnessItem Item) const;
    // Whether the cell's figure shows in the warning colour.
    bool Warning(TLoudnessItem Item) const;

    TColor BackColor() const { return FBackColor; }
    TColor FontColor() const { return FFontColor; }
    TColor ValueColor() const { return FValueColor; }
    TColor WarnColor() const { return FWarnColor; }
    double IntegratedTarget() const { return FIntegratedTarget; }
    double TruePeakTarget() const { return FTruePeakTarget; }

    void SetBackColor(TColor v) { Store(FBackColor, v); }
    // Colour of the captions.
    void SetFontColor(TColor v) { Store(FFontColor, v); }
    // Colour of the figures, and of a figure above its target.
    void SetValueColor(TColor v) { Store(FValueColor, v); }
    void SetWarnColor(TColor v) { Store(FWarnColor, v); }
    // The integrated loudness (LUFS) and true peak (dBTP) above which their
    // figures warn.
    void SetIntegratedTarget(double v) { Store(FIntegratedTarget, v); }
    void SetTruePeakTarget(double v) { Store(FTruePeakTarget, v); }
    // The typeface of the texts; their sizes follow the strip's.
    void SetFont(const QFont& v);

signals:
    void DoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    friend TBufferedControl;

    // A cell's figure as drawn: its text and colour.
    struct TFigure {
        QString Text;
        TColor Color;
        bool operator==(const TFigure&) const = default;
    };

    TLoudnessStripKey PictureKey(double Ratio) const;
    std::optional<std::vector<QRect>> DrawChanges(const TLoudnessStripKey& Key);
    void DrawFull(const TLoudnessStripKey& Key);
    TFigure Figure(int Cell) const;
    // Formats every figure of FReadings afresh, in the present colours.
    void SetFigures();
    // The cells whose figures differ from the ones in FBitmap, as device rectangles.
    std::vector<QRect> ChangedFigures(const std::array<TFigure, LoudnessItemCount>& Figures) const;
    void DrawFigure(Canvas& C, int Cell, const TFigure& f);
    // Copies the cell's band of f from FBands into FBitmap, or draws it there
    // (C: a canvas on FBitmap, opened on first need) and keeps it.
    void ShowFigure(std::optional<Canvas>& C, int Cell, const TFigure& f);
    // Text's width in FFigureFont on C.
    int FigureWidth(Canvas& C, const QString& Text);

    // A left-button press not reported yet: where, and with which keys.
    std::optional<QPoint> FPressAt;
    Qt::KeyboardModifiers FPressShift;

    TLoudnessReadings FReadings;
    TColor FBackColor = clBlack, FFontColor = clWhite, FValueColor = clLime, FWarnColor = clRed;
    double FIntegratedTarget = -14, FTruePeakTarget = -1;
    QFont FFigureFont;                               // of the picture in FBitmap
    std::array<TFigure, LoudnessItemCount> FFigures; // of FReadings, in the key's colours
    std::array<std::optional<double>, LoudnessItemCount> FFigureValues; // the values they show
    std::array<TFigure, LoudnessItemCount> FDrawn;                      // the figures in FBitmap
    // Widths of the figures drawn in FFigureFont, kept to a bounded number.
    static constexpr qsizetype MaxFigureWidths = 4096;
    QHash<QString, int> FFigureWidths;
    // The figure bands drawn since the last full drawing, by cell and figure:
    // a figure that comes back is copied, not drawn again. Kept to a bounded
    // number of bytes.
    static constexpr qsizetype MaxBandBytes = 4 << 20;
    std::map<std::tuple<int, TColor, QString>, QImage> FBands;
    qsizetype FBandBytes = 0;
};
