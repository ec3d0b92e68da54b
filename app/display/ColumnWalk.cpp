/*
 * Lays the samples of a record out over pixel columns and finds the lowest and highest code of
 * both channels in each column. PixelStepper adds up the pixels per sample in 80-bit arithmetic,
 * RecordScan sorts blocks of words by whether they hold empty words, and ColumnWalk opens a column
 * wherever the pen moves on. After Reserve there are two routes: Scan with code ranges, Compute
 * and ComputeRanges skip empty words, while ComputeAllData and ComputeRangesOfData assume there
 * are none and check that while reading. A false from the latter means the assumption failed and
 * its ranges must not be used.
 */
#include "display/ColumnWalk.h"

#include "acquisition/RecordBuffers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 functions are built through target attributes and picked at run time, so the rest of
// the file needs no AVX2 compiler flag and still runs on processors without it.
#define LUMETRACE_WALK_AVX2 1
#endif

namespace lumetrace::display {

namespace {

using acquisition::Ch1Code;
using acquisition::Ch2Code;
using acquisition::ExtendedParts;
using acquisition::JoinExtended;
using acquisition::kBothCodesMask;
using acquisition::kEmptyWord;
using acquisition::kHighestCode;
using acquisition::SplitExtended;

#if defined(__SSE2__)
// Folds the eight 16-bit lanes of running minima and maxima (CH1 in even lanes, CH2 in
// odd ones) into the per-channel lowest and highest codes.
void FoldLanes(__m128i vlo, __m128i vhi, std::array<int, 2> &lo, std::array<int, 2> &hi) {
    // The aligned stores below fault on an address that is not a multiple of 16, hence the
    // alignas.
    alignas(16) std::array<std::uint16_t, 8> l{};
    alignas(16) std::array<std::uint16_t, 8> h{};
    _mm_store_si128(reinterpret_cast<__m128i *>(l.data()), vlo);
    _mm_store_si128(reinterpret_cast<__m128i *>(h.data()), vhi);
    for (std::size_t lane = 0; lane < 8; ++lane) {
        // Merges into what the caller has already gathered, so words taken one at a time before
        // the vector loop keep their say.
        lo[lane % 2] = std::min<int>(lo[lane % 2], l[lane]);
        hi[lane % 2] = std::max<int>(hi[lane % 2], h[lane]);
    }
}
#endif

} // namespace

// Legacy SSE instructions can run slowly on some processors while the upper halves of the AVX
// registers hold leftovers, so the SSE loops here call this first. The processor is asked once,
// because vzeroupper is an illegal instruction without AVX.
void ClearUpperVectorState() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        __asm__ volatile("vzeroupper" ::: "memory");
#endif
}

// Sets up integer stepping in units of the step's last significand bit, 2^(exponent - 63). For a
// step of 0.0045 the exponent is -8, so one pixel is 2^71 units: oneShift_ is 71 and oneBinade_ is
// 8. A zero, negative or non-finite step skips all of this, and Advance then adds one position at
// a time.
PixelStepper::PixelStepper(long double step) : step_(step) {
    if (std::isfinite(step) && step > 0 && SplitExtended(step, stepParts_)) {
        jumpable_ = true;
        // The lower bound on the exponent keeps one pixel at 2^123 units or less, which fits 128
        // bits, and keeps oneBinade_ at 60 or less, inside the table of 64 binades.
        unitWalk_ = step < 1.0L && stepParts_.exponent >= -60;
        oneShift_ = 63 - stepParts_.exponent;
        oneBinade_ = oneShift_ - 63;
        // s = significand x 2^(exponent - 63): a multiple of 2^-63 when its low -exponent bits
        // are clear (s < 1, so exponent < 0).
        if (unitWalk_ && stepParts_.exponent < 0 && stepParts_.exponent > -64 &&
            std::countr_zero(stepParts_.significand) >= -stepParts_.exponent)
            exactStep_ = stepParts_.significand >> -stepParts_.exponent;
        // b = 0: sums below 2^64 units are exact, and the first one past it halves.
        for (std::size_t b = 0; b < 64; ++b) {
            // In binade b the sums are spaced 2^b units apart, so each addition really adds the
            // step rounded to that grid.
            const acquisition::GridStep grid =
                acquisition::StepOnGrid(stepParts_.significand, static_cast<int>(b));
            // A tie is marked as not usable with one fixed rounded step: halfway cases round to
            // even, so the amount added depends on the sum it is added to.
            binade_[b] = {grid, grid.Rounded(), !grid.Tie()};
        }
    }
}

