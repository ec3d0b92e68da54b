// The gap filling walk written out step by step, as the reference that the fast
// FillGaps is checked against (tests) and measured against (benchmark): marks "before"
// and "after", interpolation by a running 80-bit value per channel, rounded to nearest
// with halves to even.
#pragma once

#include "acquisition/RecordBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumetrace::acquisition {

// A record of the tests: words of a buffer, empty to begin with.
using Record = std::vector<std::uint32_t>;
inline Record EmptyRecord(std::size_t words = kRecordBufferWords) {
    return Record(words, kEmptyWord);
}

inline void FillGapsByTheWalk(std::uint32_t *w, int n) {
    int before = -1;
    int after = -1;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && w[i] != kEmptyWord && w[i - 1] == kEmptyWord)
            after = i;
        if (after >= 0 && before < 0) {
            std::fill(w, w + after, w[after]);
            before = after = -1;
        } else if (after >= 0 && before >= 0) {
            const long double distance = after - before;
            const long double step1 = (Ch1Code(w[after]) - Ch1Code(w[before])) / distance;
            const long double step2 = (Ch2Code(w[after]) - Ch2Code(w[before])) / distance;
            long double value1 = Ch1Code(w[before]);
            long double value2 = Ch2Code(w[before]);
            for (int k = before + 1; k < after; ++k) {
                value1 += step1;
                value2 += step2;
                w[k] = static_cast<std::uint32_t>(std::lrint(value2) * 65536 + std::lrint(value1) % 65536);
            }
            before = after = -1;
        }
        if (w[i] != kEmptyWord && i + 1 < n && w[i + 1] == kEmptyWord)
            before = i;
    }
    if (before >= 0 && after < 0)
        std::fill(w + before + 1, w + n, w[before]);
}

} // namespace lumetrace::acquisition
