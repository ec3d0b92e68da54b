/*
 * Builds the signal a trigger comparator looks at and the edge condition from a mode record, then
 * searches numbered samples for the first one that fires. The scan asks the path for bounds over a
 * stretch and the detector whether they matter, and computes sample values only where they might.
 * The detector keeps its arming state between calls, so a search continues with the same detector
 * from the returned next index. A bisection on the noise-free signal then places the crossing more
 * finely than the sample interval.
 */
#include "trigger.h"

#include <algorithm>
#include <cmath>

namespace vrt4700::sim {
namespace {
// Bounds the stack buffers: 8 KiB for codes here and 32 KiB for doubles in the scan.
constexpr std::size_t kBatch = 4096;
}

void TriggerPath::Values(long double t0Ns, double intervalNs, uint64_t first, uint64_t noiseBase,
                         std::size_t n, double *out) const {
    if (!quantize) {
        path.Values(t0Ns, intervalNs, first, noiseBase, n, out);
        return;
    }
    uint16_t codes[kBatch];
    // Works in batches with a running sample index, so 5000 samples become 4096 and 904 with no
    // gap. Codes also receives the output area, whose contents are then overwritten by the codes.
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(kBatch, n - done);
        path.Codes(t0Ns, intervalNs, first + done, noiseBase, m, codes, out + done);
        for (std::size_t i = 0; i < m; ++i)
            out[done + i] = codes[i];
        done += m;
    }
}

namespace {
void Widen(const NoisyShape &path, bool quantize, double &lo, double &hi) {
    const double spread = path.sigma * GaussianBound();
    lo -= spread;
    hi += spread;
    if (quantize) {
        lo = std::clamp(lo, 0.0, 1023.0) - 0.5;
        hi = std::clamp(hi, 0.0, 1023.0) + 0.5;
    }
}
} // namespace

uint64_t TriggerPath::Span(long double t0Ns, double intervalNs, uint64_t first, double &lo,
                           double &hi) const {
    const uint64_t k = path.shape.Span(t0Ns, intervalNs, first, lo, hi);
    Widen(path, quantize, lo, hi);
    return k;
}

void TriggerPath::Bounds(double &lo, double &hi) const {
    lo = path.shape.Min();
    hi = path.shape.Max();
    Widen(path, quantize, lo, hi);
}

TriggerPath BuildTriggerPath(const ModeFields &mode, const std::array<SignalSource, 3> &sources,
                             double addedNoiseMv, uint64_t seed, bool clean) {
    // A source above 2 falls back to channel 0. Source 2 has its own front end and gets no added
    // noise.
    const int source =
        mode[VRT4700_MODE_TRIG_SOURCE] <= 2 ? static_cast<int>(mode[VRT4700_MODE_TRIG_SOURCE]) : 0;
    const FrontEnd fe = source == 2 ? ExtFrontEnd() : ChannelFrontEnd(mode, source);
    const double added = source == 2 ? 0.0 : addedNoiseMv;
    const uint64_t key = NoiseKey(seed, source);
    const NoisyShape input = InputPath(sources[source], fe, added, key);

    TriggerPath t;
    switch (mode[VRT4700_MODE_TRIG_COUPLING]) {
    case 1: // LF reject: the fast part of the signal passes, noise included
        t.path.shape = ShapeModel(sources[source], fe.acCoupled, PathFilter::HighPass, kTriggerRejectHz,
                                  fe.codesPerMv, fe.offsetCodes);
        t.path.sigma = input.sigma;
        t.path.key = key;
        break;
    case 2: // HF reject: only the slow part, no noise
        t.path.shape = ShapeModel(sources[source], fe.acCoupled, PathFilter::LowPass, kTriggerRejectHz,
                                  fe.codesPerMv, fe.offsetCodes);
        break;
    default:
        t.path = input;
        t.quantize = true;
        break;
    }
    // Done after the switch so that it applies to every coupling; the filtering in the shape
    // stays.
    if (clean) {
        t.path.sigma = 0;
        t.quantize = false;
    }
    return t;
}

TriggerCondition BuildTriggerCondition(const ModeFields &mode, double noiseSigmaCodes) {
    TriggerCondition c;
    c.level = mode[VRT4700_MODE_TRIG_LEVEL] * kCodesPerPosition;
    // Enough that noise does not re-arm the comparator between two real edges.
    c.hysteresis = std::min(100.0, 6.0 + 4.0 * noiseSigmaCodes);
    c.falling = mode[VRT4700_MODE_TRIG_SLOPE] == 1;
    c.pulseCond = mode[VRT4700_MODE_PULSE_COND] <= 2 ? static_cast<int>(mode[VRT4700_MODE_PULSE_COND]) : 0;
    c.pulseWidthNs = mode[VRT4700_MODE_PULSE_WIDTH];
    return c;
}

