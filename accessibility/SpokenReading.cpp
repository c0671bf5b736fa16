/*
 * Turns raw meter positions into numbers and short English phrases for a screen reader. The
 * functions keep no state: a TSpokenReading starts zeroed and takes its value, its scale's ends
 * and its words. LevelReading gets its decibels from LevelDb; the others work from their arguments
 * alone. Scales of zero length are caught before the divisions.
 */
#include "accessibility/SpokenReading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Whole numbers with their sign where they have one: "+1", "0", "-6".
std::string Signed(long Value) {
    return (Value > 0 ? "+" : "") + std::to_string(Value);
}

} // namespace

int LevelDb(std::int32_t Level, std::int32_t Ref) {
    // The logarithm needs a ratio above zero, so silence and a missing reference leave here.
    if (Level <= 0 || Ref <= 0) return ScaleBottomDb;
    // With Ref 255, a Level of 128 gives 6 * log2(0.502) = -5.97, hence -6.
    const long dB = std::lround(6.0 * std::log2(double(Level) / double(Ref)));
    return int(std::max<long>(dB, ScaleBottomDb));
}

TSpokenReading LevelReading(std::int32_t HeldPeak, std::int32_t Max, std::int32_t Ref) {
    TSpokenReading r;
    const int dB = LevelDb(HeldPeak, Ref);
    r.Value = dB;
    r.Minimum = ScaleBottomDb;
    r.Maximum = Max > 0 && Ref > 0 ? 6.0 * std::log2(double(Max) / double(Ref)) : 0.0;
    r.Description = "peak " + Signed(dB) + " dB";
    // Compares raw levels, not dB: with Ref 255 a peak of 254 also rounds to 0 dB but is not
    // clipping.
    if (Ref > 0 && HeldPeak >= Ref) r.Description += ", clipping";
    return r;
}

TSpokenReading PhaseReading(std::int32_t Value, std::int32_t Max) {
    TSpokenReading r;
    r.Value = Value;
    r.Maximum = Max;
    // Value 150 of 200 gives 180 * 50 / 200 = 45 degrees; an empty scale reads 90, "uncorrelated".
    const long angle = Max > 0 ? std::lround(180.0 * (double(Max) - Value) / Max) : 90;
    const char* words = angle < 60 ? "in phase" : angle > 120 ? "out of phase" : "uncorrelated";
    r.Description = std::string(words) + ", " + std::to_string(angle) + " degrees";
    return r;
}

TSpokenReading BalanceReading(std::int32_t Value, std::int32_t Max) {
    TSpokenReading r;
    r.Value = Value;
    r.Maximum = Max;
    const double half = Max / 2.0;
    // Value 30 of 100 lies 20 below the half of 50, hence -40: "left 40%".
    const long towards = half > 0 ? std::lround((Value - half) * 100.0 / half) : 0;
    const std::string side = towards < 0 ? "left" : "right";
    if (towards == 0)
        r.Description = "centre";
    else if (std::labs(towards) >= 100)
        r.Description = side;
    else
        r.Description = side + " " + std::to_string(std::labs(towards)) + "%";
    return r;
}

TSpokenReading LampReading(std::uint8_t Brightness) {
    TSpokenReading r;
    const bool lit = Brightness >= 191; // half way from 127 (off) to 254 (on), rounded up
    r.Value = lit ? 1 : 0;
    r.Maximum = 1;
    r.Description = lit ? "on" : "off";
    return r;
}

TSpokenReading LoudnessReading(std::optional<double> Shown, const std::string& Unit, double Minimum,
                               double Maximum) {
    TSpokenReading r;
    r.Minimum = Minimum;
    r.Maximum = Maximum;
    if (!Shown || !std::isfinite(*Shown)) {
        r.Value = Minimum;
        r.Description = "no reading";
        return r;
    }
    r.Value = *Shown;
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", *Shown);
    // The brackets make a std::string first; two character arrays cannot be added.
    r.Description = figure + (" " + Unit);
    return r;
}
