// A stand-in for the nine display controls that records every call the feed
// makes, named "Control.Property" as on the main window. Used by the
// command-line analyser and by the tests.
#pragma once

#include "engine/MeterInterfaces.h"

#include <memory>
#include <string>
#include <vector>

struct TMeterCall {
    std::string Name;               // for example "PeekMeter1.SetLevels"
    std::vector<std::int32_t> Args; // integer arguments
    bool IsColor = false;           // Args[0] is a colour (OnColor)
    bool operator==(const TMeterCall&) const = default;
};

// The values the main window gives its controls.
struct TMeterFormValues {
    std::int32_t Ref = 248;       // PeekMeter1.Ref
    std::int32_t StereoMax = 100; // StereoMeter1.Max
    std::int32_t PhaseMax = 100;  // PhaseMeter1.Max
    std::int32_t LampMax = 255;   // Max of the four lamps
    std::int32_t ScaleValue = 50; // initial Value of the centre-scale meters
    std::int32_t LampValue = 127; // initial Value of the lamps
    // Feeds without a peak a bar takes, after one with a peak, before its
    // held peaks rest (the real bars step them at each paint).
    std::int32_t PeakFallFeeds = 0;
};

class TMeterCallLog {
public:
    explicit TMeterCallLog(const TMeterFormValues& Values = {});
    ~TMeterCallLog();
    TMeterCallLog(const TMeterCallLog&) = delete;
    TMeterCallLog& operator=(const TMeterCallLog&) = delete;

    const TMeterSet& Meters() const { return Set; }
    std::vector<TMeterCall> Calls;

    // The calls as a JSON array: [["PeekMeter1.SetLevels", 1, 2, 3, 4], ["LedsMeter3.OnColor",
    // "clLime"], ...]
    std::string CallsJson() const;

private:
    struct Impl;
    std::unique_ptr<Impl> Parts;
    TMeterSet Set;
};

// One call as text, for test messages: PeekMeter1.SetLevels(1, 2, 3, 4)
std::string ToString(const TMeterCall& Call);
