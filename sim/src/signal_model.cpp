/*
 * Evaluates a signal source at arbitrary sample times, with optional DC removal, filtering and
 * Gaussian noise. The ShapeModel constructor reduces the source to a constant, a sine table or two
 * analytic segments, and BuildBins then records value bounds for 256 parts of the period. Times
 * become 64-bit phases in which 2^64 is one cycle, so unsigned overflow is the wrap to the next
 * period. Fill computes runs of samples from these phases, Span gives bounds that let a caller
 * skip runs, and NoisyShape adds noise chosen by sample index from one shared table.
 */
#include "signal_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace vrt4700::sim {
namespace {

constexpr int kGaussianEntries = 4096;
constexpr long double kTwoTo64 = 18446744073709551616.0L;

struct Gaussian {
    std::array<double, kGaussianEntries> table{};
    double bound = 0;

    Gaussian() {
        // Quantiles at (k + 0.5) / 4096 by bisection on the normal distribution, then
        // rescaled to unit variance (the cut-off tails make it slightly narrower).
        double sumSquares = 0;
        for (int k = 0; k < kGaussianEntries; ++k) {
            // Midpoints keep p away from 0 and 1, where the quantile is infinite. The lowest, 0.5
            // / 4096, lies near -3.7, well inside the search range.
            const double p = (k + 0.5) / kGaussianEntries;
            double lo = -10, hi = 10;
            for (int it = 0; it < 80; ++it) {
                const double mid = 0.5 * (lo + hi);
                // Half of erfc(-x / sqrt 2) is the normal distribution function; this form stays
                // accurate in the lower tail, where 1 + erf would cancel.
                if (0.5 * std::erfc(-mid / std::numbers::sqrt2) < p)
                    lo = mid;
                else
                    hi = mid;
            }
            table[k] = 0.5 * (lo + hi);
            sumSquares += table[k] * table[k];
        }
        const double scale = 1.0 / std::sqrt(sumSquares / kGaussianEntries);
        for (double &v : table) {
            v *= scale;
            bound = std::max(bound, std::fabs(v));
        }
    }
};

const Gaussian &TheGaussian() {
    // Built on first use; the language makes this initialisation safe when several threads arrive
    // at once.
    static const Gaussian g;
    return g;
}

// Keeps only the fraction of a cycle: 2.25 cycles give 2^62, and -0.25 gives 3 × 2^62 because
// floor rounds down.
uint64_t FractionToPhase(long double cycles) {
    long double frac = cycles - std::floor(cycles);
    long double scaled = frac * kTwoTo64;
    // Written as a negation so that NaN also ends here. A fraction rounded up to a full cycle
    // becomes phase 0, the same point of the period, and the cast never sees a value outside its
    // range.
    if (!(scaled >= 0.0L) || scaled >= kTwoTo64)
        return 0;
    return static_cast<uint64_t>(scaled);
}

} // namespace

const double *GaussianTable() {
    return TheGaussian().table.data();
}
double GaussianBound() {
    return TheGaussian().bound;
}

