// The horizontal walk of a time trace: which record samples open a new pixel column, and at
// which x.
//
// The walk advances a running fraction f by s = W / N pixels per sample in 80-bit floating
// point: an empty position adds s, a data sample computes t = s + f, n = trunc(t), f = t - n
// and opens a new column n pixels on when n is not 0. Only the samples that open a column are
// drawn (or, in Envelope mode, the extremes of each column), so the walk itself decides the
// picture and must reproduce the 80-bit arithmetic bit for bit.
//
// Doing that sample by sample costs a dependent chain of 80-bit additions per sample, far more
// than reading the record. PixelStepper instead works one binade of f at a time: while f stays in
// [2^b, 2^(b+1)) every addition rounds s to the same grid of 2^(b-63), so k additions are one
// integer multiply-add on the 64-bit significand (the exact stepping of ExactSteps.h). Only the
// additions that leave a binade (about a dozen per column, the column openings among them) and
// rounding ties are taken one by one, with the same round-to-nearest-even on integers. The result
// is identical to the sample-by-sample walk, bit for bit.
#pragma once

#include "acquisition/ExactSteps.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace lumetrace::display {

// Code built for plain SSE2 runs several times slower on some processors while code elsewhere in
// the process has used AVX and left the upper halves of the vector registers in use. Clearing
// them before a pass over the record costs a few cycles; it does nothing on processors without
// AVX.
void ClearUpperVectorState();

class PixelStepper {
public:
    explicit PixelStepper(long double step);

    long double Step() const { return step_; }

    // f + s, count times (the walk over empty positions).
    long double Advance(long double f, long long count) const;

    // The walk over count data samples that follow the first data sample: for each sample k
    // (0-based) t = s + f, n = trunc(t), f = t - n, and emit(k, n) when n is not 0. Returns f.
    template <class Emit> long double Walk(long double f, long long count, Emit &&emit) const;

private:
    using Wide = unsigned __int128;

    // f and s as integers in units of s's last bit, G = 2^(e(s) - 63); every f after the first
    // addition is such a multiple.
    Wide ToUnits(long double f) const;
    long double FromUnits(Wide f) const;

    long double step_;
    acquisition::ExtendedParts stepParts_;
    bool jumpable_ = false;
    bool unitWalk_ = false; // 0 < s < 1 (and not tiny): data samples are walked in integer units
    int oneShift_ = 0;      // 1.0 = 2^oneShift_ units
    // s as a multiple of 2^-63 (0: it is not one). Sums of such multiples below 2 are exact in
    // 80-bit arithmetic, so from a fraction that is one too the walk is a division per column.
    std::uint64_t exactStep_ = 0;
    // Per binade b of f (see Walk): s on the grid 2^b of its units, and the rounded step of a jump
    // (jump clear on a rounding tie).
    struct BinadeStep {
        acquisition::GridStep grid;
        std::uint64_t rounded = 0;
        bool jump = false;
    };
    std::array<BinadeStep, 64> binade_{};
    int oneBinade_ = 0; // the binade of 1.0
};

// Which blocks of 64 record words hold empty positions, and the code ranges of the blocks that
// hold none: one pass over the walked part of the record serves the run search and the
// envelope of both channels. A block's range is kept per 16-bit lane (CH1 and CH2 alternate) and
// folded only once per column.
class RecordScan {
public:
    static constexpr int kBlockWords = 64;

    RecordScan();

    // Summarises the blocks that overlap record positions first..last.
    void Scan(std::span<const std::uint32_t> record, int first, int last, bool codeRanges);

    // First empty position in [i, limit), or limit.
    int DataRunEnd(int i, int limit) const;
    // First non-empty position in [i, limit), or limit.
    int EmptyRunEnd(int i, int limit) const;

    struct CodeRange {
        std::array<int, 2> lowest; // CH1, CH2
        std::array<int, 2> highest;
    };
    // Lowest and highest code of each channel over the data words of [a, b).
    CodeRange Range(int a, int b) const;

private:
    enum BlockState : std::uint8_t { NoEmpty, SomeEmpty, AllEmpty };
    template <bool Ranges> void ScanBlock(int block);

