// The view of the equivalent-time record kept up to date record by record must equal, word for
// word, the view built anew (EquRecord copied, then the gap-filling walk, then the ground
// substitution) after every record of an accumulation, whatever else wrote the view record in
// between and however often EquRecord was cleared.
#include "acquisition/EquViewBuilder.h"
#include "FillGapsByTheWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "acquisition/RecordBuffers.h"
#include "acquisition/SettingsRules.h"

namespace lumetrace::acquisition {
namespace {

// What the unit might deliver, as codes of sample k of a record.
enum class Signal {
    RandomCodes,    // every gap jumps anywhere: ties, binades crossed, from and to code 0
    SlowSine,       // small steps through the whole range, across every power of two
    Steps,          // flat stretches and jumps between 0, 1, 511, 512 and 1023
    WithEmptyWords, // random codes with words the read left empty, and halves without a sample
};

std::uint32_t SampleOf(Signal signal, int k, std::mt19937 &random) {
    switch (signal) {
    case Signal::RandomCodes:
        return MakeSampleWord(static_cast<int>(random() % 1024), static_cast<int>(random() % 1024));
    case Signal::SlowSine: {
        const double phase = 2.0 * M_PI * k / 977.0;
        const int ch1 = static_cast<int>(std::lround(511.5 + 511.5 * std::sin(phase)));
        const int ch2 = static_cast<int>(std::lround(511.5 + 511.5 * std::cos(3.0 * phase))) +
                        static_cast<int>(random() % 3) - 1;
        return MakeSampleWord(ch1, std::clamp(ch2, 0, 1023));
    }
    case Signal::Steps: {
        static constexpr int kLevels[] = {0, 1, 511, 512, 1023};
        const int level = kLevels[(k / 7 + static_cast<int>(random() % 2)) % 5];
        return MakeSampleWord(level, kLevels[(k / 3) % 5]);
    }
    case Signal::WithEmptyWords:
        switch (random() % 16) {
        case 0:
            return kEmptyWord;
        case 1:
            return 0xFFFF0000u | static_cast<std::uint32_t>(random() % 1024);
        case 2:
            return 0x0000FFFFu | static_cast<std::uint32_t>(random() % 1024) << 16;
        default:
            return MakeSampleWord(static_cast<int>(random() % 1024), static_cast<int>(random() % 1024));
        }
    }
    return kEmptyWord;
}

// The read buffer after a read of `length` words: empty beyond them.
void TakeRecord(std::uint32_t *raw, Signal signal, int length, std::mt19937 &random) {
    FillEmpty(raw, kRecordBufferWords);
    const int offset = static_cast<int>(random() % 1000); // a new stretch of the signal each time
    for (int k = 0; k < length; ++k)
        raw[k] = SampleOf(signal, k + offset, random);
}

// The view as it is defined: EquRecord copied, the gaps filled by the walk, the ground substituted.
Record ExpectedView(const Record &equ, int length, const GroundCodes &ground) {
    Record view(equ.begin(), equ.begin() + length);
    FillGapsByTheWalk(view.data(), length);
    ApplyGround(view.data(), length, ground.ch1Grounded, ground.g1, ground.ch2Grounded, ground.g2);
    return view;
}

std::vector<VectorWidth> Widths() {
    std::vector<VectorWidth> widths = {VectorWidth::k128};
    if (WidestVectors() >= VectorWidth::k256)
        widths.push_back(VectorWidth::k256);
    if (WidestVectors() >= VectorWidth::k512)
        widths.push_back(VectorWidth::k512);
    return widths;
}

std::string NameOf(VectorWidth width) {
    return width == VectorWidth::k128 ? "128-bit" : width == VectorWidth::k256 ? "256-bit" : "512-bit";
}

// Runs an accumulation through a builder and, beside it, through a plain EquRecord mirror, and
// compares EquRecord, the gap-filled record and the view record after every record.
class Accumulation {
public:
    Accumulation(VectorWidth width, std::uint32_t seed) : builder_(width), random_(seed) {}

