/*
 * Divides the client area into rows a fifth as high as the space above the loudness strip, then
 * sizes the LEDs from the length they run along: the right-hand width in the advanced view, the
 * meter height otherwise. AdvancedClientWidth works the other way, from LED size to window width.
 */
#include "mainwindow/MainLayout.h"

std::int32_t LoudnessStripHeight(std::int32_t ClientHeight) {
    return ClientHeight / 5;
}

std::int32_t MeterAreaHeight(std::int32_t ClientHeight, bool Loudness) {
    return ClientHeight - (Loudness ? LoudnessStripHeight(ClientHeight) : 0);
}

TLayout ComputeLayout(const TLayoutInput& In) {
    TLayout out;
    const std::int32_t W = In.ClientWidth, H = MeterAreaHeight(In.ClientHeight, In.Loudness);
    // Takes the height the meters leave, so the two meet without a gap: a client height of 503
    // gives a strip of 100 starting at 403.
    if (In.Loudness) out.LoudnessStrip1 = TBounds{0, H, W, In.ClientHeight - H};
    const std::int32_t u = H / 5; // row height
    std::int32_t ledLength;
    if (In.Advanced) {
        const std::int32_t r = W - 2 * u; // width of the right-hand area
        if (In.LogoVisible) {
            out.LogoImage1 = TBounds{0, 0, 2 * u, u};
            out.PeekMeter1 = {0, u, 2 * u, H - u};
        } else {
            out.PeekMeter1 = {0, 0, 2 * u, H};
        }
        // Left edges from r, 2r and 3r, not multiples of r / 4.
        for (int i = 0; i < 4; ++i)
            out.LedsMeter[i] =
                TBounds{2 * u + static_cast<std::int32_t>(std::int64_t{i} * r / 4), 0, r / 4, u};
        out.PeekMeter2 = TBounds{2 * u, u, r, u};
        out.PeekMeter3 = TBounds{2 * u, 2 * u, r, u};
        out.PhaseMeter1 = TBounds{2 * u, 3 * u, r, u};
        out.StereoMeter1 = TBounds{2 * u, 4 * u, r, u};
        ledLength = r;
    } else {
        if (In.LogoVisible) {
            out.LogoImage1 = TBounds{0, 0, W, u};
            out.PeekMeter1 = {0, u, W, H - u};
        } else {
            out.PeekMeter1 = {0, 0, W, H};
        }
        ledLength = H;
    }
    const std::int32_t N = In.LedCount;
    // The divisor is at least 10 here. A length of 400 with 40 LEDs and a space of 1 gives (400 -
    // 40) / 40 = 9.
    if (N >= 10) {
        // N counts LEDs over the LED length.
        out.LedSize =
            static_cast<std::int32_t>((ledLength - std::int64_t{In.CurrentLedSpace} * N) / N);
        out.LedSpace = 1;
    } else {
        // N is the LED size itself.
        out.LedSize = N;
        out.LedSpace = 0;
    }
    return out;
}

std::int64_t AdvancedClientWidth(std::int32_t ClientHeight, std::int32_t LedCount,
                                 std::int32_t LedSize, std::int32_t LedSpace,
                                 std::int32_t MeterWidth) {
    if (LedCount < 10) return 3 * std::int64_t{MeterWidth};
    // Height 500 with 40 LEDs of size 9 and space 1 gives 200 + 360 + 40 = 600; without a loudness
    // strip, ComputeLayout turns that width back into size 9.
    return (ClientHeight / 5) * 2 + std::int64_t{LedCount} * LedSize +
           std::int64_t{LedCount} * LedSpace;
}
