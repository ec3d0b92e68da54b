#include "acquisition/GapFilling.h"

#include "acquisition/ExactSteps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumetrace::acquisition {

namespace {

// Rounds to the nearest integer, halves to even (the rounding mode the program never changes).
// The library call costs more than the interpolation itself, so the x87 store is used directly.
inline long long RoundToNearest(long double value) {
#if defined(__x86_64__) || defined(__i386__)
    long long result;
    asm("fistpll %0" : "=m"(result) : "t"(value) : "st");
    return result;
#else
    return std::llrint(value);
#endif
}

// Gap filling. The running value of a channel is code before + j x step, summed step by step in
// 80-bit floating point and rounded to the nearest code. Its accumulated error stays below 2^-33
// for every gap the buffers can hold (at most 2^20 steps of a step below 2^10, each sum rounded at
// 64 significant bits), while the exact value code before + j x (after - before) / distance is
// either a half code or at least 1 / (2 x distance) >= 2^-21 away from one. So away from the half
// codes the rounded running value is the exact value rounded, which integer arithmetic gives
// without any floating-point work; only at the half codes (the ties) does the direction of the
// accumulated error decide, and there the running sum itself is formed.

// The 80-bit running value of one channel across a gap, advanced to the positions asked for in
// strides of exact 80-bit additions (ExactSteps.h), and rounded to the nearest code.
class RunningValue {
public:
    // The step's magnitude as the 80-bit division (code after - code before) / distance gives it.
    using Step = ExtendedParts;

    static Step StepOf(int delta, int distance) {
        Step step;
        SplitExtended(std::fabs(static_cast<long double>(delta) / static_cast<long double>(distance)), step);
        return step;
    }

    RunningValue(int from, bool descending, const Step &step)
        : run_(from > 0 ? ExtendedRun(WholeParts(static_cast<std::uint64_t>(from)), step, descending)
                        : ExtendedRun(0.0L, step, descending)) {}

    // The value after j additions (j never decreases from one call to the next), rounded to the
    // nearest code, halves to even.
    int CodeAt(int j) {
        run_.Add(j - j_);
        j_ = j;
        return Rounded();
    }

private:
    int Rounded() const {
        if (!run_.InBinade()) // 0 (a gap's running value never falls below it)
            return 0;
        const auto [significand, exponent] = run_.Parts();
        if (exponent < -1)
            return 0;
        if (exponent == -1) // [0.5, 1): exactly one half goes to 0
            return significand == kLeadingBit ? 0 : 1;
        const int fractionBits = 63 - exponent; // the exponent stays below 11
        const std::uint64_t half = std::uint64_t{1} << (fractionBits - 1);
        const std::uint64_t fraction = significand & ((half << 1) - 1);
        auto code = static_cast<int>(significand >> fractionBits);
        if (fraction > half || (fraction == half && (code & 1)))
            ++code;
        return code;
    }

