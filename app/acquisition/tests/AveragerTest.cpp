/*
 * Checks the record averager against hand-computed values and against a plain model that sums its
 * whole history for each point. Ready builds a prepared averager with a made-up memory reading, so
 * most results do not depend on the machine; records then pass through Step, which overwrites them
 * with their average. Further tests cover when Prepare creates, keeps, replaces or frees the
 * history, and how it reports short memory, including an allocation that fails in a child process.
 * The reset flag passed to Prepare is both input and output, so tests set it before the call and
 * several check it afterwards.
 */
#include "acquisition/Averager.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "acquisition/RecordBuffers.h"

namespace lumetrace::acquisition {
namespace {

using Record = std::vector<std::uint32_t>;

// 1 TiB, far above what any history in these tests needs, so the memory check passes.
constexpr std::uint64_t kPlenty = std::uint64_t{1} << 40;

AveragingConditions Sampling(int recordLength, int acqCount) {
    AveragingConditions c;
    c.sampling = true;
    c.average = true;
    c.recordLength = recordLength;
    c.acqCount = acqCount;
    return c;
}

Averager Ready(int recordLength, int acqCount) {
    Averager averager([] { return std::optional<std::uint64_t>(kPlenty); });
    bool reset = true;
    EXPECT_EQ(averager.Prepare(Sampling(recordLength, acqCount), reset), PrepareResult::Ready);
    return averager;
}

// The averaging rule as stated: two histories of RecordLength x AcqCount codes, the slot that
// receives the next record, and whether every slot has been written.
class AverageByTheRule {
public:
    // Each point owns a row of acqCount neighbouring slots in both histories, and the vectors
    // start at zero.
    AverageByTheRule(int recordLength, int acqCount)
        : count_(acqCount),
          history1_(static_cast<std::size_t>(recordLength) * static_cast<std::size_t>(acqCount)),
          history2_(history1_.size()) {}

    // Kept apart from Restart because the averager can clear its history without restarting the
    // slots. With a full ring of 4, a first code of 100 after such a clear averages to 100 / 4 =
    // 25.
    void ClearEntries() {
        std::fill(history1_.begin(), history1_.end(), 0);
        std::fill(history2_.begin(), history2_.end(), 0);
    }
    void Restart() {
        slot_ = 1;
        full_ = false;
    }