// Expresses f in the step's units. An f in a higher binade than the step shifts left, exactly
// while the result fits in 128 bits; an f in a lower one shifts right and loses the bits below one
// unit.
PixelStepper::Wide PixelStepper::ToUnits(long double f) const {
    ExtendedParts p;
    if (!SplitExtended(f, p))
        return 0; // f = 0
    const int shift = p.exponent - stepParts_.exponent;
    return shift >= 0 ? Wide{p.significand} << shift : Wide{p.significand >> -shift};
}

// Turns units back into an 80-bit value by moving the highest set bit to bit 63 of the
// significand; with more than 64 bits the lowest are cut off, not rounded. For one pixel at
// exponent -8, u is 2^71, bits is 72 and the exponent comes out as 72 - 1 - 8 - 63 = 0, which is
// 1.0. Zero has to leave early, as it has no highest bit to count from.
long double PixelStepper::FromUnits(Wide u) const {
    if (u == 0)
        return 0.0L;
    const auto hi = static_cast<std::uint64_t>(u >> 64);
    const int bits =
        hi != 0 ? 128 - __builtin_clzll(hi) : 64 - __builtin_clzll(static_cast<std::uint64_t>(u));
    const std::uint64_t mant = bits >= 64 ? static_cast<std::uint64_t>(u >> (bits - 64))
                                          : static_cast<std::uint64_t>(u) << (64 - bits);
    return JoinExtended(mant, bits - 1 + stepParts_.exponent - 63);
}

// The empty positions, where f may grow past whole pixels: while f stays in one binade the
// additions are strides of the exact stepping.
long double PixelStepper::Advance(long double f, long long count) const {
    // Without a split step the additions are made one by one, so the cost grows with count but
    // each rounding is the one the plain sum has.
    if (!jumpable_) {
        for (long long k = 0; k < count; ++k)
            f = step_ + f;
        return f;
    }
    acquisition::ExtendedRun run(f, stepParts_);
    run.Add(count);
    return run.Value();
}

// ---- RecordScan ------------------------------------------------------------------------------

RecordScan::RecordScan() {
    // Rounded up so that a part block at the end of the buffer has an entry too. Starting as
    // SomeEmpty makes a block that was not scanned yet be read word by word instead of being
    // skipped.
    const std::size_t blocks = (acquisition::kRecordBufferWords + kBlockWords - 1) / kBlockWords;
    state_.assign(blocks, SomeEmpty);
    range_.assign(blocks, {});
}

