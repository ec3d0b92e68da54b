#include "acquisition/RecordProcessing.h"
#include "FillGapsByTheWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "acquisition/RecordBuffers.h"
#include "acquisition/SettingsRules.h"

namespace lumetrace::acquisition {
namespace {

using Record = std::vector<std::uint32_t>;

Record EmptyRecord(std::size_t words = kRecordBufferWords) {
    return Record(words, kEmptyWord);
}

TEST(SampleWord, ChannelsAndMarkers) {
    EXPECT_EQ(Ch1Code(0x01230200u), 512);
    EXPECT_EQ(Ch2Code(0x01230200u), 291);
    EXPECT_EQ(MakeSampleWord(512, 291), 0x01230200u);
    EXPECT_TRUE(IsEmptyWord(kEmptyWord));
    EXPECT_FALSE(IsEmptyWord(0xFFFF0000u));
    EXPECT_FALSE(HasCh1Sample(0x0123FFFFu));
    EXPECT_TRUE(HasCh2Sample(0x0123FFFFu));
    EXPECT_FALSE(HasCh2Sample(0xFFFF0200u));
}

TEST(RecordBuffers, FourDistinctBuffersThatStartEmpty) {
    const std::uint32_t *buffers[] = {RawRecord(), EquRecord(), ViewRecord(), RollScratch()};
    for (const std::uint32_t *b : buffers) {
        EXPECT_EQ(b[0], kEmptyWord);
        EXPECT_EQ(b[kRecordBufferWords - 1], kEmptyWord);
    }
    EXPECT_EQ(ViewRecordWords().data(), ViewRecord());
    EXPECT_NE(RawRecord(), ViewRecord());
    EXPECT_NE(EquRecord(), RollScratch());
}

TEST(RealTimeCopy, CopiesTheRecordPositionsOnly) {
    Record raw = EmptyRecord(32);
    Record view(32, 0x12345678u);
    for (int i = 0; i < 20; ++i)
        raw[static_cast<std::size_t>(i)] = MakeSampleWord(i, 1023 - i);
    CopyRealTimeRecord(raw.data(), view.data(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(view[static_cast<std::size_t>(i)], raw[static_cast<std::size_t>(i)]);
    EXPECT_EQ(view[20], 0x12345678u);
}

TEST(EquMerge, TriggeredRecordLandsOnItsPhase) {
    // 10 kPoint, trigger at 5000, phase 37: raw samples 4950 .. 5049 go to 37, 137, .., 9937.
    Record raw = EmptyRecord();
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint32_t>(i);
    Record equ = EmptyRecord();
    MergeEquRecord(raw.data(), equ.data(), 5000, 10000, 37);
    int written = 0;
    for (std::size_t i = 0; i < equ.size(); ++i) {
        if (equ[i] == kEmptyWord)
            continue;
        ++written;
        ASSERT_EQ(i % 100, 37u) << i;
        EXPECT_EQ(equ[i], 4950 + i / 100) << i;
    }
    EXPECT_EQ(written, 100);
    EXPECT_EQ(equ[37], 4950u);
    EXPECT_EQ(equ[9937], 5049u);

    // A second record with phase 87 adds its own slots and keeps the first one's.
    MergeEquRecord(raw.data(), equ.data(), 5000, 10000, 87);
    EXPECT_EQ(equ[87], 4950u);
    EXPECT_EQ(equ[37], 4950u);
}

TEST(EquMerge, NeverWritesAtOrBeyondTheLastBufferWordForAnyMemorySize) {
    Record raw = EmptyRecord();
    std::fill(raw.begin(), raw.end(), 0x00010001u);
    for (const int length : {10000, 100000, 1000000}) {
        for (const int phase : {0, 99, 150}) { // a phase above 99 counts as 99
            Record equ = EmptyRecord();
            MergeEquRecord(raw.data(), equ.data(), length - 100, length, phase);
            EXPECT_EQ(equ[kMaxRecordLength], kEmptyWord) << length;
            EXPECT_EQ(equ[static_cast<std::size_t>(std::min(phase, 99) + 100 * (length / 100 - 1))],
                      0x00010001u)
                << length << " phase " << phase;
        }
    }
}

TEST(FillGaps, StartAndEndGapsCopyAndTheInnerGapIsAStraightLine) {
    Record r = EmptyRecord(40);
    r[10] = MakeSampleWord(100, 7);
    r[20] = MakeSampleWord(200, 7);
    FillGaps(r.data(), 30);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r[static_cast<std::size_t>(i)], r[10]);
    for (int i = 11; i < 20; ++i)
        EXPECT_EQ(r[static_cast<std::size_t>(i)], MakeSampleWord(100 + 10 * (i - 10), 7)) << i;
    for (int i = 21; i < 30; ++i)
        EXPECT_EQ(r[static_cast<std::size_t>(i)], r[20]);
    EXPECT_EQ(r[30], kEmptyWord); // beyond the record
}

TEST(FillGaps, RecordWithoutSamplesStaysEmpty) {
    Record r = EmptyRecord(64);
    FillGaps(r.data(), 64);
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
    for (int i = 0; i <= 37; ++i)
        EXPECT_EQ(view[static_cast<std::size_t>(i)], raw[4950]) << i;
    for (int i = 9937; i < 10000; ++i)
        EXPECT_EQ(view[static_cast<std::size_t>(i)], raw[5049]) << i;
    EXPECT_EQ(view[10000], kEmptyWord);
    // Between two samples the codes lie on the line joining them (CH1 rises by 1 per sample).
    EXPECT_EQ(Ch1Code(view[137 + 40]), Ch1Code(raw[4951]));
    EXPECT_EQ(Ch1Code(view[137 + 60]), Ch1Code(raw[4952]));
}

struct GapCase {
    const char *name;
    int from1, to1, from2, to2;
    int distance;
};

// Gaps whose running value meets half codes (where the 80-bit sum's own rounding decides), crosses
// powers of two, starts or ends at code 0, or is longer than the short-gap arithmetic covers.
TEST(FillGaps, GapsAgreeWithTheStepByStepWalk) {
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
        const int density = 1 + static_cast<int>(random() % 200); // one sample in about `density`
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
    for (const int phase : {3, 40, 41, 97})
        MergeEquRecord(raw.data(), equ.data(), 500000, kMaxRecordLength, phase);
    Record expected = equ;
    FillGapsByTheWalk(expected.data(), kMaxRecordLength);
    Record view = EmptyRecord();
    BuildEquViewRecord(equ.data(), view.data(), kMaxRecordLength);
    for (int i = 0; i < kMaxRecordLength; ++i)
        ASSERT_EQ(view[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]) << i;
}

TEST(ApplyGround, GroundedChannelsShowTheirZeroVoltCode) {
    Record r = {MakeSampleWord(1, 2), kEmptyWord, MakeSampleWord(1023, 0), MakeSampleWord(5, 6)};
    ApplyGround(r.data(), 3, true, GroundCode(250), false, GroundCode(100));
    EXPECT_EQ(r[0], MakeSampleWord(512, 2));
    EXPECT_EQ(r[1], 0xFFFF0200u); // empty words too: a flat line over the whole record
    EXPECT_EQ(r[2], MakeSampleWord(512, 0));
    EXPECT_EQ(r[3], MakeSampleWord(5, 6)); // beyond the count

    ApplyGround(r.data(), 3, false, 0, true, GroundCode(100));
    EXPECT_EQ(r[0], MakeSampleWord(512, 819));
    EXPECT_EQ(r[1], MakeSampleWord(512, 819));

    Record both = {kEmptyWord, MakeSampleWord(9, 9)};
    ApplyGround(both.data(), 2, true, GroundCode(500), true, GroundCode(1));
    EXPECT_EQ(both[0], MakeSampleWord(0, 1022));
    EXPECT_EQ(both[1], MakeSampleWord(0, 1022));

    Record untouched = {MakeSampleWord(9, 9)};
    ApplyGround(untouched.data(), 1, false, 0, false, 0);
    EXPECT_EQ(untouched[0], MakeSampleWord(9, 9));
}

} // namespace
} // namespace lumetrace::acquisition
