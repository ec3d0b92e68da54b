// Exact 80-bit stepping: a value advanced by one step added again and again, every sum rounded as
// the 80-bit extended addition rounds it (to 64 significant bits, to nearest, ties to even), but
// worked out in integers many additions at a time. The gap filling (its running values across a
// gap) and the column walk of the display (its running pixel fraction) both must reproduce such
// sums bit for bit, and both would cost a dependent chain of 80-bit additions done one by one.
//
// A positive normal value is significand x 2^(exponent - 63), the significand in [2^63, 2^64).
// While a value v and the exact v + s both lie in one binade [2^E, 2^(E+1)), the addition rounds
// to that binade's grid g = 2^(E - 63), so it adds the step rounded to a multiple of g (GridStep).
// That increment is the same for every such addition; only a step lying exactly halfway between
// two multiples of g goes to whichever sum is an even multiple, and once the sum is even every
// later addition takes the same increment. So k additions inside a binade add k times one
// increment to the 64-bit significand (ExtendedRun); the additions that leave a binade are made by
// the floating-point unit itself.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lumetrace::acquisition {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the stepping reproduces the 80-bit extended type");

inline constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;

// A positive normal 80-bit value: significand x 2^(exponent - 63), the leading bit set.
struct ExtendedParts {
    std::uint64_t significand = 0;
    int exponent = 0;
};

// The parts of a positive normal value; false, with parts left as they are, for zero, negative,
// subnormal, infinite and NaN values.
inline bool SplitExtended(long double value, ExtendedParts &parts) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    std::uint64_t significand = 0;
    std::uint16_t signExponent = 0;
    std::memcpy(&significand, bytes, sizeof significand);
    std::memcpy(&signExponent, bytes + sizeof significand, sizeof signExponent);
    const int biased = signExponent & 0x7FFF;
    if ((signExponent & 0x8000) != 0 || biased == 0 || biased == 0x7FFF || (significand & kLeadingBit) == 0)
        return false;
    parts = {significand, biased - 16383};
    return true;
}

// The parts of a positive whole number below 2^63.
constexpr ExtendedParts WholeParts(std::uint64_t whole) {
    const int exponent = std::bit_width(whole) - 1;
    return {whole << (63 - exponent), exponent};
}

