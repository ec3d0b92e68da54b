#include "display/ColumnWalk.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace lumetrace::display {
namespace {

using test::SameBits;

struct Opening {
    long long k, n;
    bool operator==(const Opening &) const = default;
};

long double NativeWalk(long double s, long double f, long long count, std::vector<Opening> &out) {
    for (long long k = 0; k < count; ++k) {
        const long double t = s + f;
        const long long n = static_cast<long long>(std::trunc(t));
        f = t - static_cast<long double>(n);
        if (n != 0)
            out.push_back({k, n});
    }
    return f;
}

long double NativeAdvance(long double s, long double f, long long count) {
    for (long long k = 0; k < count; ++k)
        f = s + f;
    return f;
}

long double RandomFraction(std::mt19937_64 &rng) {
    return std::ldexp(static_cast<long double>(rng()), -64);
}

// The stepper's binade jumps must give the same openings and the same final fraction, bit for
// bit, as adding s sample by sample in 80-bit arithmetic. The steps cover the screen-point counts
// of every memory size on the default and a large area, the horizontal zoom down to its limit,
// steps that are short binary fractions (where rounding ties occur) and steps above one pixel.
TEST(PixelStepper, MatchesTheSampleBySampleArithmetic) {
    std::vector<long double> steps;
    for (const int w : {450, 500, 1250})
        for (const int n : {1000000, 777777, 100000, 10000, 5000, 1000, 3})
            for (const long double z : {1.0L, 0.4L, 0.004L})
                steps.push_back(static_cast<long double>(w) / n * z);
    for (const long double s : {450.0L / 1024, 0.5L, 0.25L, 0.1L, 1.0L / 3, 0.75L})
        steps.push_back(s);
    // The spectrum's: the area's width over a power of two of bins, exact in binary, so that the
    // walk goes a column at a time; also the last such step above 2^-60 and one just below 1.
    for (const int w : {450, 1250, 1251})
        for (const int bins : {262144, 4096, 2048})
            steps.push_back(static_cast<long double>(w) / bins);
    steps.push_back(std::ldexp(3.0L, -61));
    steps.push_back(1.0L - std::ldexp(1.0L, -63));

    std::mt19937_64 rng(4700);
    for (const long double s : steps) {
        const PixelStepper stepper(s);
        // Carries on the grid of 2^-63 (half a pixel: a scroll) and off it.
        for (const long double carry : {0.0L, 0.5L, 0.37L, 0.999999L, 1e-30L, RandomFraction(rng),
                                        std::ldexp(static_cast<long double>(rng() >> 1), -63)}) {
            for (const long long count : {1LL, 7LL, 2223LL, 60000LL}) {
                std::vector<Opening> expected;
                const long double fExpected = NativeWalk(s, carry, count, expected);
                std::vector<Opening> got;
                const long double f = stepper.Walk(carry, count, [&](long long k, long long n) {
                    got.push_back({k, n});
                });
                ASSERT_EQ(got, expected) << "s=" << static_cast<double>(s)
                                         << " carry=" << static_cast<double>(carry) << " count=" << count;
                ASSERT_TRUE(SameBits(f, fExpected)) << "s=" << static_cast<double>(s);
            }
            // Empty positions: the fraction grows past whole pixels.
            for (const long long count : {1LL, 3000LL, 250000LL}) {
                ASSERT_TRUE(SameBits(stepper.Advance(carry, count), NativeAdvance(s, carry, count)))
                    << "s=" << static_cast<double>(s) << " count=" << count;
            }
        }
    }
}

// An addition that rounds up to exactly one pixel opens the column with no fraction left: here s
// lies 3/4 of the way between two multiples of f's grid, and f is 100 rounded steps below 1.
TEST(PixelStepper, ASumRoundingUpToAWholePixelOpensTheColumn) {
    const long double s = std::ldexp(std::ldexp(1.0L, 40) - 0.25L, -64);
    const long double carry = 1.0L - std::ldexp(100.0L, -24);
    std::vector<Opening> expected;
    const long double fExpected = NativeWalk(s, carry, 150, expected);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0].k, 99);
    std::vector<Opening> got;
    const long double f = PixelStepper(s).Walk(carry, 150, [&](long long k, long long n) {
        got.push_back({k, n});
    });
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(SameBits(f, fExpected));
}

