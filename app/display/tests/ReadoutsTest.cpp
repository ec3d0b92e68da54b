/*
 * Checks the numbers and the exact text of the on-screen readouts. The helpers are pinned first:
 * rounding to 15 digits, then the unit and divisor chosen for a time or a frequency. The later
 * tests fill an input struct by hand, call one text function and compare the whole string, blanks
 * and decimals included, so no renderer or window is needed. Cursor distances are counted in units
 * of 1/50 division, which is how the expected values can be worked out by hand. The last tests
 * split finished readouts into lines and check that the captions have the same line layout.
 */
#include "display/Readouts.h"
#include "display/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumetrace::display {
namespace {

// Expected texts are written with the characters themselves (UTF-8 here); the readouts must give
// exactly U+0394 and the full-width U+FF20.
std::string Utf8(const QString &text) {
    // Qt returns UTF-8 here, so the comparison is byte by byte and the literals match only if the
    // compiler keeps them as UTF-8.
    return text.toStdString();
}

// The rounding keeps a value that was computed a little short of a unit threshold out of the
// smaller unit: 1000 - 1e-13 starts with sixteen nines and becomes 1000, while fifteen nines count
// as a real value and stay.
TEST(Readouts, NormaliseRoundsTo15SignificantDigits) {
    struct Case {
        const char *what;
        long double value;
        long double expected;
    };
    const Case cases[] = {
        {"a hair below 1000 becomes 1000", 1000 - 1e-13L, 1000},
        {"15 significant nines stay", 999.999999999999L, 999.999999999999L},
        {"a third loses its 16th digit", 1.0L / 3, 0.333333333333333L},
        {"negative values keep their sign", -(1000 - 1e-13L), -1000},
        {"zero", 0, 0},
    };
    // Compared without a tolerance: the result must be the same long double as the literal, not a
    // close neighbour of it.
    for (const Case &c : cases)
        EXPECT_EQ(Normalise(c.value), c.expected) << c.what;
    // Proves that the fifteen-nines literal lies below 1000 in this type. If it did not, its case
    // above could not tell keeping the value from rounding it up.
    EXPECT_LT(999.999999999999L, 1000);
}

// A value equal to a threshold already takes the larger unit. The first argument counts steps of
// the given number of ns, so 100 with a step of 10 is 1000 ns: the unit is us and the divisor 1000
// / 10 = 100, which leaves 1 to print.
TEST(Readouts, TimeUnitChangesAtEachThreshold) {
    struct Case {
        long double ns;
        long double step;
        const char *unit;
        long double divisor;
    };
    const Case cases[] = {
        {0, 1, "ns", 1},
        {999.999L, 1, "ns", 1},
        {1000, 1, "us", 1000},
        {999999, 1, "us", 1000},
        {1000000, 1, "ms", 1000000},
        {1000000000, 1, "s", 1000000000},
        {5e12L, 1, "s", 1000000000},
        // A step lowers the thresholds and the divisor alike.
        {99, 10, "ns", 0.1L},
        {100, 10, "us", 100},
        {100000, 10, "ms", 100000},
    };
    for (const Case &c : cases) {
        const UnitScale u = TimeUnit(c.ns, c.step);
        EXPECT_EQ(u.unit.toStdString(), c.unit) << c.ns << " / " << c.step;
        EXPECT_EQ(u.divisor, c.divisor) << c.ns << " / " << c.step;
    }
}

// Zero is singled out as plain Hz; by size alone it would fall to uHz, the lowest unit, which also
// takes values under 1 uHz. Below 1 the unit drops at once, so 0.5 is shown as 500 mHz.
TEST(Readouts, FreqUnitCoversSubHertzAndZero) {
    struct Case {
        long double hz;
        const char *unit;
        long double divisor;
    };
    const Case cases[] = {
        {0, "Hz", 1},
        {0.0000001L, "uHz", 0.000001L},
        {0.000999L, "uHz", 0.000001L},
        {0.001L, "mHz", 0.001L},
        {0.5L, "mHz", 0.001L},
        {1, "Hz", 1},
        {999.99L, "Hz", 1},
        {1000, "KHz", 1000},
        {1000000, "MHz", 1000000},
        {2.5e9L, "GHz", 1000000000},
    };
    for (const Case &c : cases) {
        const UnitScale u = FreqUnit(c.hz);
        EXPECT_EQ(u.unit.toStdString(), c.unit) << c.hz;
        EXPECT_EQ(u.divisor, c.divisor) << c.hz;
    }
}

// The level is offset / 50 x volts per division x probe factor, so an offset of -75 on 1 V/div is
// -1500 mV and reads -1.50V. The area's size must not change the result, which is why one case is
// repeated on the larger geometry.
TEST(Readouts, TrigLevelInVoltsWithDecimalsByMagnitude) {
    const ScreenGeometry standard = DefaultGeometry(10000); // 450 x 360
    ScreenGeometry larger;                                  // 500 x 400
    larger.waveAreaWidth = 500;
    larger.waveAreaHeight = 400;
    // Must follow the two assignments: it derives the scales from the area's size, and posScaleY
    // is passed on to the readout below.
    ComputeGrid(larger);
    struct Case {
        const char *what;
        int trigLevel;
        int sourcePosition;
        long double offset;
        int voltPerDivMv;
        int probeFactor;
        const ScreenGeometry &geometry;
        const char *text;
    };
    // In the two clamp rows the offset of 12.5 is deliberately wrong. Level 500 gives (250 - 500)
    // / 50 x 500 mV = -2.50V and level 1 gives 249 / 50 x 500 mV x 10 = 24.9V. At 499 the offset
    // counts again: 12.5 / 50 x 500 = 125 mV.
    const Case cases[] = {
        {"one division on 500 mV/div", 200, 250, 50, 500, 1, standard, "    500mV"},
        {"one and a half divisions down on 1 V/div", 325, 250, -75, 1000, 1, standard, "    -1.50V"},
        {"the same on a larger area", 325, 250, -75, 1000, 1, larger, "    -1.50V"},
        {"the probe multiplies", 200, 250, 50, 50, 10, standard, "    500mV"},
        {"one decimal from 10", 240, 250, 10, 50, 1, standard, "    10.0mV"},
        {"two decimals below 10", 247, 250, 3, 50, 1, standard, "    3.00mV"},
        {"kilovolts", 150, 250, 100, 5000, 100, standard, "    1.00KV"},
        {"a zero offset", 250, 250, 0, 500, 1, standard, "    0.00mV"},
        {"a negative zero offset reads without a sign", 250, 250, -0.0L, 500, 1, standard, "    0.00mV"},
        // At a clamp the offset no longer tells the level; the clamped level does.
        {"clamped at the top", 500, 250, 12.5L, 500, 1, standard, "    -2.50V"},
        {"clamped at the bottom", 1, 250, 12.5L, 500, 10, standard, "    24.9V"},
        {"one inside the top clamp uses the offset", 499, 250, 12.5L, 500, 1, standard, "    125mV"},
    };
    for (const Case &c : cases) {
        const TrigLevelInput in{c.trigLevel,         c.sourcePosition, c.offset,
                                c.voltPerDivMv,      c.probeFactor,    c.geometry.waveAreaHeight,
                                c.geometry.posScaleY};
        EXPECT_EQ(Utf8(TrigLevelText(in)), c.text) << c.what;
    }
}

// A record ten times as long adds one decimal: one for 10 k points, two for 100 k, three for 1 M.
// Trailing zeros are kept, so the text does not change its number of decimals while the trigger
// moves.
TEST(Readouts, TrigPositionDecimalsFollowTheRecordLength) {
    struct Case {
        int trigPosition;
        int recordLength;
        const char *text;
    };
    const Case cases[] = {
        {5000, 10000, "    50.0%"},
        // Halves go by the 80-bit result: 15 / 10000 x 100 comes out a little above 0.15 and
        // 35 / 10000 x 100 a little below 0.35 (64-bit arithmetic errs the other way).
        {15, 10000, "    0.2%"},
        {35, 10000, "    0.3%"},
        {10, 10000, "    0.1%"},
        {9900, 10000, "    99.0%"},
        {5000, 100000, "    5.00%"},
        {12345, 100000, "    12.35%"},
        {5000, 1000000, "    0.500%"},
        {333333, 1000000, "    33.333%"},
        {500000, 1000000, "    50.000%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Utf8(TrigPositionText(c.trigPosition, c.recordLength)), c.text)
            << c.trigPosition << " of " << c.recordLength;
}

// The standard area: 0.9 pixels per cursor unit, so the trigger at x = 225 is cursor unit 250.
DeltaTimeInput TimeView(long double timePerDivNs, int dt1, int dt2, int recordLength = 10000) {
    // The true selects cursor 1 for the part after the ＠; tests that need cursor 2 clear dtSelect
    // afterwards.
    return {timePerDivNs, {dt1, dt2}, true, 225, 450.0L / 500, recordLength};
}

// At 1 ms/div one cursor unit is 20 us. Cursors at 150 and 350 are 200 units or 4 ms apart, whose
// inverse is 250 Hz, and cursor 1 lies 100 units before the trigger at unit 250, hence -2 ms.
TEST(Readouts, DeltaTimeReadsDistanceFrequencyAndTimeFromTrigger) {
    const long double ms = 1000000;
    const long double us = 1000;
    DeltaTimeInput secondSelected = TimeView(ms, 150, 350);
    secondSelected.dtSelect = false;
    // A wider area (2 pixels per unit) whose trigger x falls between two cursor units.
    DeltaTimeInput halfUnitEven = TimeView(ms, 150, 350);
    halfUnitEven.posScaleX = 2;
    halfUnitEven.trigX = 501; // 250.5 rounds to 250
    // Copied after posScaleX was set, so both inputs share the scale of 2. Unit 252 puts cursor 1
    // at (150 - 252) x 20 us = -2.04 ms; rounding halves away from zero would pass here but give
    // 251 and -2.02 ms in the even case.
    DeltaTimeInput halfUnitOdd = halfUnitEven;
    halfUnitOdd.trigX = 503; // 251.5 rounds to 252
    // A time/div that puts one cursor unit a hair below 1000 ns.
    const DeltaTimeInput hairBelow = TimeView(std::nextafter(50000.0L, 0.0L), 0, 1);
    // Guards the case itself: if the division by 50 rounded up to 1000, the input would no longer
    // differ from the exact 1000 ns case.
    ASSERT_LT(hairBelow.timePerDivNs / 50, 1000);

    struct Case {
        const char *what;
        DeltaTimeInput in;
        const char *text;
    };
    // Seven significant digits are printed for a 10 k record, eight for 100 k and nine for 1 M, so
    // the decimals shrink as the number grows: 4.000000, 20.00000, 800.0000. A distance of zero
    // has no inverse and must read 0 Hz. The three parts choose their units independently, as in
    // the hair-below case with us, MHz and us.
    const Case cases[] = {
        {"1 ms/div, 200 units apart, cursor 1 left of the trigger", TimeView(ms, 150, 350),
         "  Δ: 4.000000ms (250.0000Hz)  ＠: -2.000000ms"},
        {"cursor 2 selected", secondSelected, "  Δ: 4.000000ms (250.0000Hz)  ＠: 2.000000ms"},
        {"200 us/div", TimeView(200 * us, 150, 350), "  Δ: 800.0000us (1.250000KHz)  ＠: -400.0000us"},
        {"exactly 1000 ns is 1 us", TimeView(1000, 250, 300),
         "  Δ: 1.000000us (1.000000MHz)  ＠: 0.000000ns"},
        {"a hair below 1000 ns is 1 us", hairBelow, "  Δ: 1.000000us (1.000000MHz)  ＠: -250.0000us"},
        {"cursors on one unit read 0 Hz", TimeView(ms, 300, 300),
         "  Δ: 0.000000ns (0.000000Hz)  ＠: 1.000000ms"},
        {"tens take five decimals", TimeView(10 * ms, 100, 200),
         "  Δ: 20.00000ms (50.00000Hz)  ＠: -30.00000ms"},
        {"seconds and millihertz", TimeView(100000 * ms, 100, 200),
         "  Δ: 200.0000s (5.000000mHz)  ＠: -300.0000s"},
        {"100 kPoint adds a decimal", TimeView(ms, 150, 350, 100000),
         "  Δ: 4.0000000ms (250.00000Hz)  ＠: -2.0000000ms"},
        {"1 MPoint adds two", TimeView(ms, 150, 350, 1000000),
         "  Δ: 4.00000000ms (250.000000Hz)  ＠: -2.00000000ms"},
        {"the trigger unit rounds half to even, down", halfUnitEven,
         "  Δ: 4.000000ms (250.0000Hz)  ＠: -2.000000ms"},
        {"the trigger unit rounds half to even, up", halfUnitOdd,
         "  Δ: 4.000000ms (250.0000Hz)  ＠: -2.040000ms"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Utf8(DeltaTimeText(c.in)), c.text) << c.what;
}

// 5 kHz/div: 100 Hz per cursor unit; bin 0 at x = 45, cursor unit 50 of the standard area.
DeltaFreqInput SpectrumView(long double hzPerDiv, int dt1, int dt2, int recordLength = 10000) {
    // As in TimeView, the true selects cursor 1.
    return {hzPerDiv, {dt1, dt2}, true, 45, 450.0L / 500, recordLength};
}

// The selected frequency is the cursor's distance from bin 0, not from the left edge: cursor 1 at
// unit 100 is 50 units above bin 0, and 50 x 100 Hz = 5 kHz. Six significant digits are printed
// for a 10 k record, one fewer than in the time readout.
TEST(Readouts, DeltaFreqReadsDistanceAndSelectedFrequency) {
    DeltaFreqInput secondSelected = SpectrumView(5000, 100, 300);
    secondSelected.dtSelect = false;
    DeltaFreqInput offGrid = SpectrumView(5000, 100, 300);
    offGrid.fftOriginX = 1; // bin 0 at unit 1.11: cursor 1 is 98.9 units above it, read as 99
    struct Case {
        const char *what;
        DeltaFreqInput in;
        const char *text;
    };
    // The off-grid case shows that the distance is rounded to whole units before it is scaled: 99
    // x 100 Hz = 9.90000KHz, where the unrounded distance would give about 9.889 KHz. The distance
    // between the cursors does not depend on bin 0 and stays at 20 kHz.
    const Case cases[] = {
        {"5 kHz/div, 200 units apart", SpectrumView(5000, 100, 300), "  Δ: 20.0000KHz  ＠: 5.00000KHz"},
        {"cursor 2 selected", secondSelected, "  Δ: 20.0000KHz  ＠: 25.0000KHz"},
        {"left of bin 0 the frequency is negative", SpectrumView(5000, 20, 300),
         "  Δ: 28.0000KHz  ＠: -3.00000KHz"},
        {"whole cursor units from bin 0", offGrid, "  Δ: 20.0000KHz  ＠: 9.90000KHz"},
        {"cursors on one unit", SpectrumView(5000, 50, 50), "  Δ: 0.00000Hz  ＠: 0.00000Hz"},
        {"millihertz", SpectrumView(0.5L, 100, 110), "  Δ: 100.000mHz  ＠: 500.000mHz"},
        {"100 kPoint adds a decimal", SpectrumView(5000, 100, 300, 100000),
         "  Δ: 20.00000KHz  ＠: 5.000000KHz"},
        {"1 MPoint adds two", SpectrumView(5000, 100, 300, 1000000), "  Δ: 20.000000KHz  ＠: 5.0000000KHz"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Utf8(DeltaFreqText(c.in)), c.text) << c.what;
}

// Cursor units start at the top of the graticule, while trace positions start one division higher,
// so position 250 is the same height as cursor unit 200. The level is (position - 50 - cursor) /
// 50 x volts per division x probe factor: for cursor 1 at 100 that is 100 units of 10 mV, or 1 V.
// Units grow downwards, so a cursor below the position line reads negative.
TEST(Readouts, DeltaVoltReadsDistanceAndLevelAgainstThePositionLine) {
    struct Case {
        const char *what;
        DeltaVoltInput in;
        const char *text;
    };
    // With the last flag set the same arithmetic reads in dBV and 10000 stands for 10 dB/div: 200
    // units of 0.2 dB are 40 dBV. The smallest unit is mV or mdBV, so 3 units at 0.5 mV/div stay
    // 0.030mV.
    const Case cases[] = {
        {"CH1 500 mV/div, cursor 1 above the position line",
         {500, 1, {100, 300}, true, 250, false},
         "  Δ: 2.000V  ＠: 1.000V"},
        {"cursor 2 below the position line",
         {500, 1, {100, 300}, false, 250, false},
         "  Δ: 2.000V  ＠: -1.000V"},
        {"the probe multiplies", {50, 10, {100, 300}, true, 250, false}, "  Δ: 2.000V  ＠: 1.000V"},
        {"cursor on the position line", {10, 1, {200, 205}, true, 250, false}, "  Δ: 1.000mV  ＠: 0.000mV"},
        {"decimals by magnitude", {100, 1, {0, 100}, true, 55, false}, "  Δ: 200.0mV  ＠: 10.00mV"},
        {"kilovolts", {5000, 1000, {100, 200}, true, 250, false}, "  Δ: 10.00KV  ＠: 10.00KV"},
        {"spectrum in dB at 10 dB/div",
         {10000, 1, {100, 300}, true, 250, true},
         "  Δ: 40.00dBV  ＠: 20.00dBV"},
        {"millidecibels", {10000, 1, {100, 100}, true, 200, true}, "  Δ: 0.000mdBV  ＠: 10.00dBV"},
        {"fractional volts/div", {0.5L, 1, {100, 103}, false, 100, false}, "  Δ: 0.030mV  ＠: -0.530mV"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Utf8(DeltaVoltText(c.in)), c.text) << c.what;
}

// The two labels and the outer blanks at the start and end go, but the blank after each colon
// stays, and so do the two blanks before the ＠, which now end the first line. The third case has
// blanks at the end instead of the start.
TEST(Readouts, SplitDeltaAtGivesTwoLines) {
    struct Case {
        const char *text;
        const char *lines;
    };
    const Case cases[] = {
        {"  Δ: 2.000V  ＠: 1.000V", " 2.000V  \r\n 1.000V"},
        {"  Δ: 20.0000KHz  ＠: -3.00000KHz", " 20.0000KHz  \r\n -3.00000KHz"},
        {"Δ: 0.000mdBV  ＠: 10.00dBV  ", " 0.000mdBV  \r\n 10.00dBV"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Utf8(SplitDeltaAt(QString::fromUtf8(c.text))), c.lines) << c.text;
}

// Breaks come before the bracket and before the ＠. The first input is taken straight from
// DeltaTimeText, so a change to that layout which the splitter cannot follow fails here.
TEST(Readouts, SplitDeltaTimeLinesGivesDistanceFrequencyAndTime) {
    EXPECT_EQ(Utf8(SplitDeltaTimeLines(DeltaTimeText(TimeView(1000000, 150, 350)))),
              " 4.000000ms \r\n(250.0000Hz)  \r\n -2.000000ms");
    EXPECT_EQ(Utf8(SplitDeltaTimeLines(QString::fromUtf8("  Δ: 800.0000us (1.250000KHz)  ＠: 0.000000ns"))),
              " 800.0000us \r\n(1.250000KHz)  \r\n 0.000000ns");
}

// The line counts must match the split texts: two lines for SplitDeltaAt, and three for
// SplitDeltaTimeLines, where the empty middle line stands beside the frequency, which has no
// caption of its own.
TEST(Readouts, CaptionsUseTheReadoutCharacters) {
    EXPECT_EQ(Utf8(DeltaAtCaptions()), "Δ :\r\n＠:");
    EXPECT_EQ(Utf8(DeltaTimeCaptions()), "Δ :\r\n\r\n＠:");
}

} // namespace
} // namespace lumetrace::display
