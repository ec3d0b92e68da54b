// The front end as the A/D converter sees it: scaling, position, coupling, bandwidth
// limit, rounding and clipping, noise; and the bounds the trigger search skips by.
#include "front_end.h"
#include "mode_record.h"
#include "signal_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace vrt4700::sim {
namespace {

std::vector<uint16_t> CodesOf(const NoisyShape &path, double intervalNs, std::size_t n, long double t0 = 0,
                              uint64_t first = 0) {
    std::vector<uint16_t> codes(n);
    std::vector<double> scratch(n);
    path.Codes(t0, intervalNs, first, 0, n, codes.data(), scratch.data());
    return codes;
}

ModeFields ModeWith(uint32_t voltDiv, uint32_t offsetField, uint32_t coupling = 0, uint32_t bandwidth = 0) {
    ModeFields m = DefaultModeFields();
    m[VRT4700_MODE_VOLT_DIV1] = voltDiv;
    m[VRT4700_MODE_OFFSET1] = offsetField;
    m[VRT4700_MODE_COUPLING1] = coupling;
    m[VRT4700_MODE_BANDWIDTH1] = bandwidth;
    return m;
}

TEST(FrontEnd, DcInputGivesTheCodeOfItsVoltage) {
    struct Case {
        uint32_t voltDiv, offsetField;
        double mv;
        uint16_t code;
    } cases[] = {
        {2, 250, 0, 512},                  // 0 V at the centre position
        {2, 250, 100, 717},                // 100 mV at 50 mV/div: 204.8 codes up, rounded
        {2, 250, -100, 307},               // and down
        {7, 100, 1000, 256},               // 2 V/div, position 400: 204.8 + 51.2
        {3, 400, -250, 563},               // 100 mV/div, position 100: 819.2 − 256
        {0, 250, 50, 1023},                // beyond the span: clipped
        {0, 250, -60, 0},    {5, 0, 0, 0}, // position 500 puts 0 V at code 0
    };
    for (const Case &c : cases) {
        const SignalSource dc{Waveform::Dc, 0, c.mv, 0, 0};
        const NoisyShape path = InputPath(dc, ChannelFrontEnd(ModeWith(c.voltDiv, c.offsetField), 0), 0, 1);
        EXPECT_EQ(CodesOf(path, 200, 1)[0], c.code) << c.voltDiv << " " << c.offsetField << " " << c.mv;
    }
}

TEST(FrontEnd, ExtHasItsOwnFixedRange) {
    const SignalSource dc{Waveform::Dc, 0, 1000, 0, 0};
    const NoisyShape path = InputPath(dc, ExtFrontEnd(), 0, 1);
    EXPECT_EQ(CodesOf(path, 200, 1)[0], 717); // 512 + 1000 mV at 500 mV/div
}

TEST(FrontEnd, AcCouplingRemovesOffsetAndMean) {
    // A 25 % pulse of 100 mV on a 100 mV offset: DC-coupled it averages 125 mV, AC-coupled 0.
    const SignalSource pulse{Waveform::Pulse, 1000, 100, 100, 250000};
    const double perMv = 1024.0 / 500.0;
    for (uint32_t coupling : {0u, 1u}) {
        const NoisyShape path = InputPath(pulse, ChannelFrontEnd(ModeWith(2, 250, coupling), 0), 0, 1);
        const auto codes = CodesOf(path, 100, 10000); // one period
        const double mean = std::accumulate(codes.begin(), codes.end(), 0.0) / codes.size();
        const double expected = 512 + (coupling ? 0.0 : 125 * perMv);
        EXPECT_NEAR(mean, expected, 0.6) << "coupling " << coupling;
        EXPECT_NEAR(*std::max_element(codes.begin(), codes.end()) -
                        *std::min_element(codes.begin(), codes.end()),
                    100 * perMv, 1.0);
    }
}

TEST(FrontEnd, BandwidthLimitRoundsSquareEdges) {
    // At 10 ns per sample an unlimited edge jumps in one sample; the 20 MHz limit
    // (time constant 8 ns) spreads it over several.
    const SignalSource square{Waveform::Square, 1e6, 100, 0, 0};
    auto samplesBetweenLevels = [&](uint32_t bandwidth) {
        const NoisyShape path = InputPath(square, ChannelFrontEnd(ModeWith(2, 250, 0, bandwidth), 0), 0, 1);
        const auto codes = CodesOf(path, 10, 100); // one period, falling edge at sample 50
        int between = 0;
        for (uint16_t c : codes)
            between += c > 307 + 10 && c < 717 - 10;
        return std::make_pair(between, codes);
    };
    const auto [sharp, sharpCodes] = samplesBetweenLevels(0);
    const auto [limited, limitedCodes] = samplesBetweenLevels(1);
    EXPECT_EQ(sharp, 0);
    EXPECT_GE(limited, 4);
    // Far from the edges both settle on the same levels.
    EXPECT_EQ(sharpCodes[45], limitedCodes[45]);
    EXPECT_EQ(sharpCodes[95], limitedCodes[95]);
}

TEST(FrontEnd, TriggerFiltersPassOrRejectByFrequency) {
    struct Case {
        PathFilter filter;
        double hz;
        double gain; // of a 10 kHz first-order filter
    } cases[] = {
        {PathFilter::HighPass, 1000, 0.0995}, // LF reject on 1 kHz
        {PathFilter::HighPass, 1e6, 1.0},     // LF reject on 1 MHz
        {PathFilter::LowPass, 1000, 0.995},   // HF reject on 1 kHz
        {PathFilter::LowPass, 1e6, 0.0100},   // HF reject on 1 MHz
    };
    for (const Case &c : cases) {
        const SignalSource sine{Waveform::Sine, c.hz, 100, 50, 0};
        const ShapeModel shape(sine, false, c.filter, kTriggerRejectHz, 1.0, 0.0);
        std::vector<double> v(1000);
        shape.Fill(0, 1e9 / c.hz / 1000, 0, v.size(), v.data());
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        EXPECT_NEAR((*hi - *lo) / 2 / 100, c.gain, 0.002) << c.hz;
        const double mean = (*hi + *lo) / 2;
        EXPECT_NEAR(mean, c.filter == PathFilter::HighPass ? 0.0 : 50.0, 0.5) << "DC part " << c.hz;
    }
}

TEST(FrontEnd, NoiseIsRepeatableAndOfTheRequestedSize) {
    const SignalSource dc{Waveform::Dc, 0, 0, 0, 0};
    const FrontEnd fe = ChannelFrontEnd(ModeWith(0, 250), 0); // 10 mV/div: 10.24 codes per mV
    const auto a = CodesOf(InputPath(dc, fe, 2.0, NoiseKey(7, 0)), 200, 100000);
    const auto b = CodesOf(InputPath(dc, fe, 2.0, NoiseKey(7, 0)), 200, 100000);
    const auto c = CodesOf(InputPath(dc, fe, 2.0, NoiseKey(8, 0)), 200, 100000);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double sum = 0, sq = 0;
    for (uint16_t x : a) {
        sum += x;
        sq += double(x) * x;
    }
    const double mean = sum / a.size(), sd = std::sqrt(sq / a.size() - mean * mean);
    EXPECT_NEAR(mean, 512, 0.3);
    EXPECT_NEAR(sd, 20.48, 0.6);
}

TEST(FrontEnd, BatchesAgreeSampleForSample) {
    // The trigger search and the later read cut the same samples into different batches.
    const SignalSource sine{Waveform::Sine, 1234.5, 100, 0, 0};
    const NoisyShape path = InputPath(sine, ChannelFrontEnd(DefaultModeFields(), 0), 0.8, NoiseKey(1, 0));
    const long double t0 = 123456789.0L;
    const auto whole = CodesOf(path, 200, 5000, t0, 1000);
    const auto tail = CodesOf(path, 200, 1234, t0, 1000 + 3766);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 3766));
}

