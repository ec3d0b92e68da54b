#include "acquisition/RecordProcessing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumetrace::acquisition {

namespace {

constexpr int kEquPhaseSlots = 100;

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

static_assert(std::numeric_limits<long double>::digits == 64,
              "the gap filling sums in 80-bit floating point");

// The 80-bit running value of one channel across a gap, advanced to the positions asked for.
//
// Summing j steps one at a time would cost an addition per position. Instead the sum is advanced
// in strides: while a value v and the exact v + step both lie in one binade [2^E, 2^(E+1)), the
// addition rounds to that binade's grid g = 2^(E-63), so it adds the step rounded to a multiple of
// g. That increment is the same for every such addition; only a step lying exactly halfway
// between two multiples of g goes to whichever sum is an even multiple, and once the sum is even
// every later addition takes the same increment. So from an even sum (or for a step that is not
// halfway) k additions inside the binade add k times one increment to the 64-bit significand. The
// additions that leave a binade are made by the floating-point unit itself.
class RunningValue {
public:
    // The step's magnitude as significand x 2^(exponent - 63), as the 80-bit division
    // (code after - code before) / distance gives it.
    struct Step {
        std::uint64_t significand = 0;
        int exponent = 0;
    };

    static Step StepOf(int delta, int distance) {
        Step step;
        Split(std::fabs(static_cast<long double>(delta) / static_cast<long double>(distance)),
              step.significand, step.exponent);
        return step;
    }

    RunningValue(int from, bool descending, const Step &step)
        : stepSignificand_(step.significand), stepExponent_(step.exponent), descending_(descending) {
        if (from > 0) {
            exponent_ = std::bit_width(static_cast<unsigned>(from)) - 1;
            significand_ = static_cast<std::uint64_t>(from) << (63 - exponent_);
        }
    }

    // The value after j additions (j never decreases from one call to the next), rounded to the
    // nearest code, halves to even.
    int CodeAt(int j) {
        while (j_ < j) {
            if (!Stride(j - j_)) {
                const long double step = Join(stepSignificand_, stepExponent_);
                Load(Value() + (descending_ ? -step : step));
                ++j_;
            }
        }
        return Rounded();
    }

private:
    static constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;

    // A positive normal value as significand x 2^(exponent - 63), the significand in [2^63, 2^64).
    static bool Split(long double value, std::uint64_t &significand, int &exponent) {
        if (!(value > 0.0L))
            return false;
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &value, sizeof bytes);
        std::memcpy(&significand, bytes, sizeof significand);
        exponent = ((bytes[9] & 0x7F) << 8 | bytes[8]) - 16383;
        return (significand & kLeadingBit) != 0;
    }

    void Load(long double value) {
        if (!Split(value, significand_, exponent_)) {
            significand_ = 0; // zero: no binade to stride in
            exponent_ = 0;
        }
    }

    long double Value() const { return significand_ == 0 ? 0.0L : Join(significand_, exponent_); }

    static long double Join(std::uint64_t significand, int exponent) {
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &significand, sizeof significand);
        const auto biased = static_cast<unsigned>(exponent + 16383);
        bytes[8] = static_cast<unsigned char>(biased & 0xFF);
        bytes[9] = static_cast<unsigned char>(biased >> 8);
        long double value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    int Rounded() const {
        if (significand_ == 0 || exponent_ < -1)
            return 0;
        if (exponent_ == -1) // [0.5, 1): exactly one half goes to 0
            return significand_ == kLeadingBit ? 0 : 1;
        const int fractionBits = 63 - exponent_; // exponent_ stays below 11
        const std::uint64_t half = std::uint64_t{1} << (fractionBits - 1);
        const std::uint64_t fraction = significand_ & ((half << 1) - 1);
        auto code = static_cast<int>(significand_ >> fractionBits);
        if (fraction > half || (fraction == half && (code & 1)))
            ++code;
        return code;
    }