    ExtendedRun run_;
    int j_ = 0;
};

// Euclid's algorithm. (With std::gcd inlined after the factor-of-two test below, g++ 12.2 at -O2
// produced wrong periods here, and ties were left unrounded; the comparison with the step-by-step
// walk in the tests caught it.)
unsigned Gcd(unsigned a, unsigned b) {
    while (b != 0) {
        const unsigned r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// What the ties of a channel need for one (distance, |delta|): the spacing of the ties and the
// step. Gaps of one record mostly share one distance (100 positions between the samples of a
// triggered record), so the results are kept per |delta| for the distance last seen with it.
class TieTable {
public:
    struct Entry {
        int distance = 0; // 0: not filled
        int period = 0;
        RunningValue::Step step;
    };

    const Entry &For(int distance, unsigned magnitude) {
        Entry &entry = entries_[magnitude & kCodeMask];
        if (entry.distance != distance) {
            entry.distance = distance;
            entry.period = distance / static_cast<int>(Gcd(magnitude, static_cast<unsigned>(distance)));
            entry.step = RunningValue::StepOf(static_cast<int>(magnitude), distance);
        }
        return entry;
    }

private:
    std::array<Entry, kCodeMask + 1> entries_{};
};

constexpr int kShortGap = 12;
constexpr int kCrossesBinade = 2;

// Whether the running value of a gap leaves the binade [2^E, 2^(E+1)) of its first code before the
// addition past the last tie, or starts at 0, which lies in no binade.
bool LeavesBinade(int from, int delta, int distance, int lastTie) {
    if (from <= 0)
        return true;
    const int exponent = std::bit_width(static_cast<unsigned>(from)) - 1;
    const auto magnitude = static_cast<std::int64_t>(delta < 0 ? -delta : delta);
    // The exact value one addition past the last tie stays at least 1 / distance inside the
    // binade; the running value is far closer than that to the exact one.
    const std::int64_t start = std::int64_t{from} * distance;
    const std::int64_t travel = (lastTie + 1) * magnitude;
    return delta > 0 ? start + travel > (std::int64_t{2} << exponent) * distance - 1
                     : start - travel < (std::int64_t{1} << exponent) * distance + 1;
}

// Where the running value of a gap stays in the binade [2^E, 2^(E+1)) of its first code up to the
// last tie, every addition adds the same increment c: the step rounded to the binade's grid, the
// even way when it lies halfway (the first code, an integer, is an even multiple of the grid). The
// running value after j additions is then from + j x c exactly, against the exact value from + j x
// delta / distance, so its error has the sign of c - |delta| / distance at every tie (turned over
// for a falling channel). Returns the sign of c - |delta| / distance as -1, 0 or 1 for the binade
// of the given exponent, or kCrossesBinade when the step reaches the next binade by itself.
int GridErrorSign(int exponent, std::int64_t magnitude, int distance, const RunningValue::Step &step) {
    const int shift = exponent - step.exponent;
    if (shift < 1)
        return kCrossesBinade;
    // c against the step on the grid g = 2^(exponent - 63): up when the step's fraction of a grid
    // unit is above one half, or exactly one half with an odd whole part (the even sum); 0 when
    // there is no fraction.
    const GridStep grid = StepOnGrid(step.significand, shift);
    int sign = grid.fractionVsHalf > 0   ? 1
               : grid.fractionVsHalf < 0 ? (grid.exact ? 0 : -1)
                                         : ((grid.whole & 1) ? 1 : -1);
    if (sign == 0) {
        // c is the step itself: the sign of the division's own rounding, step x distance - |delta|,
        // taken in grid units of the step, where it is below distance / 2 and wraps harmlessly.
        const int scale = 63 - step.exponent;
        const std::uint64_t exact = scale < 64 ? static_cast<std::uint64_t>(magnitude) << scale : 0;
        const auto error =
            static_cast<std::int64_t>(step.significand * static_cast<std::uint64_t>(distance) - exact);
        sign = error > 0 ? 1 : error < 0 ? -1 : 0;
    }
    return sign;
}

// The sign of the running value's error at every tie of a gap (-1, 0 or 1), or kCrossesBinade when
// the value leaves the binade of its first code before the last tie or starts at 0.
int InBinadeErrorSign(int from, int delta, int distance, int lastTie, const RunningValue::Step &step) {
    if (LeavesBinade(from, delta, distance, lastTie))
        return kCrossesBinade;
    const int exponent = std::bit_width(static_cast<unsigned>(from)) - 1;
    const int sign = GridErrorSign(exponent, delta < 0 ? -delta : delta, distance, step);
    if (sign == kCrossesBinade)
        return sign;
    return delta > 0 ? sign : -sign;
}

// The words of a gap rewritten one at a time after its interpolation (the ties): gap[j] of the
// gap-filled record, and with it the view record's word at the same position (ground substitution
// (word & keep) | put), so that the view never needs the whole gap again.
struct GapWords {
    std::uint32_t *gap;
    std::uint32_t *view = nullptr; // at the position of gap[0], or none
    std::uint32_t keep = 0xFFFFFFFFu;
    std::uint32_t put = 0;

    std::uint32_t operator[](int j) const { return gap[j]; }
    void Set(int j, std::uint32_t word) const {
        gap[j] = word;
        if (view != nullptr)
            view[j] = (word & keep) | put;
    }
};

// Rewrites the code of one channel at the positions of a gap where the exact value is a half code
// with what the running value rounds to there. gap[0] is the word before the gap, gap[distance]
// the word after it. The ties lie where j x delta / distance is half an odd number: they exist
// when distance holds more factors of two than delta, and then lie at the odd multiples of p / 2,
// p = distance / gcd(delta, distance).
void RoundTies(const GapWords &gap, int distance, int from, int delta, int shift, TieTable &ties) {
    if (delta == 0)
        return;
    const unsigned magnitude = static_cast<unsigned>(delta < 0 ? -delta : delta);
    if (std::countr_zero(static_cast<unsigned>(distance)) <= std::countr_zero(magnitude))
        return;
    const std::uint32_t keep = ~(std::uint32_t{0xFFFF} << shift);
    if ((distance & (distance - 1)) == 0) {
        // A distance that is a power of two makes the step a short binary fraction, and every
        // running value is exact: the ties are exact half codes and go to the even code.
        const int period = distance >> std::countr_zero(magnitude);
        int below = from + (period / 2 * delta - distance / 2) / distance; // the code below the half
        const int advance = delta / (distance / period);
        for (int j = period / 2; j < distance; j += period, below += advance)
            gap.Set(j, (gap[j] & keep) | static_cast<std::uint32_t>(below + (below & 1)) << shift);
        return;
    }
    if (distance <= kShortGap) {
        // A few positions (between the samples of many merged phases): summing them as they
        // stand costs less than finding the ties.
        const long double step = delta / static_cast<long double>(distance);
        long double value = from;
        for (int j = 1; j < distance; ++j) {
            value += step;
            gap.Set(j, (gap[j] & keep) | static_cast<std::uint32_t>(RoundToNearest(value)) << shift);
        }
        return;
    }
    const TieTable::Entry &entry = ties.For(distance, magnitude);
    const int lastTie = distance - entry.period / 2;
    const int direction = InBinadeErrorSign(from, delta, distance, lastTie, entry.step);
    if (direction != kCrossesBinade) {
        // The code below the half at the first tie; from one tie to the next the exact value
        // moves by period x delta / distance, a whole number of codes.
        const int period = entry.period;
        int below = from + (period / 2 * delta - distance / 2) / distance;
        const int advance = delta / (distance / period);
        for (int j = period / 2; j < distance; j += period, below += advance) {
            const int code = direction > 0 ? below + 1 : direction < 0 ? below : below + (below & 1);
            gap.Set(j, (gap[j] & keep) | static_cast<std::uint32_t>(code) << shift);
        }
        return;
    }
    RunningValue running(from, delta < 0, entry.step);
    for (int j = entry.period / 2; j < distance; j += entry.period) {
        const int code = running.CodeAt(j);
        gap.Set(j, (gap[j] & keep) | static_cast<std::uint32_t>(code) << shift);
    }
}

// Fixed-point interpolation. With F fraction bits, position j of a gap is computed as
// from + 1/2 + j x step with the step delta / distance rounded to F bits; position j is then off by
// less than j / 2^F, which stays below 1 / (2 x distance) while 2 x distance^2 <= 2^F, so the integer
// part is the exact rounding wherever the exact value is not a half code. 21 bits cover the gaps up
// to 1024 positions in 32-bit lanes (the usual ones: at most 100 positions between the samples of
// the merged records), 43 bits every gap in 64-bit arithmetic.
//
// At a half code (a tie) the integer part shows on which side of the exact value the computed one
// lies: below it with the step rounded down, so the tie goes to the lower code, and above it with
// the step rounded up, so to the upper code. Where the 80-bit running value lies on one side of the
// exact value at every tie of the gap (TiePolicies), rounding the step that way gives the ties too;
// the ties of the other gaps are rewritten afterwards (RoundTies).
constexpr int kNarrowFracBits = 21;
constexpr int kNarrowMaxDistance = 1024;
constexpr int kWideFracBits = 43;

// 4, 8 and 16 32-bit lanes; unsigned, so the values of a falling channel and the increment after
// the last block may wrap harmlessly. The wider ones only inside functions compiled for the
// instructions that hold them (the fillers below).
using Lanes4 = std::uint32_t __attribute__((vector_size(16)));
using Lanes8 = std::uint32_t __attribute__((vector_size(32)));
using Lanes16 = std::uint32_t __attribute__((vector_size(64)));
template <class V> constexpr int kLanesOf = static_cast<int>(sizeof(V) / sizeof(std::uint32_t));

// floor(2^53 / distance) for every narrow distance.
constexpr auto kNarrowReciprocals = [] {
    std::array<std::int64_t, kNarrowMaxDistance + 1> reciprocals{};
    for (int d = 1; d <= kNarrowMaxDistance; ++d)
        reciprocals[static_cast<std::size_t>(d)] = (std::int64_t{1} << (kNarrowFracBits + 32)) / d;
    return reciprocals;
}();

// delta x 2^21 / distance rounded down, from floor(2^53 / distance) without a division per gap:
// exactly so when the quotient is not a whole number (its fraction is at least 1 / distance, far
// more than what the reciprocal leaves out); a whole quotient may come out one unit less, which
// still keeps every position within its bound.
inline std::uint32_t NarrowStep(int delta, std::int64_t reciprocal) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>((delta * reciprocal) >> 32));
}

// Where the words of a gap-filled record go: the record and, when there is one, the view record
// with the ground substitution ((word & keep) | put). Writing both at once spares reading back
// words just written, which the processor would have to wait for.
struct Destination {
    std::uint32_t *record;
    std::uint32_t *view = nullptr;
    std::uint32_t keep = 0xFFFFFFFFu;
    std::uint32_t put = 0;

