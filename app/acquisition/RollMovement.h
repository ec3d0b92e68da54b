// Roll mode: the data movement of one TimerRoll tick. The unit samples continuously; each tick
// takes whatever it holds in whole pixels' worth of samples and scrolls the view record left by
// that many positions, the new samples entering at its right end.
#pragma once

#include <cstdint>

namespace lumetrace::acquisition {

// Samples that make one pixel column: the integer part of screenPoints / waveAreaWidth
// (0 when the width is not positive).
int RollSamplesPerPixel(int screenPoints, int waveAreaWidth);

// Words to take from the unit in this tick: the whole record when at least that many are
// buffered, else the buffered count rounded down to whole pixels; 0 (take nothing) when a pixel
// holds no sample or fewer than one pixel's samples are buffered.
std::uint32_t RollTakeCount(std::uint32_t bufferedCount, int recordLength, int screenPoints,
                            int waveAreaWidth);

// After the caller has read n words into raw (and applied the ground substitution to them):
// view[0 .. recordLength - n - 1] <- view[n .. recordLength - 1], then
// view[recordLength - n .. recordLength - 1] <- raw[0 .. n - 1]; n is limited to recordLength.
// The shift is one overlapping move inside the view record; going through RollScratch would
// give the same view record, and nothing reads RollScratch, so it is left alone.
// Returns the new RollPixelCarry: the fractional part of n x waveAreaWidth / screenPoints + carry
// (carry unchanged when screenPoints is not positive).
long double RollIn(const std::uint32_t *raw, std::uint32_t *view, std::uint32_t n, int recordLength,
                   int screenPoints, int waveAreaWidth, long double carry);

} // namespace lumetrace::acquisition
