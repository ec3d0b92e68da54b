// The unit's trigger: the signal the comparator looks at, the edge condition with its
// hysteresis and pulse-width qualifier, and the search for the trigger event.
#pragma once

#include "front_end.h"
#include "mode_record.h"
#include "signal_model.h"

#include <array>
#include <cstdint>

namespace vrt4700::sim {

// The values the comparator sees, in codes. With DC coupling on a channel these are the
// channel's own codes, noise and rounding included, so the record shows the trigger
// exactly where the unit saw it; LF and HF reject filter the channel's signal instead.
struct TriggerPath {
    NoisyShape path;
    bool quantize = false;

    void Values(long double t0Ns, double intervalNs, uint64_t first, uint64_t noiseBase, std::size_t n,
                double *out) const;
    // Samples from `first` on over which the values stay within [lo, hi] (at least 1).
    uint64_t Span(long double t0Ns, double intervalNs, uint64_t first, double &lo, double &hi) const;
    // Bounds of every value the path can take.
    void Bounds(double &lo, double &hi) const;
    double CleanAt(long double tNs) const { return path.shape.At(tNs); }
    double NoiseSigma() const { return path.sigma; }
};

// `clean` leaves out noise and rounding: the continuous signal that equivalent-time
// sampling locates the trigger crossing on.
TriggerPath BuildTriggerPath(const ModeFields &mode, const std::array<SignalSource, 3> &sources,
                             double addedNoiseMv, uint64_t seed, bool clean);

struct TriggerCondition {
    double level = 512;    // codes: trigger level field × 2.048
    double hysteresis = 8; // codes the signal must first lie beyond the level on the other side
    bool falling = false;
    int pulseCond = 0; // 0 off, 1 shorter than, 2 at least
    double pulseWidthNs = 0;
};

TriggerCondition BuildTriggerCondition(const ModeFields &mode, double noiseSigmaCodes);

// Rising edge: armed once a value is at most level − hysteresis, fires at the first value at
// least the level. Falling edge the other way round. With a pulse-width condition the edge
// fires only when it ends a pulse, measured from the last edge of the opposite slope,
// shorter than (or at least) the width.
class EdgeDetector {
public:
    EdgeDetector() = default;
    EdgeDetector(const TriggerCondition &condition, double intervalNs);

    // True when no value within [lo, hi] can change the detector's state.
    bool Quiet(double lo, double hi) const;
    // Takes the value of sample `index`; true when this sample is the trigger event.
    bool Step(double v, uint64_t index);

private:
    TriggerCondition c_;
    double intervalNs_ = 1;
    bool trackFalling_ = false, trackRising_ = true;
    bool armedRise_ = false, armedFall_ = false;
    bool haveOpposite_ = false;
    uint64_t oppositeAt_ = 0;
};

struct ScanResult {
    bool found = false;
    uint64_t sample = 0; // the trigger sample when found
    uint64_t next = 0;   // first sample not yet looked at
};

// Looks at samples [from, to) of the grid t0 + k × interval for the trigger event. Skips
// stretches whose bounds cannot change the detector, and all of them when the signal never
// can. Spends at most about `budget` samples' worth of work (reduced by what it used).
ScanResult ScanForTrigger(const TriggerPath &path, EdgeDetector &detector, long double t0Ns,
                          double intervalNs, uint64_t noiseBase, uint64_t from, uint64_t to,
                          uint64_t &budget);

// The time within (tBefore, tAt] at which the clean trigger signal meets the level with the
// condition's slope.
long double LocateCrossing(const TriggerPath &path, const TriggerCondition &condition, long double tBefore,
                           long double tAt);

} // namespace vrt4700::sim
