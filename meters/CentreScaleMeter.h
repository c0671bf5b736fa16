// TCentreScaleMeter: one value on a horizontal row of LEDs whose middle is the
// neutral point. TPhaseMeter and TStereoMeter differ only in their texts and
// the colours left of the centre.
#pragma once

#include "common/Types.h"
#include "engine/MeterInterfaces.h"
#include "meters/BufferedControl.h"
#include "meters/LedRow.h"
#include "meters/MeterTypes.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// Everything a centre-scale meter's picture is drawn from but Value.
struct TCentreScaleMeterKey {
    int W, H;
    double Ratio;
    std::int32_t Max, LedSpace, LedSize;
    TColor BackColor, FontColor;
    TBorder Border;
    QFont Font;
    bool operator==(const TCentreScaleMeterKey&) const = default;
};

class TCentreScaleMeter : public TBufferedControl<TCentreScaleMeter, TCentreScaleMeterKey>,
                          public IScaleMeter {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int LedSpace READ LedSpace WRITE SetLedSpace)
    Q_PROPERTY(int LedSize READ LedSize WRITE SetLedSize)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(Meters::TBorder Border READ Border WRITE SetBorder)
    Q_PROPERTY(QFont Font READ font WRITE SetFont)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE SetFontColor)

public:
    // The texts at the left end, centre and right end, and the lit and unlit
    // colours of the LEDs left of the centre zone.
    struct TStyle {
        QString LeftText, CentreText, RightText;
        TColor LeftLit, LeftUnlit;
    };

    TCentreScaleMeter(const TStyle& Style, QWidget* Parent);

    std::int32_t Value() const override { return FValue; }
    std::int32_t Max() const override { return FMax; }
    std::int32_t LedSpace() const { return FLedSpace; }
    std::int32_t LedSize() const { return FLedSize; }
    TColor BackColor() const { return FBackColor; }
    TBorder Border() const { return FBorder; }
    TColor FontColor() const { return FFontColor; }
    const TStyle& Style() const { return FStyle; }

    // Stores the value and requests a repaint of the LEDs it changes (none
    // when the picture stays the same).
    void SetValue(std::int32_t v) override;
    void SetMax(std::int32_t v) { Store(FMax, v); }
    void SetLedSpace(std::int32_t v) { Store(FLedSpace, v); }
    void SetLedSize(std::int32_t v) { Store(FLedSize, v); }
    void SetBackColor(TColor v) { Store(FBackColor, v); }
    void SetBorder(TBorder v) { Store(FBorder, v); }
    void SetFont(const QFont& v);
    // Colour of the font: the three texts and the three ticks.
    void SetFontColor(TColor v) { Store(FFontColor, v); }

private:
    friend TBufferedControl;

    TCentreScaleMeterKey PictureKey(double Ratio) const;
    // The colour of the LED at walk position Pos for a value.
    TColor LedColor(std::int32_t Value, std::int64_t Pos) const;
    void DrawFull(const TCentreScaleMeterKey& Key);
    std::optional<std::vector<QRect>> DrawChanges(const TCentreScaleMeterKey& Key);

    TStyle FStyle;
    std::int32_t FValue = 127, FMax = 255, FLedSpace = 1, FLedSize = 1;
    TColor FBackColor = clBlack;
    TBorder FBorder = bsNone;
    TColor FFontColor = clBlack;
    TLedRow FLeds; // of the picture in FBitmap
};
