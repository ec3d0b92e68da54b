/*
 * Checks the text lists behind the controls against the numbers they stand for. The texts are
 * parsed back to volts, nanoseconds or hertz and compared with step ratios, probe factors and
 * sample intervals, so a mistyped entry breaks the sequence. Other tests compare lists that must
 * agree index by index, because the settings keep an index and not the text.
 */
#include "acquisition/ScaleTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "acquisition/SettingsRules.h"

namespace lumetrace::acquisition {
namespace {

// Span text ("2.5MHz", "200uHz") to hertz.
long double SpanHz(std::string_view text) {
    // The unit starts at the first character that is neither a digit nor a dot. Text without a
    // unit makes the second substr throw. Case matters, as MHz and mHz differ by a factor of 1e9.
    const std::size_t unitAt = text.find_first_not_of("0123456789.");
    const long double number = std::stold(std::string(text.substr(0, unitAt)));
    const std::string_view unit = text.substr(unitAt);
    if (unit == "MHz")
        return number * 1e6L;
    if (unit == "KHz")
        return number * 1e3L;
    if (unit == "Hz")
        return number;
    if (unit == "mHz")
        return number * 1e-3L;
    if (unit == "uHz")
        return number * 1e-6L;
    // The failure does not stop the test; the 0 returned only lets the caller go on.
    ADD_FAILURE() << "unknown span unit in " << text;
    return 0;
}

TEST(ScaleTables, VoltDivTextsMeanTheSameInputScaleForEveryProbe) {
    // The unit only sees the index, so every probe's text at one index must divide back to the
    // same volts/div at the unit input.
    for (std::size_t probe = 0; probe < VdivLists.size(); ++probe) {
        // Must stop the test on a mismatch, because i also indexes the table of input scales. As
        // an example, "500mV" with the x10 probe and "5V" with x100 both divide back to 50 mV.
        ASSERT_EQ(VdivLists[probe].size(), static_cast<std::size_t>(kVdivSteps));
        for (std::size_t i = 0; i < VdivLists[probe].size(); ++i)
            EXPECT_EQ(ParseVoltDivMv(VdivLists[probe][i]) / kProbeFactors[probe], kVoltPerDivMvByIndex[i])
                << VdivLists[probe][i];
    }
}

// Three steps of 2, 2.5 and 2 make a decade. The 30 steps of the first list therefore span ten
// decades, from 1 ns to 10 s, and each longer list adds three items for one more decade.
TEST(ScaleTables, TimeDivListsGrowWithMemorySizeAlongOneOneTwoFiveSequence) {
    ASSERT_EQ(TdivLists[0].size(), 31u);
    ASSERT_EQ(TdivLists[1].size(), 34u);
    ASSERT_EQ(TdivLists[2].size(), 37u);
    EXPECT_EQ(TdivLists[0].back(), "10s");
    EXPECT_EQ(TdivLists[1].back(), "100s");
    EXPECT_EQ(TdivLists[2].back(), "1000s");
    EXPECT_EQ(TdivLists[0][16], "200us");
    // The middle list must be a prefix of the longest, so that an index keeps its time/div when
    // the memory size changes between them.
    for (std::size_t i = 0; i < TdivLists[1].size(); ++i)
        EXPECT_EQ(TdivLists[1][i], TdivLists[2][i]);

    const TextList all = TdivLists[2];
    EXPECT_EQ(ParseTimeDivNs(all.front()), 1.0L);
    EXPECT_EQ(ParseTimeDivNs(all.back()), 1e12L);
    const long double ratios[] = {2.0L, 2.5L, 2.0L};
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(ParseTimeDivNs(all[i]), ParseTimeDivNs(all[i - 1]) * ratios[(i - 1) % 3]) << all[i];
}

TEST(ScaleTables, NumberListsAndMemorySizeLists) {
    EXPECT_EQ(NumberLists[0].size(), 9u);
    ASSERT_EQ(NumberLists[1].size(), 7u);
    // The shorter list is the start of the longer one, so an index that exists in both means the
    // same count.
    for (std::size_t i = 0; i < NumberLists[1].size(); ++i)
        EXPECT_EQ(NumberLists[1][i], NumberLists[0][i]);
    EXPECT_EQ(NumberLists[1].back(), "128");
    EXPECT_EQ(NumberLists[2].front(), "1");
    EXPECT_EQ(NumberLists[2].back(), kNumberInfinite);

    EXPECT_EQ(MemSizeLists[0].size(), 2u);
    ASSERT_EQ(MemSizeLists[1].size(), 3u);
    EXPECT_EQ(MemSizeLists[1][2], "1MPoint");
}

// The expected bytes are written as escapes, because literals with the characters themselves would
// be misread in the same way as the table and still match.
TEST(ScaleTables, JapaneseAndSymbolTextsAreUtf8) {
    // Byte for byte, so a source file read in another encoding cannot slip through.
    EXPECT_EQ(PulseCondTexts[0], "\xE6\x9C\xAA\xE6\xBA\x80"); // 未満
    EXPECT_EQ(PulseCondTexts[1], "\xE4\xBB\xA5\xE4\xB8\x8A"); // 以上
    EXPECT_EQ(TrigSlopeItems[0], "\xE2\x86\x91");             // ↑
    EXPECT_EQ(TrigSlopeItems[1], "\xE2\x86\x93");             // ↓
    EXPECT_EQ(kNumberInfinite, "\xE2\x88\x9E");               // ∞
}

TEST(ScaleTables, FftVerticalScaleListsAndMathItems) {
    ASSERT_EQ(FftVScaleLists[0].size(), 17u);
    EXPECT_EQ(FftVScaleLists[1].size(), 15u);
    EXPECT_EQ(FftVScaleLists[0][8], "500mV");
    EXPECT_EQ(FftVScaleLists[1][7], "20dB");
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(MathScaleItems.size(), FftVScaleLists[0].size());
    for (std::size_t i = 0; i < MathScaleItems.size(); ++i)
        EXPECT_EQ(MathScaleItems[i], FftVScaleLists[0][i]);
}

TEST(ScaleTables, FftSpanSequenceStepsFiveTwoAndAHalfTwoOne) {
    EXPECT_EQ(FftSpanSequence.front(), "500MHz");
    EXPECT_EQ(FftSpanSequence.back(), "200uHz");
    // Going down, 500, 250, 200, 100, 50 gives these ratios; together they make one decade.
    const long double ratios[] = {2.0L, 1.25L, 2.0L, 2.0L};
    for (std::size_t i = 1; i < FftSpanSequence.size(); ++i) {
        const long double r = SpanHz(FftSpanSequence[i - 1]) / SpanHz(FftSpanSequence[i]);
        EXPECT_NEAR(static_cast<double>(r), static_cast<double>(ratios[(i - 1) % 4]), 1e-9)
            << FftSpanSequence[i];
    }
}

TEST(ScaleTables, FftSpanListsStartAtNyquistPerDivisionAndGrowByDecadePerSet) {
    // List k starts at 1 / (20 x interval): list 0 at 100 ps equivalent time, then 10 ns .. 10 ms.
    const long double intervalsNs[kFftSpanListCount] = {0.1L, 10.0L, 20.0L, 50.0L, 100.0L, 200.0L, 500.0L,
                                                        1e3L, 2e3L,  5e3L,  1e4L,  2e4L,   5e4L,   1e5L,
                                                        2e5L, 5e5L,  1e6L,  2e6L,  5e6L,   1e7L};
    // Pointers let one loop walk the three sets without copying them.
    const std::array<const std::array<TextList, kFftSpanListCount> *, 3> sets{
        &FftHScaleListsA, &FftHScaleListsB, &FftHScaleListsC};
    for (int k = 0; k < kFftSpanListCount; ++k) {
        // For a 10 ns interval this is 1e9 / 200 = 5 MHz, and for 200 ns it is 250 KHz.
        const long double topHz = 1e9L / (20.0L * intervalsNs[k]);
        const std::size_t sizeA = (*sets[0])[static_cast<std::size_t>(k)].size();
        EXPECT_TRUE(sizeA == 10 || sizeA == 11) << "list " << k;
        for (std::size_t set = 0; set < sets.size(); ++set) {
            const TextList list = (*sets[set])[static_cast<std::size_t>(k)];
            EXPECT_NEAR(static_cast<double>(SpanHz(list.front()) / topHz), 1.0, 1e-9)
                << "set " << set << " list " << k;
            // Four items make a decade. From 5 MHz to 20 KHz there are 11 items with a ratio of
            // 250; from 1 MHz to 5 KHz there are 10 with a ratio of 200.
            EXPECT_EQ(list.size(), sizeA + 4 * set) << "set " << set << " list " << k;
            // Set A reaches 1/250 of the top (1/200 for a list starting on a 1 step); each
            // further set reaches one decade lower.
            const double reach = (sizeA == 10 ? 200.0 : 250.0) * std::pow(10.0, static_cast<double>(set));
            // Compares a quotient with 1, so the tolerance is relative and holds from megahertz
            // down to microhertz.
            EXPECT_NEAR(static_cast<double>(topHz / SpanHz(list.back())) / reach, 1.0, 1e-9)
                << "set " << set << " list " << k;
        }
    }
    // 10 kPoint at 10 ns: the list reaches down to 20 KHz (16 bins on screen).
    EXPECT_EQ(FftHScaleListsA[1].back(), "20KHz");
    // The slowest list of the 1 MPoint set ends the sequence.
    EXPECT_EQ(FftHScaleListsC[19].back(), "200uHz");
    EXPECT_EQ(FftHScaleListsA[5].front(), "250KHz");
}

} // namespace
} // namespace lumetrace::acquisition