// Classes one block and, with Ranges, keeps the extremes of its codes. Whole blocks take the
// vector path; a short last block falls through to the word loop. Without Ranges, range_ keeps its
// former contents, so Range may only be asked about blocks whose latest scan took code ranges.
template <bool Ranges> void RecordScan::ScanBlock(int block) {
    const int begin = block * kBlockWords;
    const int end = std::min(begin + kBlockWords, size_);
    const std::uint32_t *w = words_ + begin;
    const auto b = static_cast<std::size_t>(block);
#if defined(__SSE2__)
    if (end - begin == kBlockWords) {
        const __m128i ones = _mm_set1_epi32(-1);
        const __m128i codes = _mm_set1_epi32(static_cast<int>(kBothCodesMask));
        __m128i any = _mm_setzero_si128();
        __m128i all = ones;
        // The 16-bit minimum and maximum compare signed numbers, so this works only while codes
        // leave bit 15 clear.
        __m128i lo = _mm_set1_epi16(static_cast<short>(kHighestCode));
        __m128i hi = _mm_setzero_si128();
        for (int k = 0; k < kBlockWords; k += 8) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + k));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + k + 4));
            const __m128i e0 = _mm_cmpeq_epi32(v0, ones);
            const __m128i e1 = _mm_cmpeq_epi32(v1, ones);
            any = _mm_or_si128(any, _mm_or_si128(e0, e1));
            all = _mm_and_si128(all, _mm_and_si128(e0, e1));
            if constexpr (Ranges) {
                const __m128i c0 = _mm_and_si128(v0, codes);
                const __m128i c1 = _mm_and_si128(v1, codes);
                lo = _mm_min_epi16(lo, _mm_min_epi16(c0, c1));
                hi = _mm_max_epi16(hi, _mm_max_epi16(c0, c1));
            }
        }
        // An empty word has all bits set and would pass for the highest code after masking, so the
        // extremes are stored only when the block has none. The aligned stores need the arrays in
        // range_ to sit on 16-byte boundaries.
        if (_mm_movemask_epi8(any) == 0) {
            state_[b] = NoEmpty;
            if constexpr (Ranges) {
                _mm_store_si128(reinterpret_cast<__m128i *>(range_[b].lowest.data()), lo);
                _mm_store_si128(reinterpret_cast<__m128i *>(range_[b].highest.data()), hi);
            }
        } else {
            state_[b] = _mm_movemask_epi8(all) == 0xFFFF ? AllEmpty : SomeEmpty;
        }
        return;
    }
#endif
    int empties = 0;
    std::array<std::uint16_t, 2> lo{kHighestCode, kHighestCode};
    std::array<std::uint16_t, 2> hi{0, 0};
    for (int i = 0; i < end - begin; ++i) {
        const std::uint32_t word = w[i];
        if (word == kEmptyWord) {
            ++empties;
            continue;
        }
        const std::array<std::uint16_t, 2> c{static_cast<std::uint16_t>(Ch1Code(word)),
                                             static_cast<std::uint16_t>(Ch2Code(word))};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            lo[ch] = std::min(lo[ch], c[ch]);
            hi[ch] = std::max(hi[ch], c[ch]);
        }
    }
    // A block cut short by the end of the buffer counts as full of what it holds.
    state_[b] = empties == 0 ? NoEmpty : empties == end - begin ? AllEmpty : SomeEmpty;
    // The two channel values are repeated over all eight lanes, giving the same layout as the
    // vector path, so Range can load either.
    if (Ranges && empties == 0)
        for (std::size_t lane = 0; lane < 8; ++lane) {
            range_[b].lowest[lane] = lo[lane % 2];
            range_[b].highest[lane] = hi[lane % 2];
        }
}

// Classes every block that first .. last touches, whole blocks even where the range starts or ends
// inside one. Blocks outside keep the state of an earlier scan, so later questions must stay
// within the scanned range. The record is not copied: its words must stay in place and unchanged
// for as long as the run and range methods are used.
void RecordScan::Scan(std::span<const std::uint32_t> record, int first, int last, bool codeRanges) {
    ClearUpperVectorState();
    words_ = record.data();
    size_ = static_cast<int>(std::min<std::size_t>(record.size(), acquisition::kRecordBufferWords));
    last = std::min(last, size_ - 1);
    if (first < 0 || last < first)
        return;
    const int b0 = first / kBlockWords;
    const int b1 = last / kBlockWords;
    if (codeRanges)
        for (int b = b0; b <= b1; ++b)
            ScanBlock<true>(b);
    else
        for (int b = b0; b <= b1; ++b)
            ScanBlock<false>(b);
}

// Returns the first empty position from i on, or limit if there is none. Blocks are skipped only
// from their first word; within a block and in mixed ones it goes word by word. A skip may pass
// limit, which is why the end returns limit and not i.
int RecordScan::DataRunEnd(int i, int limit) const {
    while (i < limit) {
        if (i % kBlockWords == 0 && state_[static_cast<std::size_t>(i / kBlockWords)] == NoEmpty) {
            i += kBlockWords;
            continue;
        }
        if (words_[i] == kEmptyWord)
            return i;
        ++i;
    }
    return limit;
}