ShapeModel::ShapeModel(const SignalSource &source, bool removeDc, PathFilter filter, double cornerHz,
                       double gain, double offset) {
    // Time constant in ns, about 7.96 for a 20 MHz corner. Zero stands for no filter in the rest
    // of the constructor.
    const double tau =
        (filter != PathFilter::None && cornerHz > 0) ? 1e9 / (2 * std::numbers::pi * cornerHz) : 0;
    const double amp = source.amplitudeMv;
    const double off = source.offsetMv;
    const double f = source.frequencyHz;
    const bool blocksDc = removeDc || filter == PathFilter::HighPass;

    auto makeConstant = [&](double mv) {
        kind_ = Kind::Constant;
        // The output offset is added after DC blocking, so a blocked level rests at offset and not
        // at 0.
        constant_ = gain * (blocksDc ? 0.0 : mv) + offset;
        min_ = max_ = constant_;
    };

    if (source.shape == Waveform::Noise) {
        // The clean shape of a noise source is just its offset. The amplitude is kept apart as a
        // standard deviation, which the user of the model has to add as noise.
        randomSigma_ = std::fabs(amp * gain);
        makeConstant(off);
        return;
    }
    if (source.shape == Waveform::Dc) {
        makeConstant(amp + off);
        return;
    }
    if (!(f > 0) || !std::isfinite(f)) {
        // No period: the shape holds its value at phase 0.
        switch (source.shape) {
        case Waveform::Square:
            makeConstant(amp + off);
            break;
        case Waveform::Triangle:
            makeConstant(-amp + off);
            break;
        case Waveform::Pulse:
            makeConstant((source.pulseWidthNs > 0 ? amp : 0.0) + off);
            break;
        default:
            makeConstant(off);
            break;
        }
        return;
    }

    frequencyHz_ = f;
    periodNs_ = 1e9 / f;

    if (source.shape == Waveform::Sine) {
        std::complex<double> h = 1.0;
        if (tau > 0) {
            // A sine stays a sine through a first-order filter, so one complex factor gives its
            // new amplitude and phase. At the corner frequency the low-pass leaves 0.707 of the
            // amplitude and lags by 45 degrees.
            const std::complex<double> jwt(0.0, 2 * std::numbers::pi * f * tau * 1e-9);
            h = filter == PathFilter::LowPass ? 1.0 / (1.0 + jwt) : jwt / (1.0 + jwt);
        }
        const double a = amp * std::abs(h), ph = std::arg(h);
        const double dc = blocksDc ? 0.0 : off;
        const int entries = 1 << kTableBits;
        // One point more than the table holds, so that the last slope leads to the end of the
        // period; the extra point is then dropped.
        std::vector<double> v(entries + 1);
        for (int k = 0; k <= entries; ++k)
            v[k] = gain * (a * std::sin(2 * std::numbers::pi * k / entries + ph) + dc) + offset;
        base_.assign(v.begin(), v.end() - 1);
        slope_.resize(entries);
        for (int k = 0; k < entries; ++k)
            slope_[k] = v[k + 1] - v[k];
        kind_ = Kind::Sine;
        // BuildBins calls AtPhase, so the kind and its tables must be set before it.
        BuildBins();
        return;
    }

    // Two-level and triangle shapes: two linear pieces per period.
    struct Piece {
        double fraction, a, m; // share of the period, start value (mV), slope (mV/ns)
    };
    std::array<Piece, 2> pieces{};
    switch (source.shape) {
    case Waveform::Square:
        pieces = {Piece{0.5, amp + off, 0}, Piece{0.5, -amp + off, 0}};
        break;
    case Waveform::Triangle:
        // A triangle climbs twice its amplitude in half a period, hence the 4: 1000 mV at 1 kHz
        // gives 4000 / 1e6 = 0.004 mV/ns.
        pieces = {Piece{0.5, -amp + off, 4 * amp / periodNs_}, Piece{0.5, amp + off, -4 * amp / periodNs_}};
        break;
    default: { // Pulse: high for the pulse width, then 0 V (plus the offset)
        // Share of the period spent high: 200 ns at 1 MHz is 0.2. At 0 or less the output stays
        // low and from 1 on it stays high, so both become constants.
        const double w = source.pulseWidthNs / periodNs_;
        if (!(w > 0)) {
            makeConstant(off);
            return;
        }
        if (w >= 1) {
            makeConstant(amp + off);
            return;
        }
        pieces = {Piece{w, amp + off, 0}, Piece{1 - w, off, 0}};
        break;
    }
    }
    // Subtracts the time average, the integral of the two pieces over the period. A 1000 mV pulse
    // that is high for 0.2 of the period has mean 200, and its levels become 800 and -200.
    if (removeDc) {
        double mean = 0;
        for (const Piece &p : pieces) {
            const double d = p.fraction * periodNs_;
            mean += p.a * d + p.m * d * d / 2;
        }
        mean /= periodNs_;
        for (Piece &p : pieces)
            p.a -= mean;
    }

    // Through a first-order low-pass of time constant tau a piece x = a + m s becomes
    // y = a + m (s − tau) + (y0 − a + m tau) exp(−s / tau); the periodic steady state fixes
    // y0 of each piece. The high-pass output is x − y.
    std::array<double, 2> y0{};
    if (tau > 0) {
        double alpha = 0, beta = 1; // y at the end of the cycle = alpha + beta × y0 of piece 0
        for (const Piece &p : pieces) {
            const double d = p.fraction * periodNs_;
            const double e = std::exp(-d / tau);
            // End value of this piece if it started from 0. A start value y0 would add y0 × e, so
            // the pair alpha, beta can be chained from piece to piece.
            const double ai = p.a + p.m * (d - tau) - (p.a - p.m * tau) * e;
            alpha = ai + e * alpha;
            beta = e * beta;
        }
        // In the steady state a cycle ends where it began, so y0 = alpha + beta × y0. With a time
        // constant far above the period beta can round to 1, and the test avoids dividing by zero.
        y0[0] = beta < 1 ? alpha / (1 - beta) : pieces[0].a;
        const Piece &p = pieces[0];
        const double d = p.fraction * periodNs_;
        // The second piece starts where the first ends, which keeps the filter output continuous.
        y0[1] = p.a + p.m * (d - tau) + (y0[0] - p.a + p.m * tau) * std::exp(-d / tau);
    }
    uint64_t start = 0;
    for (int j = 0; j < 2; ++j) {
        const Piece &p = pieces[j];
        Segment s;
        s.startPhase = start;
        double a = p.a, m = p.m, c = 0;
        if (tau > 0) {
            const double cj = y0[j] - p.a + p.m * tau;
            if (filter == PathFilter::LowPass) {
                a = p.a - p.m * tau;
                c = cj;
            } else {
                // In x − y the terms a and m s cancel, leaving m tau and the decaying part with
                // its sign turned. A flat piece thus decays towards 0.
                a = p.m * tau;
                m = 0;
                c = -cj;
            }
        }
        s.a = gain * a + offset;
        s.m = gain * m;
        s.c = gain * c;
        seg_[j] = s;
        // Only the first fraction is converted, as the second would reach 2^64 and not fit; 0.5
        // becomes 2^63.
        if (j == 0)
            start = static_cast<uint64_t>(std::ldexp(p.fraction, 64));
    }
    segCount_ = 2;
    tau_ = tau;
    // After 40 time constants the exponential is about 4e-18, too small to matter, so evaluation
    // skips the costly exp.
    expLimit_ = 40 * tau;
    kind_ = Kind::Segments;
    BuildBins();
}