    // Takes up to `limit` additions inside the binade of the value at once. False when not even
    // the next addition stays inside it, or when the sum must first become even.
    bool Stride(int limit) {
        if (significand_ == 0)
            return false;
        // The step in grid units: whole + a fraction, compared with one half.
        const int shift = exponent_ - stepExponent_;
        if (shift < 1)
            return false; // the step reaches the next binade by itself
        std::uint64_t whole = 0;
        int fractionVsHalf = 1; // -1 below, 0 exactly, 1 above one half
        bool fraction = true;
        if (shift < 64) {
            whole = stepSignificand_ >> shift;
            const std::uint64_t rest = stepSignificand_ & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            fractionVsHalf = rest < half ? -1 : rest == half ? 0 : 1;
            fraction = rest != 0;
        } else if (shift == 64) {
            fractionVsHalf = stepSignificand_ == kLeadingBit ? 0 : 1;
        } else {
            fractionVsHalf = -1;
        }
        std::uint64_t increment = whole + (fractionVsHalf > 0 ? 1 : 0);
        if (fractionVsHalf == 0) {
            if (significand_ & 1)
                return false; // this addition is rounded to the even sum on its own
            increment = whole + (whole & 1);
        }
        const auto wanted = static_cast<std::uint64_t>(limit);
        if (increment == 0) {
            j_ += limit; // the additions leave the value as it is
            return true;
        }
        // Additions whose exact sum stays below 2^(E+1) (at or above 2^E when falling) and whose
        // rounded sum stays in the significand. Rising: k additions need
        // (k - 1) x increment + whole <= room and k x increment <= room; the second implies the
        // first. Falling: k additions need (k - 1) x increment + whole + (fraction ? 1 : 0) <= above.
        std::uint64_t strides;
        if (!descending_) {
            const std::uint64_t room = ~significand_; // 2^64 - 1 - significand
            std::uint64_t product;
            if (!__builtin_mul_overflow(wanted, increment, &product) && product <= room)
                strides = wanted;
            else
                strides = room / increment;
        } else {
            const std::uint64_t need = whole + (fraction ? 1 : 0);
            const std::uint64_t above = significand_ - kLeadingBit;
            if (need > above)
                return false;
            std::uint64_t product;
            if (!__builtin_mul_overflow(wanted - 1, increment, &product) && product <= above - need)
                strides = wanted;
            else
                strides = (above - need) / increment + 1;
        }
        if (strides == 0)
            return false;
        const std::uint64_t advance = strides * increment;
        significand_ = descending_ ? significand_ - advance : significand_ + advance;
        j_ += static_cast<int>(strides);
        return true;
    }

