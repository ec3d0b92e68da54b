#include "acquisition/EquViewBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumetrace::acquisition {

namespace {
// One bit per position of a record, set where the word is filled: finds the neighbours of a
// position without reading the words in between.
class FilledPositions {
public:
    // Positions 0 .. n - 1 empty (and the rest of the last 64 with them).
    void Clear(int n) { std::fill_n(bits_.begin(), WordsFor(n), std::uint64_t{0}); }

    bool Test(int i) const { return (bits_[static_cast<std::size_t>(i >> 6)] >> (i & 63)) & 1; }

    void Set(int i, bool filled) {
        const std::uint64_t bit = std::uint64_t{1} << (i & 63);
        std::uint64_t &word = bits_[static_cast<std::size_t>(i >> 6)];
        word = filled ? word | bit : word & ~bit;
    }

    // Positions 0 .. n - 1 as the record has them.
    void Read(const std::uint32_t *record, int n) {
        Clear(n);
        int i = 0;
#ifdef __SSE2__
        const __m128i empty = _mm_set1_epi32(-1);
        for (; i + 4 <= n; i += 4) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(record + i));
            const auto emptyLanes =
                static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(block, empty))));
            bits_[static_cast<std::size_t>(i >> 6)] |= (emptyLanes ^ 0xFu) << (i & 63);
        }
#endif
        for (; i < n; ++i)
            if (record[i] != kEmptyWord)
                Set(i, true);
    }

    // The first filled position of i .. n - 1, or n.
    int Next(int i, int n) const {
        return Find(i, n, 0);
    }
    // The first empty position of i .. n - 1, or n.
    int NextEmpty(int i, int n) const {
        return Find(i, n, ~std::uint64_t{0});
    }

    // The last filled position of 0 .. i, or -1.
    int Previous(int i) const {
        if (i < 0)
            return -1;
        auto w = static_cast<std::size_t>(i >> 6);
        std::uint64_t word = bits_[w] & (~std::uint64_t{0} >> (63 - (i & 63)));
        while (word == 0) {
            if (w == 0)
                return -1;
            word = bits_[--w];
        }
        return static_cast<int>(w * 64) + 63 - std::countl_zero(word);
    }

private:
    static std::size_t WordsFor(int n) {
        return (static_cast<std::size_t>(std::max(n, 0)) + 63) / 64;
    }

    int Find(int i, int n, std::uint64_t flip) const {
        if (i >= n)
            return n;
        auto w = static_cast<std::size_t>(i >> 6);
        std::uint64_t word = (bits_[w] ^ flip) & (~std::uint64_t{0} << (i & 63));
        while (word == 0) {
            if (++w >= WordsFor(n))
                return n;
            word = bits_[w] ^ flip;
        }
        return std::min(static_cast<int>(w * 64) + std::countr_zero(word), n);
    }

    std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(WordsFor(kMaxRecordLength));
};

} // namespace

struct EquViewBuilder::State {
    explicit State(VectorWidth width) : fillers(width) { stretches.reserve(2 * changed.size() + 2); }

    RecordBuffer equ; // EquRecord
    StretchFiller fillers;
    std::vector<std::uint32_t> filled = std::vector<std::uint32_t>(kRecordBufferWords, kEmptyWord);
    std::vector<int> changed = std::vector<int>(kMaxRecordLength / kEquPhaseSlots);
    std::vector<Stretch> stretches;
    int length = 0;
    bool empty = true;    // nothing merged into EquRecord since it was last cleared
    bool current = false; // filled (and columns or positions) belong to EquRecord as it is

    // While every merged record was whole (length a multiple of 100, no empty word), the filled
    // words of EquRecord are exactly whole phase columns: position i is filled when column i mod
    // 100 is. The stretches of a record then follow from the columns beside its phase. Otherwise
    // `positions` tells the filled words one by one.
    bool regular = false;
    std::array<bool, kEquPhaseSlots> columns{};
    FilledPositions positions;

    // Every stretch of the record: the runs of filled words and the gaps between them.
    void ListAll() {
        stretches.clear();
        int i = positions.Next(0, length);
        stretches.push_back({-1, i});
        while (i < length) {
            const int runEnd = positions.NextEmpty(i + 1, length);
            for (; i < runEnd - 1; ++i)
                stretches.push_back({i, i + 1});
            const int next = positions.Next(runEnd, length);
            stretches.push_back({runEnd - 1, next});
            i = next;
        }
    }

