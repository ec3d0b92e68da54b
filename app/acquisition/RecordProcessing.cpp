/*
 * Moves sample words from the raw buffer into the view or the equivalent-time record and puts
 * zero-volt codes in for grounded channels. Both ground paths turn the channel flags into one
 * keep/put mask through MaskOf, so they yield the same words. The equivalent-time merge first gets
 * its range from EquMergeRangeOf, which clamps the arguments, and then writes with a stride of
 * kEquPhaseSlots.
 */
#include "acquisition/RecordProcessing.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>

namespace lumetrace::acquisition {

namespace {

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
        // With both channels grounded the result no longer depends on src, so it is not read.
        std::fill_n(dst, count, mask.put);
    } else {
        const std::uint32_t keep = mask.keep;
        const std::uint32_t put = mask.put;
        // With only CH1 grounded and g1 = 250, keep is 0xFFFF0000 and put is 0xFA: 0x012C0064
        // becomes 0x012C00FA, CH2 untouched.
        for (std::size_t i = 0; i < count; ++i)
            dst[i] = (src[i] & keep) | put;
    }
}

} // namespace

void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength) {
    if (recordLength > 0)
        std::memcpy(view, raw, static_cast<std::size_t>(recordLength) * sizeof(std::uint32_t));
}

void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength,
                        const GroundCodes &ground) {
    CopyWithGround(raw, view, recordLength, MaskOf(ground));
}

EquMergeRange EquMergeRangeOf(int trigPosition, int recordLength, int phase) {
    EquMergeRange range;
    range.phase = std::clamp(phase, 0, kEquPhaseSlots - 1);
    trigPosition = std::clamp(trigPosition, 0, kMaxRecordLength);
    // For trigPosition 5000 the start is 4950, so k = 50 reads raw[5000] and lands at phase +
    // 5000.
    range.start = trigPosition - trigPosition / kEquPhaseSlots;
    const int count = std::clamp(recordLength, 0, kMaxRecordLength) / kEquPhaseSlots;
    assert(count == 0 || range.phase + kEquPhaseSlots * (count - 1) < kMaxRecordLength);
    // Never read past the raw buffer, whatever the trigger position.
    range.count = std::min(count, static_cast<int>(kRecordBufferWords) - range.start);
    return range;
}

void MergeEquRecord(const std::uint32_t *raw, std::uint32_t *equ, int trigPosition, int recordLength,
                    int phase) {
    const EquMergeRange range = EquMergeRangeOf(trigPosition, recordLength, phase);
    std::uint32_t *out = equ + range.phase;
    // Only the slots of this phase are written; the other 99 keep what earlier merges left. A
    // record shorter than 100 words merges nothing.
    for (int k = 0; k < range.count; ++k)
        out[k * kEquPhaseSlots] = raw[range.start + k];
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
