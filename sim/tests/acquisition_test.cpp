// The acquisition time model on a clock the test moves: status progression, readable
// words, back-to-back records, the memory limit, delay, roll and equivalent time.
#include "acquisition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace vrt4700::sim {
namespace {

constexpr uint64_t kUs = 1000, kMs = 1000000;

// CH1 is the low 10 bits of a sample word, codes 0 to 1023.
uint16_t Ch1(uint32_t w) {
    return w & 0x3FF;
}

// Noise is off unless asked for, so the tests can expect definite codes.
UnitOptions Options(SignalSource ch1, bool noise = false) {
    UnitOptions o;
    o.ch1 = ch1;
    o.noise = noise;
    return o;
}

// Reading consumes the words, so successive calls continue through the stream.
std::vector<uint32_t> Take(Acquisition &a, std::size_t n) {
    std::vector<uint32_t> w(n);
    a.Read(w.data(), n);
    return w;
}

// The record's CH1 trace meets the level with the slope at index p.
::testing::AssertionResult CrossesAt(const std::vector<uint32_t> &rec, std::size_t at, std::size_t p,
                                     double level, bool falling = false) {
    // Here at is where the record starts in rec, and at + p must be at least 1 because the sample
    // before is read too. A sample exactly on the level counts as having crossed.
    const double before = Ch1(rec[at + p - 1]), here = Ch1(rec[at + p]);
    const bool ok = falling ? (before > level && here <= level) : (before < level && here >= level);
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "codes " << before << ", " << here << " at " << p << " around " << level;
}

TEST(Acquisition, StatusFollowsTheFirstRecordFromStartToAfterStop) {
    // Square wave: high for the first half millisecond of each period from the start, with
    // its edges 100 ns off the sample times.
    Acquisition a(Options({Waveform::Square, 1000, 100, 0, 0}));
    EXPECT_EQ(a.Status(), 0);
    a.Start(100);
    struct Step {
        uint64_t at;
        uint16_t status;
    } steps[] = {
        {500 * kUs, 1},  // 5,000 pre-trigger samples of 200 ns take 1 ms
        {1200 * kUs, 2}, // signal high: no rising edge until 2 ms
        {2500 * kUs, 6}, // triggered at 2 ms, post-trigger part filling
        {3500 * kUs, 7}, // complete at 3 ms
    };
    for (const Step &s : steps) {
        a.Advance(s.at);
        EXPECT_EQ(a.Status(), s.status) << s.at;
    }
    EXPECT_GE(a.WordsReady(), 10000u + 16);
    // Stopping after completion must keep both the status and the record readable, however far the
    // clock moves on.
    a.Stop(3600 * kUs);
    a.Advance(50 * kMs);
    EXPECT_EQ(a.Status(), 7);
    EXPECT_FALSE(a.Sampling());
    const auto rec = Take(a, 10000);
    EXPECT_TRUE(CrossesAt(rec, 0, 5000, 512));
    // A new start drops the finished record: its 10000 words were read, and the surplus must be
    // gone as well.
    a.Start(60 * kMs);
    EXPECT_EQ(a.Status(), 1);
    EXPECT_EQ(a.WordsReady(), 0u);
}

// The stream is cut every 10000 words and each piece must cross at index 5000, so one lost or
// repeated word would shift the crossings of all later records.
TEST(Acquisition, HostReadingLikeThePollWorkerGetsWholeRecordsBackToBack) {
    Acquisition a(Options({}, true)); // default sine with noise
    a.Start(0);
    std::vector<uint32_t> stream;
    for (uint64_t t = 0; t <= 60 * kMs; t += 700 * kUs) {
        a.Advance(t);
        const uint32_t w = a.WordsReady();
        if (w < 32)
            continue;
        // Leaves at least 16 words unread and takes multiples of 16: with 5000 ready, 4984 is
        // rounded down to 4976. The check for 32 above keeps the subtraction from wrapping and n
        // from being 0.
        const std::size_t n = std::min<std::size_t>(w - 16, 10000) / 16 * 16;
        const auto part = Take(a, n);
        stream.insert(stream.end(), part.begin(), part.end());
    }
    ASSERT_GE(stream.size(), 10u * 10000);
    for (std::size_t r = 0; r + 10000 <= stream.size(); r += 10000)
        EXPECT_TRUE(CrossesAt(stream, r, 5000, 512)) << "record " << r / 10000;
}

TEST(Acquisition, AutoTakesAnUntriggeredRecordNormalWaits) {
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_TRIG_LEVEL] = 0; // level at code 0: the sine never arms the comparator
    Acquisition autoMode(Options({}));
    autoMode.SetMode(mode);
    autoMode.Start(0);
    struct Step {
        uint64_t at;
        // An untriggered record shows 10 and 11 where a triggered one shows 6 and 7, so 8 takes
        // the place of 4 in the status.
        uint16_t status;
    } steps[] = {{50 * kMs, 2}, {101500 * kUs, 10}, {103 * kMs, 11}};
    for (const Step &s : steps) {
        autoMode.Advance(s.at);
        EXPECT_EQ(autoMode.Status(), s.status) << s.at;
    }
    EXPECT_GE(autoMode.WordsReady(), 10000u + 16);

