// TPeekMeter: the LED bar meter. Shows one (horizontal) or two (vertical)
// levels as bars of LEDs, each with a held peak that waits and then falls,
// coloured in zones defined in dB relative to a reference level.
#pragma once

#include "common/Types.h"
#include "engine/MeterInterfaces.h"
#include "meters/BufferedControl.h"
#include "meters/LedRow.h"
#include "meters/MeterTypes.h"
#include "platform/canvas/Canvas.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

struct TPeekChannel {
    std::int32_t Hold = 0;  // paints left before the held peak may fall
    std::int32_t Peek = 0;  // held peak, level units
    std::int32_t Level = 0; // current level, level units
    bool operator==(const TPeekChannel&) const = default;
};

// Everything a level bar meter's picture is drawn from but the channel records.
struct TPeekMeterKey {
    int W, H;
    double Ratio;
    std::int32_t Max, Ref, AjdB1, AjdB2, AjdB3, LedSpace, LedSize;
    TColor BackColor, FontColor;
    TBorder Border;
    TScrollBarKind Kind;
    QString Caption;
    QFont Font;
    bool operator==(const TPeekMeterKey&) const = default;
};

class TPeekMeter : public TBufferedControl<TPeekMeter, TPeekMeterKey>, public ILevelBarMeter {
    Q_OBJECT
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Ref READ Ref WRITE SetRef)
    Q_PROPERTY(int AjdB1 READ AjdB1 WRITE SetAjdB1)
    Q_PROPERTY(int AjdB2 READ AjdB2 WRITE SetAjdB2)
    Q_PROPERTY(int AjdB3 READ AjdB3 WRITE SetAjdB3)
    Q_PROPERTY(int LedSpace READ LedSpace WRITE SetLedSpace)
    Q_PROPERTY(int LedSize READ LedSize WRITE SetLedSize)
    Q_PROPERTY(int PeekDelai READ PeekDelai WRITE SetPeekDelai)
    Q_PROPERTY(int PeekSpeed READ PeekSpeed WRITE SetPeekSpeed)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(Meters::TBorder Border READ Border WRITE SetBorder)
    Q_PROPERTY(Meters::TScrollBarKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QFont Font READ font WRITE SetFont)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE SetFontColor)

public:
    explicit TPeekMeter(QWidget* Parent = nullptr);

    std::int32_t Max() const { return FMax; }
    std::int32_t Ref() const override { return FRef; }
    std::int32_t AjdB1() const { return FAjdB1; }
    std::int32_t AjdB2() const { return FAjdB2; }
    std::int32_t AjdB3() const { return FAjdB3; }
    std::int32_t LedSpace() const { return FLedSpace; }
    std::int32_t LedSize() const { return FLedSize; }
    std::int32_t PeekDelai() const { return FPeekDelai; }
    std::int32_t PeekSpeed() const { return FPeekSpeed; }
    TColor BackColor() const { return FBackColor; }
    TBorder Border() const { return FBorder; }
    TScrollBarKind Kind() const { return FKind; }
    QString Caption() const { return FCaption; }
    TColor FontColor() const { return FFontColor; }

    void SetMax(std::int32_t v) { Store(FMax, v); }
    void SetRef(std::int32_t v) { Store(FRef, v); }
    void SetAjdB1(std::int32_t v) { Store(FAjdB1, v); }
    void SetAjdB2(std::int32_t v) { Store(FAjdB2, v); }
    void SetAjdB3(std::int32_t v) { Store(FAjdB3, v); }
    void SetLedSpace(std::int32_t v) { Store(FLedSpace, v); }
    void SetLedSize(std::int32_t v) { Store(FLedSize, v); }
    void SetPeekDelai(std::int32_t v) { Store(FPeekDelai, v); }
    void SetPeekSpeed(std::int32_t v) { Store(FPeekSpeed, v); }
    void SetBackColor(TColor v) { Store(FBackColor, v); }
    void SetBorder(TBorder v) { Store(FBorder, v); }
    void SetKind(TScrollBarKind v) { Store(FKind, v); }
    void SetCaption(const QString& v) { Store(FCaption, v); }
    void SetFont(const QFont& v);
    // Colour of the font: scale labels, caption and scale marks.
    void SetFontColor(TColor v) { Store(FFontColor, v); }

    // Stores the levels and raises each channel's held peak where the given
    // peak is strictly higher; requests one repaint, of the LEDs the next
    // paint will change. A paint that would change neither the picture nor
    // the held peaks is not requested.
    void SetLevels(std::int32_t Level1, std::int32_t Level2, std::int32_t Peek1,
                   std::int32_t Peek2) override;

    // Puts both channel records as given (a state read with Channel1 and
    // Channel2); requests a repaint.
    void SetChannels(const TPeekChannel& Channel1, const TPeekChannel& Channel2);

    // The level of d dB: Ref * 2^(d/6), six dB being exactly a factor of two.
    long double LevelOf(std::int32_t d) const;

    // One step of the peak hold and fall, made for a bar at each paint.
    void AdvancePeak(TPeekChannel& Channel) const;
    // No held peak stands above its bar's level, or the bar is hidden.
    bool PeaksAtRest() const override;

    // Lit or unlit colour of zone 1 (lowest) to 4 (above every limit).
    static TColor ZoneColor(int Zone, bool Lit);

    const TPeekChannel& Channel1() const { return FChannel1; }
    const TPeekChannel& Channel2() const { return FChannel2; }