uint64_t ShapeModel::PhaseAt(long double tNs) const {
    return FractionToPhase(frequencyHz_ * tNs * 1e-9L);
}

// Whole cycles between samples drop out, which reproduces aliasing: 1 MHz sampled every 1500 ns
// advances 1.5 cycles, kept as half a cycle.
uint64_t ShapeModel::PhaseStep(double intervalNs) const {
    return FractionToPhase(frequencyHz_ * static_cast<long double>(intervalNs) * 1e-9L);
}

double ShapeModel::AtPhase(uint64_t p) const {
    switch (kind_) {
    case Kind::Constant:
        return constant_;
    case Kind::Sine: {
        // The top 12 bits select the table entry and the next 32 give the position between it and
        // the following one. Phase 2^62 selects entry 1024, a quarter period in.
        const std::size_t idx = p >> (64 - kTableBits);
        const double fr = static_cast<double>((p >> 20) & 0xFFFFFFFFull) * 0x1p-32;
        return base_[idx] + fr * slope_[idx];
    }
    case Kind::Segments: {
        const Segment &g = seg_[(segCount_ == 2 && p >= seg_[1].startPhase) ? 1 : 0];
        const double s = static_cast<double>(p - g.startPhase) * periodNs_ * 0x1p-64;
        double v = g.a + g.m * s;
        if (g.c != 0 && s < expLimit_)
            v += g.c * std::exp(-s / tau_);
        return v;
    }
    }
    return 0;
}

double ShapeModel::At(long double tNs) const {
    return kind_ == Kind::Constant ? constant_ : AtPhase(PhaseAt(tNs));
}

void ShapeModel::Fill(long double t0Ns, double intervalNs, uint64_t first, std::size_t n, double *out) const {
    if (kind_ == Kind::Constant) {
        std::fill(out, out + n, constant_);
        return;
    }
    const uint64_t step = PhaseStep(intervalNs);
    // Integer arithmetic modulo 2^64 makes the phase of a sample depend only on the grid and its
    // index. Accumulating times in floating point would let results vary with where a batch
    // starts.
    uint64_t p = PhaseAt(t0Ns) + first * step;
    if (kind_ == Kind::Sine) {
        const double *base = base_.data();
        const double *slope = slope_.data();
        for (std::size_t i = 0; i < n; ++i, p += step) {
            const std::size_t idx = p >> (64 - kTableBits);
            const double fr = static_cast<double>((p >> 20) & 0xFFFFFFFFull) * 0x1p-32;
            out[i] = base[idx] + fr * slope[idx];
        }
        return;
    }
    const double toNs = periodNs_ * 0x1p-64;
    const uint64_t split = seg_[1].startPhase;
    const double invTau = tau_ > 0 ? 1.0 / tau_ : 0.0;
    for (std::size_t i = 0; i < n; ++i, p += step) {
        const Segment &g = seg_[p >= split ? 1 : 0];
        const double s = static_cast<double>(p - g.startPhase) * toNs;
        double v = g.a + g.m * s;
        if (g.c != 0 && s < expLimit_)
            v += g.c * std::exp(-s * invTau);
        out[i] = v;
    }
}

