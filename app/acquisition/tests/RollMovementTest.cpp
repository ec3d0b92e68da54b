/*
 * Checks the arithmetic of roll display. RollTakeCount decides how many buffered samples to take,
 * in whole pixels, and RollIn shifts the view left by that many and appends them at the right.
 * RollIn also returns the fraction of a pixel left over, which the caller hands to the next call.
 */
#include "acquisition/RollMovement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumetrace::acquisition {
namespace {

// The first four members are the arguments in call order; taken is the expected result.
struct TakeCase {
    std::uint32_t buffered;
    int recordLength;
    int screenPoints;
    int width;
    std::uint32_t taken;
};

TEST(RollMovement, WholePixelsAreTaken) {
    // 10000 points on 450 pixels are 22 whole samples per pixel, so 100 buffered samples give 4
    // pixels or 88 samples, and 9999 give 454 pixels or 9988.
    const TakeCase cases[] = {
        {100, 10000, 10000, 450, 88},      // 22 samples make one pixel
        {21, 10000, 10000, 450, 0},        // less than one pixel
        {22, 10000, 10000, 450, 22},       //
        {20000, 10000, 10000, 450, 10000}, // a whole record or more: the whole record
        {9999, 10000, 10000, 450, 9988},   //
        {100, 10000, 400, 450, 0},         // fewer points than pixels: a pixel holds no sample
        {100, 10000, 10000, 0, 0},         // no waveform area
        {5000000, 1000000, 1000000, 800, 1000000},
    };
    for (const TakeCase &c : cases)
        EXPECT_EQ(RollTakeCount(c.buffered, c.recordLength, c.screenPoints, c.width), c.taken)
            << c.buffered << " buffered, " << c.screenPoints << " points on " << c.width << " pixels";
}

TEST(RollMovement, ViewScrollsLeftAndNewSamplesEnterAtTheRight) {
    // The last words, 0xAA and 0xBB, lie beyond the lengths passed and must neither move nor be
    // copied.
    std::vector<std::uint32_t> view = {1, 2, 3, 4, 5, 6, 0xAA};
    const std::vector<std::uint32_t> raw = {7, 8, 0xBB};
    RollIn(raw.data(), view.data(), 2, 6, 6, 3, 0.0L);
    EXPECT_EQ(view, (std::vector<std::uint32_t>{3, 4, 5, 6, 7, 8, 0xAA}));

    std::vector<std::uint32_t> full = {1, 2, 3};
    const std::vector<std::uint32_t> record = {9, 8, 7};
    RollIn(record.data(), full.data(), 3, 3, 3, 3, 0.0L);
    EXPECT_EQ(full, record);
}

TEST(RollMovement, FractionalPixelsCarryOver) {
    std::vector<std::uint32_t> view(10000);
    const std::vector<std::uint32_t> raw(88);
    // 88 samples at 450 pixels per 10000 points: 3.96 pixels.
    long double carry = RollIn(raw.data(), view.data(), 88, 10000, 10000, 450, 0.0L);
    EXPECT_NEAR(static_cast<double>(carry), 0.96, 1e-12);
    // 0.96 + 3.96 = 4.92, so 0.92 is left. Dropping the fraction would lose almost a pixel on each
    // call.
    carry = RollIn(raw.data(), view.data(), 88, 10000, 10000, 450, carry);
    EXPECT_NEAR(static_cast<double>(carry), 0.92, 1e-12);
}

} // namespace
} // namespace lumetrace::acquisition