// The counterpart of DataRunEnd: it skips blocks that are AllEmpty and stops at the first word
// with data.
int RecordScan::EmptyRunEnd(int i, int limit) const {
    while (i < limit) {
        if (i % kBlockWords == 0 && state_[static_cast<std::size_t>(i / kBlockWords)] == AllEmpty) {
            i += kBlockWords;
            continue;
        }
        if (words_[i] != kEmptyWord)
            return i;
        ++i;
    }
    return limit;
}

// Takes the extremes over words a .. b - 1, leaving out empty ones. With no data at all the lowest
// stays at kHighestCode and the highest at 0, so lowest above highest marks an empty result.
RecordScan::CodeRange RecordScan::Range(int a, int b) const {
    std::array<int, 2> lo{kHighestCode, kHighestCode};
    std::array<int, 2> hi{0, 0};
    auto word = [&](std::uint32_t w) {
        if (w == kEmptyWord)
            return;
        const std::array<int, 2> c{Ch1Code(w), Ch2Code(w)};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            lo[ch] = std::min(lo[ch], c[ch]);
            hi[ch] = std::max(hi[ch], c[ch]);
        }
    };
    int i = a;
#if defined(__SSE2__)
    // Whole blocks from their lane ranges, the column's ends four words at a time.
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i codes = _mm_set1_epi32(static_cast<int>(kBothCodesMask));
    __m128i vlo = _mm_set1_epi16(static_cast<short>(kHighestCode));
    __m128i vhi = _mm_setzero_si128();
    // Single words up to a multiple of four, so that the steps of four below land on block starts.
    // From a = 5, words 5, 6 and 7 go singly and the groups start at 8.
    for (; i < b && (i & 3) != 0; ++i)
        word(words_[i]);
    while (i + 4 <= b) {
        if (i % kBlockWords == 0 && i + kBlockWords <= b) {
            const auto block = static_cast<std::size_t>(i / kBlockWords);
            if (state_[block] == NoEmpty) {
                vlo = _mm_min_epi16(
                    vlo, _mm_load_si128(reinterpret_cast<const __m128i *>(range_[block].lowest.data())));
                vhi = _mm_max_epi16(
                    vhi, _mm_load_si128(reinterpret_cast<const __m128i *>(range_[block].highest.data())));
                i += kBlockWords;
                continue;
            }
            if (state_[block] == AllEmpty) {
                i += kBlockWords;
                continue;
            }
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words_ + i));
        // One empty word in the group would count as the highest code, so such a group goes
        // through the word test instead.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, ones)) == 0) {
            const __m128i c = _mm_and_si128(v, codes);
            vlo = _mm_min_epi16(vlo, c);
            vhi = _mm_max_epi16(vhi, c);
        } else {
            for (int k = 0; k < 4; ++k)
                word(words_[i + k]);
        }
        i += 4;
    }
    FoldLanes(vlo, vhi, lo, hi);
#else
    while (i < b) {
        const auto block = static_cast<std::size_t>(i / kBlockWords);
        // AllEmpty blocks pass this test as well and are skipped without touching the range.
        if (i % kBlockWords == 0 && i + kBlockWords <= b && state_[block] != SomeEmpty) {
            if (state_[block] == NoEmpty)
                for (std::size_t ch = 0; ch < 2; ++ch) {
                    lo[ch] = std::min<int>(lo[ch], range_[block].lowest[ch]);
                    hi[ch] = std::max<int>(hi[ch], range_[block].highest[ch]);
                }
            i += kBlockWords;
            continue;
        }
        word(words_[i++]);
    }
#endif
    for (; i < b; ++i)
        word(words_[i]);
    return {lo, hi};
}

// ---- ColumnWalk ------------------------------------------------------------------------------

void ColumnWalk::Reserve(int waveAreaWidth) {
    // The walk spans at most N + 2 samples of W / N pixels, plus a carried fraction below one
    // pixel: never more than W + 4 column openings.
    const auto capacity = static_cast<std::size_t>(std::max(waveAreaWidth, 1) + 16);
    // Sizing the arrays here lets the walk and the range passes write by index without allocating.
    open_.resize(capacity);
    x_.resize(capacity);
    for (int c = 0; c < 2; ++c) {
        lowest_[static_cast<std::size_t>(c)].resize(capacity);
        highest_[static_cast<std::size_t>(c)].resize(capacity);
    }
    keyLowest_.resize(capacity);
    keyHighest_.resize(capacity);
    // Forces the next Compute to walk even with an unchanged setup; otherwise a walk cut short by
    // a smaller capacity would be kept.
    valid_ = false;
    keysTaken_ = 0;
}

