// What the level feed needs of the nine display controls, one small interface
// per control kind. The main window's controls implement them; tests and the
// command-line tools plug in recorders.
#pragma once

#include "common/Types.h"

#include <cstdint>

class ILevelBarMeter {
public:
    virtual ~ILevelBarMeter() = default;
    virtual void SetLevels(std::int32_t Level1, std::int32_t Level2, std::int32_t Peek1,
                           std::int32_t Peek2) = 0;
    virtual std::int32_t Ref() const = 0;
    // True when the held peaks have fallen to the current levels: no marker
    // stands above its bar.
    virtual bool PeaksAtRest() const = 0;
};

class IScaleMeter {
public:
    virtual ~IScaleMeter() = default;
    virtual void SetValue(std::int32_t Value) = 0;
    virtual std::int32_t Value() const = 0;
    virtual std::int32_t Max() const = 0;
};

class ILampMeter {
public:
    virtual ~ILampMeter() = default;
    virtual void SetValue(std::int32_t Value) = 0;
    virtual std::int32_t Value() const = 0;
    virtual std::int32_t Max() const = 0;
    virtual void SetOnColor(TColor Color) = 0;
};

// The nine controls the feed drives, named as on the main window.
struct TMeterSet {
    ILevelBarMeter* PeekMeter1 = nullptr; // left / right
    ILevelBarMeter* PeekMeter2 = nullptr; // mono
    ILevelBarMeter* PeekMeter3 = nullptr; // surround
    IScaleMeter* StereoMeter1 = nullptr;
    IScaleMeter* PhaseMeter1 = nullptr;
    ILampMeter* LedsMeter1 = nullptr; // "Mono"
    ILampMeter* LedsMeter2 = nullptr; // "Stereo"
    ILampMeter* LedsMeter3 = nullptr; // "Phase"
    ILampMeter* LedsMeter4 = nullptr; // "Clip"
};
