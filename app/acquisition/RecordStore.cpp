/*
 * Keeps RawRecord empty behind the latest read by clearing just the stale tail.
 */
#include "acquisition/RecordStore.h"

#include <algorithm>

namespace lumetrace::acquisition {

void RecordStore::RawDelivered(std::size_t count) {
    count = std::min(count, kRecordBufferWords);
    // After a read of 1000 words, one of 400 clears positions 400 .. 999.
    if (rawEmptyFrom_ > count)
        FillEmpty(raw_.Data() + count, rawEmptyFrom_ - count);
    rawEmptyFrom_ = count;
}

} // namespace lumetrace::acquisition
