// TForm1: the meters as assistive technology reads them and as the keyboard
// reaches them, and the context menu opened from the keyboard.
#include "mainwindow/Unit1.h"

#include "accessibility/MeterAccess.h"
#include "meters/LedsMeter.h"
#include "meters/LogoImage.h"
#include "meters/LoudnessStrip.h"
#include "meters/PeekMeter.h"
#include "meters/PhaseMeter.h"
#include "meters/StereoMeter.h"

#include <QMenu>

void TForm1::DescribeMeters() {
    auto* access = new TMeterAccess(this);
    using A = TMeterAccess;
    access->Describe(PeekMeter1, QStringLiteral("Left and right levels"),
                     {A::LevelSource(QStringLiteral("Left level"), *PeekMeter1, 1),
                      A::LevelSource(QStringLiteral("Right level"), *PeekMeter1, 2)});
    access->Describe(PeekMeter2, {},
                     {A::LevelSource(QStringLiteral("Mono level"), *PeekMeter2, 1)});
    access->Describe(PeekMeter3, {},
                     {A::LevelSource(QStringLiteral("Surround level"), *PeekMeter3, 1)});
    access->Describe(PhaseMeter1, {}, {A::PhaseSource(QStringLiteral("Phase"), *PhaseMeter1)});
    access->Describe(StereoMeter1, {},
                     {A::BalanceSource(QStringLiteral("Stereo balance"), *StereoMeter1)});
    const std::pair<TLedsMeter*, const char*> lamps[] = {{LedsMeter1, "Mono lamp"},
                                                         {LedsMeter2, "Stereo lamp"},
                                                         {LedsMeter3, "Phase lamp"},
                                                         {LedsMeter4, "Clip lamp"}};
    for (const auto& [lamp, name] : lamps)
        access->Describe(lamp, {}, {A::LampSource(QString::fromLatin1(name), *lamp)});
    // The loudness strip's readings, on scales from the loudness gate's -70
    // LUFS (range from 0 LU, true peak from -70 dBTP) up.
    struct TLoudnessReading {
        const char* Name;
        TLoudnessItem Item;
        const char* Unit;
        double Minimum, Maximum;
    };
    const TLoudnessReading loudness[] = {
        {"Momentary loudness", TLoudnessItem::Momentary, "LUFS", -70, 0},
        {"Short-term loudness", TLoudnessItem::ShortTerm, "LUFS", -70, 0},
        {"Integrated loudness", TLoudnessItem::Integrated, "LUFS", -70, 0},
        {"Loudness range", TLoudnessItem::Range, "LU", 0, 50},
        {"True peak", TLoudnessItem::TruePeak, "dBTP", -70, 6}};
    std::vector<TReadingSource> strip;
    for (const TLoudnessReading& r : loudness)
        strip.push_back(A::LoudnessSource(QString::fromLatin1(r.Name), *LoudnessStrip1, r.Item,
                                          r.Unit, r.Minimum, r.Maximum));
    access->Describe(LoudnessStrip1, QStringLiteral("Loudness"), std::move(strip));
    // Tab and Shift+Tab go from meter to meter, in the order they were made;
    // a click takes no focus (the left button drags the window).
    for (TGraphicControl* c : DisplayControls())
        if (c != LogoImage1) c->setFocusPolicy(Qt::TabFocus);
}

void TForm1::PopupAtFocus() {
    QWidget* at = this;
    for (TGraphicControl* c : DisplayControls())
        if (c->hasFocus()) at = c;
    PopupMenu1->popup(at->mapToGlobal(at->rect().center()));
}