EdgeDetector::EdgeDetector(const TriggerCondition &condition, double intervalNs)
    : c_(condition), intervalNs_(intervalNs) {
    // A pulse starts at the opposite slope, so a width condition needs both slopes tracked.
    trackRising_ = !c_.falling || c_.pulseCond != 0;
    trackFalling_ = c_.falling || c_.pulseCond != 0;
}

// An armed slope can change only by reaching the level, an unarmed one only by reaching its
// re-arming point. For a rising edge at level 512 with hysteresis 8, an unarmed detector ignores
// 505..600, while an armed one does not.
bool EdgeDetector::Quiet(double lo, double hi) const {
    const double level = c_.level, h = c_.hysteresis;
    if (trackRising_ && (armedRise_ ? hi >= level : lo <= level - h))
        return false;
    if (trackFalling_ && (armedFall_ ? lo <= level : hi >= level + h))
        return false;
    return true;
}

bool EdgeDetector::Step(double v, uint64_t index) {
    const double level = c_.level, h = c_.hysteresis;
    bool rise = false, fall = false;
    if (trackRising_) {
        // Arming starts off, so a signal already beyond the level does not fire. With level 512
        // and hysteresis 8, the values 520, 504, 511, 512 fire at the fourth.
        if (armedRise_ && v >= level) {
            rise = true;
            armedRise_ = false;
        }
        if (v <= level - h)
            armedRise_ = true;
    }
    if (trackFalling_) {
        if (armedFall_ && v <= level) {
            fall = true;
            armedFall_ = false;
        }
        if (v >= level + h)
            armedFall_ = true;
    }
    const bool edge = c_.falling ? fall : rise;
    const bool opposite = c_.falling ? rise : fall;
    bool fire = false;
    if (edge) {
        if (c_.pulseCond == 0) {
            // Without an earlier opposite edge the pulse has no known start, so nothing fires.
            // Edges at samples 100 and 130 with a 10 ns interval make 300 ns; against a width of
            // 300 that fails "shorter than" and meets "at least".
            fire = true;
        } else if (haveOpposite_) {
            const double width = static_cast<double>(index - oppositeAt_) * intervalNs_;
            fire = c_.pulseCond == 1 ? width < c_.pulseWidthNs : width >= c_.pulseWidthNs;
        }
    }
    if (opposite) {
        haveOpposite_ = true;
        oppositeAt_ = index;
    }
    return fire;
}

ScanResult ScanForTrigger(const TriggerPath &path, EdgeDetector &detector, long double t0Ns,
                          double intervalNs, uint64_t noiseBase, uint64_t from, uint64_t to,
                          uint64_t &budget) {
    // Skipping a stretch costs about as much as looking at this many samples.
    constexpr uint64_t kSpanCost = 16;
    double values[kBatch];
    ScanResult r;
    uint64_t n = from;
    double lo, hi;
    path.Bounds(lo, hi);
    // Checked once against the whole path, so a signal that cannot reach the detector costs no
    // budget. The max keeps n from moving back when from is already past to.
    if (detector.Quiet(lo, hi))
        n = std::max(n, to); // the level is out of the signal's reach
    while (n < to && budget > 0) {
        uint64_t k = path.Span(t0Ns, intervalNs, n, lo, hi);
        k = std::min(k, to - n);
        if (detector.Quiet(lo, hi)) {
            n += k;
            // Subtracts no more than is left, since an unsigned budget would wrap.
            budget -= std::min(budget, kSpanCost);
            continue;
        }
        // A span is at least one sample and the budget is above zero here, so each round moves
        // forward and the subtraction below cannot wrap.
        k = std::min<uint64_t>({k, kBatch, budget});
        path.Values(t0Ns, intervalNs, n, noiseBase, k, values);
        budget -= k;
        for (uint64_t i = 0; i < k; ++i) {
            if (detector.Step(values[i], n + i)) {
                r.found = true;
                r.sample = n + i;
                r.next = n + i + 1;
                return r;
            }
        }
        n += k;
    }
    // A next below to means the budget ran out. The detector has already accounted for everything
    // before it.
    r.next = n;
    return r;
}

long double LocateCrossing(const TriggerPath &path, const TriggerCondition &condition, long double tBefore,
                           long double tAt) {
    // Before the crossing the signal is below the level (rising) or above it (falling).
    auto before = [&](long double t) {
        const double v = path.CleanAt(t);
        return condition.falling ? v > condition.level : v < condition.level;
    };
    // The ends are taken as given and not tested. A 10 ns bracket reaches the 1e-6 ns limit after
    // 24 halvings; the cap of 60 ends the loop for any width. Returning hi gives the side at or
    // past the level, or tAt itself if no probe was past it.
    long double lo = tBefore, hi = tAt;
    for (int i = 0; i < 60 && hi - lo > 1e-6L; ++i) {
        const long double mid = 0.5L * (lo + hi);
        if (before(mid))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

} // namespace vrt4700::sim