    std::uint64_t stepSignificand_;
    int stepExponent_;
    bool descending_;
    std::uint64_t significand_ = 0; // 0 for the value zero
    int exponent_ = 0;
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
    // The step in grid units g = 2^(exponent - 63): whole + rest / 2^shift.
    const int shift = exponent - step.exponent;
    if (shift < 1)
        return kCrossesBinade;
    int sign;
    if (shift < 64) {
        const std::uint64_t rest = step.significand & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        const std::uint64_t whole = step.significand >> shift;
        sign = rest > half ? 1 : rest < half ? (rest == 0 ? 0 : -1) : ((whole & 1) ? 1 : -1);
    } else {
        // Less than one grid step: above one half only when just below it (shift 64); exactly one
        // half rounds to the even sum, down.
        sign = shift == 64 && step.significand != (std::uint64_t{1} << 63) ? 1 : -1;
    }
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
        words = (value1 >> F) | ((value2 >> (F - 16)) & 0x03FF0000u);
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
    static constexpr std::uint16_t kUpInBinade = 0x03FF; // bit E: the ties go up in binade E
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
        for (int exponent = 0; exponent < 10; ++exponent) { // the binades of the codes 1 .. 1023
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

// The ground substitution as a mask: a word becomes (word & keep) | put.
struct GroundMask {
    std::uint32_t keep = 0xFFFFFFFFu;
    std::uint32_t put = 0;
};

GroundMask MaskOf(bool ch1Grounded, int g1, bool ch2Grounded, int g2) {
    GroundMask mask;
    if (ch1Grounded) {
        mask.keep &= 0xFFFF0000u;
        mask.put |= static_cast<std::uint32_t>(g1) & 0xFFFFu;
    }
    if (ch2Grounded) {
        mask.keep &= 0x0000FFFFu;
        mask.put |= (static_cast<std::uint32_t>(g2) & 0xFFFFu) << 16;
    }
    return mask;
}

// dst[0 .. n - 1] <- src[0 .. n - 1] with the ground substitution.
// The record and its copy never overlap; saying so lets the loop run in vector registers.
inline void CopyWithGround(const std::uint32_t *__restrict src, std::uint32_t *__restrict dst, int n,
                           const GroundMask &mask) {
    if (n <= 0)
        return;
    const std::size_t count = static_cast<std::size_t>(n);
    if (mask.keep == 0xFFFFFFFFu) {
        std::memcpy(dst, src, count * sizeof(std::uint32_t));
    } else if (mask.keep == 0) {
        std::fill_n(dst, count, mask.put);
    } else {
        const std::uint32_t keep = mask.keep;
        const std::uint32_t put = mask.put;
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = (src[i] & keep) | put;
    }
}

void CopyWithGround(const std::uint32_t *src, std::uint32_t *dst, int n, const GroundCodes &ground) {
    CopyWithGround(src, dst, n, MaskOf(ground.ch1Grounded, ground.g1, ground.ch2Grounded, ground.g2));
}

constexpr int kEvenOnTheWay = 32;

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

// What is rewritten of a gap-filled record: the word `before` (when it is not -1) and the words
// up to `after`, which are filled from EquRecord's words before and after. Before -1 is the start
// of the record, after the record length its end.
struct Stretch {
    int before;
    int after;
};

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

// The same for a record merged into whole columns, without a list: in sample interval k the phase's
// word sits at phase + 100 k, the nearest filled columns at below + 100 k and above + 100 k (below
// may be negative and above 100 or more: the columns of the intervals before and after). Alone in
// the record, the phase's words are each other's neighbours and each gap is filled once.
struct Columns {
    int phase;
    int below;
    int above;
    bool alone;
};

template <class Wide>
[[gnu::always_inline]] inline void FillColumnsWith(GapFiller &gaps, const std::uint32_t *equ,
                                                   std::uint32_t *out, int length, const Columns &columns,
                                                   std::uint32_t *view, GroundMask ground) {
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
struct Fillers {
    void (*stretches)(GapFiller &, const std::uint32_t *, std::uint32_t *, int, const Stretch *, int,
                      std::uint32_t *, GroundMask);
    void (*columns)(GapFiller &, const std::uint32_t *, std::uint32_t *, int, const Columns &,
                    std::uint32_t *, GroundMask);
};

#define LUMETRACE_FILLERS(Wide, suffix, ...)                                                                 \
    __VA_ARGS__ void FillStretches##suffix(GapFiller &gaps, const std::uint32_t *equ, std::uint32_t *out,    \
                                           int length, const Stretch *stretches, int count,                  \
                                           std::uint32_t *view, GroundMask ground) {                         \
        FillStretchesWith<Wide>(gaps, equ, out, length, stretches, count, view, ground);                     \
    }                                                                                                        \
    __VA_ARGS__ void FillColumns##suffix(GapFiller &gaps, const std::uint32_t *equ, std::uint32_t *out,      \
                                         int length, const Columns &columns, std::uint32_t *view,            \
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

// One bit per position of a record, set where the word is filled: finds the neighbours of a
// position without reading the words in between.
class FilledPositions {
public:
    // Positions 0 .. n - 1 empty (and the rest of the last 64 with them).
    void Clear(int n) { std::fill_n(bits_.begin(), WordsFor(n), std::uint64_t{0}); }

    bool Test(int i) const { return (bits_[static_cast<std::size_t>(i >> 6)] >> (i & 63)) & 1; }

    void Set(int i, bool filled) {
        const std::uint64_t bit = std::uint64_t{1} << (i & 63);
        std::uint64_t &word = bits_[static_cast<std::size_t>(i >> 6)];
        word = filled ? word | bit : word & ~bit;
    }

    // Positions 0 .. n - 1 as the record has them.
    void Read(const std::uint32_t *record, int n) {
        Clear(n);
        int i = 0;
#ifdef __SSE2__
        const __m128i empty = _mm_set1_epi32(-1);
        for (; i + 4 <= n; i += 4) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(record + i));
            const auto emptyLanes =
                static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(block, empty))));
            bits_[static_cast<std::size_t>(i >> 6)] |= (emptyLanes ^ 0xFu) << (i & 63);
        }