    mode[VRT4700_MODE_TRIG_MODE] = 1;
    Acquisition normal(Options({}));
    normal.SetMode(mode);
    normal.Start(0);
    // Two seconds is far beyond the point where the automatic mode gave up waiting, so staying at
    // 2 with no words shows that this mode does not.
    normal.Advance(2000 * kMs);
    EXPECT_EQ(normal.Status(), 2);
    EXPECT_EQ(normal.WordsReady(), 0u);
}

TEST(Acquisition, DelayPutsTheTriggerEventBeforeTheTriggerPoint) {
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_TRIG_DELAY] = 1000;
    Acquisition a(Options({Waveform::Square, 1000, 100, 0, 0}));
    a.SetMode(mode);
    a.Start(0);
    a.Advance(10 * kMs);
    ASSERT_EQ(a.Status(), 7);
    const auto rec = Take(a, 10000);
    // The trigger point stays at index 5000, so a delay of 1000 samples puts the edge itself at
    // index 4000.
    EXPECT_TRUE(CrossesAt(rec, 0, 5000 - 1000, 512));
}

// Fills the memory, shows that another second adds nothing, then reads it almost empty and expects
// recording to resume.
TEST(Acquisition, HoldsBackNewRecordsWhileItsMemoryIsFull) {
    UnitOptions o = Options({});
    o.memoryType = 0; // room for 4 records of 100,000: 400,000 words
    Acquisition a(o);
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_SAMPLE_INTERVAL] = 10;
    a.SetMode(mode);
    a.Start(0);
    a.Advance(1000 * kMs);
    const uint32_t held = a.WordsReady();
    EXPECT_GE(held, 400000u);
    // The upper bound allows one more record of 10000 words and 16 extra, so 410,016 in all.
    EXPECT_LE(held, 400000u + 10000 + 16);
    const uint64_t records = a.RecordsCompleted();
    a.Advance(2000 * kMs);
    EXPECT_EQ(a.RecordsCompleted(), records);
    EXPECT_EQ(a.WordsReady(), held);

    Take(a, held - 16);
    EXPECT_EQ(a.WordsReady(), 16u);
    a.Advance(2100 * kMs);
    EXPECT_GT(a.RecordsCompleted(), records);
}

// At 500 us the pre-trigger part is still filling, so no word is readable; the read still fills
// the buffer, with all bits set.
TEST(Acquisition, ReadingBeyondWhatIsHeldGivesEmptyWords) {
    Acquisition a(Options({}));
    a.Start(0);
    a.Advance(500 * kUs);
    const auto w = Take(a, 32);
    for (uint32_t x : w)
        EXPECT_EQ(x, 0xFFFFFFFFu);
}

TEST(Acquisition, RollStreamsOneWordPerIntervalWithoutGaps) {
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_ROLL] = 1;
    mode[VRT4700_MODE_TRIG_MODE] = 2;
    mode[VRT4700_MODE_SAMPLE_INTERVAL] = 10000;
    const UnitOptions o = Options({});
    Acquisition a(o);
    a.SetMode(mode);
    a.Start(0);
    a.Advance(10 * kMs);
    EXPECT_EQ(a.Status(), 6);
    // One word every 10 us makes 1000 in 10 ms. After 500 are read, the next 10 ms bring the count
    // to 1500, so reading takes nothing from the pace.
    EXPECT_EQ(a.WordsReady(), 1000u);
    auto stream = Take(a, 500);
    a.Advance(20 * kMs);
    EXPECT_EQ(a.WordsReady(), 1500u);
    const auto rest = Take(a, 1500);
    stream.insert(stream.end(), rest.begin(), rest.end());

    const auto setup = BuildSetup(mode, {o.ch1, o.ch2, o.ext}, o);
    std::vector<uint32_t> expected(2000);
    // The reference is generated in one piece from the same mode and options. Without noise it
    // must equal the two reads joined, so a gap at the seam would show.
    setup->Words(0, 0, 0, expected.size(), expected.data());
    EXPECT_EQ(stream, expected);
}

