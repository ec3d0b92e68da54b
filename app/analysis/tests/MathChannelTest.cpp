/*
 * Checks the MATH trace from single values up to painted pixels. The value tests turn sample codes
 * into millivolts, combine them and place the result on a pixel row, against worked numbers. The
 * envelope tests take that rule, applied sample by sample, as the reference for MathEnvelope's
 * quicker paths: a record is scanned, walked into columns, and the bars must agree column by
 * column. The drawing tests compare MathTrace with a plain point-to-point drawing, then run it
 * through TraceRenderer by way of a DisplayExtras hook. Random records come from fixed seeds, and
 * counters guard against comparisons that pass because nothing was exercised or drawn.
 */
#include "analysis/MathChannel.h"

#include "acquisition/RecordBuffers.h"
#include "acquisition/ScaleTables.h"
#include "display/TraceRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace lumetrace::analysis {
namespace {

using acquisition::kEmptyWord;
using acquisition::kRecordBufferWords;
using acquisition::MakeSampleWord;
using display::ColumnWalk;
using display::DisplayState;
using display::MathState;
using display::RecordScan;
using display::ScreenGeometry;
using display::WalkSetup;

// Has to stand before the colours below: constants at namespace scope in one source file are
// initialised in the order they are written, and each colour reads the palette.
const display::DisplayPalette kPalette;
const QRgb kMath = kPalette.Rgb(display::SlotMath);
const QRgb kBackground = kPalette.Rgb(display::SlotBackground);
const QRgb kTrigPos = kPalette.Rgb(display::SlotTrigPosition);

// Takes the size of the wave area itself: the bevel allowance is added on both axes because the
// panel layout starts from the outer size.
ScreenGeometry GeometryFor(int w, int h, int recordLength) {
    return display::ComputeGeometry(
        display::LayOutWavePanel({w + display::kBevelAllowance, h + display::kBevelAllowance}), recordLength,
        0);
}

// The worked example: H 360, PosScaleY 0.9, both channels 500 mV/div, probe x1,
// position 250; MATH 500 mV/div at position 250.
MathInputs WorkedInputs(int op = kMathOpAdd) {
    MathInputs in;
    in.math.op = op;
    in.math.probeFactor = {1, 1};
    in.vdivAcq = {500, 500};
    in.posAcq = {250, 250};
    in.voltPerDivMv = 500;
    in.position = 250;
    in.waveAreaHeight = 360;
    // Pixels per position unit. 50 units make one division, so 50 x 0.9 = 45 rows, an eighth of
    // the 360.
    in.posScaleY = 0.9L;
    return in;
}

// The mask drops the alpha byte, so a palette colour and a pixel read back from the image compare
// by red, green and blue alone.
bool Is(const QImage &img, int x, int y, QRgb colour) {
    return (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
}

int CountColour(const QImage &img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += Is(img, x, y, colour);
    return n;
}

// ---- Value rule ------------------------------------------------------------------------------

TEST(MathValue, WorkedExample) {
    // Code 614 lies 102 codes above the centre code 512. At 500 mV/div 1024 codes span 5000 mV, so
    // a code is 4.8828125 mV and the value 498.046875 mV. That step is 625/128, exact in binary,
    // which is why these tests may compare with EXPECT_EQ.
    EXPECT_EQ(ChannelValue(614, 500, 250, 1), 498.046875L);
    const long double v = ChannelValue(614, 500, 250, 1);
    EXPECT_EQ(MathValue(v, v, WorkedInputs(kMathOpAdd).math), 996.09375L);
    // 996.09375 mV at 500 mV/div is 1.992 divisions, or 89.65 rows at 45 rows each. Counted up
    // from the centre row 180 that gives 90.35, truncated to 90.
    EXPECT_EQ(MathToY(614, 614, WorkedInputs(kMathOpAdd)), 90);
    // The product is divided by 1000 to stay in mV: 498.046875 squared is about 248050.69, giving
    // 248.05. The tolerance is there because a thousandth has no exact binary form.
    EXPECT_NEAR(static_cast<double>(MathValue(v, v, WorkedInputs(kMathOpMul).math)), 248.0506896972656,
                1e-12);
    // A quotient is carried times 1000, so a ratio of 1 reads as 1000 and shares the scale of the
    // mV values.
    EXPECT_EQ(MathValue(v, v, WorkedInputs(kMathOpDiv).math), 1000.0L);
}

struct ValueCase {
    const char *name;
    int operand1;
    int operand2;
    int op;
    // Indexed by channel, not by operand: in the case "CH2/CH1 GND numerator" the second flag
    // grounds CH2 although CH2 is the first operand.
    std::array<bool, 2> ground;
    int code1;
    int code2;
    long double expected; // mV (or x 1000), kNoMathValue for no value
};

TEST(MathValue, OperandsOperatorsAndGround) {
    // CH1 code 614 is 498.046875 mV, CH2 code 410 is -498.046875 mV, code 512 is 0.
    const long double m = kNoMathValue;
    // The grounded cases show that ground turns a channel's value into 0 before the operator is
    // applied: a sum keeps the other operand, a product becomes 0, a numerator gives 0 and a
    // divisor leaves no value.
    const ValueCase cases[] = {
        {"CH1+CH2", 0, 1, kMathOpAdd, {false, false}, 614, 410, 0.0L},
        {"CH1-CH2", 0, 1, kMathOpSub, {false, false}, 614, 410, 996.09375L},
        {"CH2-CH1", 1, 0, kMathOpSub, {false, false}, 614, 410, -996.09375L},
        {"CH1+CH1", 0, 0, kMathOpAdd, {false, false}, 614, 410, 996.09375L},
        {"CH2+CH2", 1, 1, kMathOpAdd, {false, false}, 614, 410, -996.09375L},
        {"CH1-CH1", 0, 0, kMathOpSub, {false, false}, 614, 410, 0.0L},
        {"CH1/CH1", 0, 0, kMathOpDiv, {false, false}, 614, 410, 1000.0L},
        {"CH1/CH1 at 0", 0, 0, kMathOpDiv, {false, false}, 512, 410, m},
        {"CH1/CH2", 0, 1, kMathOpDiv, {false, false}, 614, 410, -1000.0L},
        {"CH1/CH2 GND", 0, 1, kMathOpDiv, {false, true}, 614, 410, m},
        {"CH2/CH1 GND numerator", 1, 0, kMathOpDiv, {false, true}, 614, 410, 0.0L},
        {"CH1+CH2 CH1 GND", 0, 1, kMathOpAdd, {true, false}, 614, 410, -498.046875L},
        {"CH1xCH2 CH2 GND", 0, 1, kMathOpMul, {false, true}, 614, 410, 0.0L},
        {"op 7 counts as divided by", 0, 1, 7, {false, false}, 614, 410, -1000.0L},
    };
    for (const ValueCase &c : cases) {
        MathInputs in = WorkedInputs(c.op);
        in.math.operand1 = c.operand1;
        in.math.operand2 = c.operand2;
        in.math.ground = c.ground;
        const long double v =
            MathValue(ChannelValue(c.code1, 500, 250, 1), ChannelValue(c.code2, 500, 250, 1), in.math);
        EXPECT_EQ(v, c.expected) << c.name;
    }
}

TEST(MathValue, SnapshotPositionAndProbe) {
    // The position in force when the record was taken is undone.
    EXPECT_NEAR(static_cast<double>(ChannelValue(614, 500, 300, 1)), 998.046875, 1e-12);
    // Operands are at the probe tip: x1 to x10 multiplies the contribution by 10, held record or not.
    for (const int code : {0, 100, 511, 512, 613, 1023}) {
        MathInputs in = WorkedInputs(kMathOpAdd);
        // With CH2 grounded the sum is CH1's contribution alone, so the factor of 10 can be
        // checked without a second term.
        in.math.ground = {false, true};
        const long double x1 = MathValue(ChannelValue(code, 500, 250, 1), 0, in.math);
        in.math.probeFactor = {10, 1};
        const long double x10 = MathValue(ChannelValue(code, 500, 250, 10), 0, in.math);
        EXPECT_EQ(x10, 10 * x1) << code;
    }
}

TEST(MathToY, ChannelMinusItselfIsFlatAtTheCentre) {
    MathInputs in = WorkedInputs(kMathOpSub);
    // Both operands are now CH1. The second code still varies in the loop, which proves that CH2
    // is not read.
    in.math.operand2 = 0;
    for (int code = 0; code < 1024; ++code)
        EXPECT_EQ(MathToY(code, 1023 - code, in), 180) << code;
    in.position = 300; // one division down
    // 50 units x 0.9 = 45 rows. A larger position moves the trace down, since rows grow downwards.
    EXPECT_EQ(MathToY(700, 3, in), 180 + 45);
}

TEST(MathToY, ChannelDividedByItself) {
    MathInputs in = WorkedInputs(kMathOpDiv);
    in.math.operand2 = 0;
    // The quotient 1000 is then exactly one division, so the row is 180 - 45 = 135 for each code
    // but 512, whose value of 0 V cannot divide.
    in.voltPerDivMv = 1000; // 1000 is one division at 1 V/div
    for (int code = 0; code < 1024; ++code) {
        const long double ch1 = ChannelValue(code, 500, 250, 1);
        if (code == 512) {
            EXPECT_EQ(MathValue(ch1, 0, in.math), kNoMathValue);
            EXPECT_EQ(MathToY(code, 0, in), -1);
        } else {
            EXPECT_EQ(MathValue(ch1, 0, in.math), 1000.0L) << code;
            EXPECT_EQ(MathToY(code, 0, in), 180 - 45) << code;
        }
    }
}

TEST(MathToY, GroundedDivisorHasNoValueAnywhere) {
    // The codes of CH2 still run through their range: the ground flag alone must take the value
    // away, whatever was sampled.
    MathInputs in = WorkedInputs(kMathOpDiv);
    in.math.ground = {false, true};
    for (int code1 = 0; code1 < 1024; code1 += 7)
        for (int code2 = 0; code2 < 1024; code2 += 11)
            EXPECT_EQ(MathToY(code1, code2, in), -1);
}

TEST(MathToY, FarValuesAreClampedJustOutsideTheArea) {
    MathInputs in = WorkedInputs(kMathOpDiv);
    // At 1 per division even a moderate quotient lands far outside. 1023 over 513 is 511 codes
    // over 1 code, 511000 after the factor of 1000, which would be 511000 divisions up.
    in.voltPerDivMv = 1;
    EXPECT_EQ(MathValueToY(1e300L, in), MathYTop(360));
    EXPECT_EQ(MathValueToY(-1e300L, in), MathYBottom(360));
    // "No value" has its own row, -1, and is not sent to either clamp. A real value can lie above
    // the area too, as -180 does below, so rows less than 0 are not all missing values.
    EXPECT_EQ(MathValueToY(kNoMathValue, in), -1);
    EXPECT_EQ(MathYTop(360), -362);
    EXPECT_EQ(MathYBottom(360), 722);
    // The smallest divisor beside 0 (code 513, 4.88 mV) under a full-scale numerator.
    EXPECT_EQ(MathToY(1023, 513, in), MathYTop(360));
    EXPECT_EQ(MathToY(0, 513, in), MathYBottom(360));
    // A quotient with a divisor of exactly 0 stays "no value", not clamped.
    EXPECT_EQ(MathToY(1023, 512, in), -1);
    // Inside the bounds nothing is clamped.
    in = WorkedInputs(kMathOpAdd);
    // 2000 mV is 4 divisions or 180 rows, which reaches the top edge exactly. 8000 mV would be row
    // 180 - 720 = -540, past the bound of -362, and is clamped.
    EXPECT_EQ(MathValueToY(2000, in), 0);
    EXPECT_EQ(MathValueToY(-2000, in), 360);
    EXPECT_EQ(MathValueToY(4000, in), -180);
    EXPECT_EQ(MathValueToY(-4000, in), 540);
    EXPECT_EQ(MathValueToY(8000, in), MathYTop(360));
}

TEST(MathToY, FromTheDisplayState) {
    // Only part of the state is filled in. Operator, operands and positions stay at their
    // defaults, which have to act as CH1 + CH2 at position 250 for the worked row 90 to come out.
    DisplayState s;
    s.math.probeFactor = {1, 1};
    s.vdivAcq = {500, 500};
    s.voltPerDivMv[display::TraceMath] = 500;
    ScreenGeometry g;
    g.waveAreaHeight = 360;
    g.posScaleY = 0.9L;
    EXPECT_EQ(MathToY(614, 614, s, g), 90);
}

// ---- Scale and operation line ----------------------------------------------------------------

TEST(MathScale, EveryListItem) {
    const int expected[] = {1,    2,    5,    10,    20,    50,    100,    200,   500,
                            1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000};
    // Fatal on purpose: the loop below indexes the list by the size of the expected table, so a
    // shorter list would be read past its end.
    ASSERT_EQ(acquisition::MathScaleItems.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(MathScaleMv(acquisition::MathScaleItems[i]), expected[i]) << acquisition::MathScaleItems[i];
    EXPECT_EQ(MathScaleMv("500mV"), 500);
    EXPECT_EQ(MathScaleMv("1V"), 1000);
    EXPECT_EQ(MathScaleMv("200V"), 200000);
}

TEST(MathOpLine, OperandsAndOperators) {
    MathState m;
    EXPECT_EQ(MathOpLine(m), QString::fromUtf8("   CH1\uFF0BCH2"));
    m.operand1 = 1;
    m.operand2 = 0;
    m.op = kMathOpDiv;
    EXPECT_EQ(MathOpLine(m), QString::fromUtf8("   CH2\u00F7CH1"));
    // Indexed by the operator's number. The line is three blanks, CH and a digit, the sign at
    // index 6, then CH and a digit, ten characters in all.
    const char16_t ops[] = {0xFF0B, 0xFF0D, 0x00D7, 0x00F7};
    for (int op = 0; op < 4; ++op) {
        m.op = op;
        const QString line = MathOpLine(m);
        ASSERT_EQ(line.size(), 10);
        EXPECT_EQ(line.left(3), QStringLiteral("   "));
        EXPECT_EQ(line.at(6).unicode(), ops[op]);
    }
}

// ---- Envelope: the keyed pass against the rule sample by sample ------------------------------

struct Walked {
    // The words that scan and walk were made from. The envelope is handed this record together
    // with the walk, so changing the words afterwards calls for WalkRecord again.
    std::vector<std::uint32_t> record;
    RecordScan scan;
    ColumnWalk walk;
};

// Fills w from the record it already holds. The order matters: room for the columns first, then
// the scan, whose result the walk takes in to split the samples first to last into columns.
void WalkRecord(Walked &w, int first, int last, int x0, long double step, long double carry, int width) {
    w.walk.Reserve(width);
    WalkSetup setup;
    setup.first = first;
    setup.last = last;
    setup.x0 = x0;
    setup.step = step;
    setup.carry = carry;
    w.scan.Scan(w.record, first, last, false);
    w.walk.Compute(w.record, w.scan, setup);
}

// Draws one setting of scales, positions, probes and grounds. The sequence of the generator is
// fixed by its seed, but how uniform_int_distribution maps it is left to the standard library, so
// the settings may differ between libraries.
MathInputs RandomInputs(std::mt19937 &rng, int op) {
    static const int vdivs[] = {10, 20, 50, 100, 200, 500, 1000, 2000};
    static const int probes[] = {1, 10, 100};
    auto pick = [&](auto &list) {
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)];
    };
    MathInputs in;
    in.math.op = op;
    in.math.operand1 = static_cast<int>(rng() % 2);
    in.math.operand2 = static_cast<int>(rng() % 2);
    in.math.probeFactor = {pick(probes), pick(probes)};
    in.math.ground = {rng() % 8 == 0, rng() % 8 == 0};
    in.vdivAcq = {pick(vdivs), pick(vdivs)};
    in.posAcq = {static_cast<int>(1 + rng() % 500), static_cast<int>(1 + rng() % 500)};
    // At position 250 sums and differences are exact and can fall right on a pixel boundary.
    // Random positions alone would seldom reach that case, so about a third of the draws force it.
    if (rng() % 3 == 0)
        in.posAcq = {250, 250};
    in.voltPerDivMv = MathScaleMv(pick(acquisition::MathScaleItems));
    in.position = static_cast<int>(1 + rng() % 500);
    // Heights run from 120 to 1080 in steps of 40, so the division by 8 below leaves no remainder.
    // A height of 360 gives 45 x 10 / 500 = 0.9, the scale of the worked example.
    in.waveAreaHeight = 40 * static_cast<int>(3 + rng() % 25);
    in.posScaleY = static_cast<long double>(in.waveAreaHeight / 8) * 10 / 500;
    return in;
}

// The number of bars is compared first, so that each column index is valid in both envelopes. A
// fatal failure leaves only this helper: the calling test goes on with its next comparison.
void ExpectSameBars(const MathEnvelope &fast, const MathEnvelope &ref, const char *what) {
    ASSERT_EQ(fast.Bars(), ref.Bars()) << what;
    for (int k = 0; k < ref.Bars(); ++k) {
        ASSERT_EQ(fast.Highest(k), ref.Highest(k)) << what << " column " << k;
        ASSERT_EQ(fast.Lowest(k), ref.Lowest(k)) << what << " column " << k;
    }
}

TEST(MathEnvelope, EqualsTheRuleSampleBySampleOnRandomRecords) {
    std::mt19937 rng(20240611);
    const char *names[] = {"plus", "minus", "times", "divided by"};
    int ruleColumns = 0;
    int bars = 0;
    int wideKeyColumns = 0;
    int wideSampleColumns = 0;
    int walkKeyColumns = 0;
    for (int trial = 0; trial < 160; ++trial) {
        // Each operator gets 40 of the 160 records.
        const int op = trial % 4;
        const MathInputs in = RandomInputs(rng, op);
        const int length = 500 + static_cast<int>(rng() % 20000);
        const int width = 50 + static_cast<int>(rng() % 400);
        Walked w;
        w.record.assign(static_cast<std::size_t>(length) + 64, kEmptyWord);
        // Kinds 1 and 2 shape the codes below. Kinds 0 and 3 keep the uniform random ones, so
        // about half of the records are plain noise.
        const int kind = static_cast<int>(rng() % 4);
        // A third of the records have gaps, where each sample is empty with a chance between 1 in
        // 2 and 1 in 51. Zero means no gaps.
        const int emptyEvery = rng() % 3 == 0 ? 2 + static_cast<int>(rng() % 50) : 0;
        for (int i = 0; i < length; ++i) {
            int c1 = static_cast<int>(rng() % 1024);
            int c2 = static_cast<int>(rng() % 1024);
            if (kind == 1) { // slow waves with noise: keys repeat within a column
                // The amplitude of 400 and noise of 2 codes keep the result between 110 and 914,
                // within the 1024 codes.
                c1 = 512 + static_cast<int>(400 * std::sin(i * 0.001)) + static_cast<int>(rng() % 5) - 2;
                c2 = 512 + static_cast<int>(300 * std::cos(i * 0.0007)) + static_cast<int>(rng() % 5) - 2;
            } else if (kind == 2) { // near the zero of the divisor
                // Codes 510 to 514 lie on both sides of 512, which is exactly 0 V at position 250.
                // Columns then mix huge quotients of both signs with samples that have no value.
                c2 = 510 + static_cast<int>(rng() % 5);
            }
            // The test for 0 has to come first, as it keeps the remainder from being taken by 0.
            const bool empty = emptyEvery != 0 && rng() % static_cast<unsigned>(emptyEvery) == 0;
            w.record[static_cast<std::size_t>(i)] = empty ? kEmptyWord : MakeSampleWord(c1, c2);
        }
        // Dividing by up to two samples less than the length makes the step slightly larger, which
        // moves the column boundaries among the samples from trial to trial.
        const long double step = static_cast<long double>(width) / (length - static_cast<int>(rng() % 3));
        WalkRecord(w, 0, length - 1, 1, step, 0, width);

        MathEnvelope fast;
        MathEnvelope ref;
        fast.Compute(w.record, w.walk, in);
        ref.ComputeReference(w.record, w.walk, in);
        ExpectSameBars(fast, ref, names[op]);
        // Counts the columns that the keys could not settle and that went back to the rule, by
        // either route. The check after the loop holds them below 2 percent of the bars.
        ruleColumns += fast.SampleColumns() + fast.KeyColumns();
        bars += fast.Bars();

        // Every extreme through the rule (where the rule is not exact) gives the same.
        MathEnvelope wide;
        // Must be set before Compute. With the error bound blown up this far, an approximate row
        // is no longer accepted as certain, so the fallback routes run on ordinary records too.
        wide.SetBoundScaleForTest(1e30L);
        wide.Compute(w.record, w.walk, in);
        ExpectSameBars(wide, ref, names[op]);
        wideKeyColumns += wide.KeyColumns();
        wideSampleColumns += wide.SampleColumns();

        // The keys taken without the vector pass are the same.
        MathEnvelope plain;
        plain.SetVectorPassForTest(false);
        plain.Compute(w.record, w.walk, in);
        ExpectSameBars(plain, ref, names[op]);

        // The keys the walk took in its pass over the record's words (which holds no empty one).
        ColumnWalk keyed;
        keyed.Reserve(width);
        // The weights depend on the inputs and have to be known before the pass over the words, as
        // the walk forms the keys while it reads them.
        keyed.SetKeyWeights(MathEnvelope::KeyWeights(in));
        keyed.ComputeAllData(w.walk.Setup());
        // When the ranges cannot be taken this way the trial skips this comparison. The count at
        // the end shows that it was not skipped throughout.
        if (keyed.ComputeRangesOfData(w.record)) {
            MathEnvelope viaWalk;
            viaWalk.Compute(w.record, keyed, in);
            ExpectSameBars(viaWalk, ref, names[op]);
            walkKeyColumns += viaWalk.WalkKeyColumns();
        }
    }
    // The number of columns keyed by the walk is only demanded where the processor has AVX2.
    // Elsewhere the bars are still compared whenever the walk delivers ranges, but no minimum is
    // set.
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_GT(walkKeyColumns, bars / 4);
    }
    // The keyed pass decides nearly every column by itself; the forced run took both other paths.
    EXPECT_LT(ruleColumns, bars / 50);
    // Equal bars alone would not show which route made them. These minimums fail the test if the
    // enlarged bound stops driving columns into the fallback routes.
    EXPECT_GT(wideKeyColumns, bars / 4);
    EXPECT_GT(wideSampleColumns, 100);
}