// A column beyond the capacity is dropped and flagged, not written out of bounds. The caller's x
// still moves on, so the end position of the walk stays right.
void ColumnWalk::Push(int index, long long x) {
    if (static_cast<std::size_t>(columns_) >= open_.size()) {
        overflowed_ = true;
        return;
    }
    open_[static_cast<std::size_t>(columns_)] = index;
    x_[static_cast<std::size_t>(columns_)] = static_cast<int>(x);
    ++columns_;
}

// Without empty words the columns depend on the setup alone, so an earlier walk serves again even
// if the codes have changed. With empty words their positions matter too, and every call walks
// anew. The scan must cover first .. last of the setup.
void ColumnWalk::Compute(std::span<const std::uint32_t> record, const RecordScan &scan,
                         const WalkSetup &setup) {
    const int limit = setup.last + 1;
    const bool allData = setup.first <= setup.last && scan.DataRunEnd(setup.first, limit) == limit;
    if (valid_ && allData && allData_ && setup == setup_)
        return;
    allData_ = allData;
    Walk(record, allData ? nullptr : &scan, setup);
}

// Walks without looking at the record, on the caller's word that it has no empty positions;
// ComputeRangesOfData then tests that. The result can also be reused by Compute once a scan finds
// all data.
void ColumnWalk::ComputeAllData(const WalkSetup &setup) {
    if (valid_ && allData_ && setup == setup_)
        return;
    allData_ = true;
    Walk({}, nullptr, setup);
}

// Without a scan every position counts as data.
void ColumnWalk::Walk(std::span<const std::uint32_t> record, const RecordScan *scan, const WalkSetup &setup) {
    // The setup is stored before walking, as the range passes take their limits from it. The walk
    // goes run by run: empty runs only add to f, data runs also move x and open columns.
    setup_ = setup;
    valid_ = true;
    keysTaken_ = 0;
    columns_ = 0;
    overflowed_ = false;

    const int limit = setup.last + 1;
    const PixelStepper stepper(setup.step);
    long double f = setup.carry;
    long long x = setup.x0;
    bool first = true;
    int i = setup.first;
    while (i < limit) {
        if (scan && record[static_cast<std::size_t>(i)] == kEmptyWord) {
            const int j = scan->EmptyRunEnd(i, limit);
            // No column opens here, so f can build up several pixels, which are paid out at the
            // next sample with data. With a step of 0.09, a carry of 0.5 and 20 empty positions at
            // the start, f reaches 2.3 and the first column opens two pixels after x0.
            f = stepper.Advance(f, j - i);
            i = j;
            continue;
        }
        const int j = scan ? scan->DataRunEnd(i, limit) : limit;
        if (first) {
            // The first sample with data: the pen starts here, and unless it starts at x = 1
            // the carried fraction is dropped.
            x = setup.x0 + static_cast<long long>(std::trunc(f));
            Push(i, x);
            if (x != 1)
                f = 0;
            first = false;
            // The first sample takes no step of its own. The sample p positions after setup.first
            // has thus taken p steps, whether the positions between were empty or not.
            ++i;
        }
        const int base = i;
        // The callback gets the offset k in this run at which the pen moves and the n pixels it
        // moves by. If n is above 1, the pixels between get no column of their own.
        f = stepper.Walk(f, j - i, [&](long long k, long long n) {
            x += n;
            Push(base + static_cast<int>(k), x);
        });
        i = j;
    }
    // If there was no data, x is still x0 and no column is open.
    endX_ = static_cast<int>(x);
    endFraction_ = f;
}

