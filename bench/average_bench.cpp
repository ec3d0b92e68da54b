// Record processing at 1 MPoint: the averaging step at Number 2 and 128, the real-time record path
// (copy to the view record with the ground substitution) and the equivalent-time record path (merge,
// gap filling, copy to the view record) at several records of an accumulation, each against a plain
// copy of one record measured in the same run. Medians of repeated runs; build in Release.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "acquisition/Averager.h"
#include "acquisition/RecordStore.h"
#include "acquisition/SettingsRules.h"

namespace {

using namespace lumetrace::acquisition;
using Clock = std::chrono::steady_clock;

constexpr int kLength = kMaxRecordLength;
constexpr std::size_t kBytes = std::size_t{kLength} * sizeof(std::uint32_t);

// Median time in microseconds of `runs` calls of `work`, each after `prepare` (not timed).
double MedianUs(int runs, const std::function<void()> &prepare, const std::function<void()> &work) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        prepare();
        const auto start = Clock::now();
        work();
        const auto end = Clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

// A signal as the unit delivers it at 10 ns per sample: a 3.1 MHz sine on CH1, a 1 MHz square
// wave with finite edges on CH2, both with a few codes of noise.
void FillSignal(std::uint32_t *record, std::mt19937 &random) {
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int i = 0; i < kLength; ++i) {
        const double t = i * 10e-9;
        const int ch1 =
            512 + static_cast<int>(std::lround(380.0 * std::sin(2.0 * M_PI * 3.1e6 * t))) + noise(random);
        const double phase = std::fmod(t * 1e6, 1.0);
        const int ch2 = (phase < 0.5 ? 300 : 700) + noise(random);
        record[i] = MakeSampleWord(std::clamp(ch1, 0, 1023), std::clamp(ch2, 0, 1023));
    }
}

void FillRandom(std::uint32_t *record, std::mt19937 &random) {
    for (int i = 0; i < kLength; ++i)
        record[i] = MakeSampleWord(static_cast<int>(random() % 1024), static_cast<int>(random() % 1024));
}

// Microseconds per averaging step once the ring is full.
double AverageStepUs(int number, const std::uint32_t *record, std::uint32_t *view) {
    Averager averager;
    AveragingConditions conditions;
    conditions.sampling = true;
    conditions.average = true;
    conditions.recordLength = kLength;
    conditions.acqCount = number;
    bool reset = true;
    if (averager.Prepare(conditions, reset) != PrepareResult::Ready) {
        std::printf("Number %d: not enough memory for the history\n", number);
        return 0.0;
    }
    for (int k = 0; k < number; ++k) { // fill the ring first
        std::memcpy(view, record, kBytes);
        averager.Step(view, kLength);
    }
    return MedianUs(
        25, [&] { std::memcpy(view, record, kBytes); }, [&] { averager.Step(view, kLength); });
}

} // namespace

