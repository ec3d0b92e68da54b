// The exact stepping must give, bit for bit, what the 80-bit additions give one at a time.
#include "acquisition/ExactSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lumetrace::acquisition {
namespace {

bool SameBits(long double a, long double b) {
    return std::memcmp(&a, &b, 10) == 0;
}

// With 21 significant digits two different values of a 64-bit significand never print alike, so a
// failure by a single last bit can be seen in the message.
std::string Show(long double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", value);
    return text;
}

// value + step (value - step when descending), count times, each sum rounded by the 80-bit addition.
long double PlainSum(long double value, long double step, long long count, bool descending) {
    // The rounding of each sum goes into the next one, so the loop must not be shortened to value
    // + count * step, which rounds differently. A count of 0 gives the value back as it is.
    for (long long k = 0; k < count; ++k)
        value = descending ? value - step : value + step;
    return value;
}

// Only for values that SplitExtended accepts. The check is an EXPECT because an ASSERT cannot
// stand in a function that returns a value, so after a failure the caller still goes on with the
// parts.
ExtendedParts PartsOf(long double value) {
    ExtendedParts parts;
    EXPECT_TRUE(SplitExtended(value, parts)) << Show(value);
    return parts;
}

// The run in one call, and again (from the value's parts where it has them) in pieces of growing
// length as the gap filling asks for it.
void ExpectRunAsPlainSum(long double value, long double step, long long count, bool descending) {
    // An ASSERT that fails here leaves only this function. A caller that loops over many runs has
    // to ask HasFatalFailure() itself if it wants to stop.
    const long double expected = PlainSum(value, step, count, descending);
    ExtendedRun whole(value, PartsOf(step), descending);
    whole.Add(count);
    ASSERT_TRUE(SameBits(whole.Value(), expected))
        << Show(value) << (descending ? " - " : " + ") << Show(step) << " x " << count << ": "
        << Show(whole.Value()) << ", expected " << Show(expected);
    ExtendedParts valueParts;
    // Zero and negative values have no parts, so such a run starts from the long double itself.
    // The cases "from zero" and "from below zero" take this way.
    ExtendedRun pieces = SplitExtended(value, valueParts) ? ExtendedRun(valueParts, PartsOf(step), descending)
                                                          : ExtendedRun(value, PartsOf(step), descending);
    long double plain = value;
    long long done = 0;
    // The pieces are 1, 2, 3, ... additions long and the last is cut to what is left: a count of
    // 12 runs as 1, 2, 3, 4 and 2. The run is thus stopped and resumed at many different places,
    // and any state it carries from one Add to the next must be right there.
    for (long long piece = 1; done < count; ++piece) {
        const long long n = std::min(piece, count - done);
        pieces.Add(n);
        // The reference goes on from its own last value, so all pieces together cost count
        // additions instead of starting over for each piece.
        plain = PlainSum(plain, step, n, descending);
        done += n;
        ASSERT_TRUE(SameBits(pieces.Value(), plain))
            << Show(value) << (descending ? " - " : " + ") << Show(step) << " after " << done;
    }
}

TEST(ExtendedParts, SplitAndJoinPositiveNormalValues) {
    // The smallest and the largest normal value are among them, and 1.5 x 2^-16382, which has the
    // lowest exponent a normal value can have.
    const long double values[] = {1.0L,
                                  0.5L,
                                  1023.0L,
                                  0.1L,
                                  1.0L / 3,
                                  std::numeric_limits<long double>::min(),
                                  std::numeric_limits<long double>::max(),
                                  std::ldexp(1.0L, -16382) * 1.5L};
    for (const long double value : values) {
        ExtendedParts parts;
        ASSERT_TRUE(SplitExtended(value, parts)) << Show(value);
        EXPECT_NE(parts.significand & kLeadingBit, 0u) << Show(value);
        EXPECT_TRUE(SameBits(JoinExtended(parts), value)) << Show(value);
        // The significand counts units of 2^(exponent - 63). For 1.0 it is 2^63 with exponent 0,
        // and 2^63 x 2^-63 gives 1 again. The conversion to long double loses nothing, as the type
        // holds 64 significant bits.
        EXPECT_EQ(std::ldexp(static_cast<long double>(parts.significand), parts.exponent - 63), value);
    }
    const long double refused[] = {0.0L,
                                   -0.0L,
                                   -1.0L,
                                   std::numeric_limits<long double>::denorm_min(),
                                   std::numeric_limits<long double>::infinity(),
                                   std::numeric_limits<long double>::quiet_NaN()};
    for (const long double value : refused) {
        // Arbitrary marks: a refused value must leave the parts as they were, not half written.
        ExtendedParts parts{12345, 67};
        EXPECT_FALSE(SplitExtended(value, parts)) << Show(value);
        EXPECT_EQ(parts.significand, 12345u);
        EXPECT_EQ(parts.exponent, 67);
    }
}

TEST(ExtendedParts, OfWholeNumbers) {
    for (const std::uint64_t whole :
         {1ull, 2ull, 3ull, 511ull, 512ull, 1023ull, 1ull << 62, (1ull << 63) - 1}) {
        // The leading one moves up to bit 63 and the exponent tells where it was: 3 is 1.5 x 2, so
        // its significand is 0xC000000000000000 and its exponent 1.
        const ExtendedParts parts = WholeParts(whole);
        const ExtendedParts expected = PartsOf(static_cast<long double>(whole));
        EXPECT_EQ(parts.significand, expected.significand) << whole;
        EXPECT_EQ(parts.exponent, expected.exponent) << whole;
    }
}

TEST(GridStep, TheStepInUnitsOfACoarserGrid) {
    // The shift is the number of binades the step lies below the grid. The bits shifted out are
    // the fraction, and fractionVsHalf is -1, 0 or 1 for below, at or above one half. A step
    // without a fraction counts as below one half and is told apart by exact alone.
    struct Case {
        const char *name;
        std::uint64_t significand;
        int shift;
        std::uint64_t whole;
        int fractionVsHalf;
        bool exact;
    };
    // A significand ending in binary 11, shifted by 2, leaves 3/4 of a unit, which is above one
    // half; ending in 01 it leaves 1/4. The rows with shifts of 64 and 65 matter because shifting
    // a 64-bit integer that far is undefined in C++, while the step can still be half a unit or
    // more at 64.
    const Case cases[] = {
        {"its own grid", 0x8000000000000003u, 0, 0x8000000000000003u, -1, true},
        {"one binade up, an odd significand: a tie", 0x8000000000000003u, 1, 0x4000000000000001u, 0, false},
        {"below one half", 0xC000000000000001u, 2, 0x3000000000000000u, -1, false},
        {"above one half", 0xC000000000000003u, 2, 0x3000000000000000u, 1, false},
        {"whole multiple", 0xC000000000000000u, 62, 3, -1, true},
        {"just a whole unit", 0x8000000000000000u, 63, 1, -1, true},
        {"exactly one half of a unit", 0x8000000000000000u, 64, 0, 0, false},
        {"more than one half of a unit", 0x8000000000000001u, 64, 0, 1, false},
        {"less than one half of a unit", 0xFFFFFFFFFFFFFFFFu, 65, 0, -1, false},
    };
    for (const Case &c : cases) {
        const GridStep step = StepOnGrid(c.significand, c.shift);
        EXPECT_EQ(step.whole, c.whole) << c.name;
        EXPECT_EQ(step.fractionVsHalf, c.fractionVsHalf) << c.name;
        EXPECT_EQ(step.exact, c.exact) << c.name;
    }
}

// Inside a binade one addition adds the step rounded to the binade's grid: Rounded(), or from an
// even sum at a tie EvenRounded().
TEST(GridStep, AnAdditionInsideTheBinadeAddsTheRoundedStep) {
    std::mt19937_64 random(4700);
    int ties = 0;
    for (int round = 0; round < 20000; ++round) {
        const int exponent = static_cast<int>(random() % 21) - 10;
        const int shift = 1 + static_cast<int>(random() % 70);
        // An even start settles which way a tie goes: the sum must come out even, so 2.5 units add
        // 2 and 3.5 units add 4. From an odd sum they would add 3 and 3.
        const std::uint64_t valueSignificand = (random() | kLeadingBit) & ~std::uint64_t{1}; // even
        std::uint64_t stepSignificand = random() | kLeadingBit;
        // Clears the bits below the grid unit and sets only the highest of them: with a shift of 3
        // the low bits become 100, which is 4/8 of a unit. From 64 on the shift of the mask would
        // be undefined.
        if (round % 4 == 0 && shift < 64) // exactly halfway between two grid units
            stepSignificand = (stepSignificand & ~((std::uint64_t{1} << shift) - 1)) | std::uint64_t{1}
                                                                                           << (shift - 1);
        const long double value = JoinExtended(valueSignificand, exponent);
        const long double step = JoinExtended(stepSignificand, exponent - shift);
        const long double sum = value + step;
        ExtendedParts parts;
        ASSERT_TRUE(SplitExtended(sum, parts));
        // In the next binade a unit is twice as large, so the difference of the two significands
        // would no longer be the step in units of the first grid.
        if (parts.exponent != exponent)
            continue; // the sum left the binade
        const GridStep grid = StepOnGrid(stepSignificand, shift);
        ties += grid.Tie();
        const std::uint64_t added = parts.significand - valueSignificand;
        ASSERT_EQ(added, grid.Tie() ? grid.EvenRounded() : grid.Rounded())
            << Show(value) << " + " << Show(step) << " (shift " << shift << ")";
    }
    // Every fourth of the 20000 rounds asks for a tie, and 63 of the 70 shifts allow one. The
    // bound leaves room for sums that left the binade, yet fails if ties were hardly met.
    EXPECT_GT(ties, 3000);
}

TEST(AdditionsBelowCarry, AsManyAsFitBelowTwoToThe64) {
    struct Case {
        std::uint64_t significand, increment, limit;
    };
    // From 0xF000000000000000 the room is 0x0FFFFFFFFFFFFFFF, so 15 additions of
    // 0x0100000000000000 fit and a 16th would reach 2^64. From six below the top, increments of 3
    // fit twice although the limit is 5.
    const Case cases[] = {
        {kLeadingBit, 1, 10},
        {kLeadingBit, 1, ~std::uint64_t{0}},
        {~std::uint64_t{0}, 1, 5},
        {~std::uint64_t{0} - 6, 3, 5},
        {kLeadingBit, 3, kLeadingBit},
        {kLeadingBit, kLeadingBit, 3},
        {0xF000000000000000u, 0x0100000000000000u, 15},
        {0xF000000000000000u, 0x0100000000000000u, 16},
        {0xF000000000000000u, 0x0100000000000001u, 15},
        {12345, 0x4000000000000000u, 0x4000000000000000u}, // limit x increment overflows
    };
    for (const Case &c : cases) {
        // Found by dividing the room, since a product of limit and increment could overflow. The
        // increment must not be 0.
        const unsigned __int128 room = ~std::uint64_t{0} - c.significand;
        const unsigned __int128 most = room / c.increment;
        const auto expected = static_cast<std::uint64_t>(most < c.limit ? most : c.limit);
        EXPECT_EQ(AdditionsBelowCarry(c.significand, c.increment, c.limit), expected)
            << std::hex << c.significand << " + " << c.increment << " x " << c.limit;
    }
}

TEST(ExtendedRun, EqualsThePlainSums) {
    struct Case {
        const char *name;
        long double value;
        long double step;
        long long count;
        bool descending;
    };
    const long double g = std::ldexp(1.0L, -63); // the grid of [1, 2)
    // From 1.0 a step of 1.5 g ties at every addition and goes to the even neighbour, so the value
    // rises by 2 g each time; from 1 + g the first addition gives only 1 g. Below 1.0 the grid is
    // g/2, so falling by 0.375 g does move the value, to 1 - g/2, where the grid of [1, 2) would
    // have kept it.
    const Case cases[] = {
        {"a step of one and a half grid units from an even sum", 1.0L, 1.5L * g, 3000, false},
        {"a step of one and a half grid units from an odd sum", 1.0L + g, 1.5L * g, 3000, false},
        {"the same falling", 1.75L + g, 1.5L * g, 3000, true},
        {"falling just past the lowest value of a binade", 1.0L + 3 * g, 3.375L * g, 5, true},
        {"falling from the lowest value of a binade by less than half a grid unit", 1.0L, 0.375L * g, 5,
         true},
        {"a step of half a grid unit: even sums stay", 1.0L, 0.5L * g, 100, false},
        {"a step of half a grid unit from an odd sum", 1.0L + g, 0.5L * g, 100, false},
        {"a step below half a grid unit leaves the value", 1023.0L, std::ldexp(1.0L, -60), 100000, false},
        {"rising across powers of two", 0.75L, 0.001L, 5000, false},
        {"falling across powers of two", 5.0L, 0.001L, 4900, true},
        {"rising to exactly a power of two", 1.0L, 0.25L, 40, false},
        {"falling to zero and below", 1.0L, 0.25L, 12, true},
        {"from zero", 0.0L, 0.1L, 1000, false},
        {"from below zero", -0.5L, 0.1L, 100, false},
        {"a step larger than the value", 1e-10L, 3.0L, 50, false},
        {"a gap of 50 positions rising by one code", 7.0L, 1.0L / 50, 49, false},
        {"a gap of 100 positions falling by one code", 512.0L, 1.0L / 100, 99, true},
        {"a long gap over the whole code range", 0.0L, 1023.0L / 524288, 524287, false},
        {"a column walk at 450 pixels for 1 MPoint", 0.37L, 450.0L / 1000000, 300000, false},
        {"a column walk at a pixel per sample", 0.5L, 1.0L, 1000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRunAsPlainSum(c.value, c.step, c.count, c.descending);
    }
}

// Random values and steps, many of them exactly halfway between two units of the value's grid,
// and runs that start just short of a power of two and cross it.
TEST(ExtendedRun, RandomRunsEqualThePlainSums) {
    std::mt19937_64 random(10);
    for (int round = 0; round < 3000; ++round) {
        const int exponent = static_cast<int>(random() % 25) - 12;
        const int shift = 1 + static_cast<int>(random() % 68);
        const bool descending = random() % 2 == 1;
        std::uint64_t stepSignificand = random() | kLeadingBit;
        // Every third round makes a step that ties on the grid of the value's first binade. Once
        // the run crosses into another binade, the same step may no longer tie there.
        if (round % 3 == 0 && shift < 64)
            stepSignificand = (stepSignificand & ~((std::uint64_t{1} << shift) - 1)) | std::uint64_t{1}
                                                                                           << (shift - 1);
        const long double step = JoinExtended(stepSignificand, exponent - shift);
        const long long count = 1 + static_cast<long long>(random() % 3000);
        long double value = JoinExtended(random() | kLeadingBit, exponent);
        if (round % 3 == 1) {
            // A few additions short of the binade's edge.
            const long double edge = std::ldexp(1.0L, descending ? exponent : exponent + 1);
            const long long before = 1 + static_cast<long long>(random() % 20);
            // The product and the sum are rounded too, so the start is only about this many steps
            // from the edge. That is enough, as the run is compared with plain sums from the same
            // start.
            value = descending ? edge + before * step : edge - before * step;
            // With a shift of 1 the step can come close to 2^exponent, and 20 such steps are more
            // than the edge of 2^(exponent + 1) when rising.
            if (!(value > 0))
                continue;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectRunAsPlainSum(value, step, count, descending);
        // Without this the loop would go on after a failed run and report further rounds.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace lumetrace::acquisition