    void Step(Record &view) {
        // slot_ counts from 1, so until the ring is full it equals the number of records taken,
        // this one included. Unwritten slots are zero, which lets the loop below sum the whole row
        // in either case.
        const int divisor = full_ ? count_ : slot_;
        for (std::size_t i = 0; i < view.size(); ++i) {
            // An empty word stays as it is in the view, and its slot keeps the code from the
            // previous round of the ring.
            if (view[i] == kEmptyWord)
                continue;
            const std::size_t row = i * static_cast<std::size_t>(count_);
            // Channel 1 sits in the low ten bits and channel 2 in the ten bits from bit 16.
            history1_[row + static_cast<std::size_t>(slot_ - 1)] = static_cast<int>(view[i] & 0x3FF);
            history2_[row + static_cast<std::size_t>(slot_ - 1)] = static_cast<int>((view[i] >> 16) & 0x3FF);
            int sum1 = 0;
            int sum2 = 0;
            for (int k = 0; k < count_; ++k) {
                sum1 += history1_[row + static_cast<std::size_t>(k)];
                sum2 += history2_[row + static_cast<std::size_t>(k)];
            }
            view[i] = static_cast<std::uint32_t>(((sum2 / divisor) & 0x3FF) << 16) +
                      static_cast<std::uint32_t>((sum1 / divisor) & 0x3FF);
        }
        // Advances once per record, after all points have used the same slot and divisor.
        if (++slot_ > count_) {
            slot_ = 1;
            full_ = true;
        }
    }

private:
    int count_;
    int slot_ = 1;
    bool full_ = false;
    std::vector<int> history1_;
    std::vector<int> history2_;
};

TEST(Averager, MovingAverageOfTheLastNumberRecords) {
    Averager averager = Ready(1, 4);
    const int ch1[] = {100, 104, 108, 112, 116};
    // The fourth value is 424 / 4 = 106. The fifth record replaces the 100 in slot 1, so the sum
    // is 440 and the average 110; the next slot is then 2.
    const int shown[] = {100, 102, 104, 106, 110};
    for (int k = 0; k < 5; ++k) {
        Record view = {MakeSampleWord(ch1[k], 1000)};
        ASSERT_TRUE(averager.Step(view.data(), 1));
        EXPECT_EQ(Ch1Code(view[0]), shown[k]) << "record " << k + 1;
        EXPECT_EQ(Ch2Code(view[0]), 1000);
    }
    EXPECT_TRUE(averager.AveRingFull());
    EXPECT_EQ(averager.AveSlot(), 2);
}

// Random records with empty words, for several Numbers, past the wrap of the ring and through
// clears of the history, against the rule computed in full.
TEST(Averager, AgreesWithTheRuleOverRandomRecords) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(4400);
    for (const int number : {1, 2, 3, 4, 7, 16, 64, 512}) {
        const int length = 37;
        Averager averager = Ready(length, number);
        AverageByTheRule rule(length, number);
        // With Number 4 this makes 13 records: a clear before the third index, 3, a restart before
        // index 6, then 7 more records, enough to wrap the ring again.
        const int records = 2 * number + 5;
        for (int k = 0; k < records; ++k) {
            if (k == number + 2) {
                // A settings upload while sampling: the history restarts from zero.
                bool reset = false;
                // The history has to restart although reset is false: preparing while sampling in
                // Average is enough.
                ASSERT_EQ(averager.Prepare(Sampling(length, number), reset), PrepareResult::Ready);
                rule.ClearEntries();
                rule.Restart();
            }
            if (k == number / 2 + 1) {
                // A clear that does not restart the slots (here: prepared while in roll).
                AveragingConditions roll = Sampling(length, number);
                // In roll, Prepare zeroes the entries but leaves slot and divisor alone, so the
                // model gets no Restart here.
                roll.roll = true;
                bool reset = false;
                ASSERT_EQ(averager.Prepare(roll, reset), PrepareResult::Ready);
                rule.ClearEntries();
            }
            Record record(static_cast<std::size_t>(length));
            for (std::uint32_t &word : record) {
                // One word in eight is empty and one in eight has both channels at the top code,
                // which drives the sums towards their maximum.
                const unsigned pick = random() % 8;
                word = pick == 0   ? kEmptyWord
                       : pick == 1 ? MakeSampleWord(1023, 1023)
                                   : MakeSampleWord(static_cast<int>(random() % 1024),
                                                    static_cast<int>(random() % 1024));
            }
            // The copy has to be taken first, since both Step calls write into the record they are
            // given.
            Record expected = record;
            rule.Step(expected);
            ASSERT_TRUE(averager.Step(record.data(), length));
            ASSERT_EQ(record, expected) << "Number " << number << ", record " << k + 1;
        }
    }
}

TEST(Averager, HalfEmptyWordsAverageTheirCodes) {
    // A channel without a sample reads as code 1023 and loses its marker, as the rule gives it.
    Averager averager = Ready(1, 2);
    // The low half 0xFFFF masked to ten bits is 1023, and the high half 0x0100 is 256. As the
    // first record it is divided by 1.
    Record view = {0x0100FFFFu};
    averager.Step(view.data(), 1);
    EXPECT_EQ(view[0], MakeSampleWord(1023, 256));
}

TEST(Averager, InfiniteNumberIsTheCumulativeAverage) {
    Averager averager = Ready(2, -1);
    // Sixteen bytes for each of the two points.
    EXPECT_EQ(Averager::RequiredBytes(2, -1), 32u);
    for (int k = 0; k < 600; ++k) { // no ring: beyond 512 records every record still counts
        Record view = {MakeSampleWord(k % 2 == 0 ? 100 : 101, 1023),
                       k == 0 ? kEmptyWord : MakeSampleWord(3, 0)};
        averager.Step(view.data(), 2);
        // Even k bring 100 and odd k bring 101, so k = 2 gives 100 x 2 + 101 x 1 = 301, shown as
        // 301 / 3 = 100.
        const int sum1 = 100 * (k / 2 + 1) + 101 * ((k + 1) / 2);
        EXPECT_EQ(Ch1Code(view[0]), sum1 / (k + 1)) << k;
        EXPECT_EQ(Ch2Code(view[0]), 1023);
        if (k > 0) {
            EXPECT_EQ(Ch1Code(view[1]), 3 * k / (k + 1)) << k; // the empty first record counts as 0
        }
    }
    EXPECT_EQ(averager.RecordsFolded(), 600u);
}

struct PrepareCase {
    const char *name;
    AveragingConditions conditions;
    bool creates;
};

TEST(Averager, PrepareCreatesOnlyWhereTheAverageIsTaken) {
    // Each case differs from the sampling baseline in one condition, so a failure points at that
    // condition.
    auto with = [](auto change) {
        AveragingConditions c = Sampling(100, 8);
        change(c);
        return c;
    };
    const PrepareCase cases[] = {
        {"sampling in Average", Sampling(100, 8), true},
        {"stopped", with([](AveragingConditions &c) { c.sampling = false; }), false},
        {"Sample mode", with([](AveragingConditions &c) { c.average = false; }), false},
        {"equivalent-time record shown", with([](AveragingConditions &c) { c.equShowingEquRecord = true; }),
         false},
        {"roll", with([](AveragingConditions &c) { c.roll = true; }), false},
    };
    for (const PrepareCase &c : cases) {
        Averager averager([] { return std::optional<std::uint64_t>(kPlenty); });
        bool reset = true;
        EXPECT_EQ(averager.Prepare(c.conditions, reset), PrepareResult::Ready) << c.name;
        EXPECT_EQ(averager.Exists(), c.creates) << c.name;
        // Prepare clears the request only when it creates the history.
        EXPECT_EQ(reset, !c.creates) << c.name; // the request stays for the next prepare
    }
}

TEST(Averager, PrepareFreesOnResetAndKeepsOtherwise) {
    Averager averager = Ready(4, 2);
    Record view = {MakeSampleWord(10, 10), MakeSampleWord(10, 10), MakeSampleWord(10, 10),
                   MakeSampleWord(10, 10)};
    averager.Step(view.data(), 4);
    AveragingConditions stopped = Sampling(4, 2);
    // Stopping alone keeps the history; it takes the reset request as well to free it.
    stopped.sampling = false;
    bool reset = false;
    averager.Prepare(stopped, reset);
    EXPECT_TRUE(averager.Exists());
    reset = true;
    averager.Prepare(stopped, reset);
    EXPECT_FALSE(averager.Exists());

    // Another record length or Number gets a new history even without the reset request.
    Averager other = Ready(4, 2);
    reset = false;
    ASSERT_EQ(other.Prepare(Sampling(8, 2), reset), PrepareResult::Ready);
    Record longer(8, MakeSampleWord(5, 5));
    EXPECT_TRUE(other.Step(longer.data(), 8));
    // Step refuses a length other than the one prepared, here 4 instead of 8, and returns false.
    EXPECT_FALSE(other.Step(longer.data(), 4));

    other.Free();
    EXPECT_FALSE(other.Exists());
    EXPECT_FALSE(other.Step(longer.data(), 8));
}

TEST(Averager, MemoryCheckAgainstAvailableMemory) {
    // 1 MPoint, Number 128: 512,000,000 bytes of history, 8,000,000 of sums and a flag per slot.
    const std::uint64_t required = Averager::RequiredBytes(1000000, 128);
    EXPECT_EQ(required, 520000128u);
    // Memory equal to the requirement still counts as short; one byte more is enough, as the last
    // part shows. The request is cleared in both outcomes.
    for (const std::uint64_t available : {required - 1, required}) {
        Averager averager([available] { return std::optional<std::uint64_t>(available); });
        bool reset = true;
        EXPECT_EQ(averager.Prepare(Sampling(1000000, 128), reset), PrepareResult::MemoryShort) << available;
        EXPECT_FALSE(reset);
        EXPECT_FALSE(averager.Exists());
    }
    Averager enough([required] { return std::optional<std::uint64_t>(required + 1); });
    bool reset = true;
    EXPECT_EQ(enough.Prepare(Sampling(1000000, 128), reset), PrepareResult::Ready);
    EXPECT_TRUE(enough.Exists());
    EXPECT_FALSE(reset);
}

// Runs in a child process: the system claims plenty of memory, but the process may not map the
// history. Exits with 0 when that is reported as short memory.
[[noreturn]] void PrepareUnderAnAddressSpaceLimit() {
    rlimit limit{};
    // 256 MiB is below the 520,000,128 bytes this history needs, so the allocation fails although
    // the reported memory passes the check. The limit holds for the whole process, which is why
    // this must not run in the test process itself.
    limit.rlim_cur = limit.rlim_max = std::uint64_t{256} << 20;
    setrlimit(RLIMIT_AS, &limit);
    Averager averager([] { return std::optional<std::uint64_t>(kPlenty); });
    bool reset = true;
    const PrepareResult result = averager.Prepare(Sampling(1000000, 128), reset);
    // The exit code is all the parent sees, so the three conditions are folded into it.
    std::exit(result == PrepareResult::MemoryShort && !reset && !averager.Exists() ? 0 : 1);
}

TEST(Averager, FailedAllocationCountsAsShortMemory) {
    // The empty pattern accepts whatever the child writes to stderr.
    EXPECT_EXIT(PrepareUnderAnAddressSpaceLimit(), testing::ExitedWithCode(0), "");
}

TEST(Averager, ReadsAvailableMemory) {
    const std::optional<std::uint64_t> available = ReadAvailableMemory();
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
}

} // namespace
} // namespace lumetrace::acquisition
