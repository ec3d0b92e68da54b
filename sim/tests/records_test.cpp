// Acquisitions end to end over the sockets, as a host sees them: triggered records, auto
// records, a host that keeps sampling, equivalent time and roll.
#include "acquisition.h"
#include "sim_client.h"
#include "vrt4700_protocol.h"
#include "vrt4700sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <thread>

namespace vrt4700::sim {
namespace {

using namespace vrt4700::sim::testing;

// A record has 10000 samples with 5000 ahead of the trigger, so the trigger point of a record is
// expected at index 5000.
constexpr std::size_t kLength = 10000, kPre = 5000;

// Takes records from one simulated unit over the sockets and checks the samples against the signal
// that was set. Most tests use TakeFirstRecord, which sets a mode, starts, waits for a status,
// stops and reads one record; the streaming tests poll and read while sampling goes on. The host
// is declared last and so closes its pipes before the units are destroyed.
class Records : public ::testing::Test {
protected:
    void Make(UnitOptions options = {}) {
        units = std::make_unique<SimulatedUnits>(tmp.Sub("dev"), 1, options);
        ASSERT_TRUE(units->Ok()) << units->Error();
        ASSERT_TRUE(host.Open(units->InterfacePath(0)));
    }
    // Starts, waits for the first record and stops, as the program does on data ready.
    void TakeFirstRecord(const ModeFields &mode, uint16_t expectStatus, std::vector<uint32_t> &rec,
                         StatusReply *stopped = nullptr) {
        ASSERT_EQ(host.SetMode(mode).error, 0);
        ASSERT_EQ(host.Start(1).error, 0);
        ASSERT_EQ(host.WaitStatus(expectStatus).status, expectStatus);
        ASSERT_EQ(host.Stop().error, 0);
        const StatusReply s = host.Status();
        // Stopping must not clear the status or discard the data, because the record is read only
        // afterwards.
        ASSERT_EQ(s.status, expectStatus) << "the status still tells of the first record";
        // The reads in these tests leave at least 16 words in the unit, so a record counts as
        // readable once those lie behind it.
        ASSERT_GE(s.unitWords, kLength + 16) << "a whole record and the next 16 words";
        if (stopped)
            *stopped = s;
        ASSERT_TRUE(host.ReadWords(kLength, rec));
    }