#endif
        for (; i < n; ++i)
            if (record[i] != kEmptyWord)
                Set(i, true);
    }

    // The first filled position of i .. n - 1, or n.
    int Next(int i, int n) const {
        return Find(i, n, 0);
    }
    // The first empty position of i .. n - 1, or n.
    int NextEmpty(int i, int n) const {
        return Find(i, n, ~std::uint64_t{0});
    }

    // The last filled position of 0 .. i, or -1.
    int Previous(int i) const {
        if (i < 0)
            return -1;
        auto w = static_cast<std::size_t>(i >> 6);
        std::uint64_t word = bits_[w] & (~std::uint64_t{0} >> (63 - (i & 63)));
        while (word == 0) {
            if (w == 0)
                return -1;
            word = bits_[--w];
        }
        return static_cast<int>(w * 64) + 63 - std::countl_zero(word);
    }

private:
    static std::size_t WordsFor(int n) {
        return (static_cast<std::size_t>(std::max(n, 0)) + 63) / 64;
    }

    int Find(int i, int n, std::uint64_t flip) const {
        if (i >= n)
            return n;
        auto w = static_cast<std::size_t>(i >> 6);
        std::uint64_t word = (bits_[w] ^ flip) & (~std::uint64_t{0} << (i & 63));
        while (word == 0) {
            if (++w >= WordsFor(n))
                return n;
            word = bits_[w] ^ flip;
        }
        return std::min(static_cast<int>(w * 64) + std::countr_zero(word), n);
    }

    std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(WordsFor(kMaxRecordLength));
};

struct MergeRange {
    int phase;
    int start; // the first raw sample
    int count;
};

// The arithmetic of MergeEquRecord.
MergeRange MergeRangeOf(int trigPosition, int recordLength, int phase) {
    MergeRange range;
    range.phase = std::clamp(phase, 0, kEquPhaseSlots - 1);
    trigPosition = std::clamp(trigPosition, 0, kMaxRecordLength);
    range.start = trigPosition - trigPosition / kEquPhaseSlots;
    const int count = std::clamp(recordLength, 0, kMaxRecordLength) / kEquPhaseSlots;
    assert(count == 0 || range.phase + kEquPhaseSlots * (count - 1) < kMaxRecordLength);
    // Never read past the raw buffer, whatever the trigger position.
    range.count = std::min(count, static_cast<int>(kRecordBufferWords) - range.start);
    return range;
}