// The positive value of the given parts (the leading bit set, the exponent in the normal range).
inline long double JoinExtended(std::uint64_t significand, int exponent) {
    unsigned char bytes[sizeof(long double)] = {};
    const auto signExponent = static_cast<std::uint16_t>(exponent + 16383);
    std::memcpy(bytes, &significand, sizeof significand);
    std::memcpy(bytes + sizeof significand, &signExponent, sizeof signExponent);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
inline long double JoinExtended(const ExtendedParts &parts) {
    return JoinExtended(parts.significand, parts.exponent);
}

// A step s = significand x 2^(e - 63) measured on the grid g = 2^(e - 63 + shift) of the binade
// `shift` binades above the step's own: s / g = whole + a fraction.
struct GridStep {
    std::uint64_t whole = 0;
    int fractionVsHalf = -1; // the fraction against one half: -1 below, 0 exactly, 1 above
    bool exact = true;       // no fraction at all

    // What an addition inside the binade adds, in grid units, unless the fraction is exactly one
    // half (Tie), where the sum goes to the even multiple of the grid.
    std::uint64_t Rounded() const { return whole + (fractionVsHalf > 0 ? 1 : 0); }
    bool Tie() const { return fractionVsHalf == 0; }
    // At a tie, what an addition to an even multiple of the grid adds: whichever of whole and
    // whole + 1 is even, so the sum stays even.
    std::uint64_t EvenRounded() const { return whole + (whole & 1); }
};

constexpr GridStep StepOnGrid(std::uint64_t significand, int shift) {
    GridStep step;
    if (shift == 0) {
        step.whole = significand;
    } else if (shift < 64) {
        const std::uint64_t rest = significand & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        step.whole = significand >> shift;
        step.fractionVsHalf = rest < half ? -1 : rest == half ? 0 : 1;
        step.exact = rest == 0;
    } else {
        // Less than one grid unit: one half is 2^63 units of the significand at shift 64 and more
        // than any significand beyond.
        step.fractionVsHalf = shift > 64 || significand < kLeadingBit ? -1
                              : significand == kLeadingBit            ? 0
                                                                      : 1;
        step.exact = significand == 0;
    }
    return step;
}

// How many of at most `limit` additions of `increment` (not 0) to a 64-bit significand keep it below
// 2^64.
inline std::uint64_t AdditionsBelowCarry(std::uint64_t significand, std::uint64_t increment,
                                         std::uint64_t limit) {
    const std::uint64_t room = ~significand; // 2^64 - 1 - significand
    std::uint64_t product;
    if (!__builtin_mul_overflow(limit, increment, &product) && product <= room)
        return limit;
    return room / increment;
}

// The running sum value + s + s + ... of a positive step s (value - s - s - ... when descending),
// every sum rounded as the 80-bit addition rounds it, advanced by any number of additions at once.
class ExtendedRun {
public:
    // step: the parts of s, a positive normal value.
    ExtendedRun(long double value, const ExtendedParts &step, bool descending = false);
    // From a positive normal value given by its parts.
    ExtendedRun(const ExtendedParts &value, const ExtendedParts &step, bool descending = false);

    // count more additions.
    void Add(long long count);

    long double Value() const { return inBinade_ ? JoinExtended(value_) : plain_; }
    // Whether the value is positive and normal, and then its parts (zero, for instance, lies in no
    // binade).
    bool InBinade() const { return inBinade_; }
    const ExtendedParts &Parts() const { return value_; }

private:
    void Load(long double value);
    // Takes up to `limit` additions inside the binade of the value at once; returns how many. 0 when
    // not even the next addition stays inside it, or when the sum must first become even.
    long long Stride(long long limit);

    ExtendedParts step_;
    long double stepValue_;
    bool descending_;
    bool inBinade_ = false;
    ExtendedParts value_;
    long double plain_ = 0; // the value when it lies in no binade
};

// ---- Implementation: inline, since the gap filling forms a run at every tie it rewrites --------

inline ExtendedRun::ExtendedRun(long double value, const ExtendedParts &step, bool descending)
    : step_(step), stepValue_(JoinExtended(step)), descending_(descending) {
    Load(value);
}

inline ExtendedRun::ExtendedRun(const ExtendedParts &value, const ExtendedParts &step, bool descending)
    : step_(step), stepValue_(JoinExtended(step)), descending_(descending), inBinade_(true), value_(value) {}

inline void ExtendedRun::Load(long double value) {
    inBinade_ = SplitExtended(value, value_);
    if (!inBinade_)
        plain_ = value;
}

inline void ExtendedRun::Add(long long count) {
    while (count > 0) {
        const long long taken = Stride(count);
        if (taken > 0) {
            count -= taken;
            continue;
        }
        Load(Value() + (descending_ ? -stepValue_ : stepValue_));
        --count;
    }
}

inline long long ExtendedRun::Stride(long long limit) {
    if (!inBinade_)
        return 0;
    const int shift = value_.exponent - step_.exponent;
    if (shift < 1)
        return 0; // the step reaches the next binade by itself
    const GridStep grid = StepOnGrid(step_.significand, shift);
    std::uint64_t increment = grid.Rounded();
    if (grid.Tie()) {
        if (value_.significand & 1)
            return 0; // this addition is rounded to the even sum on its own
        increment = grid.EvenRounded();
    }
    // Additions whose exact sum stays below 2^(E+1) (at or above 2^E when falling) and whose
    // rounded sum stays in the significand. Rising: k additions need
    // (k - 1) x increment + whole <= room and k x increment <= room; the second implies the first.
    // Falling: k additions need (k - 1) x increment + whole + (fraction ? 1 : 0) <= above; from the
    // lowest value of the binade, even a step below half a grid unit leaves it for the finer grid
    // of the binade below.
    const auto wanted = static_cast<std::uint64_t>(limit);
    std::uint64_t strides;
    if (!descending_) {
        if (increment == 0)
            return limit; // the additions leave the value as it is
        strides = AdditionsBelowCarry(value_.significand, increment, wanted);
    } else {
        const std::uint64_t need = grid.whole + (grid.exact ? 0 : 1);
        const std::uint64_t above = value_.significand - kLeadingBit;
        if (need > above)
            return 0;
        if (increment == 0)
            return limit;
        std::uint64_t product;
        if (!__builtin_mul_overflow(wanted - 1, increment, &product) && product <= above - need)
            strides = wanted;
        else
            strides = (above - need) / increment + 1;
    }
    if (strides == 0)
        return 0;
    const std::uint64_t advance = strides * increment;
    value_.significand = descending_ ? value_.significand - advance : value_.significand + advance;
    return static_cast<long long>(strides);
}

} // namespace lumetrace::acquisition
