// The sample records of the main program and the packing of both channels into one word.
//
// Four buffers of 1,000,001 words (one more than the longest record) live for the whole run of
// the program: RawRecord receives what the unit delivered, EquRecord gathers the phases of the
// 100 ps equivalent-time record, ViewRecord is the record every reader uses (positions
// 0 .. RecordLength - 1), and RollScratch is spare room for the roll shift. All four start out
// as empty words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumetrace::acquisition {

// A sample word holds the CH1 code in bits 0-9 and the CH2 code in bits 16-25. A 16-bit half of
// all ones means that channel has no sample there; the whole word of all ones is an empty position.
inline constexpr std::uint32_t kEmptyWord = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNoSampleHalf = 0xFFFFu;
inline constexpr std::uint32_t kCodeMask = 0x3FFu;
inline constexpr std::uint32_t kBothCodesMask = 0x03FF03FFu;

inline constexpr int kMaxRecordLength = 1'000'000;
inline constexpr std::size_t kRecordBufferWords = kMaxRecordLength + 1;

constexpr bool IsEmptyWord(std::uint32_t word) {
    return word == kEmptyWord;
}
constexpr bool HasCh1Sample(std::uint32_t word) {
    return (word & 0xFFFFu) != kNoSampleHalf;
}
constexpr bool HasCh2Sample(std::uint32_t word) {
    return (word >> 16) != kNoSampleHalf;
}
constexpr int Ch1Code(std::uint32_t word) {
    return static_cast<int>(word & kCodeMask);
}
constexpr int Ch2Code(std::uint32_t word) {
    return static_cast<int>((word >> 16) & kCodeMask);
}
constexpr std::uint32_t MakeSampleWord(int ch1Code, int ch2Code) {
    return (static_cast<std::uint32_t>(ch2Code) & kCodeMask) << 16 |
           (static_cast<std::uint32_t>(ch1Code) & kCodeMask);
}

using RecordWords = std::span<std::uint32_t, kRecordBufferWords>;

// The buffers, kRecordBufferWords words each.
std::uint32_t *RawRecord();
std::uint32_t *EquRecord();
std::uint32_t *ViewRecord();
std::uint32_t *RollScratch();

RecordWords RawRecordWords();
RecordWords EquRecordWords();
RecordWords ViewRecordWords();
RecordWords RollScratchWords();

// Sets count words to the empty word.
void FillEmpty(std::uint32_t *words, std::size_t count);
inline void FillEmpty(std::span<std::uint32_t> words) {
    FillEmpty(words.data(), words.size());
}

// EquRecord is written only by FillEmpty and by the merge of a triggered record, and both count
// their writes here. What is derived from it (the gap-filled record that EquViewBuilder keeps)
// compares the count with the one it was made at, so a write it did not make itself is never
// missed.
struct EquRecordWrites {
    std::uint64_t count = 0;     // writes so far
    std::uint64_t lastClear = 0; // count just after the last FillEmpty over the whole buffer
    bool Empty() const { return count == lastClear; }
};
EquRecordWrites EquRecordWriteCount();
// Counts a write of words[0 .. count - 1] when that range meets EquRecord.
void NoteRecordWrite(const std::uint32_t *words, std::size_t count);

} // namespace lumetrace::acquisition