private:
    // Zone limits of AjdB1..AjdB3 as pixel positions along the bar.
    struct TZoneLimits {
        std::int64_t T1 = 0, T2 = 0, T3 = 0;
    };

    // One bar: its rectangle and its LEDs as last drawn.
    struct TBar {
        int L = 0, T = 0, R = 0, B = 0;
        TLedRow Leds;
    };

    friend TBufferedControl;

    TPeekMeterKey PictureKey(double Ratio) const;
    int BarCount() const { return FKind == sbVertical ? 2 : 1; }
    // The colours of the LEDs of one bar for one channel's record: what is lit
    // and the zone limits, worked out once, then one LED at a time by its walk
    // position.
    struct TLedRule {
        bool Horizontal;
        std::int64_t Bar;          // horizontal: lit below; vertical: lit above
        std::int64_t Mark0, Mark1; // the peak marker's positions
        std::int64_t T1, T2, T3;   // zone limits
        TColor operator()(std::int64_t Pos) const;
    };
    TLedRule LedColors(int Bar, const TPeekChannel& Channel) const;
    // Where the LEDs for these channel records differ from the picture.
    std::vector<QRect> LedChanges(const TPeekChannel& C1, const TPeekChannel& C2) const;

    // Each drawing steps the held peaks of the bars it draws.
    void BeforeDraw();
    void DrawFull(const TPeekMeterKey& Key);
    std::optional<std::vector<QRect>> DrawChanges(const TPeekMeterKey& Key);
    // Later[k]: bounds of what is drawn after bar k's LEDs, but its own frame.
    void DrawHorizontal(Canvas& C, int W, int H, std::vector<QRect> Later[2]);
    void DrawVertical(Canvas& C, int W, int H, std::vector<QRect> Later[2]);
    void BarWalk(Canvas& C, int Bar, const TPeekChannel& Channel);
    void VerticalScale(Canvas& C, int W, int L, int T, int R, int B, std::vector<QRect> Later[2]);

    std::int32_t FMax = 255, FRef = 200, FAjdB1 = 0, FAjdB2 = 0, FAjdB3 = 0;
    std::int32_t FLedSpace = 1, FLedSize = 1, FPeekDelai = 3, FPeekSpeed = 5;
    TColor FBackColor = clBlack;
    TBorder FBorder = bsNone;
    TScrollBarKind FKind = sbHorizontal;
    QString FCaption;
    TColor FFontColor = clBlack;
    TPeekChannel FChannel1, FChannel2;
    TZoneLimits FLimits; // of the picture in FBitmap
    TBar FBars[2];       // of the picture in FBitmap
};
