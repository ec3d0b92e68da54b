/*
 * Compares the two ways of filling the gaps of a sparse record, FillGaps in place and
 * BuildEquViewRecord from a source into a separate view, with values worked out by hand and with
 * FillGapsByTheWalk. Filling overwrites the empty words that mark the gaps, so each way needs an
 * unfilled copy of the same record, taken before any of them runs. Results are compared word for
 * word, because one code rounded the other way already counts as a difference. Words just past the
 * given length are checked as well, to show that filling stops there.
 */
#include "acquisition/GapFilling.h"
#include "FillGapsByTheWalk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "acquisition/RecordBuffers.h"

namespace lumetrace::acquisition {
namespace {

TEST(FillGaps, StartAndEndGapsCopyAndTheInnerGapIsAStraightLine) {
    Record r = EmptyRecord(40);
    r[10] = MakeSampleWord(100, 7);
    r[20] = MakeSampleWord(200, 7);
    FillGaps(r.data(), 30);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r[static_cast<std::size_t>(i)], r[10]);
    // The line rises by (200 - 100) / 10 = 10 codes per position, so each value is whole and no
    // rounding enters: position 15 holds 150. CH2 has the same code at both ends and must stay 7.
    for (int i = 11; i < 20; ++i)
        EXPECT_EQ(r[static_cast<std::size_t>(i)], MakeSampleWord(100 + 10 * (i - 10), 7)) << i;
    for (int i = 21; i < 30; ++i)
        EXPECT_EQ(r[static_cast<std::size_t>(i)], r[20]);
    EXPECT_EQ(r[30], kEmptyWord); // beyond the record
}

TEST(FillGaps, RecordWithoutSamplesStaysEmpty) {
    Record r = EmptyRecord(64);
    FillGaps(r.data(), 64);
    // Starts at 0 rather than empty, so that the empty words found below must have been written by
    // BuildEquViewRecord.
    Record view(64, 0);
    BuildEquViewRecord(r.data(), view.data(), 64);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(r[i], kEmptyWord);
        EXPECT_EQ(view[i], kEmptyWord);
    }
}

TEST(FillGaps, EquivalentTimeViewOfOneTriggeredRecord) {
    Record raw = EmptyRecord();
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = MakeSampleWord(static_cast<int>(i % 1024), static_cast<int>((3 * i) % 1024));
    Record equ = EmptyRecord();
    Record view = EmptyRecord();
    MergeEquRecord(raw.data(), equ.data(), 5000, 10000, 37);
    BuildEquViewRecord(equ.data(), view.data(), 10000);
    // At phase 37 the record holds a sample at every 100th position from 37 to 9937, and these are
    // raw[4950] to raw[5049], the 100 samples around the trigger. What lies before the first and
    // after the last repeats that sample.
    for (int i = 0; i <= 37; ++i)
        EXPECT_EQ(view[static_cast<std::size_t>(i)], raw[4950]) << i;
    for (int i = 9937; i < 10000; ++i)
        EXPECT_EQ(view[static_cast<std::size_t>(i)], raw[5049]) << i;
    EXPECT_EQ(view[10000], kEmptyWord);
    // Between two samples the codes lie on the line joining them (CH1 rises by 1 per sample).
    EXPECT_EQ(Ch1Code(view[137 + 40]), Ch1Code(raw[4951]));
    // CH1 goes from 855 at position 137 to 856 at 237. After 40 positions it is 855.4, which
    // rounds to 855, and after 60 it is 855.6, which rounds to 856.
    EXPECT_EQ(Ch1Code(view[137 + 60]), Ch1Code(raw[4952]));
}

// A single gap between samples at positions 0 and distance, so distance - 1 words are to be
// filled. The two channels mostly run in opposite directions.
struct GapCase {
    const char *name;
    int from1, to1, from2, to2;
    int distance;
};

