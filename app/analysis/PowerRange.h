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

// The range of bins begin .. end - 1 from their powers.
inline PowerRange RangeOfBins(const double *power, int begin, int end) {
    PowerRange r;
    int i = begin;
#if defined(__SSE2__)
    if (end - begin >= 4) {
        const __m128d zero = _mm_setzero_pd();
        const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
        __m128d hi0 = zero, hi1 = zero, lo0 = inf, lo1 = inf, pos0 = inf, pos1 = inf;
        for (; i + 4 <= end; i += 4) {
            const __m128d pa = _mm_loadu_pd(power + i), pb = _mm_loadu_pd(power + i + 2);
            hi0 = _mm_max_pd(hi0, pa);
            hi1 = _mm_max_pd(hi1, pb);
            lo0 = _mm_min_pd(lo0, pa);
            lo1 = _mm_min_pd(lo1, pb);
            const __m128d ma = _mm_cmpgt_pd(pa, zero), mb = _mm_cmpgt_pd(pb, zero);
            pos0 = _mm_min_pd(pos0, _mm_or_pd(_mm_and_pd(ma, pa), _mm_andnot_pd(ma, inf)));
            pos1 = _mm_min_pd(pos1, _mm_or_pd(_mm_and_pd(mb, pb), _mm_andnot_pd(mb, inf)));
        }
        alignas(16) double hi[2], lo[2], pos[2];
        _mm_store_pd(hi, _mm_max_pd(hi0, hi1));
        _mm_store_pd(lo, _mm_min_pd(lo0, lo1));
        _mm_store_pd(pos, _mm_min_pd(pos0, pos1));
        r.highest = std::max(hi[0], hi[1]);
        r.lowest = std::min(lo[0], lo[1]);
        r.lowestPositive = std::min(pos[0], pos[1]);
    }
#endif
    for (; i < end; ++i) {
        const double p = power[i];
        r.highest = std::max(r.highest, p);
        r.lowest = std::min(r.lowest, p);
        if (p > 0)
            r.lowestPositive = std::min(r.lowestPositive, p);
    }
    return r;
}

} // namespace lumetrace::analysis