// Takes a range for each column that another one closes; the last column gets none. It needs a
// scan made with code ranges. A column opens on a sample with data, so its range always holds at
// least one code.
void ColumnWalk::ComputeRanges(const RecordScan &scan) {
    ClearUpperVectorState();
    for (int k = 0; k + 1 < columns_; ++k) {
        const RecordScan::CodeRange r = scan.Range(OpenIndex(k), OpenIndex(k + 1));
        for (std::size_t c = 0; c < 2; ++c) {
            lowest_[c][static_cast<std::size_t>(k)] = static_cast<std::int16_t>(r.lowest[c]);
            highest_[c][static_cast<std::size_t>(k)] = static_cast<std::int16_t>(r.highest[c]);
        }
    }
}

namespace {

// Lowest and highest code of each channel over words a .. b - 1 (merged into lo and hi); false
// as soon as an empty word turns up.
bool RangeOfData(const std::uint32_t *words, int a, int b, std::array<int, 2> &lo, std::array<int, 2> &hi) {
    // On false, lo and hi may already hold part of the words and must be discarded.
    int i = a;
    auto word = [&](std::uint32_t w) {
        if (w == kEmptyWord)
            return false;
        const std::array<int, 2> c{Ch1Code(w), Ch2Code(w)};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            lo[ch] = std::min(lo[ch], c[ch]);
            hi[ch] = std::max(hi[ch], c[ch]);
        }
        return true;
    };
#if defined(__SSE2__)
    for (; i < b && (i & 3) != 0; ++i)
        if (!word(words[i]))
            return false;
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i codes = _mm_set1_epi32(static_cast<int>(kBothCodesMask));
    __m128i any = _mm_setzero_si128();
    __m128i vlo = _mm_set1_epi16(static_cast<short>(kHighestCode));
    __m128i vhi = _mm_setzero_si128();
    for (; i + 8 <= b; i += 8) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + i + 4));
        // Empty words are only collected here and tested once after the loop, which keeps branches
        // out of it. Until then they may spoil vhi, but that result is thrown away.
        any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi32(v0, ones), _mm_cmpeq_epi32(v1, ones)));
        const __m128i c0 = _mm_and_si128(v0, codes);
        const __m128i c1 = _mm_and_si128(v1, codes);
        vlo = _mm_min_epi16(vlo, _mm_min_epi16(c0, c1));
        vhi = _mm_max_epi16(vhi, _mm_max_epi16(c0, c1));
    }
    if (_mm_movemask_epi8(any) != 0)
        return false;
    FoldLanes(vlo, vhi, lo, hi);
#endif
    for (; i < b; ++i)
        if (!word(words[i]))
            return false;
    return true;
}

#if defined(LUMETRACE_WALK_AVX2)

// The running extremes of one column's pass: codes per 16-bit lane (CH1 in even lanes, CH2 in odd
// ones), keys per 32-bit lane.
struct WideRanges {
    __m256i any, lo, hi, keyLo, keyHi;
};

// Merges 16 words into r. With Keys, madd multiplies each code by its channel's signed 16-bit
// weight and adds the pair: the low half of the weights goes with CH1, the high half with CH2.
// Weights of 2 and -1 with codes 100 and 30 give a key of 170.
template <bool Keys>
__attribute__((target("avx2"), always_inline)) inline void TakeSixteen(const std::uint32_t *p, __m256i codes,
                                                                       __m256i weights, WideRanges &r) {
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 8));
    r.any =
        _mm256_or_si256(r.any, _mm256_or_si256(_mm256_cmpeq_epi32(v0, ones), _mm256_cmpeq_epi32(v1, ones)));
    const __m256i c0 = _mm256_and_si256(v0, codes);
    const __m256i c1 = _mm256_and_si256(v1, codes);
    r.lo = _mm256_min_epi16(r.lo, _mm256_min_epi16(c0, c1));
    r.hi = _mm256_max_epi16(r.hi, _mm256_max_epi16(c0, c1));
    if constexpr (Keys) {
        const __m256i k0 = _mm256_madd_epi16(c0, weights);
        const __m256i k1 = _mm256_madd_epi16(c1, weights);
        r.keyLo = _mm256_min_epi32(r.keyLo, _mm256_min_epi32(k0, k1));
        r.keyHi = _mm256_max_epi32(r.keyHi, _mm256_max_epi32(k0, k1));
    }
}