Fillers FillersFor(VectorWidth width) {
#ifdef LUMETRACE_WIDE_VECTORS
    if (width == VectorWidth::k512)
        return {FillStretches512, FillColumns512};
    if (width == VectorWidth::k256)
        return {FillStretches256, FillColumns256};
#endif
    (void)width;
    return {FillStretches128, FillColumns128};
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

struct EquViewBuilder::State {
    explicit State(VectorWidth width) : fillers(FillersFor(width)) {
        stretches.reserve(2 * changed.size() + 2);
    }

    Fillers fillers;
    std::vector<std::uint32_t> filled = std::vector<std::uint32_t>(kRecordBufferWords, kEmptyWord);
    std::vector<int> changed = std::vector<int>(kMaxRecordLength / kEquPhaseSlots);
    std::vector<Stretch> stretches;
    GapFiller gaps;
    int length = 0;
    bool current = false;     // filled (and columns or positions) belong to EquRecord as of `writes`
    std::uint64_t writes = 0; // EquRecord's write count then

    // While every merged record was whole (length a multiple of 100, no empty word), the filled
    // words of EquRecord are exactly whole phase columns: position i is filled when column i mod
    // 100 is. The stretches of a record then follow from the columns beside its phase. Otherwise
    // `positions` tells the filled words one by one.
    bool regular = false;
    std::array<bool, kEquPhaseSlots> columns{};
    FilledPositions positions;

    // Every stretch of the record: the runs of filled words and the gaps between them.
    void ListAll() {
        stretches.clear();
        int i = positions.Next(0, length);
        stretches.push_back({-1, i});
        while (i < length) {
            const int runEnd = positions.NextEmpty(i + 1, length);
            for (; i < runEnd - 1; ++i)
                stretches.push_back({i, i + 1});
            const int next = positions.Next(runEnd, length);
            stretches.push_back({runEnd - 1, next});
            i = next;
        }
    }

    // The stretches next to the changed positions (ascending): for a filled word the gaps on either
    // side, for an emptied one the gap that now spans it. A stretch is known by the filled word
    // before it, and each is listed once.
    void ListChanged(int changes) {
        stretches.clear();
        int done = -2;
        for (int c = 0; c < changes; ++c) {
            const int q = changed[static_cast<std::size_t>(c)];
            const int before = positions.Previous(q - 1);
            if (positions.Test(q)) {
                if (before != done)
                    stretches.push_back({before, q});
                stretches.push_back({q, positions.Next(q + 1, length)});
                done = q;
            } else if (before != done) {
                stretches.push_back({before, positions.Next(q + 1, length)});
                done = before;
            }
        }
    }

    // Where the stretches of a whole record merged at `phase` into whole columns lie: between the
    // phase's words and the nearest filled columns on either side, the same in every sample
    // interval.
    Columns ColumnsBeside(int phase) const {
        int below = -1;
        int above = -1;
        int lowest = -1;
        int highest = -1;
        for (int c = 0; c < kEquPhaseSlots; ++c) {
            if (!columns[static_cast<std::size_t>(c)] || c == phase)
                continue;
            if (lowest < 0)
                lowest = c;
            highest = c;
            if (c < phase)
                below = c;
            else if (above < 0)
                above = c;
        }
        if (lowest < 0)
            return {phase, phase - kEquPhaseSlots, phase + kEquPhaseSlots, true};
        return {phase, below >= 0 ? below : highest - kEquPhaseSlots,
                above >= 0 ? above : lowest + kEquPhaseSlots, false};
    }
};

EquViewBuilder::EquViewBuilder(VectorWidth width)
    : state_(std::make_unique<State>(std::min(width, WidestVectors()))) {}
EquViewBuilder::~EquViewBuilder() = default;

void EquViewBuilder::Merge(const std::uint32_t *raw, int trigPosition, int recordLength, int phase,
                           std::uint32_t *view, const GroundCodes &ground) {
    State &s = *state_;
    std::uint32_t *equ = EquRecord();
    const int length = std::clamp(recordLength, 0, kMaxRecordLength);
    const EquRecordWrites writes = EquRecordWriteCount();
    const bool incremental = s.current && writes.count == s.writes && length == s.length;
    const bool fromEmpty = !incremental && writes.Empty();
    s.current = false;
    s.length = length;
    if (fromEmpty) {
        s.regular = length % kEquPhaseSlots == 0;
        s.columns.fill(false);
        if (!s.regular)
            s.positions.Clear(length);
    } else if (!incremental) {
        s.regular = false;
    }

    // MergeEquRecord, noting the positions that change, or in whole columns whether the record
    // was whole.
    const MergeRange range = MergeRangeOf(trigPosition, recordLength, phase);
    constexpr int kAhead = 64; // words 100 positions apart: asked for ahead
    int changes = 0;
    bool whole = range.count == length / kEquPhaseSlots;
    for (int k = 0; k < range.count; ++k) {
        const int q = range.phase + k * kEquPhaseSlots;
        if (k + kAhead < range.count)
            __builtin_prefetch(equ + q + kAhead * kEquPhaseSlots, 1);
        const std::uint32_t word = raw[range.start + k];
        whole &= word != kEmptyWord;
        if (equ[q] == word)
            continue;
        equ[q] = word;
        if (q >= length)
            continue; // (no merged position reaches the record length)
        if (!s.regular)
            s.positions.Set(q, word != kEmptyWord);
        s.changed[static_cast<std::size_t>(changes++)] = q;
    }
    if (range.count > 0)
        NoteRecordWrite(equ + range.phase, static_cast<std::size_t>(kEquPhaseSlots * (range.count - 1) + 1));
    s.writes = EquRecordWriteCount().count;

    const GroundMask mask = MaskOf(ground.ch1Grounded, ground.g1, ground.ch2Grounded, ground.g2);
    if (s.regular && whole) {
        const Columns beside = s.ColumnsBeside(range.phase);
        s.columns[static_cast<std::size_t>(range.phase)] = true;
        s.fillers.columns(s.gaps, equ, s.filled.data(), length, beside, view, mask);
    } else {
        if (s.regular) {
            // A record with an empty word (or cut short): the columns no longer tell the filled
            // words, which are read once from EquRecord.
            s.regular = false;
            s.positions.Read(equ, length);
        } else if (!incremental && !fromEmpty) {
            s.positions.Read(equ, length);
        }
        if (incremental)
            s.ListChanged(changes);
        else
            s.ListAll();
        s.fillers.stretches(s.gaps, equ, s.filled.data(), length, s.stretches.data(),
                            static_cast<int>(s.stretches.size()), view, mask);
    }
    s.current = true;
}

const std::uint32_t *EquViewBuilder::Filled() const {
    return state_->filled.data();
}

int EquViewBuilder::RecordLength() const {
    return state_->length;
}

EquViewBuilder &EquView() {
    static EquViewBuilder builder;
    return builder;
}

void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength) {
    if (recordLength > 0)
        std::memcpy(view, raw, static_cast<std::size_t>(recordLength) * sizeof(std::uint32_t));
}