    void Put(int i, std::uint32_t word) const {
        record[i] = word;
        if (view != nullptr)
            view[i] = (word & keep) | put;
    }
    void Fill(int from, int to, std::uint32_t word) const {
        std::fill(record + from, record + to, word);
        if (view != nullptr)
            std::fill(view + from, view + to, (word & keep) | put);
    }
};

// Stores the words of both channels at `at` from their running values: the integer parts, and
// with kEvenTies a value without fraction bits taken as an exact half code of the interpolation,
// which goes to the even code. Such a value only arises at a tie of a channel whose step is exact
// (and so is the upper code there): any other running value lies at least 1 / (2 x distance) minus
// its error away from a whole number, and at the ties of an inexact step the error is not zero.
template <bool kEvenTies, class V>
[[gnu::always_inline]] inline void StoreWords(const Destination &to, int at, const V &value1,
                                              const V &value2) {
    constexpr int F = kNarrowFracBits;
    V words;
    if constexpr (kEvenTies) {
        constexpr std::uint32_t kFraction = (std::uint32_t{1} << F) - 1;
        V code1 = value1 >> F;
        V code2 = value2 >> F;
        code1 -= static_cast<V>((value1 & kFraction) == 0) & code1 & 1u;
        code2 -= static_cast<V>((value2 & kFraction) == 0) & code2 & 1u;
        words = code1 | code2 << 16;
    } else {
        words = (value1 >> F) | ((value2 >> (F - 16)) & kCh2CodeMask);
    }
    std::memcpy(to.record + at, &words, sizeof words);
    if (to.view != nullptr) {
        words = (words & to.keep) | to.put;
        std::memcpy(to.view + at, &words, sizeof words);
    }
}

// Positions at .. at + count - 1 (count >= the lanes of V) <- the running values first + j x step
// of both channels, in blocks of V; the last block ends at count and overlaps the one before it
// with equal words.
template <class V, bool kEvenTies>
[[gnu::always_inline]] inline void InterpolateBlocks(const Destination &to, int at, int count,
                                                     std::uint32_t first1, std::uint32_t step1,
                                                     std::uint32_t first2, std::uint32_t step2) {
    constexpr int kLanes = kLanesOf<V>;
    V index;
    for (int k = 0; k < kLanes; ++k)
        index[k] = static_cast<std::uint32_t>(k);
    V value1 = first1 + index * step1;
    V value2 = first2 + index * step2;
    const V stride1 = V{} + kLanes * step1;
    const V stride2 = V{} + kLanes * step2;
    int j = 0;
    for (; j + kLanes <= count; j += kLanes) {
        StoreWords<kEvenTies>(to, at + j, value1, value2);
        value1 += stride1;
        value2 += stride2;
    }
    if (j < count) {
        const auto last = static_cast<std::uint32_t>(count - kLanes);
        value1 = first1 + (index + last) * step1;
        value2 = first2 + (index + last) * step2;
        StoreWords<kEvenTies>(to, at + static_cast<int>(last), value1, value2);
    }
}

// Positions at .. at + count - 1 <- the positions 1 .. count of a gap, both channels, from their
// first codes and their steps in units of 2^-21, in the widest blocks up to Wide that the gap holds.
template <class Wide, bool kEvenTies>
[[gnu::always_inline]] inline void InterpolateNarrow(const Destination &to, int at, int count, int from1,
                                                     std::uint32_t step1, int from2, std::uint32_t step2) {
    constexpr int F = kNarrowFracBits;
    // The values stay within 0 .. 1023.5 x 2^21 < 2^31 at every position of the gap.
    const std::uint32_t first1 = (static_cast<std::uint32_t>(from1) << F) + (1u << (F - 1)) + step1;
    const std::uint32_t first2 = (static_cast<std::uint32_t>(from2) << F) + (1u << (F - 1)) + step2;
    if constexpr (kLanesOf<Wide> >= 16) {
        if (count >= 16)
            return InterpolateBlocks<Lanes16, kEvenTies>(to, at, count, first1, step1, first2, step2);
    }
    if constexpr (kLanesOf<Wide> >= 8) {
        if (count >= 8)
            return InterpolateBlocks<Lanes8, kEvenTies>(to, at, count, first1, step1, first2, step2);
    }
    if (count >= 4)
        return InterpolateBlocks<Lanes4, kEvenTies>(to, at, count, first1, step1, first2, step2);
    for (int j = 0; j < count; ++j) {
        const std::uint32_t value1 = first1 + static_cast<std::uint32_t>(j) * step1;
        const std::uint32_t value2 = first2 + static_cast<std::uint32_t>(j) * step2;
        std::uint32_t code1 = value1 >> F;
        std::uint32_t code2 = value2 >> F;
        if constexpr (kEvenTies) {
            code1 -= (value1 & ((1u << F) - 1)) == 0 ? code1 & 1 : 0;
            code2 -= (value2 & ((1u << F) - 1)) == 0 ? code2 & 1 : 0;
        }
        to.Put(at + j, code2 << 16 | code1);
    }
}

// dst[0 .. n - 1] <- src[0 .. n - 1] with the ground substitution, in blocks up to Wide (the last
// one overlapping the one before it).
template <class Wide>
[[gnu::always_inline]] inline void CopyRun(const std::uint32_t *src, std::uint32_t *dst, int n,
                                           std::uint32_t keep, std::uint32_t put) {
    constexpr int kLanes = kLanesOf<Wide>;
    if (n >= kLanes) {
        const auto block = [&](int j) {
            Wide words;
            std::memcpy(&words, src + j, sizeof words);
            words = (words & keep) | put;
            std::memcpy(dst + j, &words, sizeof words);
        };
        int j = 0;
        for (; j + kLanes <= n; j += kLanes)
            block(j);
        if (j < n)
            block(n - kLanes);
        return;
    }
    if constexpr (kLanes > 8) {
        if (n >= 8)
            return CopyRun<Lanes8>(src, dst, n, keep, put);
    }
    if constexpr (kLanes > 4) {
        if (n >= 4)
            return CopyRun<Lanes4>(src, dst, n, keep, put);
    }
    for (int j = 0; j < n; ++j)
        dst[j] = (src[j] & keep) | put;
}

void InterpolateWide(std::uint32_t *out, int count, int from1, int delta1, int from2, int delta2,
                     int distance) {
    constexpr int F = kWideFracBits;
    const std::int64_t step1 = (std::int64_t{delta1} << F) / distance;
    const std::int64_t step2 = (std::int64_t{delta2} << F) / distance;
    std::int64_t value1 = (std::int64_t{from1} << F) + (std::int64_t{1} << (F - 1)) + step1;
    std::int64_t value2 = (std::int64_t{from2} << F) + (std::int64_t{1} << (F - 1)) + step2;
    for (int j = 0; j < count; ++j) {
        out[j] = static_cast<std::uint32_t>(value2 >> F) << 16 | static_cast<std::uint32_t>(value1 >> F);
        value1 += step1;
        value2 += step2;
    }
}

// What the gaps of one narrow distance need, per delta: the step, and what decides their ties.
// A gap has ties when the distance holds more factors of two than delta (see RoundTies). When the
// step is exact (delta / distance has a power of two as denominator) the 80-bit running value is
// exact too and each tie goes to the even code. Otherwise, while the running value stays in the
// binade [2^E, 2^(E+1)) of its first code up to the last tie, it lies on one side of the exact
// value at every tie (GridErrorSign, turned over for a falling channel), so all the ties go up or
// all go down, which the rounding of the step gives. It stays there when (from + reach) >> E is 1:
// LeavesBinade worked out for whole codes. Made on first use and kept, so that a gap costs a
// look-up and a few operations per channel.
class TiePolicies {
public:
    struct Entry {
        std::int32_t step = 0;   // delta x 2^21 / distance rounded down
        std::uint16_t flags = 0; // kMade, kExactTies, kRewriteWhenLeaving, and kUpInBinade
        std::int16_t reach = 0;
    };
    static constexpr std::uint16_t kUpInBinade =
        (1u << kCodeBinades) - 1; // bit E: the ties go up in binade E
    static constexpr std::uint16_t kExactTies = 1u << 13;
    static constexpr std::uint16_t kRewriteWhenLeaving = 1u << 14;
    static constexpr std::uint16_t kMade = 1u << 15;
    using Table = std::array<Entry, 2 * kCodeMask + 1>;