// The bounds cover the clean values only, so a caller that works with noisy samples has to widen
// them by the largest noise.
uint64_t ShapeModel::Span(long double t0Ns, double intervalNs, uint64_t first, double &lo, double &hi) const {
    constexpr uint64_t kLarge = uint64_t(1) << 40;
    if (kind_ == Kind::Constant) {
        lo = hi = constant_;
        return kLarge;
    }
    const uint64_t step = PhaseStep(intervalNs);
    const uint64_t p = PhaseAt(t0Ns) + first * step;
    const std::size_t bin = p >> (64 - kBinBits);
    // The interval is a whole number of periods, so the phase stays put and the bounds of this bin
    // hold for the whole count.
    if (step == 0) {
        lo = binMin_[bin];
        hi = binMax_[bin];
        return kLarge;
    }
    const uint64_t mask = (uint64_t(1) << (64 - kBinBits)) - 1;
    uint64_t k;
    if (step <= (uint64_t(1) << 63)) {
        // Distance to the start of the next bin, divided by the step and rounded up. A bin is 2^56
        // wide, so from its start a step of 2^50 gives 64 samples.
        const uint64_t remaining = (mask - (p & mask)) + 1;
        k = remaining / step + (remaining % step != 0);
    } else {
        // A step above half a cycle is the same as a smaller step backwards, so the distance is
        // measured to the start of the bin instead.
        const uint64_t back = ~step + 1;
        const uint64_t remaining = (p & mask) + 1;
        k = remaining / back + (remaining % back != 0);
    }
    if (k < 4) {
        // Few samples per part of the period: no use in looking closer.
        lo = min_;
        hi = max_;
        // The bounds of the whole period hold for samples at any phase, so the count need not stop
        // at the bin's end.
        return 4096;
    }
    lo = binMin_[bin];
    hi = binMax_[bin];
    return k;
}

void ShapeModel::BuildBins() {
    constexpr int kPoints = 64;
    const uint64_t binWidth = uint64_t(1) << (64 - kBinBits);
    auto add = [this](std::size_t bin, double v) {
        binMin_[bin] = std::min(binMin_[bin], v);
        binMax_[bin] = std::max(binMax_[bin], v);
    };
    for (int b = 0; b < kBins; ++b) {
        binMin_[b] = HUGE_VAL;
        binMax_[b] = -HUGE_VAL;
        const uint64_t start = uint64_t(b) * binWidth;
        for (int k = 0; k < kPoints; ++k)
            add(b, AtPhase(start + k * (binWidth / kPoints)));
        // The last phase of the bin is added because the evenly spaced points stop short of it.
        add(b, AtPhase(start + (binWidth - 1)));
    }
    if (kind_ == Kind::Segments) {
        for (int j = 0; j < segCount_; ++j) {
            // Values can jump at a segment's start, so both sides are added, each to its own bin.
            // For the edge at phase 0, edge - 1 wraps to the last phase of the period and covers
            // the jump between cycles.
            const uint64_t edge = seg_[j].startPhase;
            add(edge >> (64 - kBinBits), AtPhase(edge));
            add((edge - 1) >> (64 - kBinBits), AtPhase(edge - 1));
        }
    }
    min_ = HUGE_VAL;
    max_ = -HUGE_VAL;
    for (int b = 0; b < kBins; ++b) {
        min_ = std::min(min_, binMin_[b]);
        max_ = std::max(max_, binMax_[b]);
    }
    // Between the points looked at, a curve may reach a little further.
    const double margin = 1e-3 * (max_ - min_) + 1e-9;
    for (int b = 0; b < kBins; ++b) {
        binMin_[b] -= margin;
        binMax_[b] += margin;
    }
    min_ -= margin;
    max_ += margin;
}

void NoisyShape::Codes(long double t0Ns, double intervalNs, uint64_t first, uint64_t noiseBase, std::size_t n,
                       uint16_t *out, double *scratch) const {
    shape.Fill(t0Ns, intervalNs, first, n, scratch);
    if (sigma > 0) {
        const double *table = GaussianTable();
        // Folds the starting index into the key, so sample i gets the same table entry as
        // GaussianAt(key, noiseBase + first + i). Values relies on this to see the same noise as
        // Codes; change both together.
        const uint64_t k0 = key + (noiseBase + first) * 0x9E3779B97F4A7C15ull;
        for (std::size_t i = 0; i < n; ++i) {
            // The top 12 bits of the hash give an index of 0..4095, exactly the size of the table.
            const double z = table[MixBits(k0 + i * 0x9E3779B97F4A7C15ull) >> 52];
            out[i] = QuantizeCode(scratch[i] + sigma * z);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = QuantizeCode(scratch[i]);
    }
}

void NoisyShape::Values(long double t0Ns, double intervalNs, uint64_t first, uint64_t noiseBase,
                        std::size_t n, double *out) const {
    shape.Fill(t0Ns, intervalNs, first, n, out);
    if (sigma > 0) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] += sigma * GaussianAt(key, noiseBase + first + i);
    }
}

} // namespace vrt4700::sim