void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength,
                        const GroundCodes &ground) {
    CopyWithGround(raw, view, recordLength, ground);
}

void MergeEquRecord(const std::uint32_t *raw, std::uint32_t *equ, int trigPosition, int recordLength,
                    int phase) {
    const MergeRange range = MergeRangeOf(trigPosition, recordLength, phase);
    std::uint32_t *out = equ + range.phase;
    for (int k = 0; k < range.count; ++k)
        out[k * kEquPhaseSlots] = raw[range.start + k];
    if (range.count > 0)
        NoteRecordWrite(out, static_cast<std::size_t>(kEquPhaseSlots * (range.count - 1) + 1));
}

void FillGaps(std::uint32_t *record, int recordLength) {
    FillGapsInto(record, record, recordLength);
}

void BuildEquViewRecord(const std::uint32_t *equ, std::uint32_t *view, int recordLength) {
    FillGapsInto(equ, view, recordLength);
}

void ApplyGround(std::uint32_t *record, int n, bool ch1Grounded, int g1, bool ch2Grounded, int g2) {
    const GroundMask mask = MaskOf(ch1Grounded, g1, ch2Grounded, g2);
    if (mask.keep == 0xFFFFFFFFu || n <= 0)
        return;
    if (mask.keep == 0) {
        std::fill_n(record, n, mask.put);
        return;
    }
    for (int i = 0; i < n; ++i)
        record[i] = (record[i] & mask.keep) | mask.put;
}

} // namespace lumetrace::acquisition