TEST(MathEnvelope, ExactRulesNeedNoSampleEvaluation) {
    // Values that land exactly on pixel boundaries in every column: a channel minus itself (0 at
    // any acquisition position), channels acquired at position 250 (exact sums), a channel
    // divided by itself (exactly 1000).
    struct Case {
        const char *name;
        int operand1;
        int operand2;
        int op;
        std::array<int, 2> posAcq;
        int maxRuleColumns;
    };
    // In the last case position 300 adds 500 mV, or 102.4 codes, so the zero of CH1 falls at code
    // 409.6. Codes 409 and 410 have opposite signs but no code is exactly 0, and the quotient
    // stays 1000 over the whole range of 400 to 449.
    const Case cases[] = {
        {"CH1-CH1 at 300", 0, 0, kMathOpSub, {300, 123}, 0},
        {"CH1+CH2 at 250", 0, 1, kMathOpAdd, {250, 250}, 0},
        {"CH2-CH1 at 250", 1, 0, kMathOpSub, {250, 250}, 0},
        {"CH1/CH1 at 300", 0, 0, kMathOpDiv, {300, 300}, 0},
    };
    std::mt19937 rng(3);
    Walked w;
    const int length = 50000;
    w.record.assign(static_cast<std::size_t>(length) + 1, kEmptyWord);
    for (int i = 0; i < length; ++i) {
        // CH1 and CH2 mirror each other about 0 V, so CH1 + CH2 is 0 V throughout.
        const int c = 400 + static_cast<int>(rng() % 50);
        w.record[static_cast<std::size_t>(i)] = MakeSampleWord(c, 1024 - c);
    }
    // 50000 samples over 400 columns put 125 in each.
    WalkRecord(w, 0, length - 1, 1, 400.0L / length, 0, 400);
    for (const Case &c : cases) {
        MathInputs in = WorkedInputs(c.op);
        in.math.operand1 = c.operand1;
        in.math.operand2 = c.operand2;
        in.posAcq = c.posAcq;
        // At 1000 per division the quotient 1000 lies 45 whole rows above the centre, exactly on
        // row 135, and a result of 0 exactly on row 180. Rounding either way would change the
        // truncated row.
        in.voltPerDivMv = 1000;
        MathEnvelope fast;
        MathEnvelope ref;
        fast.Compute(w.record, w.walk, in);
        ref.ComputeReference(w.record, w.walk, in);
        ExpectSameBars(fast, ref, c.name);
        EXPECT_LE(fast.SampleColumns() + fast.KeyColumns(), c.maxRuleColumns) << c.name;
    }
}

