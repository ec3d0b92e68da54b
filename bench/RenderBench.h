// What the rendering benchmarks share: allocations counted over the whole process (malloc is
// interposed; include this header from one source file of a benchmark only), the timing of a
// call, one sequential read of a 1 MPoint record as the reference, and the geometry of a
// waveform area of a given size.
#pragma once

#include "acquisition/RecordBuffers.h"
#include "display/ColumnWalk.h"
#include "display/DisplayState.h"
#include "display/ScreenGeometry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
}

inline std::atomic<long> gAllocations{0};

extern "C" void *malloc(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(std::size_t n, std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace bench {

using namespace lumetrace::display;
using Clock = std::chrono::steady_clock;
using lumetrace::acquisition::kRecordBufferWords;
using lumetrace::acquisition::MakeSampleWord;

constexpr int kRecordLength = 1000000;

inline volatile std::uint64_t gSink = 0;

// Seconds per call of f: the fastest of five batches, each the mean over at least 0.1 s and 10
// calls. Other work on the machine only ever slows a batch down, so the fastest batch is the
// figure to compare, for the frames and for the read alike.
template <class F> double TimePerCall(F &&f) {
    for (int i = 0; i < 3; ++i)
        f(i);
    double best = 1e9;
    int call = 0;
    for (int batch = 0; batch < 5; ++batch) {
        int calls = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            f(call++);
            ++calls;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.1 || calls < 10);
        best = std::min(best, elapsed / calls);
    }
    return best;
}

inline double ReadTime(const std::vector<std::uint32_t> &words) {
    return TimePerCall([&](int) {
        ClearUpperVectorState(); // as the renderer does before its passes over the record
        std::uint64_t sum = 0;
        for (int i = 0; i < kRecordLength; ++i)
            sum += words[static_cast<std::size_t>(i)];
        gSink = gSink + sum;
    });
}

// CH1: three periods of a large sine; CH2: five periods of a smaller one, with a little noise.
inline std::vector<std::uint32_t> TwoSineRecord() {
    std::vector<std::uint32_t> words(kRecordBufferWords, lumetrace::acquisition::kEmptyWord);
    std::uint32_t noise = 12345;
    const double turn = 6.283185307179586;
    for (int i = 0; i < kRecordLength; ++i) {
        noise = noise * 1103515245u + 12345u;
        const int jitter = static_cast<int>((noise >> 16) % 9) - 4;
        const int ch1 =
            512 + static_cast<int>(std::lround(300 * std::sin(turn * 3 * i / kRecordLength))) + jitter;
        const int ch2 =
            400 + static_cast<int>(std::lround(150 * std::sin(turn * 5 * i / kRecordLength))) + jitter;
        words[static_cast<std::size_t>(i)] = MakeSampleWord(ch1, ch2);
    }
    return words;
}

// A held 1 MPoint record of CH1 and CH2, the whole record on screen, the trigger in the middle.
inline DisplayState HeldWholeRecord(const std::vector<std::uint32_t> &words, int mode,
                                    std::uint64_t generation) {
    DisplayState s;
    s.record = words;
    s.recordLength = kRecordLength;
    s.recordGeneration = generation;
    s.hasRecord = true;
    s.running = false;
    s.screenPoints = kRecordLength;
    s.viewStart = 0;
    s.trigPosition = 500000;
    s.waveFormMode = mode;
    s.trigLevel = 200;
    s.position[TraceCh2] = 350;
    return s;
}

inline ScreenGeometry GeometryFor(int w, int h) {
    return ComputeGeometry(LayOutWavePanel({w + kBevelAllowance, h + kBevelAllowance}), kRecordLength, 0);
}

} // namespace bench