    Table &ForDistance(int distance) {
        std::unique_ptr<Table> &table = tables_[static_cast<std::size_t>(distance)];
        if (!table) [[unlikely]]
            table = std::make_unique<Table>();
        return *table;
    }

    static const Entry &Get(Table &table, int distance, int delta) {
        Entry &entry = table[static_cast<std::size_t>(delta + static_cast<int>(kCodeMask))];
        if (!(entry.flags & kMade)) [[unlikely]]
            Make(entry, distance, delta);
        return entry;
    }

private:
    [[gnu::noinline]] static void Make(Entry &entry, int distance, int delta) {
        const auto d = static_cast<unsigned>(distance);
        const auto magnitude = static_cast<unsigned>(delta < 0 ? -delta : delta);
        const std::uint64_t scaled = std::uint64_t{magnitude} << kNarrowFracBits;
        const auto quotient = static_cast<std::int32_t>(scaled / d);
        const bool inexact = scaled % d != 0;
        entry.step = delta >= 0 ? quotient : -quotient - (inexact ? 1 : 0);
        entry.flags = kMade;
        if (magnitude == 0 || std::countr_zero(d) <= std::countr_zero(magnitude))
            return; // no ties
        if (!inexact) {
            entry.flags |= kExactTies;
            return;
        }
        const unsigned period = d / Gcd(magnitude, d);
        const unsigned lastTie = d - period / 2;
        const auto reach = static_cast<int>(((lastTie + 1) * magnitude + 1 + d - 1) / d);
        entry.reach = static_cast<std::int16_t>(delta > 0 ? reach - 1 : -reach);
        const RunningValue::Step step = RunningValue::StepOf(static_cast<int>(magnitude), distance);
        for (int exponent = 0; exponent < kCodeBinades; ++exponent) { // the binades of the positive codes
            // (A step reaching the next binade by itself always leaves it: no bit needed.)
            const int sign = GridErrorSign(exponent, magnitude, distance, step);
            if (sign == (delta > 0 ? 1 : -1))
                entry.flags |= static_cast<std::uint16_t>(1u << exponent);
        }
        entry.flags |= kRewriteWhenLeaving;
    }

