#include "acquisition/Averager.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "acquisition/RecordBuffers.h"

namespace lumetrace::acquisition {

namespace {

// Finite AcqCounts beyond this are not averaged (the lists stop at 512): the per-channel sums
// then stay below 2^30.
constexpr int kMaxAcqCount = 1 << 20;
constexpr int kSumBits = 30;

// Division by a divisor fixed for a whole record, as a multiplication: with L = ceil(log2 d) and
// m = floor(2^(30+L) / d) + 1, m x d lies in (2^(30+L), 2^(30+L) + 2^L], which makes
// (x x m) >> (30 + L) equal x div d for every x below 2^30.
class Divider {
public:
    explicit Divider(std::uint32_t divisor)
        : shift_(kSumBits + std::bit_width(divisor - 1)),
          multiplier_(static_cast<std::uint32_t>((std::uint64_t{1} << shift_) / divisor + 1)) {}

    // m < 2^(30+L) / d + 1 <= 2^31 + 1 fits 32 bits, so this is one 32 x 32 -> 64-bit product.
    std::uint32_t operator()(std::uint32_t x) const {
        return static_cast<std::uint32_t>((std::uint64_t{x} * multiplier_) >> shift_);
    }

private:
    int shift_;
    std::uint32_t multiplier_;
};

// Division by a power of two: once the ring is full the divisor is AcqCount, and every Number the
// lists offer is one.
class ShiftDivider {
public:
    explicit ShiftDivider(std::uint32_t divisor) : shift_(std::countr_zero(divisor)) {}
    std::uint32_t operator()(std::uint32_t x) const { return x >> shift_; }

private:
    int shift_;
};

template <typename Divide>
inline std::uint32_t AveragedWord(std::uint32_t sum1, std::uint32_t sum2, const Divide &divide) {
    return (divide(sum2) & kCodeMask) << 16 | (divide(sum1) & kCodeMask);
}

// One record into a row that holds zeros: nothing to take away, and an empty position writes its
// zero. Written without branches and in 32-bit lanes, so the compiler does several positions at a
// time.
template <typename Divide>
inline __attribute__((always_inline)) void
FoldIntoZeroRow(std::uint32_t *__restrict view, std::uint32_t *__restrict row,
                std::uint32_t *__restrict sums1, std::uint32_t *__restrict sums2, std::size_t n,
                const Divide divide) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t word = view[i];
        const bool empty = word == kEmptyWord;
        const std::uint32_t entry = empty ? 0 : word & kBothCodesMask;
        row[i] = entry;
        const std::uint32_t sum1 = sums1[i] + (entry & kCodeMask);
        const std::uint32_t sum2 = sums2[i] + (entry >> 16);
        sums1[i] = sum1;
        sums2[i] = sum2;
        const std::uint32_t averaged = AveragedWord(sum1, sum2, divide);
        view[i] = empty ? kEmptyWord : averaged;
    }
}

// One record into a row written before: the new entry replaces the old one in the sums. At an
// empty position the entry stays, and so do the sums.
template <typename Divide>
inline __attribute__((always_inline)) void
FoldIntoRow(std::uint32_t *__restrict view, std::uint32_t *__restrict row, std::uint32_t *__restrict sums1,
            std::uint32_t *__restrict sums2, std::size_t n, const Divide divide) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t word = view[i];
        const bool empty = word == kEmptyWord;
        const std::uint32_t old = row[i];
        const std::uint32_t entry = empty ? old : word & kBothCodesMask;
        row[i] = entry;
        const std::uint32_t sum1 = sums1[i] + (entry & kCodeMask) - (old & kCodeMask);
        const std::uint32_t sum2 = sums2[i] + (entry >> 16) - (old >> 16);
        sums1[i] = sum1;
        sums2[i] = sum2;
        const std::uint32_t averaged = AveragedWord(sum1, sum2, divide);
        view[i] = empty ? kEmptyWord : averaged;
    }
}

// One averaging pass over a record, for a row that holds zeros or one written before. Built for
// AVX2 as well where the processor has it, and vectorised at every optimisation level.
#define LUMETRACE_FOLD_PASS                                                                                  \
    __attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic")))

struct FoldArgs {
    std::uint32_t *view;
    std::uint32_t *row;
    std::uint32_t *sums1;
    std::uint32_t *sums2;
    std::size_t n;
    std::uint32_t divisor;
};

// One record into the history row and the sums, with the divider of the averaging count; built
// into each vector version of the folds below.
template <class Divide>
[[gnu::always_inline]] inline void FoldWith(const FoldArgs &a, bool zeroRow, const Divide &divide) {
    if (zeroRow)
        FoldIntoZeroRow(a.view, a.row, a.sums1, a.sums2, a.n, divide);
    else
        FoldIntoRow(a.view, a.row, a.sums1, a.sums2, a.n, divide);
}

__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void
FoldPowerOfTwo(const FoldArgs a, bool zeroRow) {
    FoldWith(a, zeroRow, ShiftDivider(a.divisor));
}

__attribute__((target_clones("avx2", "default"), optimize("vect-cost-model=dynamic"))) void
FoldAnyDivisor(const FoldArgs a, bool zeroRow) {
    FoldWith(a, zeroRow, Divider(a.divisor));
}

} // namespace

std::optional<std::uint64_t> ReadAvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        constexpr std::string_view key = "MemAvailable:";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        const char *p = line.data() + key.size();
        const char *end = line.data() + line.size();
        while (p < end && *p == ' ')
            ++p;
        std::uint64_t kilobytes = 0;
        if (std::from_chars(p, end, kilobytes).ec != std::errc{})
            return std::nullopt;
        return kilobytes * 1024;
    }
    return std::nullopt;
}