    // One triggered record; false (with a test failure) at the first difference.
    bool Record(Signal signal, int length, int trigPosition, int phase, const GroundCodes &ground = {}) {
        TakeRecord(raw_.data(), signal, length, random_);
        MergeEquRecord(raw_.data(), mirror_.data(), trigPosition, length, phase);
        // The view record beyond the record is no business of the builder's.
        const std::uint32_t *beyond = view_.data() + length;
        const ::lumetrace::acquisition::Record before(
            beyond, beyond + std::min<std::size_t>(64, kRecordBufferWords - length));
        builder_.Merge(raw_.data(), trigPosition, length, phase, view_.data(), ground);
        ++records_;
        if (!std::equal(before.begin(), before.end(), beyond)) {
            ADD_FAILURE() << "the view record changed beyond the record after record " << records_;
            return false;
        }
        return Check(length, ground);
    }

    // Clears EquRecord as a restart of sampling does.
    void Clear() {
        builder_.Clear();
        std::fill(mirror_.begin(), mirror_.end(), kEmptyWord);
    }

    int NextPhase() { return static_cast<int>(random_() % 100); }
    EquViewBuilder &Builder() { return builder_; }
    // The view record, which others write too.
    std::uint32_t *View() { return view_.data(); }

private:
    bool Check(int length, const GroundCodes &ground) {
        if (!std::equal(mirror_.begin(), mirror_.end(), builder_.Record().begin())) {
            ADD_FAILURE() << "EquRecord differs from MergeEquRecord's after record " << records_;
            return false;
        }
        const ::lumetrace::acquisition::Record filled = ExpectedView(mirror_, length, GroundCodes{});
        const ::lumetrace::acquisition::Record view = ExpectedView(mirror_, length, ground);
        EXPECT_EQ(builder_.RecordLength(), length);
        for (int i = 0; i < length; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (builder_.Filled()[i] != filled[at] || view_[at] != view[at]) {
                ADD_FAILURE() << "record " << records_ << " at " << i << ": filled " << std::hex
                              << builder_.Filled()[i] << " view " << view_[at] << ", expected " << filled[at]
                              << " and " << view[at];
                return false;
            }
        }
        return true;
    }

