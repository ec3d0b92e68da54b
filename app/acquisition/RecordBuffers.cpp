/*
 * Allocates record buffers on aligned storage, fills them with empty words and frees them.
 */
#include "acquisition/RecordBuffers.h"

#include <algorithm>
#include <new>

namespace lumetrace::acquisition {

void FillEmpty(std::uint32_t *words, std::size_t count) {
    std::fill_n(words, count, kEmptyWord);
}

RecordBuffer::RecordBuffer()
    : words_(static_cast<std::uint32_t *>(
          ::operator new[](kRecordBufferWords * sizeof(std::uint32_t), std::align_val_t{kAlignment}))) {
    FillEmpty(words_.get(), kRecordBufferWords);
}

// Must pass the alignment the constructor allocated with; a mismatched delete is undefined
// behaviour.
void RecordBuffer::Release::operator()(std::uint32_t *words) const {
    ::operator delete[](words, std::align_val_t{kAlignment});
}

} // namespace lumetrace::acquisition
