// Records, the walk done literally sample by sample, and image helpers for the display tests.
#pragma once

#include "acquisition/RecordBuffers.h"
#include "display/ColumnWalk.h"
#include "display/Raster.h"

#include <QtGui/QImage>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace lumetrace::display::test {

using acquisition::kEmptyWord;
using acquisition::kRecordBufferWords;
using acquisition::MakeSampleWord;

// A whole record buffer: the record's words, then empty words to the end.
inline std::vector<std::uint32_t> MakeRecord(int length, const std::function<int(int)> &ch1,
                                             const std::function<int(int)> &ch2) {
    std::vector<std::uint32_t> words(kRecordBufferWords, kEmptyWord);
    for (int i = 0; i < length; ++i)
        words[static_cast<std::size_t>(i)] = MakeSampleWord(ch1(i), ch2(i));
    return words;
}

inline int SineCode(int i, int period, int amplitude = 300) {
    return 512 + static_cast<int>(std::lround(amplitude * std::sin(6.283185307179586 * i / period)));
}

inline int SquareCode(int i, int period, int low = 400, int high = 700) {
    return (i / (period / 2)) % 2 ? high : low;
}

inline bool SameBits(long double a, long double b) {
    return std::memcmp(&a, &b, 10) == 0;
}

// The walk of record positions first..last exactly as written: per position, an empty word
// advances the fraction; the first data sample places the pen; every later one adds s and opens a
// column when the whole part is not 0.
struct LiteralWalk {
    std::vector<std::pair<int, int>> columns; // (record position, x)
    int endX = 0;
    long double endFraction = 0;
};

inline LiteralWalk WalkLiterally(const std::uint32_t *record, int first, int last, int x0, long double s,
                                 long double carry) {
    LiteralWalk w;
    long double f = carry;
    long long x = x0;
    bool started = false;
    for (int i = first; i <= last; ++i) {
        if (record[i] == kEmptyWord) {
            f = f + s;
            continue;
        }
        if (!started) {
            x = x0 + static_cast<long long>(std::trunc(f));
            w.columns.emplace_back(i, static_cast<int>(x));
            if (x != 1)
                f = 0;
            started = true;
            continue;
        }
        const long double t = s + f;
        const long long n = static_cast<long long>(std::trunc(t));
        f = t - static_cast<long double>(n);
        if (n != 0) {
            x += n;
            w.columns.emplace_back(i, static_cast<int>(x));
        }
    }
    w.endX = static_cast<int>(x);
    w.endFraction = f;
    return w;
}

inline int CountColour(const QImage &img, QRgb colour, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0)
        x1 = img.width() - 1;
    if (y1 < 0)
        y1 = img.height() - 1;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

inline bool Is(const QImage &img, int x, int y, QRgb colour) {
    return (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
}

} // namespace lumetrace::display::test
