// The largest, smallest and smallest non-zero power (re^2 + im^2) over a run of bins. The
// spectrum's pixel rows follow the power monotonically (above the dBV floor, which a power of 0
// sits on), so these three values give the extremes of a pixel column exactly.
#pragma once

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumetrace::analysis {

struct PowerRange {
    double highest = 0;
    double lowest = std::numeric_limits<double>::infinity();
    double lowestPositive = std::numeric_limits<double>::infinity();
};

// The range of bins begin .. end - 1 from their powers. The smallest non-zero power is the
// smallest power unless that is 0, which few spectra hold: only then is the run gone over again.
inline PowerRange RangeOfBins(const double *power, int begin, int end) {
    PowerRange r;
    int i = begin;
#if defined(__SSE2__)
    if (end - begin >= 8) {
        const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
        __m128d hi0 = _mm_setzero_pd(), hi1 = hi0, hi2 = hi0, hi3 = hi0;
        __m128d lo0 = inf, lo1 = inf, lo2 = inf, lo3 = inf;
        for (; i + 8 <= end; i += 8) {
            const __m128d pa = _mm_loadu_pd(power + i), pb = _mm_loadu_pd(power + i + 2);
            const __m128d pc = _mm_loadu_pd(power + i + 4), pd = _mm_loadu_pd(power + i + 6);
            hi0 = _mm_max_pd(hi0, pa);
            hi1 = _mm_max_pd(hi1, pb);
            hi2 = _mm_max_pd(hi2, pc);
            hi3 = _mm_max_pd(hi3, pd);
            lo0 = _mm_min_pd(lo0, pa);
            lo1 = _mm_min_pd(lo1, pb);
            lo2 = _mm_min_pd(lo2, pc);
            lo3 = _mm_min_pd(lo3, pd);
        }
        alignas(16) double hi[2], lo[2];
        _mm_store_pd(hi, _mm_max_pd(_mm_max_pd(hi0, hi1), _mm_max_pd(hi2, hi3)));
        _mm_store_pd(lo, _mm_min_pd(_mm_min_pd(lo0, lo1), _mm_min_pd(lo2, lo3)));
        r.highest = std::max(hi[0], hi[1]);
        r.lowest = std::min(lo[0], lo[1]);
    }
#endif
    for (; i < end; ++i) {
        r.highest = std::max(r.highest, power[i]);
        r.lowest = std::min(r.lowest, power[i]);
    }
    if (r.lowest > 0) {
        r.lowestPositive = r.lowest;
    } else {
        for (int k = begin; k < end; ++k)
            if (power[k] > 0)
                r.lowestPositive = std::min(r.lowestPositive, power[k]);
    }
    return r;
}

// Bins summarised together: the powers come with the range of every block of this many bins
// (block k holds bins k x kPowerBlockBins .. + kPowerBlockBins - 1), so that a run of bins reads
// the powers of its ends only.
constexpr int kPowerBlockBins = 32;

// RangeOfBins(power, begin, end) from the ranges of the blocks the run holds whole and the powers
// of the bins at its ends.
inline PowerRange RangeOfBins(const double *power, const PowerRange *blocks, int begin, int end) {
    const int firstBlock = (begin + kPowerBlockBins - 1) / kPowerBlockBins;
    const int endBlock = end / kPowerBlockBins;
    if (endBlock <= firstBlock)
        return RangeOfBins(power, begin, end);
    PowerRange r = RangeOfBins(power, begin, firstBlock * kPowerBlockBins);
    auto take = [&r](const PowerRange &o) {
        r.highest = std::max(r.highest, o.highest);
        r.lowest = std::min(r.lowest, o.lowest);
        r.lowestPositive = std::min(r.lowestPositive, o.lowestPositive);
    };
    for (int b = firstBlock; b < endBlock; ++b)
        take(blocks[b]);
    take(RangeOfBins(power, endBlock * kPowerBlockBins, end));
    return r;
}

// Asks for the cache lines of the powers RangeOfBins(power, blocks, begin, end) reads: a walk
// over the columns asks a little ahead, since the ends of the next columns' runs lie apart from
// each other where no prefetcher of the processor looks.
inline void PrefetchRangeEnds(const double *power, int begin, int end) {
    constexpr int line = 64 / sizeof(double);
    const int headEnd = std::min(end, (begin + kPowerBlockBins - 1) / kPowerBlockBins * kPowerBlockBins);
    const int tailBegin = std::max(headEnd, end / kPowerBlockBins * kPowerBlockBins);
    for (int i = begin; i < headEnd; i += line)
        __builtin_prefetch(power + i);
    for (int i = tailBegin; i < end; i += line)
        __builtin_prefetch(power + i);
    if (begin < end) {
        __builtin_prefetch(power + headEnd - 1);
        __builtin_prefetch(power + end - 1);
    }
}

} // namespace lumetrace::analysis