    std::array<std::unique_ptr<Table>, kNarrowMaxDistance + 1> tables_;
};

// How one channel of a narrow gap is interpolated: the step in units of 2^-21, rounded down or up as
// the ties need; with evenTies exact, the odd upper codes at the ties to be turned to the even ones;
// with rewriteTies rounded down, the ties to be rewritten by RoundTies (the running value leaves the
// binade of its first code before the last tie). Worked out without branches, since whether a gap
// has ties follows the data.
struct ChannelPlan {
    std::uint32_t step;
    bool evenTies;
    bool rewriteTies;
};

[[gnu::always_inline]] inline ChannelPlan PlanChannel(int from, const TiePolicies::Entry &entry) {
    const int exponent = std::bit_width(static_cast<unsigned>(from | 1)) - 1;
    const bool stays = (from != 0) & (((from + entry.reach) >> exponent) == 1);
    const unsigned up = stays & (entry.flags >> exponent) & 1u;
    return {static_cast<std::uint32_t>(entry.step) + up, (entry.flags & TiePolicies::kExactTies) != 0,
            static_cast<bool>(((entry.flags & TiePolicies::kRewriteWhenLeaving) != 0) & !stays)};
}

// The ties of a channel whose step and running values are exact: the interpolation gave the upper
// code there; consecutive ties lie an odd number of codes apart, so every other one is odd and
// goes down to the even code below. The ties lie at j = period / 2 + t x period, t < gcd.
void EvenTies(const GapWords &gap, int distance, int from, int delta, int shift) {
    const auto magnitude = static_cast<unsigned>(delta < 0 ? -delta : delta);
    const unsigned common = Gcd(magnitude, static_cast<unsigned>(distance));
    const int period = distance / static_cast<int>(common);
    const int upperHalf = static_cast<int>((magnitude / common + 1) / 2);
    const int upper = delta > 0 ? from + upperHalf : from - (upperHalf - 1);
    const std::uint32_t one = std::uint32_t{1} << shift;
    for (int t = upper & 1 ? 0 : 1; t < static_cast<int>(common); t += 2)
        gap.Set(period / 2 + t * period, gap[period / 2 + t * period] - one);
}

constexpr int kEvenOnTheWay = 32;

} // namespace