// A slot is 10000 / scale wide and its raw value lies in the middle: for offset 300, scale 25 and
// slot 1 that is 300 + 1.5 * 400 = 900, and for slot 80 it is 300 + 80.5 * 400 = 32500.
TEST(EquivalentTime, RawPhaseReadsBackAsItsSlot) {
    struct Case {
        int16_t offset;
        uint32_t scale;
        int slot;
        uint16_t raw;
    } cases[] = {
        {300, 25, 0, 500}, {300, 25, 1, 900}, {300, 25, 80, 32500}, {0, 100, 42, 4250}, {-5, 100, 0, 45},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RawPhaseForSlot(c.slot, c.offset, c.scale), c.raw);
        EXPECT_EQ(SlotForRawPhase(c.raw, c.offset, c.scale), c.slot);
    }
    // The difference of -100 is held at slot 0 and does not become a negative slot.
    EXPECT_EQ(SlotForRawPhase(200, 300, 25), 0); // below the offset
}

TEST(EquivalentTime, CalibrationDecidesWhichSlotsCanBeReported) {
    // A 16-bit signed difference times 25 / 10,000 reaches slot 81 at most.
    UnitOptions narrow;
    narrow.equScale = 25;
    // 32767 * 25 / 10000 is 81.9, which leaves slots 0 to 81, 82 in all.
    const std::vector<int> slots = Acquisition(narrow).ReachableSlots();
    EXPECT_EQ(slots.size(), 82u);
    EXPECT_EQ(slots.back(), 81);
    UnitOptions wide; // the unit's own calibration reaches them all
    EXPECT_EQ(Acquisition(wide).ReachableSlots().size(), 100u);
}

TEST(EquivalentTime, RecordsMergedByTheirPhaseShowTheSignal) {
    // The amplitude is in codes: 100 * 1024 / 500 = 204.8 around the middle code 512.
    const double f = 5e6, amp = 100 * 1024.0 / 500.0;
    UnitOptions o = Options({Waveform::Sine, f, 100, 0, 0});
    o.equScale = 100;
    o.equOffset = 0;
    Acquisition a(o);
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_EQUIVALENT] = 1;
    mode[VRT4700_MODE_SAMPLE_INTERVAL] = 10;
    a.SetMode(mode);

    // The 100 words from s = 5000 - 50 = 4950 spread over all 10000 fine indexes, and word 5000 of
    // the record lands at fine index 5000 plus its slot.
    const std::size_t length = 10000, p = 5000, s = p - p / 100;
    std::vector<int> fine(length, -1);
    std::set<int> slots;
    for (int i = 0; i < 40; ++i) {
        // Each start falls 167 ns later within the 200 ns signal period, so the records do not all
        // begin at the same point of the sine.
        const uint64_t t = i * 1234567ull;
        a.Start(t);
        a.Advance(t + 1 * kMs);
        ASSERT_EQ(a.Status(), 7);
        // The slot comes from the reported raw phase alone, as a host would have to work it out.
        const int slot = SlotForRawPhase(a.RawPhase(), o.equOffset, o.equScale);
        slots.insert(slot);
        const auto rec = Take(a, length);
        for (std::size_t k = 0; k < length / 100; ++k)
            fine[k * 100 + slot] = Ch1(rec[s + k]);
    }
    EXPECT_GT(slots.size(), 20u);
    int filled = 0;
    for (std::size_t j = 0; j < length; ++j) {
        if (fine[j] < 0)
            continue;
        ++filled;
        // Fine index P is the rising crossing of 0 V; 100 ps per index.
        const double expected = 512 + amp * std::sin(2 * std::numbers::pi * f * (double(j) - p) * 1e-10);
        ASSERT_NEAR(fine[j], expected, 1.2) << "fine index " << j;
    }
    // Each slot fills 100 fine indexes, so the 21 slots required above give at least 2100.
    EXPECT_GT(filled, 2000);
}

} // namespace
} // namespace vrt4700::sim
