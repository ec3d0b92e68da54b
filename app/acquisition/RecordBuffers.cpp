#include "RecordBuffers.h"

#include <algorithm>

namespace lumetrace::acquisition {

namespace {

// The buffers are made on first use, so nothing touches them before they are empty, whatever
// the order of static initialisation; they are never released.
struct RecordStore {
    RecordStore() {
        FillEmpty(raw, kRecordBufferWords);
        FillEmpty(equ, kRecordBufferWords);
        FillEmpty(view, kRecordBufferWords);
        FillEmpty(scratch, kRecordBufferWords);
    }
    alignas(64) std::uint32_t raw[kRecordBufferWords];
    alignas(64) std::uint32_t equ[kRecordBufferWords];
    alignas(64) std::uint32_t view[kRecordBufferWords];
    alignas(64) std::uint32_t scratch[kRecordBufferWords];
};

RecordStore &Store() {
    static RecordStore store;
    return store;
}

} // namespace

std::uint32_t *RawRecord() {
    return Store().raw;
}
std::uint32_t *EquRecord() {
    return Store().equ;
}
std::uint32_t *ViewRecord() {
    return Store().view;
}
std::uint32_t *RollScratch() {
    return Store().scratch;
}

RecordWords RawRecordWords() {
    return RecordWords(Store().raw, kRecordBufferWords);
}
RecordWords EquRecordWords() {
    return RecordWords(Store().equ, kRecordBufferWords);
}
RecordWords ViewRecordWords() {
    return RecordWords(Store().view, kRecordBufferWords);
}
RecordWords RollScratchWords() {
    return RecordWords(Store().scratch, kRecordBufferWords);
}

void FillEmpty(std::uint32_t *words, std::size_t count) {
    std::fill_n(words, count, kEmptyWord);
}

} // namespace lumetrace::acquisition