// Gaps whose running value meets half codes (where the 80-bit sum's own rounding decides), crosses
// powers of two, starts or ends at code 0, or is longer than the short-gap arithmetic covers.
TEST(FillGaps, GapsAgreeWithTheStepByStepWalk) {
    // At distance 2 the middle of 100 and 101 is 100.5 and goes to the even 100, while 101.5 goes
    // to 102. A step of 1/50 has no exact binary form, so halfway from 7 to 8 the running sum may
    // miss 7.5 by a trace, and that trace decides the code.
    const GapCase cases[] = {
        {"half codes at distance 2", 100, 101, 101, 102, 2},
        {"step of exactly one half", 3, 8, 1000, 995, 10},
        {"inexact step meeting half codes", 7, 8, 500, 499, 50},
        {"many half codes", 0, 1023, 1023, 0, 1024},
        {"rising across 128 and 256", 100, 301, 301, 100, 100},
        {"from zero", 0, 513, 0, 1, 100},
        {"down to zero", 777, 0, 1, 0, 100},
        {"one sample interval of 100 ps slots", 511, 512, 512, 511, 100},
        {"odd distance", 12, 999, 999, 12, 99},
        {"long gap", 3, 1021, 1000, 11, 5000},
        {"very long gap with half codes", 0, 1, 1023, 1020, 524288},
    };
    for (const GapCase &c : cases) {
        const std::size_t n = static_cast<std::size_t>(c.distance) + 1;
        Record expected = EmptyRecord(n);
        expected[0] = MakeSampleWord(c.from1, c.from2);
        expected[n - 1] = MakeSampleWord(c.to1, c.to2);
        // Copied while the gap is still empty; after the walk there would be nothing left to fill.
        Record actual = expected;
        FillGapsByTheWalk(expected.data(), static_cast<int>(n));
        FillGaps(actual.data(), static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(actual[i], expected[i]) << c.name << " at " << i;
    }
}

TEST(FillGaps, RandomSparseRecordsAgreeWithTheStepByStepWalk) {
    std::mt19937 random(4700);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(random() % 4000);
        // A density of 1 makes every word a sample, so there are no gaps at all, while a short
        // record with a high density may hold no sample. Both must agree with the walk too.
        const int density = 1 + static_cast<int>(random() % 200); // one sample in about `density`
        // One word more than the record, left empty, to catch a write past its end.
        Record source = EmptyRecord(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i < n; ++i) {
            if (random() % static_cast<unsigned>(density) != 0)
                continue;
            // Small changes as well as jumps, and codes at both ends of the range.
            const int kind = static_cast<int>(random() % 3);
            const int code1 = kind == 0 ? static_cast<int>(random() % 1024) : kind == 1 ? 0 : 1023;
            source[static_cast<std::size_t>(i)] = MakeSampleWord(code1, static_cast<int>(random() % 1024));
        }
        Record expected = source;
        FillGapsByTheWalk(expected.data(), n);
        Record inPlace = source;
        FillGaps(inPlace.data(), n);
        Record view = EmptyRecord(static_cast<std::size_t>(n) + 1);
        BuildEquViewRecord(source.data(), view.data(), n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(inPlace[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])
                << "round " << round << " at " << i;
            ASSERT_EQ(view[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])
                << "round " << round << " at " << i;
        }
        EXPECT_EQ(view[static_cast<std::size_t>(n)], kEmptyWord);
    }
}

TEST(FillGaps, WholeMegapointRecordAgreesWithTheStepByStepWalk) {
    std::mt19937 random(10);
    Record raw = EmptyRecord();
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = MakeSampleWord(static_cast<int>(random() % 1024), static_cast<int>(random() % 1024));
    Record equ = EmptyRecord();
    // Each phase fills every 100th position, so four phases leave sample distances of 37, 1, 56
    // and 6 in turn. Neighbouring samples without a gap thus alternate with gaps of several
    // lengths over the whole record.
    for (const int phase : {3, 40, 41, 97})
        MergeEquRecord(raw.data(), equ.data(), 500000, kMaxRecordLength, phase);
    Record expected = equ;
    FillGapsByTheWalk(expected.data(), kMaxRecordLength);
    Record view = EmptyRecord();
    BuildEquViewRecord(equ.data(), view.data(), kMaxRecordLength);
    for (int i = 0; i < kMaxRecordLength; ++i)
        ASSERT_EQ(view[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]) << i;
}

} // namespace
} // namespace lumetrace::acquisition