// RangeOfData with AVX2, and with the range of the key of `weights` (merged into keyLo and keyHi)
// when Keys.
template <bool Keys>
__attribute__((target("avx2"))) bool RangeOfDataAvx2(const std::uint32_t *words, int a, int b,
                                                     std::array<int, 2> &lo, std::array<int, 2> &hi,
                                                     std::uint32_t weights, int &keyLo, int &keyHi) {
    const int n = b - a;
    const std::uint32_t *w = words + a;
    // The vector path ends by reading the last 16 words of the column, which for a shorter one
    // would start before it.
    if (n < 16) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t word = w[i];
            if (word == kEmptyWord)
                return false;
            const int c1 = Ch1Code(word);
            const int c2 = Ch2Code(word);
            lo = {std::min(lo[0], c1), std::min(lo[1], c2)};
            hi = {std::max(hi[0], c1), std::max(hi[1], c2)};
            if constexpr (Keys) {
                // The casts restore the sign of each weight, so the key equals the one madd gives
                // in the vector path.
                const int key = static_cast<std::int16_t>(weights & 0xFFFF) * c1 +
                                static_cast<std::int16_t>(weights >> 16) * c2;
                keyLo = std::min(keyLo, key);
                keyHi = std::max(keyHi, key);
            }
        }
        return true;
    }
    const __m256i codes = _mm256_set1_epi32(static_cast<int>(kBothCodesMask));
    const __m256i mul = _mm256_set1_epi32(static_cast<int>(weights));
    WideRanges r{_mm256_setzero_si256(), _mm256_set1_epi16(static_cast<short>(kHighestCode)),
                 _mm256_setzero_si256(), _mm256_set1_epi32(keyLo), _mm256_set1_epi32(keyHi)};
    int i = 0;
    for (; i + 16 <= n; i += 16)
        TakeSixteen<Keys>(w + i, codes, mul, r);
    // With n = 40 the loop takes words 0 .. 31 and this takes 24 .. 39.
    if (i < n) // the last 16 words, some taken already: a word taken twice moves no extreme
        TakeSixteen<Keys>(w + n - 16, codes, mul, r);
    if (_mm256_movemask_epi8(r.any) != 0)
        return false;
    // Halves, then quarters and eighths of the 128 bits: lane 0 ends with CH1, lane 1 with CH2.
    __m128i l = _mm_min_epi16(_mm256_castsi256_si128(r.lo), _mm256_extracti128_si256(r.lo, 1));
    __m128i h = _mm_max_epi16(_mm256_castsi256_si128(r.hi), _mm256_extracti128_si256(r.hi, 1));
    // The shuffles move whole 32-bit pairs, so the codes of CH1 and CH2 never mix.
    l = _mm_min_epi16(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(1, 0, 3, 2)));
    h = _mm_max_epi16(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
    l = _mm_min_epi16(l, _mm_shuffle_epi32(l, _MM_SHUFFLE(2, 3, 0, 1)));
    h = _mm_max_epi16(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1)));
    lo = {std::min(lo[0], _mm_extract_epi16(l, 0)), std::min(lo[1], _mm_extract_epi16(l, 1))};
    hi = {std::max(hi[0], _mm_extract_epi16(h, 0)), std::max(hi[1], _mm_extract_epi16(h, 1))};
    if constexpr (Keys) {
        __m128i kl = _mm_min_epi32(_mm256_castsi256_si128(r.keyLo), _mm256_extracti128_si256(r.keyLo, 1));
        __m128i kh = _mm_max_epi32(_mm256_castsi256_si128(r.keyHi), _mm256_extracti128_si256(r.keyHi, 1));
        kl = _mm_min_epi32(kl, _mm_shuffle_epi32(kl, _MM_SHUFFLE(1, 0, 3, 2)));
        kh = _mm_max_epi32(kh, _mm_shuffle_epi32(kh, _MM_SHUFFLE(1, 0, 3, 2)));
        kl = _mm_min_epi32(kl, _mm_shuffle_epi32(kl, _MM_SHUFFLE(2, 3, 0, 1)));
        kh = _mm_max_epi32(kh, _mm_shuffle_epi32(kh, _MM_SHUFFLE(2, 3, 0, 1)));
        keyLo = _mm_cvtsi128_si32(kl);
        keyHi = _mm_cvtsi128_si32(kh);
    }
    return true;
}

