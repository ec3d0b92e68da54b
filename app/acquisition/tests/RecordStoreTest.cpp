/*
 * Checks the buffers a RecordStore owns: raw, view, scratch and the equivalent-time record. They
 * must start empty, be aligned and share no memory, neither within a store nor between two stores.
 * A generation counter follows mutable access to the view, and RawDelivered keeps the raw buffer
 * empty beyond the last read. The tests read through a const reference where they must not count
 * as a mutable access.
 */
#include "acquisition/RecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumetrace::acquisition {
namespace {

// The position of the first word of words[0 .. kRecordBufferWords - 1] that is not empty, or
// kRecordBufferWords.
std::size_t FirstFilled(const std::uint32_t *words, std::size_t from = 0) {
    // The result counts from words, not from the start of the search. With from equal to
    // kRecordBufferWords the range is empty and the result is kRecordBufferWords, which the last
    // test relies on after a read that fills the buffer.
    return static_cast<std::size_t>(std::find_if(words + from, words + kRecordBufferWords,
                                                 [](std::uint32_t w) { return w != kEmptyWord; }) -
                                    words);
}

TEST(RecordStore, FourDistinctAlignedBuffersThatStartEmpty) {
    RecordStore store;
    const RecordStore &shown = store;
    const std::uint32_t *buffers[] = {shown.Raw(), shown.View(), shown.Scratch(),
                                      shown.Equ().Record().data()};
    for (std::size_t b = 0; b < std::size(buffers); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(FirstFilled(buffers[b]), kRecordBufferWords);
        // Every buffer must start on a 64-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffers[b]) % 64, 0u);
        // Compares each pair once. The starts must lie at least one whole buffer apart, since
        // different start addresses alone would still allow an overlap.
        for (std::size_t other = 0; other < b; ++other) {
            const std::uint32_t *lower = std::min(buffers[b], buffers[other]);
            const std::uint32_t *higher = std::max(buffers[b], buffers[other]);
            EXPECT_GE(higher, lower + kRecordBufferWords) << "overlaps buffer " << other;
        }
    }
    // The pointer and the word-range accessors must name the same memory, in their const and their
    // mutable forms.
    EXPECT_EQ(store.RawWords().data(), store.Raw());
    EXPECT_EQ(store.ViewWords().data(), store.View());
    EXPECT_EQ(store.ScratchWords().data(), store.Scratch());
    EXPECT_EQ(shown.RawWords().data(), store.Raw());
    EXPECT_EQ(shown.ViewWords().data(), store.View());
    EXPECT_EQ(shown.ScratchWords().data(), store.Scratch());
    EXPECT_EQ(&shown.Equ(), &store.Equ());
}

// The display keeps what it worked out from the view record while the generation stays: every
// mutable access must change it, and reading must not.
TEST(RecordStore, ViewGenerationChangesWithEveryMutableAccessOnly) {
    RecordStore store;
    const RecordStore &shown = store;
    std::uint64_t last = store.ViewGeneration();
    // A generation that starts above 0 leaves 0 free for a reader that has not seen any view yet.
    EXPECT_NE(last, 0u);
    // Moves last forward on each call, so each check covers only the accesses since the previous
    // one.
    auto changed = [&] {
        const std::uint64_t now = store.ViewGeneration();
        const bool result = now != last;
        last = now;
        return result;
    };
    (void)shown.View();
    (void)shown.ViewWords();
    (void)store.Raw();
    (void)store.RawWords();
    (void)store.Scratch();
    // Five accesses are judged together: two const ones to the view and mutable ones to the other
    // buffers. None may count.
    EXPECT_FALSE(changed());
    (void)store.View();
    EXPECT_TRUE(changed());
    (void)store.ViewWords();
    EXPECT_TRUE(changed());
}

// Fills every buffer of one store and expects the other to stay empty, which would fail if any
// buffer were static or shared. The equivalent-time record is filled through Merge, with raw and
// view vectors of the test's own.
TEST(RecordStore, TwoStoresShareNoBuffer) {
    RecordStore first;
    RecordStore second;
    std::fill_n(first.Raw(), kRecordBufferWords, MakeSampleWord(1, 2));
    std::fill_n(first.View(), kRecordBufferWords, MakeSampleWord(3, 4));
    std::fill_n(first.Scratch(), kRecordBufferWords, MakeSampleWord(5, 6));
    const std::vector<std::uint32_t> raw(kRecordBufferWords, MakeSampleWord(7, 8));
    std::vector<std::uint32_t> view(kRecordBufferWords, kEmptyWord);
    first.Equ().Merge(raw.data(), 5000, 10000, 42, view.data(), GroundCodes{});
    const RecordStore &untouched = second;
    for (const std::uint32_t *words :
         {untouched.Raw(), untouched.View(), untouched.Scratch(), untouched.Equ().Record().data()})
        EXPECT_EQ(FirstFilled(words), kRecordBufferWords);
}

// RawRecord after each read reads as if it had been cleared before the read: the delivered words,
// then empty words to the end, however long the earlier reads were.
TEST(RecordStore, RawRecordHoldsWhatTheLastReadDeliveredAndEmptyWordsBeyond) {
    // With ok false, count is what was asked for, while nothing is delivered.
    struct Read {
        std::size_t count;
        bool ok;
    };
    struct Case {
        const char *name;
        std::vector<Read> reads;
    };
    // Each sequence runs on one store, because the words left over from earlier reads are what is
    // tested. After 10000 and then 1000 words, positions 1000 to 9999 must be empty again. After
    // 100000 words and a failed read, the whole buffer must be.
    const Case cases[] = {
        {"shorter reads after a longer one", {{10000, true}, {1000, true}, {5, true}, {0, true}}},
        {"longer reads after shorter ones", {{100, true}, {10000, true}, {kRecordBufferWords, true}}},
        {"the same length again", {{10000, true}, {10000, true}}},
        {"a failed read leaves nothing", {{10000, true}, {10000, false}, {300, true}}},
        {"a failed read after a longer one", {{100000, true}, {5000, false}, {7000, true}}},
        {"roll reads of a few pixels", {{20, true}, {40, true}, {20, true}, {1000000, true}, {60, true}}},
        {"more than the buffer holds", {{kRecordBufferWords + 10, true}, {3, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordStore store;
        std::uint32_t tag = 0;
        for (std::size_t r = 0; r < c.reads.size(); ++r) {
            const Read &read = c.reads[r];
            const std::size_t count = std::min(read.count, kRecordBufferWords);
            // A new tag for every read makes a word left from an earlier read differ from the one
            // expected at the same position.
            ++tag;
            // A read writes its words into the buffer; a failed one writes none.
            if (read.ok)
                for (std::size_t i = 0; i < count; ++i)
                    store.Raw()[i] = MakeSampleWord(static_cast<int>(tag), static_cast<int>(i % 1024));
            // The count is passed on unreduced, so for kRecordBufferWords + 10 the store itself
            // must stop at the end of its buffer.
            store.RawDelivered(read.ok ? read.count : 0);

            const std::size_t delivered = read.ok ? count : 0;
            for (std::size_t i = 0; i < delivered; ++i)
                ASSERT_EQ(store.Raw()[i], MakeSampleWord(static_cast<int>(tag), static_cast<int>(i % 1024)))
                    << "read " << r << " at " << i;
            ASSERT_EQ(FirstFilled(store.Raw(), delivered), kRecordBufferWords) << "after read " << r;
        }
    }
}

} // namespace
} // namespace lumetrace::acquisition