TEST(MathEnvelope, KeysAreKeptWhileTheRecordGenerationStays) {
    std::mt19937 rng(7);
    Walked w;
    const int length = 20000;
    w.record.assign(static_cast<std::size_t>(length) + 1, kEmptyWord);
    for (int i = 0; i < length; ++i)
        w.record[static_cast<std::size_t>(i)] =
            MakeSampleWord(static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024));
    WalkRecord(w, 0, length - 1, 1, 300.0L / length, 0, 300);

    MathInputs in = WorkedInputs(kMathOpAdd);
    MathEnvelope fast;
    MathEnvelope ref;
    // The last argument is the record's generation. Passing 5 in each call tells the envelope that
    // the words are unchanged, which holds here because the record is not written again.
    fast.Compute(w.record, w.walk, in, 5);
    // The MATH position and scale and the probes of both channels change: the keys stay valid.
    in.position = 180;
    in.voltPerDivMv = 200;
    in.math.probeFactor = {10, 10};
    fast.Compute(w.record, w.walk, in, 5);
    ref.ComputeReference(w.record, w.walk, in);
    ExpectSameBars(fast, ref, "kept keys");
    // The operator changes: the keys are taken again.
    in.math.op = kMathOpMul;
    // Same generation, yet the old keys no longer serve: samples that tie under a sum can differ
    // under a product, as 4 and 1 against 3 and 2 both add up to 5 but multiply to 4 and 6.
    fast.Compute(w.record, w.walk, in, 5);
    ref.ComputeReference(w.record, w.walk, in);
    ExpectSameBars(fast, ref, "new keys");
}

