#include "acquisition/RecordBuffers.h"

#include <algorithm>
#include <cstdint>

namespace lumetrace::acquisition {

namespace {

// The buffers are made on first use, so nothing touches them before they are empty, whatever
// the order of static initialisation; they are never released.
struct RecordStore {
    RecordStore() {
        // Not FillEmpty: that counts writes to the store under construction.
        std::fill_n(raw, kRecordBufferWords, kEmptyWord);
        std::fill_n(equ, kRecordBufferWords, kEmptyWord);
        std::fill_n(view, kRecordBufferWords, kEmptyWord);
        std::fill_n(scratch, kRecordBufferWords, kEmptyWord);
    }
    alignas(64) std::uint32_t raw[kRecordBufferWords];
    alignas(64) std::uint32_t equ[kRecordBufferWords];
    alignas(64) std::uint32_t view[kRecordBufferWords];
    alignas(64) std::uint32_t scratch[kRecordBufferWords];
    EquRecordWrites equWrites; // EquRecord starts out empty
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
    NoteRecordWrite(words, count);
    RecordStore &store = Store();
    if (words <= store.equ && words + count >= store.equ + kRecordBufferWords)
        store.equWrites.lastClear = store.equWrites.count;
}

EquRecordWrites EquRecordWriteCount() {
    return Store().equWrites;
}

void NoteRecordWrite(const std::uint32_t *words, std::size_t count) {
    RecordStore &store = Store();
    // Compared as addresses, since the range need not lie in the store at all.
    const auto begin = reinterpret_cast<std::uintptr_t>(words);
    const auto end = begin + count * sizeof(std::uint32_t);
    const auto equBegin = reinterpret_cast<std::uintptr_t>(store.equ);
    const auto equEnd = equBegin + sizeof store.equ;
    if (count > 0 && begin < equEnd && equBegin < end)
        ++store.equWrites.count;
}

} // namespace lumetrace::acquisition
