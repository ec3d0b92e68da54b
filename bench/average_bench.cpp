// Record processing at 1 MPoint: the averaging step at Number 2 and 128, the real-time record path
// (copy to the view record and ground substitution) and the equivalent-time record path (merge and
// gap filling), each against a plain copy of one record measured in the same run. Medians of
// repeated runs; build in Release.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "Averager.h"
#include "FillGapsByTheWalk.h"
#include "RecordBuffers.h"
#include "RecordProcessing.h"
#include "SettingsRules.h"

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

// For comparison: the gap filling summed position by position in 80-bit floating point, as it is
// defined, over the view record copied from the equivalent-time record.
void FillGapsStepByStep(const std::uint32_t *equ, std::uint32_t *w, int n) {
    std::memcpy(w, equ, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    FillGapsByTheWalk(w, n);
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
    std::uint32_t *raw = RawRecord();
    std::uint32_t *equ = EquRecord();
    std::uint32_t *view = ViewRecord();
    std::vector<std::uint32_t> signal(kRecordBufferWords, kEmptyWord);
    std::vector<std::uint32_t> noise(kRecordBufferWords, kEmptyWord);
    FillSignal(signal.data(), random);
    FillRandom(noise.data(), random);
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
            CopyRealTimeRecord(raw, view, kLength);
            ApplyGround(view, kLength, true, ground, false, 0);
        });
    std::printf(
        "real-time record (copy to the view record + ground CH1): %8.1f us = %.2f x copy (target <= 3)\n",
        realTime, realTime / copyUs);

    // Equivalent time: the first triggered record of an accumulation fills one phase slot in 100
    // (gaps of 99 positions); later ones find the grid partly filled.
    struct EquCase {
        const char *name;
        const std::vector<std::uint32_t> *samples;
        int phasesBefore;
    };
    const EquCase cases[] = {
        {"signal, first record (1 phase)", &signal, 0}, {"signal, 10th record", &signal, 9},
        {"signal, 50th record", &signal, 49},           {"random codes, first record", &noise, 0},
        {"random codes, 10th record", &noise, 9},
    };
    for (const EquCase &c : cases) {
        std::vector<int> phases(100);
        for (int p = 0; p < 100; ++p)
            phases[static_cast<std::size_t>(p)] = p;
        std::shuffle(phases.begin(), phases.end(), random);
        std::vector<std::uint32_t> accumulated(kRecordBufferWords, kEmptyWord);
        for (int k = 0; k < c.phasesBefore; ++k)
            MergeEquRecord(c.samples->data(), accumulated.data(), 500000, kLength,
                           phases[static_cast<std::size_t>(k)]);
        const int phase = phases[static_cast<std::size_t>(c.phasesBefore)];
        const double equUs = MedianUs(
            21,
            [&] {
                std::memcpy(raw, c.samples->data(), kBytes);
                std::memcpy(equ, accumulated.data(), kBytes);
            },
            [&] {
                MergeEquRecord(raw, equ, 500000, kLength, phase);
                BuildEquViewRecord(equ, view, kLength);
            });
        const double walkUs = MedianUs(
            5, [&] { std::memcpy(equ, accumulated.data(), kBytes); },
            [&] {
                MergeEquRecord(c.samples->data(), equ, 500000, kLength, phase);
                FillGapsStepByStep(equ, view, kLength);
            });
        std::printf("equivalent-time record (merge + fill gaps), %-32s %7.1f us = %5.2f x copy (target <= 3);"
                    " summed position by position: %7.1f us\n",
                    c.name, equUs, equUs / copyUs, walkUs);
    }
    return 0;
}
