/*
 * Checks the routines that work on packed sample words, where CH1 sits in the low 16 bits and CH2
 * in the high 16 bits. The tests cover the packing itself, the plain copy of a real-time record,
 * the interleaving of triggered records into an equivalent-time record, and the flat line of a
 * grounded channel. Guard words and recognisable patterns show not only what is written but also
 * what must stay untouched.
 */
#include "acquisition/RecordProcessing.h"
#include "FillGapsByTheWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "acquisition/RecordBuffers.h"
#include "acquisition/SettingsRules.h"

namespace lumetrace::acquisition {
namespace {

// 0x0200 is 512 and 0x0123 is 291. A half of 0xFFFF means that this channel has no sample, and a
// word counts as empty only if both halves say so.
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

TEST(RealTimeCopy, CopiesTheRecordPositionsOnly) {
    Record raw = EmptyRecord(32);
    // The filler differs from every raw word, so a copy that runs past position 19 shows up at
    // view[20].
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
    // Each raw word holds its own index, so a merged word tells which sample it came from.
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint32_t>(i);
    Record equ = EmptyRecord();
    // Sample k of the 100 used goes from raw[5000 - 50 + k] to equ[37 + 100 * k], so k = 99 takes
    // raw[5049] to equ[9937].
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
            // The last slot for 10,000 points and phase 99 is 99 + 100 * 99 = 9999. Without the
            // limit on the phase, 150 would reach 1,000,050 in a record of 1,000,000 points.
            EXPECT_EQ(equ[static_cast<std::size_t>(std::min(phase, 99) + 100 * (length / 100 - 1))],
                      0x00010001u)
                << length << " phase " << phase;
        }
    }
}

TEST(ApplyGround, GroundedChannelsShowTheirZeroVoltCode) {
    Record r = {MakeSampleWord(1, 2), kEmptyWord, MakeSampleWord(1023, 0), MakeSampleWord(5, 6)};
    // The expected codes agree with (500 - position) * 1024 / 500, rounded: position 250 gives
    // 512, 100 gives 819, 1 gives 1022 and 500 gives 0.
    ApplyGround(r.data(), 3, true, GroundCode(250), false, GroundCode(100));
    EXPECT_EQ(r[0], MakeSampleWord(512, 2));
    EXPECT_EQ(r[1], 0xFFFF0200u); // empty words too: a flat line over the whole record
    EXPECT_EQ(r[2], MakeSampleWord(512, 0));
    EXPECT_EQ(r[3], MakeSampleWord(5, 6)); // beyond the count

    // Works on the result of the first call: CH1 keeps its 512 because its flag is off, and the
    // code passed for it is ignored.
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
