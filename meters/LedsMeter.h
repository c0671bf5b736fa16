// TLedsMeter: a round indicator lamp with a caption; its brightness follows
// Value between half-bright (off) and full-bright (on) in OnColor.
#pragma once

#include "common/Types.h"
#include "engine/MeterInterfaces.h"
#include "meters/BufferedControl.h"
#include "meters/MeterTypes.h"
#include "platform/canvas/Canvas.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// Everything the lamp's picture is drawn from but the lamp's fill colour.
struct TLedsMeterKey {
    int W, H;
    double Ratio;
    TColor BackColor, FontColor;
    QString Caption;
    QFont Font;
    bool operator==(const TLedsMeterKey&) const = default;
};

class TLedsMeter : public TBufferedControl<TLedsMeter, TLedsMeterKey>, public ILampMeter {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int LedSpace READ LedSpace WRITE SetLedSpace)
    Q_PROPERTY(int LedSize READ LedSize WRITE SetLedSize)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(Meters::TBorder Border READ Border WRITE SetBorder)
    Q_PROPERTY(quint32 OnColor READ OnColor WRITE SetOnColor)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QFont Font READ font WRITE SetFont)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE SetFontColor)

public:
    explicit TLedsMeter(QWidget* Parent = nullptr);

    std::int32_t Value() const override { return FValue; }
    std::int32_t Max() const override { return FMax; }
    std::int32_t LedSpace() const { return FLedSpace; }
    std::int32_t LedSize() const { return FLedSize; }
    TColor BackColor() const { return FBackColor; }
    TBorder Border() const { return FBorder; }
    TColor OnColor() const { return FOnColor; }
    QString Caption() const { return FCaption; }
    TColor FontColor() const { return FFontColor; }

    // Value and OnColor store the value and request a repaint of the lamp's
    // circle, none when its colour stays the same.
    void SetValue(std::int32_t v) override;
    void SetMax(std::int32_t v) { Store(FMax, v); }
    void SetLedSpace(std::int32_t v) { Store(FLedSpace, v); }
    void SetLedSize(std::int32_t v) { Store(FLedSize, v); }
    void SetBackColor(TColor v) { Store(FBackColor, v); }
    void SetBorder(TBorder v) { Store(FBorder, v); }
    void SetOnColor(TColor v) override;
    void SetCaption(const QString& v) { Store(FCaption, v); }
    void SetFont(const QFont& v);
    // Colour of the font: the caption and the tick.
    void SetFontColor(TColor v) { Store(FFontColor, v); }

    // The brightness byte of the lamp for its Value and Max: from 127 (off)
    // to 254 (on), wrapping modulo 256 outside 0..Max; 127 when Max is 0.
    std::uint8_t Brightness() const;

    // The colour Amount/255 of the way from FromColor to ToColor, per component
    // from + MulDiv(Amount, to - from, 255) with rounding.
    static TColor MixColors(std::uint8_t Amount, TColor FromColor, TColor ToColor);

private:
    friend TBufferedControl;

    TLedsMeterKey PictureKey(double Ratio) const;
    TColor FillColor() const;
    void RequestLamp();
    void DrawFull(const TLedsMeterKey& Key);
    // Refills the lamp's inside alone when nothing else shares its pixels.
    std::optional<QRect> DrawChanges(const TLedsMeterKey& Key);
    void DrawLamp(Canvas& C, TColor Fill);
    // A colour that differs from the background and from the lamp's outline.
    TColor ProbeColor() const;

    std::int32_t FValue = 127, FMax = 255, FLedSpace = 1, FLedSize = 1;
    TColor FBackColor = clBlack, FOnColor = clBlack;
    TBorder FBorder = bsNone;
    QString FCaption;
    TColor FFontColor = clBlack;
    TColor FDrawnFill = clBlack;                 // the lamp's colour in FBitmap
    QRect FLampDevice;                           // device pixels the lamp may cover
    bool FLampAlone = false;                     // no other drawing shares them
    std::vector<Canvas::DeviceSpan> FLampInside; // the pixels its fill colour shows on
};