TEST(ShapeModel, SpanBoundsHoldEverySampleInThem) {
    struct Case {
        SignalSource source;
        PathFilter filter;
        double intervalNs;
    } cases[] = {
        {{Waveform::Sine, 1000, 100, 0, 0}, PathFilter::None, 200},
        {{Waveform::Sine, 1000, 100, 0, 0}, PathFilter::None, 999990}, // phase steps backwards
        {{Waveform::Square, 1e6, 60, 0, 0}, PathFilter::LowPass, 10},
        {{Waveform::Triangle, 3000, 80, 10, 0}, PathFilter::None, 70},
        {{Waveform::Pulse, 1e5, 50, 0, 1230}, PathFilter::HighPass, 20},
    };
    for (const Case &c : cases) {
        const double corner = c.filter == PathFilter::LowPass ? kBandwidthLimitHz : kTriggerRejectHz;
        const ShapeModel shape(c.source, false, c.filter, corner, 2.048, 512);
        const long double t0 = 987654.321L;
        uint64_t n = 17;
        for (int span = 0; span < 300; ++span) {
            double lo, hi;
            const uint64_t k = std::min<uint64_t>(shape.Span(t0, c.intervalNs, n, lo, hi), 5000);
            std::vector<double> v(k);
            shape.Fill(t0, c.intervalNs, n, k, v.data());
            for (double x : v) {
                ASSERT_GE(x, lo - 1e-9) << "shape " << int(c.source.shape) << " span " << span;
                ASSERT_LE(x, hi + 1e-9) << "shape " << int(c.source.shape) << " span " << span;
            }
            n += k;
        }
    }
}

} // namespace
} // namespace vrt4700::sim