// The column walk over runs of data and empty positions equals the walk done position by
// position: roll records that fill from the right, gaps, a record with no data at all.
TEST(ColumnWalk, RunsOfEmptyPositionsAdvanceTheFractionAsSingleSamplesDo) {
    struct Case {
        const char *what;
        int length, first, last, x0;
        long double step, carry;
        std::function<bool(int)> empty;
    };
    const Case cases[] = {
        {"all data", 100000, 0, 99999, 1, 450.0L / 100000, 0, [](int) { return false; }},
        {"roll, right half filled", 1000000, 0, 999999, 1, 450.0L / 1000000, 0.37L,
         [](int i) { return i < 523457; }},
        {"scattered gaps", 10000, 2000, 7001, -135, 0.09L, 0,
         [](int i) { return i % 97 == 5 || (i > 3000 && i < 3300); }},
        {"few points, shifted", 10000, 499, 601, 12, 4.5L, 0.25L, [](int i) { return i % 7 == 0; }},
        {"nothing but gaps", 10000, 0, 9999, 1, 0.045L, 0.5L, [](int) { return true; }},
        {"data only at the end", 10000, 0, 9999, 1, 0.045L, 0, [](int i) { return i < 9998; }},
    };
    RecordScan scan;
    ColumnWalk walk;
    walk.Reserve(450);
    for (const Case &c : cases) {
        const std::vector<std::uint32_t> rec = test::MakeRecord(
            c.length, [](int i) { return i & 0x3FF; }, [](int i) { return (i >> 3) & 0x3FF; });
        std::vector<std::uint32_t> words = rec;
        for (int i = 0; i < c.length; ++i)
            if (c.empty(i))
                words[static_cast<std::size_t>(i)] = test::kEmptyWord;

        scan.Scan(words, c.first, c.last, false);
        walk.Compute(words, scan, {c.first, c.last, c.x0, c.step, c.carry});
        const test::LiteralWalk expected =
            test::WalkLiterally(words.data(), c.first, c.last, c.x0, c.step, c.carry);

        ASSERT_EQ(walk.Columns(), static_cast<int>(expected.columns.size())) << c.what;
        for (int k = 0; k < walk.Columns(); ++k) {
            ASSERT_EQ(walk.OpenIndex(k), expected.columns[static_cast<std::size_t>(k)].first)
                << c.what << " column " << k;
            ASSERT_EQ(walk.X(k), expected.columns[static_cast<std::size_t>(k)].second)
                << c.what << " column " << k;
        }
        EXPECT_EQ(walk.EndX(), expected.endX) << c.what;
        EXPECT_TRUE(SameBits(walk.EndFraction(), expected.endFraction)) << c.what;
        EXPECT_FALSE(walk.Overflowed()) << c.what;
    }
}

