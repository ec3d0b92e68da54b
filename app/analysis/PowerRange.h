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

} // namespace lumetrace::analysis
