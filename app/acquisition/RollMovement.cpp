/*
 * Scrolls the view record left by one tick's worth of samples. RollTakeCount says how many words
 * to take, the caller reads them into raw, and RollIn shifts the view, appends them and returns
 * the fraction of a pixel to pass in as carry next time.
 */
#include "acquisition/RollMovement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumetrace::acquisition {

int RollSamplesPerPixel(int screenPoints, int waveAreaWidth) {
    if (waveAreaWidth <= 0 || screenPoints <= 0)
        return 0;
    return screenPoints / waveAreaWidth;
}

std::uint32_t RollTakeCount(std::uint32_t bufferedCount, int recordLength, int screenPoints,
                            int waveAreaWidth) {
    const int perPixel = RollSamplesPerPixel(screenPoints, waveAreaWidth);
    if (perPixel == 0 || bufferedCount < static_cast<std::uint32_t>(perPixel))
        return 0;
    const auto length = static_cast<std::uint32_t>(std::max(recordLength, 0));
    if (bufferedCount >= length)
        return length;
    // With 10000 points over 600 columns a pixel takes 16 samples, so 100 buffered words yield 96.
    return bufferedCount - bufferedCount % static_cast<std::uint32_t>(perPixel);
}

long double RollIn(const std::uint32_t *raw, std::uint32_t *view, std::uint32_t n, int recordLength,
                   int screenPoints, int waveAreaWidth, long double carry) {
    const auto length = static_cast<std::size_t>(std::max(recordLength, 0));
    const std::size_t taken = std::min<std::size_t>(n, length);
    // Source and destination overlap, hence memmove; when the whole record is replaced, nothing
    // old remains to shift.
    if (taken < length)
        std::memmove(view, view + taken, (length - taken) * sizeof(std::uint32_t));
    if (taken > 0)
        std::memcpy(view + (length - taken), raw, taken * sizeof(std::uint32_t));
    if (screenPoints <= 0)
        return carry;
    // With those numbers and no carry, 96 words make 96 x 600 / 10000 = 5.76 pixels, and 0.76 is
    // returned.
    const long double pixels = static_cast<long double>(n) * static_cast<long double>(waveAreaWidth) /
                                   static_cast<long double>(screenPoints) +
                               carry;
    return pixels - std::floor(pixels);
}

} // namespace lumetrace::acquisition