// ---- Drawing ---------------------------------------------------------------------------------

// DrawMathTrace as the rule states it: sample by sample with MoveTo and LineTo.
void DrawLiterally(QImage &img, const DisplayState &s, const ScreenGeometry &g, const WalkSetup &setup,
                   int trigX) {
    display::Raster wave(img);
    const MathInputs in = MathInputsFor(s, g);
    const int h = g.waveAreaHeight;
    const bool envelope = s.waveFormMode == display::kWaveFormEnvelope;
    int penX = 0;
    int penY = 0;
    // Draws from the pen to the point and leaves the pen there, so successive calls form one
    // joined line.
    auto lineTo = [&](int x, int y) {
        wave.Line(penX, penY, x, y, kMath);
        penX = x;
        penY = y;
    };
    long double f = setup.carry;
    long long x = setup.x0;
    bool first = true;
    // Both ends start on the centre row, and the first sample does not replace them. The first bar
    // therefore reaches from the centre row to the values after that sample. "highest" is the
    // largest row number, the lower end on screen.
    int highest = h / 2;
    int lowest = h / 2;
    for (int i = setup.first; i <= setup.last; ++i) {
        // Tested before the empty word is skipped, so the marker appears even when the trigger
        // sample is a gap. Lines drawn later in the loop may cover it.
        if (i == s.trigPosition && !s.SpectrumOnTop() && !s.RollRunning())
            display::DrawTrigPosMarker(wave, trigX, kTrigPos, false, h);
        const std::uint32_t word = s.record[static_cast<std::size_t>(i)];
        if (word == kEmptyWord) {
            // A gap moves the position on without drawing, and whole pixels pile up in f. With a
            // step of 0.4 and f at 0.3, two empty words give 1.1; the next sample reaches 1.5, so
            // it opens the next column and keeps 0.5.
            f = f + setup.step;
            continue;
        }
        const int y = MathToY(acquisition::Ch1Code(word), acquisition::Ch2Code(word), in);
        if (first) {
            // Empty words before the first sample have already been added to f, so the trace
            // starts as many whole pixels to the right as they cover.
            x = setup.x0 + static_cast<long long>(std::trunc(f));
            penX = static_cast<int>(x);
            penY = y;
            // The fraction is carried on only for a trace that begins in column 1. From any other
            // column the count starts again at 0.
            if (x != 1)
                f = 0;
            first = false;
            continue;
        }
        const long double t = setup.step + f;
        const long long n = static_cast<long long>(std::trunc(t));
        f = t - static_cast<long double>(n);
        if (n != 0) {
            if (envelope) {
                // The bar belongs to the column being left, so it is drawn before x moves on. It
                // leaves the pen at its "lowest" end, from where the next line joins the new
                // column's first value. The column still open when the loop ends gets no bar.
                penX = static_cast<int>(x);
                penY = highest;
                lineTo(static_cast<int>(x), lowest);
                highest = lowest = y;
            }
            x += n;
            if (!s.xy)
                lineTo(static_cast<int>(x), y);
        } else if (envelope && !s.equivalentTimeRecord && !s.xy) {
            // Not reached for an equivalent-time record, whose bars after the first thus stay a
            // single point at the first value of their column.
            highest = std::max(highest, y);
            lowest = std::min(lowest, y);
        }
    }
}