    TempDir tmp;
    std::unique_ptr<SimulatedUnits> units;
    RawHost host;
};

::testing::AssertionResult CrossesAt(const std::vector<uint32_t> &rec, std::size_t at, int channel,
                                     double level, bool falling) {
    auto code = [&](std::size_t i) { return channel == 0 ? Ch1(rec[i]) : Ch2(rec[i]); };
    // The sample before must be strictly on the far side, while the one at the trigger point may
    // equal the level: for a rising edge at 512, codes 511 and 512 pass but 512 and 513 do not.
    const double before = code(at + kPre - 1), here = code(at + kPre);
    const bool ok = falling ? (before > level && here <= level) : (before < level && here >= level);
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "codes " << before << ", " << here << " at the trigger point";
}

TEST_F(Records, TriggeredRecordsCrossTheLevelAtTheTriggerPoint) {
    Make();
    struct Case {
        uint32_t source, slope, level;
    } cases[] = {
        {0, 0, 250}, {0, 1, 250}, {0, 0, 200}, {1, 0, 250}, {1, 1, 260},
    };
    // A level field step is 1024 / 500 = 2.048 codes, so 250 means code 512, 200 means 409.6 and
    // 260 means 532.48.
    for (const Case &c : cases) {
        ModeFields mode = DefaultModeFields();
        mode[VRT4700_MODE_TRIG_SOURCE] = c.source;
        mode[VRT4700_MODE_TRIG_SLOPE] = c.slope;
        mode[VRT4700_MODE_TRIG_LEVEL] = c.level;
        std::vector<uint32_t> rec;
        TakeFirstRecord(mode, 7, rec);
        EXPECT_TRUE(CrossesAt(rec, 0, c.source, c.level * 2.048, c.slope == 1))
            << "source " << c.source << " slope " << c.slope;
    }
    EXPECT_EQ(units->LastStartArgument(0), 1);
    EXPECT_GE(units->Counters(0).records, 5u);
}

TEST_F(Records, AutoTakesARecordWithoutTriggerWhenTheLevelIsOutOfReach) {
    UnitOptions o;
    o.autoTimeoutMs = 20;
    Make(o);
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_TRIG_LEVEL] = 499; // code 1022: beyond the sine's peak
    std::vector<uint32_t> rec;
    // Status 11 stands where a triggered record gives 7, so an accidental trigger would fail the
    // wait.
    TakeFirstRecord(mode, 11, rec);
}

TEST_F(Records, HostThatKeepsSamplingGetsOneContiguousRunOfRecords) {
    Make();
    ASSERT_EQ(host.SetMode(DefaultModeFields()).error, 0);
    ASSERT_EQ(host.Start().error, 0);
    std::vector<uint32_t> stream, part;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (stream.size() < 4 * kLength && std::chrono::steady_clock::now() < deadline) {
        const StatusReply s = host.Status();
        ASSERT_TRUE(s.received);
        if (s.unitWords >= 32) {
            // Leaves at least 16 words in the unit and reads whole groups of 16: with 100 words
            // waiting, 84 may go and 80 are read. The minimum of 32 above makes n at least 16.
            const std::size_t n = std::min<std::size_t>(s.unitWords - 16, kLength) / 16 * 16;
            ASSERT_TRUE(host.ReadWords(n, part));
            stream.insert(stream.end(), part.begin(), part.end());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(stream.size(), 4 * kLength);
    // Records follow each other directly, so the trigger points lie at 5000, 15000, 25000 and
    // 35000. Lost or repeated words would move the later ones off their crossings.
    for (std::size_t r = 0; r < 4; ++r)
        EXPECT_TRUE(CrossesAt(stream, r * kLength, 0, 512, false)) << "record " << r;
}

TEST_F(Records, EquivalentTimePhaseAndDataMergeIntoTheSignal) {
    UnitOptions o;
    o.ch1 = {Waveform::Sine, 5e6, 100, 0, 0};
    o.noise = false;
    Make(o);
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_EQUIVALENT] = 1;
    mode[VRT4700_MODE_SAMPLE_INTERVAL] = 10;
    // Each record adds the 100 samples from 4950 on, 10 ns apart. Sample k goes to fine index k *
    // 100 + slot, in steps of 0.1 ns, so k = 50 in slot 0 lands on 5000, the trigger point.
    const std::size_t s = kPre - kPre / 100;
    std::vector<int> fine(kLength, -1);
    std::set<int> slots;
    for (int i = 0; i < 30; ++i) {
        std::vector<uint32_t> rec;
        StatusReply st;
        TakeFirstRecord(mode, 7, rec, &st);
        // The host's reading of the phase, with the calibration from the inquiry.
        const int slot = std::min(99, SlotForRawPhase(st.phase, o.equOffset, o.equScale));
        slots.insert(slot);
        for (std::size_t k = 0; k < kLength / 100; ++k)
            fine[k * 100 + slot] = Ch1(rec[s + k]);
    }
    // If the phase hardly varied, the comparison below would cover only a few slots and prove
    // little.
    EXPECT_GT(slots.size(), 10u);
    const double amp = 100 * 1024.0 / 500.0;
    for (std::size_t j = 0; j < kLength; ++j) {
        if (fine[j] < 0)
            continue;
        // The sine changes by at most 0.64 codes per fine step, so 1.2 leaves room for half a code
        // of rounding and one slot of phase error.
        const double expected = 512 + amp * std::sin(2 * std::numbers::pi * 5e6 * (double(j) - kPre) * 1e-10);
        ASSERT_NEAR(fine[j], expected, 1.2) << "fine index " << j;
    }
}

TEST_F(Records, RollStreamsWithoutGaps) {
    UnitOptions o;
    o.noise = false;
    Make(o);
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_ROLL] = 1;
    mode[VRT4700_MODE_TRIG_MODE] = 2;
    mode[VRT4700_MODE_SAMPLE_INTERVAL] = 10000; // 100 samples per period of the 1 kHz sine
    ASSERT_EQ(host.SetMode(mode).error, 0);
    ASSERT_EQ(host.Start().error, 0);
    std::vector<uint32_t> stream, part;
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const StatusReply s = host.Status();
        ASSERT_EQ(s.status, 6);
        if (s.unitWords >= 32) {
            // Rounding down to groups of 16 leaves the remainder for the next poll, so consecutive
            // reads join without a gap.
            ASSERT_TRUE(host.ReadWords((s.unitWords - 16) / 16 * 16, part));
            stream.insert(stream.end(), part.begin(), part.end());
        }
    }
    ASSERT_GT(stream.size(), 1000u); // 40 polls 5 ms apart: 100 kS/s give far more
    // The steepest step of the sine is 2π × 1 kHz × 204.8 codes × 10 us = 12.9 codes; a
    // lost or repeated stretch would jump further.
    int steepest = 0;
    for (std::size_t i = 1; i < stream.size(); ++i)
        steepest = std::max(steepest, std::abs(int(Ch1(stream[i])) - int(Ch1(stream[i - 1]))));
    // The upper bound allows for rounding on top of 12.9. The lower one makes sure that the stream
    // really contains the steep part of the sine, since a flat stream would pass the first check.
    EXPECT_LE(steepest, 14);
    EXPECT_GE(steepest, 11);
}

} // namespace
} // namespace vrt4700::sim
