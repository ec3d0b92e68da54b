// The sample words of the main program's records and the buffers that hold them.
//
// A record buffer holds 1,000,001 words (one more than the longest record) and starts out as empty
// words. The program's buffers belong to its RecordStore; a record of RecordLength words is read
// and written at positions 0 .. RecordLength - 1.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace lumetrace::acquisition {

// A sample word holds the CH1 code in bits 0-9 and the CH2 code in bits 16-25. A 16-bit half of
// all ones means that channel has no sample there; the whole word of all ones is an empty position.
inline constexpr std::uint32_t kEmptyWord = 0xFFFFFFFFu;
inline constexpr std::uint32_t kNoSampleHalf = 0xFFFFu;
inline constexpr std::uint32_t kCodeMask = 0x3FFu;
inline constexpr std::uint32_t kCh2CodeMask = kCodeMask << 16;
inline constexpr std::uint32_t kBothCodesMask = kCh2CodeMask | kCodeMask;
// The codes run from 0 to kHighestCode; the positive ones lie in kCodeBinades binades [2^E, 2^(E+1)).
inline constexpr int kHighestCode = static_cast<int>(kCodeMask);
inline constexpr int kCodeBinades = std::bit_width(kCodeMask);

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
using ConstRecordWords = std::span<const std::uint32_t, kRecordBufferWords>;

// Sets count words to the empty word.
void FillEmpty(std::uint32_t *words, std::size_t count);
inline void FillEmpty(std::span<std::uint32_t> words) {
    FillEmpty(words.data(), words.size());
}

// One record buffer of kRecordBufferWords words on the heap, aligned to the 64-byte lines of the
// processor's cache (the record loops run in vector registers), all empty words from the start.
class RecordBuffer {
public:
    RecordBuffer();
    RecordBuffer(const RecordBuffer &) = delete;
    RecordBuffer &operator=(const RecordBuffer &) = delete;

    std::uint32_t *Data() { return words_.get(); }
    const std::uint32_t *Data() const { return words_.get(); }
    RecordWords Words() { return RecordWords(words_.get(), kRecordBufferWords); }
    ConstRecordWords Words() const { return ConstRecordWords(words_.get(), kRecordBufferWords); }

    static constexpr std::size_t kAlignment = 64;

private:
    struct Release {
        void operator()(std::uint32_t *words) const;
    };
    std::unique_ptr<std::uint32_t[], Release> words_;
};

} // namespace lumetrace::acquisition