struct DrawCase {
    const char *name;
    int op;
    int mode;
    bool emptyWords;
    bool equivalentTime;
    int mathVdiv;
};

TEST(MathTrace, DrawsAsTheRuleStates) {
    const DrawCase cases[] = {
        {"sample plus", kMathOpAdd, display::kWaveFormSample, false, false, 500},
        {"envelope plus", kMathOpAdd, display::kWaveFormEnvelope, false, false, 500},
        {"envelope minus, empty words", kMathOpSub, display::kWaveFormEnvelope, true, false, 200},
        {"envelope times", kMathOpMul, display::kWaveFormEnvelope, false, false, 100},
        {"envelope divided by", kMathOpDiv, display::kWaveFormEnvelope, true, false, 1000},
        {"sample divided by, steep", kMathOpDiv, display::kWaveFormSample, false, false, 5},
        {"envelope, equivalent time", kMathOpAdd, display::kWaveFormEnvelope, false, true, 500},
    };
    const int width = 160;
    const int height = 120;
    for (const DrawCase &c : cases) {
        // Seeded anew for each case. The cases without empty words draw the same numbers and so
        // share one record, and differ only in operator, mode and scale.
        std::mt19937 rng(99);
        const int length = 3000;
        const ScreenGeometry g = GeometryFor(width, height, length);
        std::vector<std::uint32_t> record(kRecordBufferWords, kEmptyWord);
        for (int i = 0; i < length; ++i) {
            const int c1 =
                512 + static_cast<int>(350 * std::sin(i * 0.004)) + static_cast<int>(rng() % 31) - 15;
            const int c2 =
                512 + static_cast<int>(200 * std::cos(i * 0.011)) + static_cast<int>(rng() % 31) - 15;
            const bool empty = c.emptyWords && rng() % 10 == 0;
            record[static_cast<std::size_t>(i)] = empty ? kEmptyWord : MakeSampleWord(c1, c2);
        }
        DisplayState s;
        s.record = record;
        s.recordLength = length;
        s.waveFormMode = c.mode;
        s.equivalentTimeRecord = c.equivalentTime;
        s.trigPosition = 1234;
        s.math.op = c.op;
        // With CH1 at 200 mV/div x1 and CH2 at 50 mV/div x10 the operands weigh 200 and 500 mV/div
        // at the probe tip, so mixing up the channels would show in the picture.
        s.math.probeFactor = {1, 10};
        s.vdivAcq = {200, 50};
        s.voltPerDivMv[display::TraceMath] = c.mathVdiv;
        s.position[display::TraceMath] = 230;

        WalkSetup setup;
        setup.first = 0;
        setup.last = length - 1;
        setup.x0 = 1;
        setup.step = static_cast<long double>(g.waveAreaWidth) / length;
        RecordScan scan;
        ColumnWalk walk;
        walk.Reserve(g.waveAreaWidth);
        scan.Scan(record, setup.first, setup.last, false);
        walk.Compute(record, scan, setup);

        // One pixel larger each way, so that column waveAreaWidth and row waveAreaHeight still lie
        // inside the image.
        QImage drawn(g.waveAreaWidth + 1, g.waveAreaHeight + 1, QImage::Format_RGB32);
        drawn.fill(kBackground);
        // A deep copy of the bare background, taken before anything is drawn, so that both
        // pictures start out equal.
        QImage literal = drawn.copy();
        QImage strip(10, 10, QImage::Format_RGB32);
        display::Raster wave(drawn);
        display::Raster top(strip);
        display::HorzViewState view;
        view.trigX = 70;
        display::RenderContext ctx{wave, top, s, g, kPalette, view};
        MathTrace trace;
        trace.Draw(ctx, &walk);
        DrawLiterally(literal, s, g, setup, view.trigX);

        // Two empty pictures would also be equal, so the trace and the marker must be seen before
        // the comparison counts for anything.
        EXPECT_GT(CountColour(drawn, kMath), 100) << c.name;
        EXPECT_GT(CountColour(drawn, kTrigPos), 5) << c.name;
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != literal.pixel(x, y);
        EXPECT_EQ(differing, 0) << c.name;

        // With the keys taken by the walk in its pass over the words (a record without gaps).
        ColumnWalk keyed;
        keyed.Reserve(g.waveAreaWidth);
        keyed.SetKeyWeights(MathEnvelope::KeyWeights(MathInputsFor(s, g)));
        keyed.ComputeAllData(setup);
        // The range pass comes last in the condition and runs only for an envelope without gaps.
        // The new image must be filled before use, since QImage leaves its pixels uninitialised.
        if (c.mode == display::kWaveFormEnvelope && !c.emptyWords && keyed.ComputeRangesOfData(record)) {
            QImage viaWalk(drawn.size(), QImage::Format_RGB32);
            viaWalk.fill(kBackground);
            display::Raster keyedWave(viaWalk);
            display::RenderContext keyedCtx{keyedWave, top, s, g, kPalette, view};
            MathTrace keyedTrace;
            keyedTrace.Draw(keyedCtx, &keyed);
            EXPECT_EQ(viaWalk, literal) << c.name << ", keys from the walk";
        }
    }
}

