#include "RecordProcessing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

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

// Where the running value of a gap stays in the binade [2^E, 2^(E+1)) of its first code up to the
// last tie, every addition adds the same increment c: the step rounded to the binade's grid, the
// even way when it lies halfway (the first code, an integer, is an even multiple of the grid). The
// running value after j additions is then from + j x c exactly, against the exact value from + j x
// delta / distance, so its error has the sign of c - |delta| / distance at every tie (turned over
// for a falling channel). Returns that sign as -1, 0 or 1 for the running value, or
// kCrossesBinade when the value leaves the binade or starts at 0.
int InBinadeErrorSign(int from, int delta, int distance, int lastTie, const RunningValue::Step &step) {
    if (from <= 0)
        return kCrossesBinade;
    const int exponent = std::bit_width(static_cast<unsigned>(from)) - 1;
    const auto magnitude = static_cast<std::int64_t>(delta < 0 ? -delta : delta);
    // The exact value one addition past the last tie stays at least 1 / distance inside the
    // binade; the running value is far closer than that to the exact one.
    const std::int64_t start = std::int64_t{from} * distance;
    const std::int64_t travel = (lastTie + 1) * magnitude;
    if (delta > 0 ? start + travel > (std::int64_t{2} << exponent) * distance - 1
                  : start - travel < (std::int64_t{1} << exponent) * distance + 1)
        return kCrossesBinade;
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
    return delta > 0 ? sign : -sign;
}

// Rewrites the code of one channel at the positions of a gap where the exact value is a half code
// with what the running value rounds to there. gap[0] is the word before the gap, gap[distance]
// the word after it. The ties lie where j x delta / distance is half an odd number: they exist
// when distance holds more factors of two than delta, and then lie at the odd multiples of p / 2,
// p = distance / gcd(delta, distance).
void RoundTies(std::uint32_t *gap, int distance, int from, int delta, int shift, TieTable &ties) {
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
            gap[j] = (gap[j] & keep) | static_cast<std::uint32_t>(below + (below & 1)) << shift;
        return;
    }
    if (distance <= kShortGap) {
        // A few positions (between the samples of many merged phases): summing them as they
        // stand costs less than finding the ties.
        const long double step = delta / static_cast<long double>(distance);
        long double value = from;
        for (int j = 1; j < distance; ++j) {
            value += step;
            gap[j] = (gap[j] & keep) | static_cast<std::uint32_t>(RoundToNearest(value)) << shift;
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
            gap[j] = (gap[j] & keep) | static_cast<std::uint32_t>(code) << shift;
        }
        return;
    }
    RunningValue running(from, delta < 0, entry.step);
    for (int j = entry.period / 2; j < distance; j += entry.period) {
        const int code = running.CodeAt(j);
        gap[j] = (gap[j] & keep) | static_cast<std::uint32_t>(code) << shift;
    }
}

// Fixed-point interpolation. With F fraction bits and the step truncated to F bits, position j is
// off by less than j / 2^F, which stays below 1 / (2 x distance) while 2 x distance^2 <= 2^F; the
// integer part of value + 1/2 is then the exact rounding wherever the exact value is not a half
// code. 21 bits cover the gaps up to 1024 positions in 32-bit lanes (the usual ones: 100 positions
// between the samples of one record), 43 bits every gap in 64-bit arithmetic.
constexpr int kNarrowFracBits = 21;
constexpr int kNarrowMaxDistance = 1024;
constexpr int kWideFracBits = 43;

// Four 32-bit lanes; unsigned, so the increment after the last block may wrap harmlessly.
using Lanes = std::uint32_t __attribute__((vector_size(16)));

constexpr Lanes Broadcast(std::uint32_t x) {
    return Lanes{x, x, x, x};
}

// floor(2^53 / distance) for every narrow distance.
constexpr auto kNarrowReciprocals = [] {
    std::array<std::int64_t, kNarrowMaxDistance + 1> reciprocals{};
    for (int d = 1; d <= kNarrowMaxDistance; ++d)
        reciprocals[static_cast<std::size_t>(d)] = (std::int64_t{1} << (kNarrowFracBits + 32)) / d;
    return reciprocals;
}();

// delta x 2^21 / distance within one unit, from floor(2^53 / distance) without a division per gap.
std::int32_t NarrowStep(int delta, std::int64_t reciprocal) {
    return static_cast<std::int32_t>((delta * reciprocal) >> 32);
}