    EquViewBuilder builder_;
    std::mt19937 random_;
    ::lumetrace::acquisition::Record raw_ = ::lumetrace::acquisition::Record(kRecordBufferWords, kEmptyWord);
    ::lumetrace::acquisition::Record view_ = ::lumetrace::acquisition::Record(kRecordBufferWords, kEmptyWord);
    ::lumetrace::acquisition::Record mirror_ =
        ::lumetrace::acquisition::Record(kRecordBufferWords, kEmptyWord);
    int records_ = 0;
};

struct AccumulationCase {
    const char *name;
    Signal signal;
    int length;
    int trigPosition;
    int records;
    enum Phases { Random, EachOnceThenAgain, AlwaysTheSame } phases;
};

TEST(EquViewBuilder, EveryRecordOfAnAccumulationGivesTheViewBuiltAnew) {
    const AccumulationCase cases[] = {
        {"random codes, 10 kPoint, random phases", Signal::RandomCodes, 10000, 5000, 160,
         AccumulationCase::Random},
        {"slow sine, 10 kPoint, every phase", Signal::SlowSine, 10000, 0, 130,
         AccumulationCase::EachOnceThenAgain},
        {"steps, 10 kPoint, trigger at the end", Signal::Steps, 10000, 9900, 60, AccumulationCase::Random},
        {"empty words and halves, 10 kPoint", Signal::WithEmptyWords, 10000, 4321, 120,
         AccumulationCase::Random},
        {"random codes, one phase again and again", Signal::RandomCodes, 10000, 5000, 5,
         AccumulationCase::AlwaysTheSame},
        {"slow sine, 100 kPoint", Signal::SlowSine, 100000, 50000, 40, AccumulationCase::Random},
        {"random codes, 1 MPoint", Signal::RandomCodes, 1000000, 500000, 3, AccumulationCase::Random},
        {"a length that is no multiple of 100", Signal::RandomCodes, 1234, 600, 40, AccumulationCase::Random},
        {"shorter than one sample interval", Signal::RandomCodes, 99, 0, 3, AccumulationCase::Random},
        {"trigger beyond the record", Signal::SlowSine, 10000, 10000, 20, AccumulationCase::Random},
    };
    for (const VectorWidth width : Widths()) {
        for (const AccumulationCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(width));
            Accumulation accumulation(width, 4700);
            const int firstPhase = accumulation.NextPhase();
            for (int r = 0; r < c.records; ++r) {
                const int phase = c.phases == AccumulationCase::Random          ? accumulation.NextPhase()
                                  : c.phases == AccumulationCase::AlwaysTheSame ? firstPhase
                                                                                : (firstPhase + 37 * r) % 100;
                ASSERT_TRUE(accumulation.Record(c.signal, c.length, c.trigPosition, phase)) << "record " << r;
            }
        }
    }
}

// Each way EquRecord or the view record can change between two records, followed by more records.
TEST(EquViewBuilder, StaysRightWhateverElseWritesTheViewRecord) {
    const GroundCodes ch1Grounded{true, GroundCode(250), false, 0};
    const GroundCodes bothGrounded{true, GroundCode(400), true, GroundCode(600)};
    struct Interruption {
        const char *name;
        std::function<void(Accumulation &)> happen;
    };
    const Interruption interruptions[] = {
        {"a restart clears EquRecord", [](Accumulation &a) { a.Clear(); }},
        {"a restart clears EquRecord and the view record",
         [](Accumulation &a) {
             a.Clear();
             FillEmpty(a.View(), kRecordBufferWords);
         }},
        {"the view record is cleared", [](Accumulation &a) { FillEmpty(a.View(), kRecordBufferWords); }},
        {"the view record is overwritten",
         [](Accumulation &a) { std::fill_n(a.View(), 10000, MakeSampleWord(3, 4)); }},
        {"the view record is grounded",
         [](Accumulation &a) { ApplyGround(a.View(), 10000, true, 7, true, 9); }},
        {"part of the view record is cleared",
         [](Accumulation &a) { FillEmpty(a.View() + 2000, static_cast<std::size_t>(3333)); }},
        {"the record length changes",
         [](Accumulation &a) { a.Record(Signal::RandomCodes, 100000, 5000, 17); }},
    };
    for (const VectorWidth width : Widths()) {
        for (const Interruption &interruption : interruptions) {
            SCOPED_TRACE(std::string(interruption.name) + ", " + NameOf(width));
            Accumulation accumulation(width, 10);
            for (int r = 0; r < 12; ++r)
                ASSERT_TRUE(accumulation.Record(Signal::SlowSine, 10000, 5000, accumulation.NextPhase()));
            interruption.happen(accumulation);
            for (int r = 0; r < 12; ++r) {
                const GroundCodes &ground = r % 3 == 0   ? GroundCodes{}
                                            : r % 3 == 1 ? ch1Grounded
                                                         : bothGrounded;
                ASSERT_TRUE(
                    accumulation.Record(Signal::SlowSine, 10000, 5000, accumulation.NextPhase(), ground))
                    << "record " << r << " after";
            }
        }
    }
}

TEST(EquViewBuilder, TwoBuildersTakingTurnsKeepRecordsOfTheirOwn) {
    // Neither may take the other's records for its own, nor clear the other's.
    Accumulation first(WidestVectors(), 1);
    Accumulation second(WidestVectors(), 2);
    for (int r = 0; r < 10; ++r) {
        ASSERT_TRUE(first.Record(Signal::RandomCodes, 10000, 5000, first.NextPhase())) << r;
        ASSERT_TRUE(second.Record(Signal::SlowSine, 10000, 5000, second.NextPhase())) << r;
        if (r == 6)
            second.Clear();
    }
}

TEST(RealTimeCopy, GroundedOnTheWayEqualsCopyThenGround) {
    std::mt19937 random(3);
    Record raw(5000);
    for (std::uint32_t &word : raw)
        word = random() % 8 == 0 ? kEmptyWord : MakeSampleWord(static_cast<int>(random() % 1024), 5);
    const GroundCodes grounds[] = {{},
                                   {true, GroundCode(250), false, 0},
                                   {false, 0, true, GroundCode(10)},
                                   {true, GroundCode(0), true, GroundCode(500)}};
    for (const GroundCodes &ground : grounds) {
        Record expected(5000, 1);
        Record fused(5000, 1);
        CopyRealTimeRecord(raw.data(), expected.data(), 4999);
        ApplyGround(expected.data(), 4999, ground.ch1Grounded, ground.g1, ground.ch2Grounded, ground.g2);
        CopyRealTimeRecord(raw.data(), fused.data(), 4999, ground);
        EXPECT_EQ(fused, expected);
    }
}

} // namespace
} // namespace lumetrace::acquisition