// Fills the gaps of one record: keeps what gaps of one distance share.
class GapFiller {
public:
    // Fills positions before + 1 .. after - 1 between the filled words src[before] and src[after],
    // in blocks up to Wide.
    template <class Wide>
    [[gnu::always_inline]] inline void Fill(const std::uint32_t *src, const Destination &to, int before,
                                            int after) {
        const int distance = after - before;
        const std::uint32_t from = src[before];
        const std::uint32_t end = src[after];
        const int from1 = Ch1Code(from);
        const int from2 = Ch2Code(from);
        const int delta1 = Ch1Code(end) - from1;
        const int delta2 = Ch2Code(end) - from2;
        if (distance == 2) {
            // One position, half way: exact, halves to the even code.
            const auto half = [](int sum) { return (sum >> 1) + (sum & (sum >> 1) & 1); };
            to.Put(before + 1, MakeSampleWord(half(2 * from1 + delta1), half(2 * from2 + delta2)));
            return;
        }
        if (distance > kNarrowMaxDistance) [[unlikely]] {
            FillWide(to, before, distance, from1, delta1, from2, delta2);
            return;
        }
        if (distance & 1) {
            // An odd distance has no ties: the steps rounded down are all it takes.
            const std::int64_t reciprocal = kNarrowReciprocals[static_cast<std::size_t>(distance)];
            InterpolateNarrow<Wide, false>(to, before + 1, distance - 1, from1,
                                           NarrowStep(delta1, reciprocal), from2,
                                           NarrowStep(delta2, reciprocal));
            return;
        }
        TiePolicies::Table &table = policies_.ForDistance(distance);
        const ChannelPlan plan1 = PlanChannel(from1, TiePolicies::Get(table, distance, delta1));
        const ChannelPlan plan2 = PlanChannel(from2, TiePolicies::Get(table, distance, delta2));
        // Short gaps and those of a power of two (where every step is exact) turn their exact
        // ties to even codes on the way; the other gaps have few exact steps.
        const bool evenOnTheWay = distance <= kEvenOnTheWay || (distance & (distance - 1)) == 0;
        if (evenOnTheWay)
            InterpolateNarrow<Wide, true>(to, before + 1, distance - 1, from1, plan1.step, from2, plan2.step);
        else
            InterpolateNarrow<Wide, false>(to, before + 1, distance - 1, from1, plan1.step, from2,
                                           plan2.step);
        if (((plan1.evenTies | plan2.evenTies) & !evenOnTheWay) | plan1.rewriteTies | plan2.rewriteTies)
            [[unlikely]]
            FixTies(to, before, distance, from1, delta1, plan1, from2, delta2, plan2, evenOnTheWay);
    }

private:
    // The ties that the interpolation left: rewritten in the record and the view record, word by
    // word.
    [[gnu::noinline]] void FixTies(const Destination &to, int before, int distance, int from1, int delta1,
                                   const ChannelPlan &plan1, int from2, int delta2, const ChannelPlan &plan2,
                                   bool evenDone) {
        const GapWords gap{to.record + before, to.view != nullptr ? to.view + before : nullptr, to.keep,
                           to.put};
        if (plan1.evenTies && !evenDone)
            EvenTies(gap, distance, from1, delta1, 0);
        else if (plan1.rewriteTies)
            RoundTies(gap, distance, from1, delta1, 0, ties_);
        if (plan2.evenTies && !evenDone)
            EvenTies(gap, distance, from2, delta2, 16);
        else if (plan2.rewriteTies)
            RoundTies(gap, distance, from2, delta2, 16, ties_);
    }