// The MATH trace through the renderer's hook, with the walk taking its keys as the program's
// hook has it do.
class MathExtras : public display::DisplayExtras {
public:
    void DrawMathTrace(display::RenderContext &ctx, const ColumnWalk *walk) override {
        trace.Draw(ctx, walk);
    }
    std::uint32_t MathKeyWeights(const DisplayState &state, const ScreenGeometry &geometry) override {
        return MathTrace::KeyWeights(state, geometry);
    }
    // Lives as long as the hook, so one trace serves every repaint of a fixture and whatever it
    // keeps carries over to the next.
    MathTrace trace;
};

// A renderer with only the MATH trace switched on. Channels, grid and scale are off, so that the
// pixels in the MATH colour can be counted.
struct RenderFixture {
    explicit RenderFixture(int width = 200, int height = 160, int length = 2000)
        : geometry(GeometryFor(width, height, length)), record(kRecordBufferWords, kEmptyWord) {
        renderer.Layout(geometry);
        renderer.SetExtras(&extras);
        // The state refers to the vector's words rather than holding a copy: the tests fill the
        // record after this and see it drawn. The vector must therefore not be resized, nor the
        // fixture copied.
        state.record = record;
        state.recordLength = length;
        state.screenPoints = length;
        state.trigPosition = length / 2;
        state.hasRecord = true;
        state.showCh1 = false;
        state.showCh2 = false;
        state.showMath = true;
        state.showGrid = false;
        state.showScale = false;
        state.math.probeFactor = {1, 1};
        state.vdivAcq = {500, 500};
        state.voltPerDivMv[display::TraceMath] = 500;
    }
    void Fill(int length, int code1, int code2) {
        for (int i = 0; i < length; ++i)
            record[static_cast<std::size_t>(i)] = MakeSampleWord(code1, code2);
    }
    ScreenGeometry geometry;
    std::vector<std::uint32_t> record;
    display::TraceRenderer renderer;
    MathExtras extras;
    DisplayState state;
};

