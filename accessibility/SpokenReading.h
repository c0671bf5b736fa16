// What a screen reader is told of one reading of a meter: its value on the
// control's own scale, the scale's ends, and the words to speak. Pure logic:
// no Qt, so that the sentences test without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TSpokenReading {
    double Value = 0, Minimum = 0, Maximum = 0;
    std::string Description;
    bool operator==(const TSpokenReading&) const = default;
};

// The bottom of a level bar's dB scale (its lowest mark): what silence reads.
constexpr int ScaleBottomDb = -80;

// A level in whole dB on a level bar's scale: 6 dB per doubling from Ref,
// rounded to the nearest dB; ScaleBottomDb for a level (or a Ref) of 0 or
// less, and never below it.
int LevelDb(std::int32_t Level, std::int32_t Ref);

// A level bar's held peak: its dB reading between the scale's bottom and the
// dB of full scale Max, spoken "peak -6 dB", or "peak +1 dB, clipping" from
// Ref (the Clip lamp's threshold) up.
TSpokenReading LevelReading(std::int32_t HeldPeak, std::int32_t Max, std::int32_t Ref);

// The phase meter's Value (0: opposite phase, 180 degrees; Max: in phase, 0
// degrees), spoken as its angle and "in phase" (under 60 degrees), "out of
// phase" (over 120) or "uncorrelated".
TSpokenReading PhaseReading(std::int32_t Value, std::int32_t Max);

// The stereo balance meter's Value (0: left, Max / 2: centre, Max: right),
// spoken "centre", "left", "right", or the side and how far towards it
// ("left 40%").
TSpokenReading BalanceReading(std::int32_t Value, std::int32_t Max);

// A lamp of brightness byte Brightness (127 dark, 254 fully lit): lit, value
// 1 and "on", from half way between the two up; else value 0 and "off".
TSpokenReading LampReading(std::uint8_t Brightness);

// A loudness reading as the loudness strip shows it (to one decimal), in
// Unit ("LUFS", "LU", "dBTP") on a scale from Minimum to Maximum: spoken
// "-23.0 LUFS"; "no reading" while there is none, its value then the
// scale's bottom.
TSpokenReading LoudnessReading(std::optional<double> Shown, const std::string& Unit, double Minimum,
                               double Maximum);