    std::vector<std::uint8_t> state_;
    struct alignas(16) LaneRange {
        std::array<std::uint16_t, 8> lowest; // per lane: CH1, CH2, CH1, ...
        std::array<std::uint16_t, 8> highest;
    };
    std::vector<LaneRange> range_;
    const std::uint32_t *words_ = nullptr;
    int size_ = 0;
};

struct WalkSetup {
    int first = 0;         // first record position walked
    int last = -1;         // last position walked (inclusive)
    int x0 = 1;            // x of the walk's origin
    long double step = 0;  // s: pixels per sample
    long double carry = 0; // the fraction the walk starts with (RollPixelCarry)
    bool operator==(const WalkSetup &) const = default;
};

// True when record positions a .. b - 1 hold no empty word.
bool AllData(std::span<const std::uint32_t> record, int a, int b);

// The columns of one walk: column k opens at record position OpenIndex(k) and pixel X(k) and
// holds the samples up to the next column's opening.
class ColumnWalk {
public:
    // Room for the columns of a waveform area W pixels wide.
    void Reserve(int waveAreaWidth);

    // Walks record positions setup.first..setup.last; the scan must cover them. A walk that
    // repeats the previous one over a record without empty positions reuses its columns.
    void Compute(std::span<const std::uint32_t> record, const RecordScan &scan, const WalkSetup &setup);
    // The same walk for a range that holds no empty position (reused when it repeats); the
    // caller confirms that with one of the checks below.
    void ComputeAllData(const WalkSetup &setup);

    // Code ranges of every column but the last (the envelope bars), from the scan's summaries.
    void ComputeRanges(const RecordScan &scan);
    // The same straight from the record's words, in one pass that also confirms that the walked
    // range holds no empty position; false when it does (the ranges are then incomplete).
    bool ComputeRangesOfData(std::span<const std::uint32_t> record);

    // Asks ComputeRangesOfData to take, in the same pass and on processors with AVX2, a third
    // range per column: of the key lo x CH1 code + hi x CH2 code, the two signed 16-bit weights
    // packed in `weights` (lo in the low half). The math trace's envelope is made from such keys;
    // taking them here spares it a second pass over the record. 0 asks for none.
    void SetKeyWeights(std::uint32_t weights) { keyWeights_ = weights; }
    // The weights of the key ranges held for the words at `record` (taken by the last
    // ComputeRangesOfData over them), or 0 when none are.
    std::uint32_t KeyWeightsFor(const std::uint32_t *record) const {
        return record == keyRecord_ ? keysTaken_ : 0;
    }
    int KeyLowest(int k) const { return keyLowest_[static_cast<std::size_t>(k)]; }
    int KeyHighest(int k) const { return keyHighest_[static_cast<std::size_t>(k)]; }

    const WalkSetup &Setup() const { return setup_; }
    int Columns() const { return columns_; }
    int OpenIndex(int k) const { return open_[static_cast<std::size_t>(k)]; }
    int X(int k) const { return x_[static_cast<std::size_t>(k)]; }
    int Lowest(int channel, int k) const {
        return lowest_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(k)];
    }
    int Highest(int channel, int k) const {
        return highest_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(k)];
    }
    bool HasData() const { return columns_ > 0; }
    // The pen's x after the walk (the origin when no sample had data) and the fraction left.
    int EndX() const { return endX_; }
    long double EndFraction() const { return endFraction_; }
    // Column openings that did not fit (never expected; the drawing stops at the last one kept).
    bool Overflowed() const { return overflowed_; }

private:
    void Push(int index, long long x);
    void Walk(std::span<const std::uint32_t> record, const RecordScan *scan, const WalkSetup &setup);

    WalkSetup setup_;
    bool valid_ = false;
    bool allData_ = false;
    std::vector<int> open_;
    std::vector<int> x_;
    std::array<std::vector<std::int16_t>, 2> lowest_;
    std::array<std::vector<std::int16_t>, 2> highest_;
    std::vector<std::int32_t> keyLowest_;
    std::vector<std::int32_t> keyHighest_;
    std::uint32_t keyWeights_ = 0;
    std::uint32_t keysTaken_ = 0;
    const std::uint32_t *keyRecord_ = nullptr;
    int columns_ = 0;
    int endX_ = 0;
    long double endFraction_ = 0;
    bool overflowed_ = false;
};

// ---- Implementation of the template ----------------------------------------------------------

