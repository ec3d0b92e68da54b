// Input signals of the simulated unit as functions of time, and the noise added to them.
//
// A ShapeModel is one SignalSource after the optional removal of its DC part and an
// optional first-order filter, scaled into the output units of its user (A/D codes).
// Periodic shapes are evaluated from a 64-bit phase, so the value of any sample on a
// regular grid is computed on its own, bit for bit the same whichever batch it falls in:
// the trigger search and the data read later see exactly the same samples.
#pragma once

#include "vrt4700sim.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrt4700::sim {

// Bits of a 64-bit value mixed so that neighbouring inputs give unrelated outputs.
inline uint64_t MixBits(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Standard normal noise for sample `index` of the stream `key`: one of 4,096 fixed
// quantiles chosen by a hash, so it never exceeds GaussianBound() in magnitude.
const double *GaussianTable(); // 4,096 entries
double GaussianBound();
inline double GaussianAt(uint64_t key, uint64_t index) {
    return GaussianTable()[MixBits(key + index * 0x9E3779B97F4A7C15ull) >> 52];
}

enum class PathFilter { None, LowPass, HighPass };

class ShapeModel {
public:
    ShapeModel() = default; // the constant 0

    // The value is gain × (filtered source in mV) + offset.
    ShapeModel(const SignalSource &source, bool removeDc, PathFilter filter, double cornerHz, double gain,
               double offset);

    // The clean value at signal time t (ns).
    double At(long double tNs) const;

    // Clean values of the samples first .. first + n − 1 of the grid whose sample k lies at
    // t0 + k × interval.
    void Fill(long double t0Ns, double intervalNs, uint64_t first, std::size_t n, double *out) const;

    // How many samples from `first` on lie in the same part of the period, and bounds of
    // their clean values (at least 1; a large count for a constant).
    uint64_t Span(long double t0Ns, double intervalNs, uint64_t first, double &lo, double &hi) const;

    double Min() const { return min_; }
    double Max() const { return max_; }
    // Standard deviation of a Noise source in output units; not part of At and Fill.
    double RandomSigma() const { return randomSigma_; }

private:
    enum class Kind { Constant, Sine, Segments };
    static constexpr int kTableBits = 12;
    static constexpr int kBinBits = 8;
    static constexpr int kBins = 1 << kBinBits;

    // value = a + m × s + c × exp(−s / tau), s = ns since the segment's start
    struct Segment {
        uint64_t startPhase = 0;
        double a = 0, m = 0, c = 0;
    };

    uint64_t PhaseAt(long double tNs) const;
    uint64_t PhaseStep(double intervalNs) const;
    double AtPhase(uint64_t phase) const;
    void BuildBins();

    Kind kind_ = Kind::Constant;
    double constant_ = 0;
    long double frequencyHz_ = 0;
    double periodNs_ = 0;
    std::vector<double> base_, slope_; // sine: value and step to the next entry
    std::array<Segment, 2> seg_{};
    int segCount_ = 0;
    double tau_ = 0, expLimit_ = 0;
    std::array<double, kBins> binMin_{}, binMax_{};
    double min_ = 0, max_ = 0;
    double randomSigma_ = 0;
};

// A shape plus Gaussian noise of `sigma` (output units) from the stream `key`; sample k of
// a grid takes noise index noiseBase + k.
struct NoisyShape {
    ShapeModel shape;
    double sigma = 0;
    uint64_t key = 0;

    // 10-bit codes: rounded to the nearest code and clipped to 0..1023.
    void Codes(long double t0Ns, double intervalNs, uint64_t first, uint64_t noiseBase, std::size_t n,
               uint16_t *out, double *scratch) const;
    // Unquantised values.
    void Values(long double t0Ns, double intervalNs, uint64_t first, uint64_t noiseBase, std::size_t n,
                double *out) const;
};

inline uint16_t QuantizeCode(double v) {
    v = v < 0.0 ? 0.0 : (v > 1023.0 ? 1023.0 : v);
    return static_cast<uint16_t>(v + 0.5);
}

} // namespace vrt4700::sim