TEST(MathTrace, FlatSumLiesOnItsRowInTheMathColour) {
    RenderFixture f;
    f.Fill(2000, 614, 614);
    ASSERT_TRUE(f.renderer.RepaintDisplay(f.state));
    const QImage &img = f.renderer.WaveBitmap();
    const int h = f.geometry.waveAreaHeight;
    // The row comes from the same rule as the tests above. With 160 rows a division is 20, so
    // 1.992 divisions above row 80 give 40.16, row 40.
    const int y = MathToY(614, 614, f.state, f.geometry);
    ASSERT_GT(y, 0);
    ASSERT_LT(y, h / 2);
    for (int x = 2; x < f.geometry.waveAreaWidth - 2; ++x) {
        // Leaves out the columns the trigger marker may cover, which matters only if the line runs
        // within the top rows.
        if (std::abs(x - f.renderer.ViewState().trigX) <= 4 && y <= 5)
            continue;
        EXPECT_TRUE(Is(img, x, y, kMath)) << x;
        EXPECT_FALSE(Is(img, x, y + 1, kMath)) << x;
    }
    // Only the MATH trace is on: its walk places the trigger-position marker.
    EXPECT_TRUE(Is(img, f.renderer.ViewState().trigX, 3, kTrigPos));
}

TEST(MathTrace, GroundedDivisorDrawsNothingVisible) {
    RenderFixture f;
    f.Fill(2000, 700, 300);
    f.state.math.op = kMathOpDiv;
    // Without a value each sample goes to row -1, above the image, so the trace is walked but
    // leaves no pixel.
    f.state.math.ground = {false, true};
    ASSERT_TRUE(f.renderer.RepaintDisplay(f.state));
    EXPECT_EQ(CountColour(f.renderer.WaveBitmap(), kMath), 0);
}