template <class Emit> long double PixelStepper::Walk(long double f, long long count, Emit &&emit) const {
    long long k = 0;
    auto nativeStep = [&] {
        const long double t = step_ + f;
        if (t < 1.0L) {
            f = t;
        } else {
            const long long n = t < 2.0L ? 1 : static_cast<long long>(t);
            f = t - static_cast<long double>(n);
            emit(k, n);
        }
        ++k;
    };
    if (!unitWalk_) {
        while (k < count)
            nativeStep();
        return f;
    }
    if (k < count)
        nativeStep(); // f may carry bits below s's last bit until the first addition
    if (k >= count)
        return f;

    if (exactStep_ != 0) {
        // f = F x 2^-63 and s = S x 2^-63 with F < 2^63 and S < 2^63: every sum is exact, and
        // the next column opens at the j-th addition, j = ceil((2^63 - F) / S).
        const Wide u = ToUnits(f);
        const Wide grid = Wide{1} << (oneShift_ - 63);
        if (u % grid == 0) {
            constexpr std::uint64_t one = std::uint64_t{1} << 63;
            const std::uint64_t step = exactStep_;
            auto whole = static_cast<std::uint64_t>(u / grid);
            while (k < count) {
                const std::uint64_t rest = one - whole;
                const std::uint64_t j = rest / step + (rest % step != 0 ? 1 : 0);
                if (j > static_cast<std::uint64_t>(count - k)) {
                    whole += static_cast<std::uint64_t>(count - k) * step;
                    break;
                }
                k += static_cast<long long>(j);
                whole = whole + j * step - one;
                emit(k - 1, 1);
            }
            return FromUnits(Wide{whole} * grid);
        }
    }

    // From here f < 1 and both f and s are whole units. f is kept as v x 2^b units: in binade
    // b >= 1 (f in [2^(63+b), 2^(64+b)) units) v is its 64-bit significand, so the additions that
    // stay in the binade are one jump of whole rounded steps, and the addition that leaves it
    // rounds to the next binade's grid with a halving of a 65-bit sum. b = 0 holds every f below
    // 2^64 units, where sums are exact. The binade of 1.0 is oneBinade_: reaching it opens a
    // column, and the fraction left (below s) falls back to b = 0.
    int b = 0;
    std::uint64_t v = 0;
    {
        const Wide u = ToUnits(f);
        const auto hi = static_cast<std::uint64_t>(u >> 64);
        if (hi != 0)
            b = 64 - __builtin_clzll(hi);
        v = static_cast<std::uint64_t>(u >> b); // exact: f's low b bits are clear in binade b
    }
    while (k < count) {
        const BinadeStep &st = binade_[static_cast<std::size_t>(b)];
        if (st.jump) {
            const auto take = static_cast<long long>(
                acquisition::AdditionsBelowCarry(v, st.rounded, static_cast<std::uint64_t>(count - k)));
            v += static_cast<std::uint64_t>(take) * st.rounded;
            k += take;
            if (k >= count)
                break;
        }
        // One addition: v x 2^b + s = A x 2^b + rem, A = v + (s >> b) with a carry out of 64 bits.
        std::uint64_t a = 0;
        const bool carry = __builtin_add_overflow(v, st.grid.whole, &a);
        if (!carry) {
            // Still below 2^(64+b): rounded to the grid 2^b (halves to even); reaching 2^(64+b)
            // exactly moves up a binade.
            const bool up = st.grid.fractionVsHalf > 0 || (st.grid.Tie() && (a & 1) != 0);
            if (up && a == ~std::uint64_t{0}) {
                v = acquisition::kLeadingBit;
                ++b;
            } else {
                v = a + (up ? 1 : 0);
            }
        } else {
            // Into binade b + 1: the 65-bit A halved, rounded to nearest, halves to even.
            const std::uint64_t half = (a >> 1) | acquisition::kLeadingBit;
            const bool odd = (a & 1) != 0;
            v = half + ((odd && (!st.grid.exact || (half & 1) != 0)) ? 1 : 0);
            ++b;
        }
        if (b == oneBinade_) {
            // t = v x 2^b lies in [1, 2): one pixel on, the fraction below s in units.
            v = (v - acquisition::kLeadingBit) << b;
            b = 0;
            emit(k, 1);
        }
        ++k;
    }
    return FromUnits(static_cast<Wide>(v) << b);
}

} // namespace lumetrace::display