// Column code ranges come from block summaries where a block lies wholly inside the column and
// from the words themselves at the column's ends and around empty positions.
TEST(RecordScan, CodeRangesSkipEmptyPositionsAcrossBlockEdges) {
    std::mt19937 rng(7);
    std::vector<std::uint32_t> words(acquisition::kRecordBufferWords, test::kEmptyWord);
    const int length = 20000;
    for (int i = 0; i < length; ++i) {
        if (rng() % 50 == 0 || (i >= 4096 && i < 4096 + 128))
            continue; // single gaps and two whole empty blocks
        words[static_cast<std::size_t>(i)] =
            test::MakeSampleWord(static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024));
    }
    RecordScan scan;
    scan.Scan(words, 0, length - 1, true);
    std::uniform_int_distribution<int> pos(0, length - 1);
    for (int trial = 0; trial < 2000; ++trial) {
        int a = pos(rng);
        int b = std::min(length, a + 1 + static_cast<int>(rng() % (trial % 2 ? 3000 : 70)));
        std::array<int, 2> lo{1023, 1023}, hi{0, 0};
        for (int i = a; i < b; ++i) {
            const std::uint32_t w = words[static_cast<std::size_t>(i)];
            if (w == test::kEmptyWord)
                continue;
            const std::array<int, 2> c{static_cast<int>(w & 0x3FF), static_cast<int>((w >> 16) & 0x3FF)};
            for (std::size_t k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
        const RecordScan::CodeRange r = scan.Range(a, b);
        ASSERT_EQ(r.lowest, lo) << a << ".." << b;
        ASSERT_EQ(r.highest, hi) << a << ".." << b;
    }
}

// The code ranges straight from the words, with the range of a weighted key taken in the same
// pass: columns narrower than the vector width, of a whole number of vectors and in between,
// weights of either sign, and an empty word anywhere failing the pass.
TEST(ColumnWalk, RangesOfDataTakeTheKeyRangesInTheSamePass) {
    struct Case {
        const char *what;
        long double step; // pixels per sample: 1 / step words per column
        int weight1, weight2;
    };
    const Case cases[] = {
        {"columns of 1 to 3 words", 0.45L, 5, 2},
        {"columns of about 15 words", 1.0L / 15.3L, -3, 7},
        {"columns of 16 words", 1.0L / 16, 1, -1},
        {"columns of about 17 words", 1.0L / 16.9L, 125, 0},
        {"columns of about 800 words", 1.0L / 800.3L, -32768, 32767},
    };
    std::mt19937 rng(11);
    const int length = 40000;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(length) + 64, test::kEmptyWord);
    for (int i = 0; i < length; ++i)
        words[static_cast<std::size_t>(i)] =
            test::MakeSampleWord(static_cast<int>(rng() % 1024), static_cast<int>(rng() % 1024));
    const bool keysTaken = __builtin_cpu_supports("avx2");
    for (const Case &c : cases) {
        const auto weights = static_cast<std::uint32_t>(static_cast<std::uint16_t>(c.weight1)) |
                             static_cast<std::uint32_t>(static_cast<std::uint16_t>(c.weight2)) << 16;
        ColumnWalk walk;
        walk.Reserve(static_cast<int>(static_cast<long double>(length) * c.step) + 8);
        walk.SetKeyWeights(weights);
        walk.ComputeAllData({0, length - 1, 1, c.step, 0});
        ASSERT_TRUE(walk.ComputeRangesOfData(words)) << c.what;
        EXPECT_EQ(walk.KeyWeightsFor(words.data()), keysTaken ? weights : 0u) << c.what;
        for (int k = 0; k + 1 < walk.Columns(); ++k) {
            std::array<int, 2> lo{1023, 1023}, hi{0, 0};
            int keyLo = INT_MAX, keyHi = INT_MIN;
            for (int i = walk.OpenIndex(k); i < walk.OpenIndex(k + 1); ++i) {
                const std::uint32_t w = words[static_cast<std::size_t>(i)];
                const std::array<int, 2> code{static_cast<int>(w & 0x3FF),
                                              static_cast<int>((w >> 16) & 0x3FF)};
                for (std::size_t ch = 0; ch < 2; ++ch) {
                    lo[ch] = std::min(lo[ch], code[ch]);
                    hi[ch] = std::max(hi[ch], code[ch]);
                }
                const int key = c.weight1 * code[0] + c.weight2 * code[1];
                keyLo = std::min(keyLo, key);
                keyHi = std::max(keyHi, key);
            }
            for (int ch = 0; ch < 2; ++ch) {
                ASSERT_EQ(walk.Lowest(ch, k), lo[static_cast<std::size_t>(ch)]) << c.what << " column " << k;
                ASSERT_EQ(walk.Highest(ch, k), hi[static_cast<std::size_t>(ch)]) << c.what << " column " << k;
            }
            if (keysTaken) {
                ASSERT_EQ(walk.KeyLowest(k), keyLo) << c.what << " column " << k;
                ASSERT_EQ(walk.KeyHighest(k), keyHi) << c.what << " column " << k;
            }
        }
        // Held for these words only.
        const std::vector<std::uint32_t> copy = words;
        EXPECT_EQ(walk.KeyWeightsFor(copy.data()), 0u) << c.what;

        // An empty word in the middle of a column, or in its last word: no ranges, no keys.
        for (const int column : {1, walk.Columns() / 2}) {
            std::vector<std::uint32_t> gap = words;
            const int at = (walk.OpenIndex(column) + walk.OpenIndex(column + 1)) / 2;
            gap[static_cast<std::size_t>(at)] = test::kEmptyWord;
            EXPECT_FALSE(walk.ComputeRangesOfData(gap)) << c.what << " gap at " << at;
            EXPECT_EQ(walk.KeyWeightsFor(gap.data()), 0u) << c.what;
            gap = words;
            gap[static_cast<std::size_t>(walk.OpenIndex(column + 1) - 1)] = test::kEmptyWord;
            EXPECT_FALSE(walk.ComputeRangesOfData(gap)) << c.what << " gap at the end of column " << column;
        }
    }
}

} // namespace
} // namespace lumetrace::display
