// The trigger comparator: edges with hysteresis, the pulse-width qualifier, the search that
// skips quiet stretches, and the crossing time that equivalent time relies on.
#include "trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace vrt4700::sim {
namespace {

// The level of 512 and hysteresis of 8 put the far edge of the band at 504 for a rising slope and
// 520 for a falling one. The tables below are built around these numbers.
TriggerCondition Condition(bool falling, int pulseCond = 0, double widthNs = 0) {
    TriggerCondition c;
    c.level = 512;
    c.hysteresis = 8;
    c.falling = falling;
    c.pulseCond = pulseCond;
    c.pulseWidthNs = widthNs;
    return c;
}

std::vector<uint64_t> Fires(const TriggerCondition &c, const std::vector<double> &values) {
    // Samples are 10 ns apart and numbered from 0, so a pulse lasting three samples counts as 30
    // ns. The detector is new on each call, which keeps one case's state out of the next.
    EdgeDetector d(c, 10);
    std::vector<uint64_t> fired;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (d.Step(values[i], i))
            fired.push_back(i);
    return fired;
}

// A rising detector must first see a value at or below 504, then fires at the first one that
// reaches 512. That is why 508 and 505 do not re-arm it but 504 does. With a pulse condition, the
// opposite edge starts the clock: falling at sample 2 and rising at 5 gives 30 ns, which passes
// "shorter than 50", while 8 to 18 gives 100 ns and passes "at least 50". The case with a width of
// 0 shows that even then the starting edge must have been seen.
TEST(EdgeDetector, FiresWhereTheSlopeMeetsTheLevel) {
    struct Case {
        const char *what;
        TriggerCondition condition;
        std::vector<double> values;
        std::vector<uint64_t> fires;
    } cases[] = {
        {"rising", Condition(false), {0, 100, 400, 600, 700}, {3}},
        {"rising at exactly the level", Condition(false), {400, 512}, {1}},
        {"rising needs a value below the band first", Condition(false), {600, 700, 800, 600}, {}},
        {"starting high, down and up again", Condition(false), {600, 400, 600}, {2}},
        {"wobble inside the band does not fire twice", Condition(false), {400, 520, 508, 520, 505, 530}, {1}},
        {"leaving the band re-arms", Condition(false), {400, 520, 504, 520}, {1, 3}},
        {"falling", Condition(true), {800, 600, 512, 400}, {2}},
        {"falling needs a value above the band first", Condition(true), {515, 400, 300}, {}},
        {"falling ignores rising edges", Condition(true), {300, 700, 300, 700}, {2}},
        // Rising slope with pulse width: low pulses of 30 ns (samples 2..4) and 100 ns
        // (samples 8..17), measured from the falling edge to the rising one.
        {"shorter than 50 ns",
         Condition(false, 1, 50),
         {700, 700, 300, 300, 300, 700, 700, 700, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 700},
         {5}},
        {"at least 50 ns",
         Condition(false, 2, 50),
         {700, 700, 300, 300, 300, 700, 700, 700, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 700},
         {18}},
        {"no pulse without its start", Condition(false, 2, 0), {300, 700}, {}},
        // Falling slope ends a high pulse: 20 ns high (samples 1..2), then 60 ns (5..10).
        {"falling, shorter than 40 ns",
         Condition(true, 1, 40),
         {300, 700, 700, 300, 300, 700, 700, 700, 700, 700, 700, 300},
         {3}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the text in what
    // tells which one failed.
    for (const Case &c : cases)
        EXPECT_EQ(Fires(c.condition, c.values), c.fires) << c.what;
}

// Quiet takes the lowest and highest value of a stretch and says whether the stretch can be
// skipped. The answer depends on the detector's state, so both states are tried right at their
// limits.
TEST(EdgeDetector, QuietOnlyWhenNoValueInRangeCouldMatter) {
    EdgeDetector d(Condition(false), 10);
    EXPECT_TRUE(d.Quiet(505, 900)); // unarmed: nothing reaches down to 504
    EXPECT_FALSE(d.Quiet(504, 900));
    d.Step(300, 0); // armed
    // Once armed, low values no longer matter; only reaching the level does, and 512 itself counts
    // as reaching it.
    EXPECT_TRUE(d.Quiet(0, 511.9));
    EXPECT_FALSE(d.Quiet(0, 512));
}

// The first firing sample by looking at every sample.
std::optional<uint64_t> NaiveFirst(const TriggerPath &path, const TriggerCondition &c, long double t0,
                                   double T, uint64_t from, uint64_t to) {
    EdgeDetector d(c, T);
    // The range is half open, from up to but not including to, and to must not be below from or
    // the unsigned difference wraps.
    std::vector<double> v(to - from);
    path.Values(t0, T, from, 0, v.size(), v.data());
    // Steps are numbered from + i, not i, so the result can be compared directly with
    // ScanResult::sample.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (d.Step(v[i], from + i))
            return from + i;
    return std::nullopt;
}

// Runs the plain search and the skipping one over the same path and condition, and wants the same
// first sample from both. This works with noise only as long as the path gives a sample the same
// value each time it is asked. The cases mix wave shapes, slopes, couplings and pulse conditions,
// since a stretch wrongly skipped may show up in only one of them.
TEST(ScanForTrigger, FindsTheSameSampleAsLookingAtEverySample) {
    struct Case {
        SignalSource source;
        uint32_t slope, level, coupling, pulseCond, widthNs;
        double noiseMv, intervalNs;
    } cases[] = {
        {{Waveform::Sine, 1000, 100, 0, 0}, 0, 250, 0, 0, 0, 0.8, 200},
        {{Waveform::Sine, 1000, 100, 0, 0}, 1, 200, 0, 0, 0, 0.8, 10},
        {{Waveform::Sine, 1000, 100, 0, 0}, 0, 160, 0, 0, 0, 0, 20}, // level near the peak
        {{Waveform::Square, 25000, 60, 0, 0}, 0, 250, 1, 0, 0, 0.8, 10},
        {{Waveform::Triangle, 2000, 90, 0, 0}, 1, 230, 2, 0, 0, 0, 50},
        // High 3 us of every 100 us: the falling edge ends a short pulse, the rising one a long one.
        {{Waveform::Pulse, 10000, 100, -20, 3000}, 1, 240, 0, 1, 5000, 0.5, 10},
        {{Waveform::Pulse, 10000, 100, -20, 3000}, 0, 240, 0, 2, 5000, 0.5, 10},
        {{Waveform::Noise, 0, 30, 0, 0}, 0, 240, 0, 0, 0, 0, 100},
    };
    for (const Case &c : cases) {
        ModeFields mode = DefaultModeFields();
        mode[VRT4700_MODE_TRIG_SLOPE] = c.slope;
        mode[VRT4700_MODE_TRIG_LEVEL] = c.level;
        mode[VRT4700_MODE_TRIG_COUPLING] = c.coupling;
        mode[VRT4700_MODE_PULSE_COND] = c.pulseCond;
        mode[VRT4700_MODE_PULSE_WIDTH] = c.widthNs;
        const std::array<SignalSource, 3> sources = {c.source, SignalSource{}, SignalSource{}};
        const TriggerPath path = BuildTriggerPath(mode, sources, c.noiseMv, 5, false);
        // The path has to be built first, because its noise sigma goes into the condition.
        const TriggerCondition cond = BuildTriggerCondition(mode, path.NoiseSigma());
        const long double t0 = 5e8L;
        const uint64_t from = 1000, to = 400000;
        const auto expected = NaiveFirst(path, cond, t0, c.intervalNs, from, to);
        // A case that never triggers would prove nothing, and the comparison below dereferences
        // expected, so the test stops here if the plain search found none.
        ASSERT_TRUE(expected.has_value()) << int(c.source.shape);
        EdgeDetector d(cond, c.intervalNs);
        // The budget of 2^30 is far above the 399,000 samples in the range, so it should not be
        // what ends the scan.
        uint64_t budget = 1u << 30;
        const ScanResult r = ScanForTrigger(path, d, t0, c.intervalNs, 0, from, to, budget);
        EXPECT_TRUE(r.found) << int(c.source.shape);
        EXPECT_EQ(r.sample, *expected) << int(c.source.shape) << " slope " << c.slope;
    }
}

// Cuts one search into many small ones and expects the sample that an unbroken look at the same
// range finds. The detector lives outside the loop so that its state, such as being armed, carries
// over each cut; a new one per round could miss an edge that began before it.
TEST(ScanForTrigger, StopsAtTheBudgetAndGoesOnFromThere) {
    ModeFields mode = DefaultModeFields();
    const std::array<SignalSource, 3> sources = {SignalSource{}, SignalSource{}, SignalSource{}};
    const TriggerPath path = BuildTriggerPath(mode, sources, 0.8, 5, false);
    const TriggerCondition cond = BuildTriggerCondition(mode, path.NoiseSigma());
    const auto expected = NaiveFirst(path, cond, 0, 10, 0, 300000);
    ASSERT_TRUE(expected);
    EdgeDetector d(cond, 10);
    uint64_t from = 0;
    ScanResult r;
    // The limit on rounds turns a scan that stops advancing into a failed check instead of a test
    // that hangs.
    for (int round = 0; round < 10000 && !r.found; ++round) {
        // Each round gets a fresh budget of 100, small enough to force stops along the way.
        uint64_t budget = 100;
        r = ScanForTrigger(path, d, 0, 10, 0, from, 300000, budget);
        // next is where the following round resumes; starting elsewhere would skip samples or feed
        // them to the detector twice.
        from = r.next;
    }
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.sample, *expected);
}

// Takes the sample found by the scan and narrows it down to the moment the signal meets the level,
// for both slopes. At 5 MHz a period is 200 ns, or 20 samples of 10 ns, so the crossing normally
// falls between two samples. Noise is 0, so the scan and CleanAt can be held to the same curve.
TEST(LocateCrossing, FindsTheContinuousCrossingBetweenTwoSamples) {
    for (uint32_t slope : {0u, 1u}) {
        ModeFields mode = DefaultModeFields();
        mode[VRT4700_MODE_TRIG_SLOPE] = slope;
        mode[VRT4700_MODE_TRIG_LEVEL] = 230; // 471.04: off the zero crossing
        const std::array<SignalSource, 3> sources = {SignalSource{Waveform::Sine, 5e6, 100, 0, 0},
                                                     SignalSource{}, SignalSource{}};
        const TriggerPath path = BuildTriggerPath(mode, sources, 0, 1, true);
        const TriggerCondition cond = BuildTriggerCondition(mode, 0);
        EdgeDetector d(cond, 10);
        uint64_t budget = 1u << 20;
        const ScanResult r = ScanForTrigger(path, d, 0, 10, 0, 0, 1000, budget);
        ASSERT_TRUE(r.found);
        // The scan started at time 0, so sample number times 10 ns is the time of the firing
        // sample.
        const long double at = r.sample * 10.0L;
        const long double tc = LocateCrossing(path, cond, at - 10, at);
        // The sample before had not reached the level yet, so the crossing lies strictly after it.
        // The firing sample may sit exactly on the level, so the upper bound is included.
        EXPECT_GT(tc, at - 10);
        EXPECT_LE(tc, at);
        // Being between the samples is not enough: the signal at the returned time must match the
        // level to within 0.001.
        EXPECT_NEAR(path.CleanAt(tc), cond.level, 1e-3);
        // The slope there is the one asked for.
        EXPECT_EQ(path.CleanAt(tc + 0.5L) > path.CleanAt(tc - 0.5L), slope == 0);
    }
}

} // namespace
} // namespace vrt4700::sim