struct Averager::History {
    int recordLength = 0;
    int acqCount = 0; // slots; -1: cumulative, no slots
    // Finite: acqCount rows of recordLength entries, and per row whether it was ever written
    // since the last clear (a row that was not holds zeros; it is written in full the first time).
    std::unique_ptr<std::uint32_t[]> entries;
    std::unique_ptr<bool[]> rowWritten;
    // Finite: the CH1 sums of all positions, then the CH2 sums.
    std::unique_ptr<std::uint32_t[]> sums;
    // Cumulative: CH1 and CH2 sums of each position in turn.
    std::unique_ptr<std::uint64_t[]> totals;
};

Averager::Averager(MemoryProbe availableMemory) : availableMemory_(std::move(availableMemory)) {}

Averager::~Averager() = default;
Averager::Averager(Averager &&) noexcept = default;
Averager &Averager::operator=(Averager &&) noexcept = default;

bool Averager::HourglassDue(int recordLength, int acqCount) {
    return (recordLength == 100000 && acqCount == 512) || (recordLength == 1000000 && acqCount >= 64);
}

std::uint64_t Averager::RequiredBytes(int recordLength, int acqCount) {
    const auto positions = static_cast<std::uint64_t>(std::max(recordLength, 0));
    if (acqCount < 0)
        return positions * 2 * sizeof(std::uint64_t);
    const auto slots = static_cast<std::uint64_t>(std::max(acqCount, 1));
    return positions * slots * sizeof(std::uint32_t) + positions * 2 * sizeof(std::uint32_t) + slots;
}

bool Averager::Exists() const {
    return history_ != nullptr;
}

void Averager::Free() {
    history_.reset();
}

void Averager::Clear() {
    History &h = *history_;
    const auto positions = static_cast<std::size_t>(h.recordLength);
    if (h.acqCount < 0) {
        std::fill_n(h.totals.get(), 2 * positions, 0);
    } else {
        std::fill_n(h.sums.get(), 2 * positions, 0);
        std::fill_n(h.rowWritten.get(), static_cast<std::size_t>(h.acqCount), false);
    }
}

bool Averager::Create(int recordLength, int acqCount) {
    try {
        auto h = std::make_unique<History>();
        h->recordLength = recordLength;
        h->acqCount = acqCount;
        const auto positions = static_cast<std::size_t>(recordLength);
        if (acqCount < 0) {
            h->totals = std::make_unique<std::uint64_t[]>(2 * positions);
        } else {
            const auto slots = static_cast<std::size_t>(acqCount);
            // Rows are written in full before they are read, so they need no clearing here.
            h->entries = std::make_unique_for_overwrite<std::uint32_t[]>(slots * positions);
            h->rowWritten = std::make_unique<bool[]>(slots);
            h->sums = std::make_unique<std::uint32_t[]>(2 * positions);
        }
        history_ = std::move(h);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

PrepareResult Averager::Prepare(const AveragingConditions &conditions, bool &aveResetPending) {
    if (history_) {
        if (aveResetPending)
            Free();
        else
            Clear();
    }
    if (!conditions.sampling || !conditions.average || conditions.equShowingEquRecord || conditions.roll)
        return PrepareResult::Ready;

    aveSlot_ = 1;
    ringFull_ = false;
    folded_ = 0;

    const int recordLength = std::clamp(conditions.recordLength, 0, kMaxRecordLength);
    const int acqCount = conditions.acqCount < 0 ? -1 : std::max(conditions.acqCount, 1);
    const bool fits = history_ && history_->recordLength == recordLength && history_->acqCount == acqCount;
    if (recordLength > 0 && !fits) {
        Free();
        const std::optional<std::uint64_t> available = availableMemory_ ? availableMemory_() : std::nullopt;
        if (acqCount > kMaxAcqCount || (available && RequiredBytes(recordLength, acqCount) >= *available) ||
            !Create(recordLength, acqCount)) {
            aveResetPending = false;
            return PrepareResult::MemoryShort;
        }
    }
    aveResetPending = false;
    return PrepareResult::Ready;
}

bool Averager::Step(std::uint32_t *view, int recordLength) {
    if (!history_ || history_->recordLength != recordLength)
        return false;
    History &h = *history_;
    const auto n = static_cast<std::size_t>(recordLength);
    if (h.acqCount < 0) {
        std::uint64_t *sums = h.totals.get();
        // Cumulative: every record since the clear counts once.
        const std::uint64_t divisor = ++folded_;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t word = view[i];
            if (word == kEmptyWord)
                continue;
            const std::uint64_t sum1 = sums[2 * i] += word & kCodeMask;
            const std::uint64_t sum2 = sums[2 * i + 1] += (word >> 16) & kCodeMask;
            view[i] = static_cast<std::uint32_t>((sum2 / divisor) & kCodeMask) << 16 |
                      static_cast<std::uint32_t>((sum1 / divisor) & kCodeMask);
        }
        return true;
    }

    const auto divisor = static_cast<std::uint32_t>(ringFull_ ? h.acqCount : aveSlot_);
    const auto slot = static_cast<std::size_t>(aveSlot_ - 1);
    const FoldArgs args{view, h.entries.get() + slot * n, h.sums.get(), h.sums.get() + n, n, divisor};
    const bool zeroRow = !h.rowWritten[slot];
    if (std::has_single_bit(divisor))
        FoldPowerOfTwo(args, zeroRow);
    else
        FoldAnyDivisor(args, zeroRow);
    h.rowWritten[slot] = true;
    if (++aveSlot_ > h.acqCount) {
        aveSlot_ = 1;
        ringFull_ = true;
    }
    return true;
}

} // namespace lumetrace::acquisition