    [[gnu::noinline]] void FillWide(const Destination &to, int before, int distance, int from1, int delta1,
                                    int from2, int delta2) {
        const GapWords gap{to.record + before};
        InterpolateWide(gap.gap + 1, distance - 1, from1, delta1, from2, delta2, distance);
        RoundTies(gap, distance, from1, delta1, 0, ties_);
        RoundTies(gap, distance, from2, delta2, 16, ties_);
        CopyToView(to, before + 1, before + distance);
    }

    static void CopyToView(const Destination &to, int from, int end) {
        if (to.view != nullptr)
            for (int i = from; i < end; ++i)
                to.view[i] = (to.record[i] & to.keep) | to.put;
    }

    TieTable ties_;
    TiePolicies policies_;
};

namespace {

// Rewrites the stretch (before, after) of the gap-filled record from the record `equ` of `length`
// positions: the word before (when before is not -1) and the words up to after, in blocks up to Wide.
template <class Wide>
[[gnu::always_inline]] inline void FillStretch(GapFiller &gaps, const std::uint32_t *equ,
                                               const Destination &to, int length, int before, int after) {
    if (before < 0) {
        if (after >= length)
            to.Fill(0, length, kEmptyWord); // nothing measured: the record stays empty
        else
            to.Fill(0, after, equ[after]); // the start takes the first sample
        return;
    }
    to.Put(before, equ[before]);
    if (after >= length)
        to.Fill(before + 1, length, equ[before]); // the end takes the last one
    else if (after - before > 1)
        gaps.Fill<Wide>(equ, to, before, after);
}

// Fills the gap-filled record `out` at each stretch (ascending), and writes the whole record to the
// view record with the ground substitution on the way: the stretches at the same time, the words
// between them (unchanged) copied. The words of the next stretches in EquRecord are asked for
// ahead: they lie about 100 positions apart, a stride that the processor does not foresee.
template <class Wide>
[[gnu::always_inline]] inline void FillStretchesWith(GapFiller &gaps, const std::uint32_t *equ,
                                                     std::uint32_t *out, int length, const Stretch *stretches,
                                                     int count, std::uint32_t *view, GroundMask ground) {
    constexpr int kAhead = 32;
    const Destination to{out, view, ground.keep, ground.put};
    int copied = 0;
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const Stretch next = stretches[i + kAhead];
            if (next.before >= 0)
                __builtin_prefetch(equ + next.before);
            if (next.after < length)
                __builtin_prefetch(equ + next.after);
        }
        const Stretch s = stretches[i];
        const int begin = std::max(s.before, 0);
        if (begin > copied)
            CopyRun<Wide>(out + copied, view + copied, begin - copied, ground.keep, ground.put);
        FillStretch<Wide>(gaps, equ, to, length, s.before, s.after);
        copied = std::max(copied, std::min(s.after, length));
    }
    if (length > copied)
        CopyRun<Wide>(out + copied, view + copied, length - copied, ground.keep, ground.put);
}

// The same for a record merged into whole phase columns, without a list.
template <class Wide>
[[gnu::always_inline]] inline void
FillColumnsWith(GapFiller &gaps, const std::uint32_t *equ, std::uint32_t *out, int length,
                const PhaseColumns &columns, std::uint32_t *view, GroundMask ground) {
    constexpr int kAhead = 16;
    const Destination to{out, view, ground.keep, ground.put};
    const int blocks = length / kEquPhaseSlots;
    int copied = 0;
    for (int k = 0; k < blocks; ++k) {
        const int base = k * kEquPhaseSlots;
        if (k + kAhead < blocks) {
            __builtin_prefetch(equ + columns.below + base + kAhead * kEquPhaseSlots);
            __builtin_prefetch(equ + columns.above + base + kAhead * kEquPhaseSlots);
        }
        const int q = columns.phase + base;
        if (!columns.alone || k == 0) {
            const int before = std::max(columns.below + base, -1);
            const int begin = std::max(before, 0);
            if (begin > copied)
                CopyRun<Wide>(out + copied, view + copied, begin - copied, ground.keep, ground.put);
            FillStretch<Wide>(gaps, equ, to, length, before, q);
        }
        const int after = std::min(columns.above + base, length);
        FillStretch<Wide>(gaps, equ, to, length, q, after);
        copied = after;
    }
    if (length > copied)
        CopyRun<Wide>(out + copied, view + copied, length - copied, ground.keep, ground.put);
}

// The fillers in blocks of 4, 8 and 16 lanes: the wider ones compiled for the instructions that
// hold them, and chosen when the processor has them.
#define LUMETRACE_FILLERS(Wide, suffix, ...)                                                                 \
    __VA_ARGS__ void FillStretches##suffix(GapFiller &gaps, const std::uint32_t *equ, std::uint32_t *out,    \
                                           int length, const Stretch *stretches, int count,                  \
                                           std::uint32_t *view, GroundMask ground) {                         \
        FillStretchesWith<Wide>(gaps, equ, out, length, stretches, count, view, ground);                     \
    }                                                                                                        \
    __VA_ARGS__ void FillColumns##suffix(GapFiller &gaps, const std::uint32_t *equ, std::uint32_t *out,      \
                                         int length, const PhaseColumns &columns, std::uint32_t *view,       \
                                         GroundMask ground) {                                                \
        FillColumnsWith<Wide>(gaps, equ, out, length, columns, view, ground);                                \
    }