int main() {
    std::mt19937 random(4700);
    RecordStore records;
    std::uint32_t *raw = records.Raw();
    std::uint32_t *view = records.View();
    std::vector<std::uint32_t> signal(kRecordBufferWords, kEmptyWord);
    FillSignal(signal.data(), random);
    std::memcpy(raw, signal.data(), kBytes);

    const double copyUs = MedianUs(
        41, [] {}, [&] { std::memcpy(view, raw, kBytes); });
    std::printf("plain copy of one 1 MPoint record (4,000,000 bytes): %.1f us\n\n", copyUs);

    const double average2 = AverageStepUs(2, signal.data(), view);
    const double average128 = AverageStepUs(128, signal.data(), view);
    std::printf("AverageStep, Number 2:   %8.1f us  = %.2f x copy\n", average2, average2 / copyUs);
    std::printf("AverageStep, Number 128: %8.1f us  = %.2f x copy\n", average128, average128 / copyUs);
    std::printf("  Number 128 / Number 2: %.2f   (target <= 1.5; copy ratio target <= 4)\n\n",
                average128 / average2);

    const int ground = GroundCode(250);
    const double realTime = MedianUs(
        41, [] {},
        [&] {
            CopyRealTimeRecord(raw, view, kLength, GroundCodes{true, ground, false, 0});
        });
    std::printf(
        "real-time record (copy to the view record + ground CH1): %8.1f us = %.2f x copy (target <= 3)\n",
        realTime, realTime / copyUs);

    // Equivalent time, as WMDataReady takes a triggered record: merge into EquRecord and write the
    // gap-filled view record (with the ground substitution when a channel is grounded), refilling
    // only what the record changed. Each record of an accumulation has its own noise and a phase
    // drawn at random, as the unit gives them; the k-th record of an accumulation is timed after
    // the k - 1 before it. The first record fills one phase slot in 100 (gaps of 99 positions),
    // later ones split the gaps that their slot falls into. The machines are shared, so the plain
    // copy is measured again next to each case and the ratio taken against that.
    std::vector<std::vector<std::uint32_t>> signals;
    std::vector<std::vector<std::uint32_t>> noises;
    for (int v = 0; v < 8; ++v) {
        signals.emplace_back(kRecordBufferWords, kEmptyWord);
        FillSignal(signals.back().data(), random);
        noises.emplace_back(kRecordBufferWords, kEmptyWord);
        FillRandom(noises.back().data(), random);
    }
    EquViewBuilder &builder = records.Equ();
    struct EquCase {
        const char *name;
        const std::vector<std::vector<std::uint32_t>> *records;
        int record; // 1-based within the accumulation
        bool groundCh1;
    };
    const EquCase cases[] = {
        {"signal, 1st record", &signals, 1, false},
        {"signal, 10th record", &signals, 10, false},
        {"signal, 50th record", &signals, 50, false},
        {"signal, 200th record", &signals, 200, false},
        {"signal, 10th record, CH1 grounded", &signals, 10, true},
        {"random codes, 1st record", &noises, 1, false},
        {"random codes, 10th record", &noises, 10, false},
        {"random codes, 50th record", &noises, 50, false},
        {"random codes, 200th record", &noises, 200, false},
    };
    std::uniform_int_distribution<int> phaseOf(0, 99);
    std::printf(
        "\nequivalent-time record (merge, gap filling, view record), per record, target <= 3 x copy:\n");
    for (const EquCase &c : cases) {
        GroundCodes ground;
        ground.ch1Grounded = c.groundCh1;
        ground.g1 = GroundCode(250);
        int phase = 0;
        int variant = 0;
        const auto take = [&] { // the next record of the accumulation into the read buffer
            variant = (variant + 1) % static_cast<int>(c.records->size());
            std::memcpy(raw, (*c.records)[static_cast<std::size_t>(variant)].data(), kBytes);
            phase = phaseOf(random);
        };
        const double copyHereUs = MedianUs(
            21, [] {}, [&] { std::memcpy(view, raw, kBytes); });
        const double equUs = MedianUs(
            15,
            [&] {
                builder.Clear(); // a restart of sampling
                for (int k = 1; k < c.record; ++k) {
                    take();
                    builder.Merge(raw, 500000, kLength, phase, view, ground);
                }
                take();
            },
            [&] { builder.Merge(raw, 500000, kLength, phase, view, ground); });
        // For comparison: the view record built anew from the merged record (copy, gap filling over
        // the whole record, ground substitution).
        const double anewUs = MedianUs(
            5, [&] {},
            [&] {
                BuildEquViewRecord(builder.Record().data(), view, kLength);
                if (c.groundCh1)
                    ApplyGround(view, kLength, true, ground.g1, false, 0);
            });
        std::printf("  %-34s %7.1f us = %5.2f x copy (%5.1f us here); built anew: %7.1f us = %5.2f x copy\n",
                    c.name, equUs, equUs / copyHereUs, copyHereUs, anewUs, anewUs / copyHereUs);
    }
    // The tie decisions of the gap filling are worked out per (distance, delta) on first use and
    // kept; the very first record of a program run also makes those of the distance 100.
    {
        EquViewBuilder fresh;
        fresh.Clear(); // as the restart of sampling before the first record does
        std::memcpy(raw, signals[0].data(), kBytes);
        const auto start = Clock::now();
        fresh.Merge(raw, 500000, kLength, 37, view, GroundCodes{});
        const double firstUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        std::printf("  first record of a fresh builder (one run): %.1f us = %.2f x copy\n", firstUs,
                    firstUs / copyUs);
    }
    return 0;
}