// Guards every call of the AVX2 functions, which would stop with an illegal instruction on a
// processor without them.
const bool kWalkAvx2 = __builtin_cpu_supports("avx2");

#endif

} // namespace

// Tells whether words a .. b - 1 hold no empty one; true for an empty range. The caller must keep
// b within the record, as nothing here checks its size.
bool AllData(std::span<const std::uint32_t> record, int a, int b) {
    ClearUpperVectorState();
    const std::uint32_t *words = record.data();
    int i = a;
#if defined(__SSE2__)
    for (; i < b && (i & 3) != 0; ++i)
        if (words[i] == kEmptyWord)
            return false;
    const __m128i ones = _mm_set1_epi32(-1);
    while (i + 64 <= b) {
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k < 64; k += 8) {
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + i + k));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + i + k + 4));
            any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi32(v0, ones), _mm_cmpeq_epi32(v1, ones)));
        }
        // Testing once per 64 words keeps the inner loop free of branches and still stops soon
        // after an empty word.
        if (_mm_movemask_epi8(any) != 0)
            return false;
        i += 64;
    }
#endif
    for (; i < b; ++i)
        if (words[i] == kEmptyWord)
            return false;
    return true;
}

// Checks all words of the walk for data and takes the column ranges in the same pass. The stretch
// before the first column and the last column have no range to take, so AllData covers them. On
// false, some columns may already be overwritten.
bool ColumnWalk::ComputeRangesOfData(std::span<const std::uint32_t> record) {
    ClearUpperVectorState();
    const std::uint32_t *words = record.data();
    if (columns_ == 0)
        return AllData(record, setup_.first, setup_.last + 1);
    // Cleared first, so that an early return leaves no claim to keys that are half replaced.
    keysTaken_ = 0;
    if (!AllData(record, setup_.first, OpenIndex(0)))
        return false;
#if defined(LUMETRACE_WALK_AVX2)
    const bool wide = kWalkAvx2;
#else
    const bool wide = false;
#endif
    // Keys are taken only by the AVX2 path and only when weights are set.
    const bool keys = wide && keyWeights_ != 0;
    for (int k = 0; k + 1 < columns_; ++k) {
        std::array<int, 2> lo{kHighestCode, kHighestCode};
        std::array<int, 2> hi{0, 0};
        int keyLo = std::numeric_limits<int>::max();
        int keyHi = std::numeric_limits<int>::min();
        const int a = OpenIndex(k);
        const int b = OpenIndex(k + 1);
        bool data = false;
#if defined(LUMETRACE_WALK_AVX2)
        if (keys)
            data = RangeOfDataAvx2<true>(words, a, b, lo, hi, keyWeights_, keyLo, keyHi);
        else if (wide)
            data = RangeOfDataAvx2<false>(words, a, b, lo, hi, 0, keyLo, keyHi);
        else
#endif
            data = RangeOfData(words, a, b, lo, hi);
        if (!data)
            return false;
        const auto i = static_cast<std::size_t>(k);
        for (std::size_t c = 0; c < 2; ++c) {
            lowest_[c][i] = static_cast<std::int16_t>(lo[c]);
            highest_[c][i] = static_cast<std::int16_t>(hi[c]);
        }
        // Without keys these are just the starting limits; keysTaken_ at 0 says so.
        keyLowest_[i] = keyLo;
        keyHighest_[i] = keyHi;
    }
    if (!AllData(record, OpenIndex(columns_ - 1), setup_.last + 1))
        return false;
    // Set only after the last check has passed. The weights and the record's address are kept
    // together, so the keys can be matched to what they were taken from; the address alone does
    // not show whether the words have changed since.
    keysTaken_ = keys ? keyWeights_ : 0;
    keyRecord_ = words;
    return true;
}

} // namespace lumetrace::display
