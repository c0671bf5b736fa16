#include "engine/MeterCallLog.h"

#include "common/ColorNames.h"

namespace {

class TLevelBarRecorder : public ILevelBarMeter {
public:
    TLevelBarRecorder(std::string Name, std::int32_t Ref, std::int32_t FallFeeds,
                      std::vector<TMeterCall>& Log)
        : name(std::move(Name)), ref(Ref), fallFeeds(FallFeeds), log(Log) {}
    void SetLevels(std::int32_t L1, std::int32_t L2, std::int32_t P1, std::int32_t P2) override {
        log.push_back({name + ".SetLevels", {L1, L2, P1, P2}});
        // A feed with either peak nonzero restarts the countdown, and each later feed without one
        // takes a step off. With fallFeeds 2, a peak sets falling to 2 and the next two peakless
        // feeds bring it to 1 and 0, when PeaksAtRest turns true. With fallFeeds 0 the peaks are
        // at rest after every feed.
        if (P1 != 0 || P2 != 0)
            falling = fallFeeds;
        else if (falling > 0)
            --falling;
    }
    std::int32_t Ref() const override { return ref; }
    bool PeaksAtRest() const override { return falling == 0; }

private:
    std::string name;
    std::int32_t ref, fallFeeds;
    std::int32_t falling = 0; // feeds still to come before the peaks rest
    std::vector<TMeterCall>& log;
};

// Value, Max and the Value log shared by the centre-scale meters and the lamps.
template <class Interface> class TValueRecorder : public Interface {
public:
    TValueRecorder(std::string Name, std::int32_t Max, std::int32_t Value,
                   std::vector<TMeterCall>& Log)
        : name(std::move(Name)), max(Max), value(Value), log(Log) {}
    // Logs every call, even one that repeats the current value, and stores the value without
    // limiting it to max. The initial value from the constructor is not logged.
    void SetValue(std::int32_t v) override {
        value = v;
        log.push_back({name + ".Value", {v}});
    }
    std::int32_t Value() const override { return value; }
    std::int32_t Max() const override { return max; }

protected:
    std::string name;
    std::int32_t max, value;
    std::vector<TMeterCall>& log;
};

using TScaleRecorder = TValueRecorder<IScaleMeter>;

class TLampRecorder : public TValueRecorder<ILampMeter> {
public:
    using TValueRecorder::TValueRecorder;
    // The colour is kept as an integer in Args; the true sets IsColor, which makes the text output
    // print its name instead of the number.
    void SetOnColor(TColor c) override {
        log.push_back({name + ".OnColor", {static_cast<std::int32_t>(c)}, true});
    }
};

} // namespace

struct TMeterCallLog::Impl {
    Impl(const TMeterFormValues& v, std::vector<TMeterCall>& log)
        : peek1("PeekMeter1", v.Ref, v.PeakFallFeeds, log),
          peek2("PeekMeter2", v.Ref, v.PeakFallFeeds, log),
          peek3("PeekMeter3", v.Ref, v.PeakFallFeeds, log),
          stereo("StereoMeter1", v.StereoMax, v.ScaleValue, log),
          phase("PhaseMeter1", v.PhaseMax, v.ScaleValue, log),
          lamp1("LedsMeter1", v.LampMax, v.LampValue, log),
          lamp2("LedsMeter2", v.LampMax, v.LampValue, log),
          lamp3("LedsMeter3", v.LampMax, v.LampValue, log),
          lamp4("LedsMeter4", v.LampMax, v.LampValue, log) {}
    TLevelBarRecorder peek1, peek2, peek3;
    TScaleRecorder stereo, phase;
    TLampRecorder lamp1, lamp2, lamp3, lamp4;
};

// The recorders hold references to Calls, which the class declares before Parts, so it is built
// before them and destroyed after them.
TMeterCallLog::TMeterCallLog(const TMeterFormValues& Values)
    : Parts(std::make_unique<Impl>(Values, Calls)) {
    Set = {&Parts->peek1, &Parts->peek2, &Parts->peek3, &Parts->stereo, &Parts->phase,
           &Parts->lamp1, &Parts->lamp2, &Parts->lamp3, &Parts->lamp4};
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TMeterCallLog::~TMeterCallLog() = default;

// An empty log gives "[]". Names are written without escaping, so they must contain no quotes or
// backslashes.
std::string TMeterCallLog::CallsJson() const {
    std::string out = "[";
    for (std::size_t i = 0; i < Calls.size(); ++i) {
        const TMeterCall& c = Calls[i];
        // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict
        // in the inlined insert of "literal" + std::string.
        if (i) out += ", ";
        out += "[\"";
        out += c.Name;
        out += '"';
        for (std::int32_t a : c.Args) {
            out += ", ";
            if (c.IsColor) {
                out += '"';
                out += ColorName(static_cast<TColor>(a));
                out += '"';
            } else {
                out += std::to_string(a);
            }
        }
        out += "]";
    }
    return out + "]";
}

std::string ToString(const TMeterCall& Call) {
    std::string out = Call.Name + "(";
    for (std::size_t i = 0; i < Call.Args.size(); ++i) {
        if (i) out += ", ";
        // Unlike in the JSON, a colour name stands here without quotes.
        out += Call.IsColor ? ColorName(static_cast<TColor>(Call.Args[i]))
                            : std::to_string(Call.Args[i]);
    }
    return out + ")";
}