    // The stretches next to the changed positions (ascending): for a filled word the gaps on either
    // side, for an emptied one the gap that now spans it. A stretch is known by the filled word
    // before it, and each is listed once.
    void ListChanged(int changes) {
        stretches.clear();
        int done = -2;
        for (int c = 0; c < changes; ++c) {
            const int q = changed[static_cast<std::size_t>(c)];
            const int before = positions.Previous(q - 1);
            if (positions.Test(q)) {
                if (before != done)
                    stretches.push_back({before, q});
                stretches.push_back({q, positions.Next(q + 1, length)});
                done = q;
            } else if (before != done) {
                stretches.push_back({before, positions.Next(q + 1, length)});
                done = before;
            }
        }
    }

    // Where the stretches of a whole record merged at `phase` into whole columns lie: between the
    // phase's words and the nearest filled columns on either side, the same in every sample
    // interval.
    PhaseColumns ColumnsBeside(int phase) const {
        int below = -1;
        int above = -1;
        int lowest = -1;
        int highest = -1;
        for (int c = 0; c < kEquPhaseSlots; ++c) {
            if (!columns[static_cast<std::size_t>(c)] || c == phase)
                continue;
            if (lowest < 0)
                lowest = c;
            highest = c;
            if (c < phase)
                below = c;
            else if (above < 0)
                above = c;
        }
        if (lowest < 0)
            return {phase, phase - kEquPhaseSlots, phase + kEquPhaseSlots, true};
        return {phase, below >= 0 ? below : highest - kEquPhaseSlots,
                above >= 0 ? above : lowest + kEquPhaseSlots, false};
    }
};

EquViewBuilder::EquViewBuilder(VectorWidth width) : state_(std::make_unique<State>(width)) {}
EquViewBuilder::~EquViewBuilder() = default;

void EquViewBuilder::Clear() {
    State &s = *state_;
    FillEmpty(s.equ.Words());
    s.empty = true;
    s.current = false;
}

void EquViewBuilder::Merge(const std::uint32_t *raw, int trigPosition, int recordLength, int phase,
                           std::uint32_t *view, const GroundCodes &ground) {
    State &s = *state_;
    std::uint32_t *equ = s.equ.Data();
    const int length = std::clamp(recordLength, 0, kMaxRecordLength);
    const bool incremental = s.current && length == s.length;
    const bool fromEmpty = !incremental && s.empty;
    s.current = false;
    s.length = length;
    if (fromEmpty) {
        s.regular = length % kEquPhaseSlots == 0;
        s.columns.fill(false);
        if (!s.regular)
            s.positions.Clear(length);
    } else if (!incremental) {
        s.regular = false;
    }

    // MergeEquRecord, noting the positions that change, or in whole columns whether the record
    // was whole.
    const EquMergeRange range = EquMergeRangeOf(trigPosition, recordLength, phase);
    constexpr int kAhead = 64; // words 100 positions apart: asked for ahead
    int changes = 0;
    bool whole = range.count == length / kEquPhaseSlots;
    for (int k = 0; k < range.count; ++k) {
        const int q = range.phase + k * kEquPhaseSlots;
        if (k + kAhead < range.count)
            __builtin_prefetch(equ + q + kAhead * kEquPhaseSlots, 1);
        const std::uint32_t word = raw[range.start + k];
        whole &= word != kEmptyWord;
        if (equ[q] == word)
            continue;
        equ[q] = word;
        if (q >= length)
            continue; // (no merged position reaches the record length)
        if (!s.regular)
            s.positions.Set(q, word != kEmptyWord);
        s.changed[static_cast<std::size_t>(changes++)] = q;
    }
    if (range.count > 0)
        s.empty = false;

    const GroundMask mask = MaskOf(ground);
    if (s.regular && whole) {
        const PhaseColumns beside = s.ColumnsBeside(range.phase);
        s.columns[static_cast<std::size_t>(range.phase)] = true;
        s.fillers.FillColumns(equ, s.filled.data(), length, beside, view, mask);
    } else {
        if (s.regular) {
            // A record with an empty word (or cut short): the columns no longer tell the filled
            // words, which are read once from EquRecord.
            s.regular = false;
            s.positions.Read(equ, length);
        } else if (!incremental && !fromEmpty) {
            s.positions.Read(equ, length);
        }
        if (incremental)
            s.ListChanged(changes);
        else
            s.ListAll();
        s.fillers.FillStretches(equ, s.filled.data(), length, s.stretches, view, mask);
    }
    s.current = true;
}

ConstRecordWords EquViewBuilder::Record() const {
    return std::as_const(state_->equ).Words();
}

const std::uint32_t *EquViewBuilder::Filled() const {
    return state_->filled.data();
}

int EquViewBuilder::RecordLength() const {
    return state_->length;
}

} // namespace lumetrace::acquisition
