/*
 * Pins down the rules that turn front-panel settings and typed text into acquisition values:
 * sample intervals, points per screen, volts, trigger levels, delay counts, pulse widths and the
 * number of records to average. The functions under test get their inputs as arguments, so most
 * tests walk a table of inputs and expected results. Typed entries are checked in both directions:
 * a formatted value must fit its edit field and parse back to the value it came from. The time/div
 * lists and record lengths share one memory-size index, which ties the time-base tests together.
 */
#include "acquisition/SettingsRules.h"

#include <gtest/gtest.h>

#include <string>

#include "acquisition/ScaleTables.h"

namespace lumetrace::acquisition {
namespace {

// ---- Time base ----------------------------------------------------------------------------------

TEST(SampleInterval, FollowsTheTimeBaseAboveTenNanosecondsForEveryMemorySize) {
    // Last time/div index that still samples at 10 ns, by memory size.
    const int lastAtTenNs[] = {12, 15, 18};
    // Indexed by the distance above the last 10 ns entry, modulo 3: distance 1 gives 20 ns, 2
    // gives 50 ns, and 3 wraps to the 1 with one extra factor of ten, 100 ns.
    const int steps125[] = {1, 2, 5};
    for (std::size_t mem = 0; mem < TdivLists.size(); ++mem) {
        const int recordLength = kRecordLengths[mem];
        for (std::size_t i = 0; i < TdivLists[mem].size(); ++i) {
            const long double tpd = ParseTimeDivNs(TdivLists[mem][i]);
            const int interval = SampleIntervalNsFor(tpd, recordLength);
            // The 10 ns floor ends where ten divisions just fill the record: 10000 samples x 10 ns
            // = 100 us, which is "10us" per division, index 12. Each tenfold longer record moves
            // this by three entries.
            const int above = static_cast<int>(i) - lastAtTenNs[mem];
            SCOPED_TRACE(std::string(TdivLists[mem][i]) + " at memory size " + std::to_string(mem));
            if (above <= 0) {
                EXPECT_EQ(interval, 10);
            } else {
                // 20, 50, 100, 200, 500 ns, 1 us ...: the record spans exactly ten divisions.
                int expected = 10 * steps125[above % 3];
                for (int d = 0; d < above / 3; ++d)
                    expected *= 10;
                EXPECT_EQ(interval, expected);
                // The cast comes before the multiplication because 10000000 ns x 1000000 samples
                // is far beyond the range of an int.
                EXPECT_EQ(static_cast<long double>(interval) * recordLength, tpd * 10.0L);
            }
        }
        // Whatever the memory size, the slowest entry of its list ends at the same 10 ms interval.
        EXPECT_EQ(SampleIntervalNsFor(ParseTimeDivNs(TdivLists[mem].back()), recordLength), 10'000'000);
    }
}

struct TimebaseCase {
    // Index into kRecordLengths: 0 is 10000 points, 1 is 100000 and 2 is 1000000.
    int memSize;
    std::string_view tdiv;
    int intervalNs;
    std::string_view intervalText;
    int realPoints;
};

TEST(SampleInterval, TextAndPointsPerScreen) {
    // While the interval is held at 10 ns, a fast time/div shows only part of the record: ten
    // divisions of "200ns" are 2000 ns, or 200 points. Once the interval starts to grow, the
    // screen shows the full record.
    const TimebaseCase cases[] = {
        {0, "1ns", 10, "10ns", 1},           {0, "200ns", 10, "10ns", 200},
        {0, "10us", 10, "10ns", 10000},      {0, "20us", 20, "20ns", 10000},
        {0, "200us", 200, "200ns", 10000},   {0, "2ms", 2000, "2us", 10000},
        {0, "10s", 10000000, "10ms", 10000}, {1, "100us", 10, "10ns", 100000},
        {1, "200us", 20, "20ns", 100000},    {2, "1ms", 10, "10ns", 1000000},
        {2, "500ms", 5000, "5us", 1000000},  {2, "1000s", 10000000, "10ms", 1000000},
    };
    for (const TimebaseCase &c : cases) {
        SCOPED_TRACE(std::string(c.tdiv));
        const long double tpd = ParseTimeDivNs(c.tdiv);
        const int recordLength = kRecordLengths[static_cast<std::size_t>(c.memSize)];
        const int interval = SampleIntervalNsFor(tpd, recordLength);
        EXPECT_EQ(interval, c.intervalNs);
        EXPECT_EQ(FormatSampleInterval(interval), c.intervalText);
        EXPECT_EQ(RealScreenPointsFor(tpd, recordLength), c.realPoints);
    }
    EXPECT_EQ(EquScreenPointsFor(ParseTimeDivNs("100ns")), 10000);
    // Even the fastest setting gets 100 points in equivalent time, where real time has a single
    // sample on the screen.
    EXPECT_EQ(EquScreenPointsFor(ParseTimeDivNs("1ns")), 100);
}

TEST(SampleInterval, EquivalentTimeAndRollRanges) {
    EXPECT_TRUE(EquivalenceInForce(true, 6));  // 100ns
    EXPECT_FALSE(EquivalenceInForce(true, 7)); // 200ns
    // With the mode switched off the index does not matter, here or in the last roll check below.
    EXPECT_FALSE(EquivalenceInForce(false, 0));

    EXPECT_FALSE(RollInForce(true, 0, 24)); // 100ms
    EXPECT_TRUE(RollInForce(true, 0, 25));  // 200ms
    EXPECT_TRUE(RollInForce(true, 1, 25));
    // The largest memory size starts rolling two entries later than the other two, at "1s" instead
    // of "200ms".
    EXPECT_FALSE(RollInForce(true, 2, 26)); // 500ms at 1 MPoint
    EXPECT_TRUE(RollInForce(true, 2, 27));  // 1s
    EXPECT_FALSE(RollInForce(false, 2, 36));
}

// ---- Volts --------------------------------------------------------------------------------------

TEST(CodeToVolts, GroundCodeIsZeroVoltsAtEveryPosition) {
    // The 500 position units cover 1024 codes, 2.048 codes each, and a higher position number
    // lowers the code. Position 100 gives 512 + 150 x 2.048 = 819.2, rounded to 819.
    EXPECT_EQ(GroundCode(250), 512);
    EXPECT_EQ(GroundCode(100), 819);
    EXPECT_EQ(GroundCode(500), 0);
    EXPECT_EQ(GroundCode(1), 1022);
    // The ground code sits within half a code of zero volts, whatever the position.
    const long double halfCodeMv = 2000.0L * 10 * 10 / 1024 / 2;
    // Codes are whole numbers, so zero volts can miss the nearest one by up to half a step. At
    // 2000 mV/div with a x10 probe the screen spans 200000 mV, so half a code is about 97.7 mV.
    for (int p = kPositionMin; p <= kPositionMax; ++p)
        EXPECT_LE(std::abs(static_cast<double>(CodeToMv(GroundCode(p), 2000, 10, p))), halfCodeMv) << p;
}

TEST(CodeToVolts, FullScaleSpansTenDivisions) {
    // 500 mV/div at the tip (50 mV x10): the 1024 codes span 5 V, centred at position 250.
    EXPECT_EQ(CodeToMv(512, 50, 10, 250), 0.0L);
    // One code is 5000 / 1024 mV here. Code 0 lies 512 codes below the middle, hence -2500 mV, and
    // 768 lies 256 above it.
    EXPECT_EQ(CodeToMv(0, 50, 10, 250), -2500.0L);
    EXPECT_EQ(CodeToMv(768, 50, 10, 250), 1250.0L);
    // One division lower (position 300) moves the zero up by one division of codes.
    EXPECT_EQ(CodeToMv(512, 50, 10, 300), 500.0L);
}

TEST(TriggerLevel, VoltsAndOffsetRounding) {
    // Levels count downwards like positions, 50 units to a division, so a level number below the
    // position means a positive voltage.
    EXPECT_EQ(TrigLevelMv(250, 200, 500, 1), 500.0L);    // 50 units above on 500 mV/div
    EXPECT_EQ(TrigLevelMv(250, 325, 1000, 1), -1500.0L); // 75 units below on 1 V/div
    // The probe factor multiplies the volts/div: 50 mV x 10 is again 500 mV per division.
    EXPECT_EQ(TrigLevelMv(250, 200, 50, 10), 500.0L);

    // The offset is in position units and is subtracted from the position. The result is rounded
    // to a whole level and kept within 1 to 500.
    struct Case {
        int position;
        long double offset;
        int level;
    };
    const Case cases[] = {
        {250, 100.0L, 150}, {250, 49.5L, 200}, // 200.5: halves go to even
        {250, 48.5L, 202},  {250, 249.6L, 1},  // 0.4 rounds to 0, held at 1
        {250, 300.0L, 1},   {250, -400.0L, 500}, {250, -250.4L, 500},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrigLevelFromOffset(c.position, c.offset), c.level) << static_cast<double>(c.offset);
}

// ---- Typed entries ------------------------------------------------------------------------------

struct DelayCase {
    std::string_view text;
    // Unit currently shown beside the edit, used only when the text itself carries no unit letter.
    std::string_view unitLabel;
    int intervalNs;
    int count;
};

TEST(DelayEntry, ParsesClampsAndRoundsUpToWholeIntervals) {
    // Because counts round up, a tiny binary error matters: 130.6 us is exactly 13060 intervals of
    // 10 ns, but the slightest excess in the conversion would make it 13061.
    const DelayCase cases[] = {
        {"2.5.7m", "ns", 10, 250000},    // second "." and what follows it dropped, unit kept
        {"1s", "ns", 10, 3999999},       // limited to 3999999 intervals
        {"", "us", 10, 0},               //
        {".", "us", 10, 0},              //
        {"15", "ns", 10, 2},             // 1.5 intervals round up
        {"8.1u", "ns", 10, 810},         // exactly 8100 ns, not a hair above
        {"130.6u", "ns", 10, 13060},     //
        {"2.5", "ms", 10, 250000},       // no letter: the unit label decides
        {"5N", "ms", 10, 1},             // a letter overrides the label, either case
        {"1M", "ns", 10, 100000},        //
        {"1", "us", 200, 5},             //
        {"3", "s", 1000000, 3000},       //
        {"100s", "ns", 10000000, 10000}, // 100 s at 10 ms
        {"999s", "ns", 10000000, 10000}, // the time itself is limited to 100 s
        {"99999999999999999999999", "ns", 10, 3999999},
        {"0.00000000001s", "ns", 10, 1}, // any positive time is at least one interval
    };
    for (const DelayCase &c : cases)
        EXPECT_EQ(DelayCountFromText(c.text, c.unitLabel, c.intervalNs), c.count)
            << c.text << " [" << c.unitLabel << "] at " << c.intervalNs << " ns";
    // Two limits apply and the smaller one wins. At 10 ns it is the largest count; at 10 ms it is
    // 100 s, since 100 s / 10 ms = 10000.
    EXPECT_EQ(DelayCountLimit(10), 3999999);
    EXPECT_EQ(DelayCountLimit(10000000), 10000);
}

struct DisplayCase {
    // The pulse display test reuses this type with the width in nanoseconds as the count and an
    // interval of 1.
    int count;
    int intervalNs;
    std::string_view text;
    std::string_view unit;
};

TEST(DelayEntry, DisplayUnitAndDecimalsFollowMagnitudeAndInterval) {
    // The size of the delay picks the unit, and the decimals reach down to the unit the interval
    // is counted in. A 500 ns interval needs nine decimals in seconds, while a 20 us interval
    // needs three in milliseconds. A zero delay has no size, so it takes the unit of the interval.
    const DisplayCase cases[] = {
        {0, 10, "0", "ns"},
        {0, 2000, "0", "us"},
        {0, 10000000, "0", "ms"},
        {1, 200, "200", "ns"},
        {5, 200, "1.000", "us"},
        {250000, 10, "2.500000", "ms"},
        {3999999, 10, "39.999990", "ms"},
        {3999999, 500, "1.999999500", "s"},
        {4, 1000, "4", "us"},
        {1000, 1000, "1.000", "ms"},
        {1, 20000, "20", "us"},
        {50, 20000, "1.000", "ms"},
        {1, 10000000, "10", "ms"},
        {100, 10000000, "1.000", "s"},
    };
    for (const DisplayCase &c : cases) {
        const EntryDisplay shown = FormatDelay(c.count, c.intervalNs);
        EXPECT_EQ(shown.text, c.text) << c.count << " x " << c.intervalNs;
        EXPECT_EQ(shown.unit, c.unit) << c.count << " x " << c.intervalNs;
    }
}

TEST(DelayEntry, ShownTextReadsBackToTheSameCountAndFitsTheEdit) {
    const int intervals[] = {10, 20, 50, 200, 500, 1000, 2000, 50000, 1000000, 10000000};
    for (const int interval : intervals) {
        const int counts[] = {0, 1, 7, 99, 12345, 333333, DelayCountLimit(interval)};
        for (int count : counts) {
            // Some fixed counts exceed the limit at long intervals, such as 12345 against 10000 at
            // 10 ms. Parsing would clamp them, so they are cut first to keep the comparison fair.
            count = std::min(count, DelayCountLimit(interval));
            const EntryDisplay shown = FormatDelay(count, interval);
            // Text that overran the edit could not be typed back in full; "1.999999500" already
            // takes eleven characters.
            EXPECT_LE(shown.text.size(), kDelayEditMaxChars) << shown.text;
            EXPECT_EQ(DelayCountFromText(shown.text, shown.unit, interval), count)
                << shown.text << shown.unit << " at " << interval << " ns";
        }
    }
}

struct PulseCase {
    std::string_view text;
    std::string_view unitLabel;
    // Selects the allowed range: kPulseUnder runs from 10 to 655350 ns, kPulseAbove from 0 to
    // 655340 ns.
    int cond;
    int widthNs;
};

TEST(PulseEntry, ParsesToMultiplesOfTenWithinTheConditionsRange) {
    // Widths halfway between two multiples of ten go up, so 15 becomes 20 and 12345 becomes 12350.
    // Empty text counts as zero and then takes the lower end of the range, which is why the same
    // entry gives 10 or 0 depending on the condition.
    const PulseCase cases[] = {
        {"15", "ns", kPulseUnder, 20},
        {"0", "ns", kPulseUnder, 10},
        {"0", "ns", kPulseAbove, 0},
        {"", "ns", kPulseUnder, 10},
        {"", "us", kPulseAbove, 0},
        {"5", "ns", kPulseAbove, 10},
        {"655350", "ns", kPulseUnder, 655350},
        {"655350", "ns", kPulseAbove, 655340},
        {"700u", "ns", kPulseUnder, 655350},
        {"1u", "ns", kPulseUnder, 1000},
        {"8.1", "us", kPulseUnder, 8100},
        {"0.0001", "us", kPulseUnder, 10},
        {"12345", "ns", kPulseAbove, 12350},
        {"1.2.3", "us", kPulseUnder, 1200},
    };
    for (const PulseCase &c : cases)
        EXPECT_EQ(PulseWidthFromText(c.text, c.unitLabel, c.cond), c.widthNs)
            << c.text << " [" << c.unitLabel << "] condition " << c.cond;
}

TEST(PulseEntry, DisplayReadsBackAndFitsTheEdit) {
    const DisplayCase cases[] = {
        {0, 1, "0", "ns"},        {20, 1, "20", "ns"},          {990, 1, "990", "ns"},
        {1000, 1, "1.000", "us"}, {655350, 1, "655.350", "us"},
    };
    for (const DisplayCase &c : cases) {
        const EntryDisplay shown = FormatPulseWidth(c.count);
        EXPECT_EQ(shown, (EntryDisplay{std::string(c.text), std::string(c.unit)})) << c.count;
    }
    for (int width = 0; width <= kMaxPulseWidthAboveNs; width += 4370) {
        const int w = width - width % 10;
        const EntryDisplay shown = FormatPulseWidth(w);
        EXPECT_LE(shown.text.size(), kPulseEditMaxChars);
        // kPulseAbove is needed for the read-back because the loop starts at 0, which kPulseUnder
        // would raise to 10.
        EXPECT_EQ(PulseWidthFromText(shown.text, shown.unit, kPulseAbove), w) << shown.text << shown.unit;
    }
}

TEST(EntryTyping, AcceptedCharactersAndStepSizes) {
    // Unit letters pass in either case. Signs, spaces and exponents are refused, so a negative or
    // scientific value cannot be typed.
    for (const char c : std::string_view("0123456789.mMnNsSuU"))
        EXPECT_TRUE(IsEntryChar(c)) << c;
    for (const char c : std::string_view("x,- +eEkK"))
        EXPECT_FALSE(IsEntryChar(c)) << c;
    // The first flag multiplies the step by 100 and the second by 10, and together they multiply:
    // 100 x 10 = 1000.
    EXPECT_EQ(EntryStepUnits(false, false), 1);
    EXPECT_EQ(EntryStepUnits(false, true), 10);
    EXPECT_EQ(EntryStepUnits(true, false), 100);
    EXPECT_EQ(EntryStepUnits(true, true), 1000);
}

TEST(Number, RecordsToAverage) {
    EXPECT_EQ(AcqCountFor("16", kWaveFormAverage), 16);
    EXPECT_EQ(AcqCountFor("512", kWaveFormAverage), 512);
    // -1 marks an unlimited average rather than a count, so callers must not use it as a number of
    // records.
    EXPECT_EQ(AcqCountFor(kNumberInfinite, kWaveFormAverage), -1);
    // An envelope takes one record whatever number is selected, even the infinite one; sample mode
    // below still follows the selection.
    EXPECT_EQ(AcqCountFor("512", kWaveFormEnvelope), 1);
    EXPECT_EQ(AcqCountFor(kNumberInfinite, kWaveFormEnvelope), 1);
    EXPECT_EQ(AcqCountFor("2", kWaveFormSample), 2);
}

} // namespace
} // namespace lumetrace::acquisition