void InterpolateNarrow(std::uint32_t *out, int count, int from1, int delta1, int from2, int delta2,
                       std::int64_t reciprocal) {
    constexpr int F = kNarrowFracBits;
    // The values stay within 0 .. 1023.5 x 2^21 < 2^31 at every position of the gap; the steps
    // are negative for a falling channel and wrap in unsigned arithmetic.
    const auto step1 = static_cast<std::uint32_t>(NarrowStep(delta1, reciprocal));
    const auto step2 = static_cast<std::uint32_t>(NarrowStep(delta2, reciprocal));
    const std::uint32_t first1 = (static_cast<std::uint32_t>(from1) << F) + (1u << (F - 1)) + step1;
    const std::uint32_t first2 = (static_cast<std::uint32_t>(from2) << F) + (1u << (F - 1)) + step2;
    int j = 0;
    if (count >= 4) {
        Lanes value1 = {first1, first1 + step1, first1 + 2 * step1, first1 + 3 * step1};
        Lanes value2 = {first2, first2 + step2, first2 + 2 * step2, first2 + 3 * step2};
        const Lanes stride1 = Broadcast(4 * step1);
        const Lanes stride2 = Broadcast(4 * step2);
        for (; j + 4 <= count; j += 4) {
            const Lanes words = (value1 >> F) | ((value2 >> (F - 16)) & 0x03FF0000u);
            std::memcpy(out + j, &words, sizeof words);
            value1 += stride1;
            value2 += stride2;
        }
    }
    for (; j < count; ++j) {
        const std::uint32_t value1 = first1 + static_cast<std::uint32_t>(j) * step1;
        const std::uint32_t value2 = first2 + static_cast<std::uint32_t>(j) * step2;
        out[j] = (value2 >> F) << 16 | (value1 >> F);
    }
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

// Fills the gaps of one record: keeps what the gaps of one distance share.
class GapFiller {
public:
    // Fills dst[before + 1 .. after - 1] between the filled words src[before] and src[after].
    void Fill(const std::uint32_t *src, std::uint32_t *dst, int before, int after) {
        const int distance = after - before;
        const std::uint32_t from = src[before];
        const std::uint32_t to = src[after];
        const int from1 = Ch1Code(from);
        const int from2 = Ch2Code(from);
        const int delta1 = Ch1Code(to) - from1;
        const int delta2 = Ch2Code(to) - from2;
        if (distance <= kNarrowMaxDistance) {
            InterpolateNarrow(dst + before + 1, distance - 1, from1, delta1, from2, delta2,
                              kNarrowReciprocals[static_cast<std::size_t>(distance)]);
        } else {
            InterpolateWide(dst + before + 1, distance - 1, from1, delta1, from2, delta2, distance);
        }
        RoundTies(dst + before, distance, from1, delta1, 0, ties_);
        RoundTies(dst + before, distance, from2, delta2, 16, ties_);
    }

private:
    TieTable ties_;
};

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
        gaps.Fill(src, dst, before, i);
    }
}

} // namespace

void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength) {
    if (recordLength > 0)
        std::memcpy(view, raw, static_cast<std::size_t>(recordLength) * sizeof(std::uint32_t));
}

void MergeEquRecord(const std::uint32_t *raw, std::uint32_t *equ, int trigPosition, int recordLength,
                    int phase) {
    phase = std::clamp(phase, 0, kEquPhaseSlots - 1);
    trigPosition = std::clamp(trigPosition, 0, kMaxRecordLength);
    const int start = trigPosition - trigPosition / kEquPhaseSlots;
    int count = std::clamp(recordLength, 0, kMaxRecordLength) / kEquPhaseSlots;
    assert(count == 0 || phase + kEquPhaseSlots * (count - 1) < kMaxRecordLength);
    // Never read past the raw buffer, whatever the trigger position.
    count = std::min(count, static_cast<int>(kRecordBufferWords) - start);
    std::uint32_t *out = equ + phase;
    for (int k = 0; k < count; ++k)
        out[k * kEquPhaseSlots] = raw[start + k];
}

void FillGaps(std::uint32_t *record, int recordLength) {
    FillGapsInto(record, record, recordLength);
}

void BuildEquViewRecord(const std::uint32_t *equ, std::uint32_t *view, int recordLength) {
    FillGapsInto(equ, view, recordLength);
}

void ApplyGround(std::uint32_t *record, int n, bool ch1Grounded, int g1, bool ch2Grounded, int g2) {
    std::uint32_t keep = 0xFFFFFFFFu;
    std::uint32_t put = 0;
    if (ch1Grounded) {
        keep &= 0xFFFF0000u;
        put |= static_cast<std::uint32_t>(g1) & 0xFFFFu;
    }
    if (ch2Grounded) {
        keep &= 0x0000FFFFu;
        put |= (static_cast<std::uint32_t>(g2) & 0xFFFFu) << 16;
    }
    if (keep == 0xFFFFFFFFu || n <= 0)
        return;
    if (keep == 0) {
        std::fill_n(record, n, put);
        return;
    }
    for (int i = 0; i < n; ++i)
        record[i] = (record[i] & keep) | put;
}

} // namespace lumetrace::acquisition