LUMETRACE_FILLERS(Lanes4, 128)
#if defined(__x86_64__) && defined(__GNUC__)
#define LUMETRACE_WIDE_VECTORS 1
LUMETRACE_FILLERS(Lanes8, 256, __attribute__((target("avx2"))))
LUMETRACE_FILLERS(Lanes16, 512, __attribute__((target("avx512f,avx512vl,avx512bw,avx2"))))
#endif
#undef LUMETRACE_FILLERS

// Index of the first empty word of words[i .. n - 1], or n.
int NextEmpty(const std::uint32_t *words, int i, int n) {
    // Runs are often short: look at a few words one by one first.
    for (const int stop = std::min(n, i + 4); i < stop; ++i)
        if (words[i] == kEmptyWord)
            return i;
#ifdef __SSE2__
    const __m128i empty = _mm_set1_epi32(-1);
    for (; i + 4 <= n; i += 4) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + i));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(block, empty)));
        if (mask != 0)
            return i + std::countr_zero(mask) / 4;
    }
#endif
    while (i < n && words[i] != kEmptyWord)
        ++i;
    return i;
}

// Index of the first filled word of words[i .. n - 1], or n.
int NextFilled(const std::uint32_t *words, int i, int n) {
    for (const int stop = std::min(n, i + 4); i < stop; ++i)
        if (words[i] != kEmptyWord)
            return i;
#ifdef __SSE2__
    const __m128i empty = _mm_set1_epi32(-1);
    for (; i + 4 <= n; i += 4) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + i));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(block, empty))) ^ 0xFFFFu;
        if (mask != 0)
            return i + std::countr_zero(mask) / 4;
    }
#endif
    while (i < n && words[i] == kEmptyWord)
        ++i;
    return i;
}

// The gap filling from src into dst over positions 0 .. n - 1: the filled words of src are
// copied, the gaps filled. src and dst may be the same record.
void FillGapsInto(const std::uint32_t *src, std::uint32_t *dst, int n) {
    int i = NextFilled(src, 0, n);
    if (i >= n) {
        if (dst != src)
            std::copy(src, src + std::max(n, 0), dst); // nothing measured: the record stays empty
        return;
    }
    std::fill(dst, dst + i, src[i]); // the gap at the start takes the first sample
    GapFiller gaps;
    for (;;) {
        const int runEnd = NextEmpty(src, i + 1, n);
        if (dst != src) {
            dst[i] = src[i]; // a sparse record's runs are single samples
            if (runEnd - i > 1)
                std::copy(src + i + 1, src + runEnd, dst + i + 1);
        }
        if (runEnd >= n)
            return;
        const int before = runEnd - 1;
        i = NextFilled(src, runEnd, n);
        if (i >= n) {
            std::fill(dst + runEnd, dst + n, src[before]); // the gap at the end takes the last sample
            return;
        }
        gaps.Fill<Lanes4>(src, Destination{dst}, before, i);
    }
}

} // namespace

VectorWidth WidestVectors() {
#ifdef LUMETRACE_WIDE_VECTORS
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw"))
        return VectorWidth::k512;
    if (__builtin_cpu_supports("avx2"))
        return VectorWidth::k256;
#endif
    return VectorWidth::k128;
}

void FillGaps(std::uint32_t *record, int recordLength) {
    FillGapsInto(record, record, recordLength);
}

void BuildEquViewRecord(const std::uint32_t *equ, std::uint32_t *view, int recordLength) {
    FillGapsInto(equ, view, recordLength);
}

StretchFiller::StretchFiller(VectorWidth width)
    : gaps_(std::make_unique<GapFiller>()), stretches_(FillStretches128), columns_(FillColumns128) {
#ifdef LUMETRACE_WIDE_VECTORS
    width = std::min(width, WidestVectors());
    if (width == VectorWidth::k512) {
        stretches_ = FillStretches512;
        columns_ = FillColumns512;
    } else if (width == VectorWidth::k256) {
        stretches_ = FillStretches256;
        columns_ = FillColumns256;
    }
#else
    (void)width;
#endif
}

StretchFiller::~StretchFiller() = default;

void StretchFiller::FillStretches(const std::uint32_t *sparse, std::uint32_t *filled, int length,
                                  std::span<const Stretch> stretches, std::uint32_t *view,
                                  const GroundMask &ground) {
    stretches_(*gaps_, sparse, filled, length, stretches.data(), static_cast<int>(stretches.size()), view,
               ground);
}

void StretchFiller::FillColumns(const std::uint32_t *sparse, std::uint32_t *filled, int length,
                                const PhaseColumns &columns, std::uint32_t *view, const GroundMask &ground) {
    columns_(*gaps_, sparse, filled, length, columns, view, ground);
}

} // namespace lumetrace::acquisition