TEST(MathTrace, HiddenWhileTheSpectrumIsShownAndUnderXy) {
    RenderFixture f;
    f.Fill(2000, 614, 614);
    // showMath stays on, so it is the spectrum that keeps the trace away.
    f.state.showFft = true;
    ASSERT_TRUE(f.renderer.RepaintDisplay(f.state));
    EXPECT_EQ(CountColour(f.renderer.WaveBitmap(), kMath), 0);
    f.state.showFft = false;
    f.state.xy = true; // the XY plot is drawn in the MATH colour too: only its dot
    ASSERT_TRUE(f.renderer.RepaintDisplay(f.state));
    EXPECT_EQ(CountColour(f.renderer.WaveBitmap(), kMath), 1);
}

TEST(MathTrace, EnvelopeBarsCoverEachColumnsValues) {
    // CH1 alternates between two codes sample by sample, CH2 is 0 V: ten samples per column, so
    // every column's bar runs from the y of one code to the y of the other.
    RenderFixture f(200, 160, 2000);
    for (int i = 0; i < 2000; ++i)
        f.record[static_cast<std::size_t>(i)] = MakeSampleWord(i % 2 ? 600 : 420, 512);
    f.state.waveFormMode = display::kWaveFormEnvelope;
    ASSERT_TRUE(f.renderer.RepaintDisplay(f.state));
    const QImage &img = f.renderer.WaveBitmap();
    const int yHigh = MathToY(600, 512, f.state, f.geometry);
    const int yLow = MathToY(420, 512, f.state, f.geometry);
    // The row of the higher voltage has the smaller number. Were the two equal or reversed, the
    // loop below would check little or nothing and still pass.
    ASSERT_LT(yHigh + 3, yLow);
    // Keeps clear of both ends of the trace, where the first and last columns follow rules of
    // their own, and samples every seventh column between them.
    for (int x = 10; x < 190; x += 7)
        for (int y = yHigh; y <= yLow; ++y)
            EXPECT_TRUE(Is(img, x, y, kMath)) << x << "," << y;
}

} // namespace
} // namespace lumetrace::analysis
