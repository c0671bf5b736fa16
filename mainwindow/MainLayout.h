// Where the main window's controls go and how big their LEDs are, from the
// client size, the view, the logo strip, the loudness strip and the LED count.
// Pure arithmetic with truncating integer division, in 64 bits where a product
// of 32-bit values could overflow; nothing is clamped.
#pragma once

#include <cstdint>
#include <optional>

struct TBounds {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TBounds&) const = default;
};

struct TLayoutInput {
    std::int32_t ClientWidth = 0;
    std::int32_t ClientHeight = 0;
    bool Advanced = false;   // "Advenced" ticked
    bool LogoVisible = true; // logo "Visible" ticked
    std::int32_t LedCount = 40;
    std::int32_t CurrentLedSpace = 1; // PeekMeter1's LedSpace from the previous layout
    bool Loudness = false;            // "Loudness" ticked
};

struct TLayout {
    TBounds PeekMeter1;
    std::optional<TBounds> LogoImage1; // unset: the logo keeps its bounds
    // The advanced view's controls; unset in the normal view (they keep their bounds).
    std::optional<TBounds> LedsMeter[4];
    std::optional<TBounds> PeekMeter2, PeekMeter3, PhaseMeter1, StereoMeter1;
    // Along the bottom while "Loudness" is ticked; unset otherwise (it keeps its bounds).
    std::optional<TBounds> LoudnessStrip1;
    std::int32_t LedSize = 0;
    std::int32_t LedSpace = 0;
};

// The height of the loudness strip, one fifth of the client height; the other
// controls are laid out in the height above it.
std::int32_t LoudnessStripHeight(std::int32_t ClientHeight);
// The client height the meters share above the loudness strip, or all of it
// while "Loudness" is not ticked.
std::int32_t MeterAreaHeight(std::int32_t ClientHeight, bool Loudness);

TLayout ComputeLayout(const TLayoutInput& In);

// The client width "Advenced" asks for: with LedCount 10 or more, room for
// LedCount LEDs of PeekMeter1's LED size and spacing beside the left column
// of two rows; below 10, three times PeekMeter1's width (MeterWidth). Exact
// for any 32-bit inputs; the window fits it to the screen.
std::int64_t AdvancedClientWidth(std::int32_t ClientHeight, std::int32_t LedCount,
                                 std::int32_t LedSize, std::int32_t LedSpace,
                                 std::int32_t MeterWidth);
