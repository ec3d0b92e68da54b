// The MATH channel: the value rule, the pixel rule, the scale text, the operation line,
// and the MATH trace's part of a repaint (DrawMathTrace).
//
// No math record is stored: the trace is computed from the view record at every repaint, sample
// by sample in 80-bit floating point. The rules here are the literal ones; MathEnvelope gives
// the same envelope bars without evaluating the 80-bit rule for every sample (see there).
#pragma once

#include "display/ColumnWalk.h"
#include "display/DisplayExtras.h"
#include "display/DisplayState.h"
#include "display/ScreenGeometry.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumetrace::analysis {

// No value (a quotient whose divisor is exactly 0): 2^32 - 1. Its pixel is y = -1.
inline constexpr long double kNoMathValue = 4294967295.0L;

inline constexpr int kMathOpAdd = 0;
inline constexpr int kMathOpSub = 1;
inline constexpr int kMathOpMul = 2;
inline constexpr int kMathOpDiv = 3;

// Millivolts at the probe tip of one channel code, from the snapshot's volts/div and position and
// the current probe factor: FS = vdivAcq x probe x 10, c = code - (250 - posAcq) x 2.048,
// value = c x FS / 1024 - FS / 2.
long double ChannelValue(int code, int vdivAcq, int posAcq, int probeFactor);

// The operands (a GND channel gives 0) combined by the operator: a + b, a - b,
// (a / 1000) x (b / 1000) x 1000, or (a / 1000) / (b / 1000) x 1000 (kNoMathValue when b is 0).
long double MathValue(long double ch1Mv, long double ch2Mv, const display::MathState &math);

// Everything the pixel rule reads.
struct MathInputs {
    display::MathState math;
    std::array<int, 2> vdivAcq{50, 50}; // CH1, CH2 volts/div at the last snapshot
    std::array<int, 2> posAcq{250, 250};
    int voltPerDivMv = 500;       // VoltPerDivMv[MATH]
    int position = 250;           // Position[MATH]
    int waveAreaHeight = 360;     // H
    long double posScaleY = 0.9L; // PosScaleY
    bool operator==(const MathInputs &) const = default;
};

MathInputs MathInputsFor(const display::DisplayState &state, const display::ScreenGeometry &geometry);

// A y far outside the waveform area is clamped to these bounds before it is drawn (so a huge
// quotient never overflows an int or makes a line millions of pixels long). Half a join between
// neighbouring columns lies in each column, so with one end inside the area and the other at or
// beyond these bounds the join sets exactly the pixels it would set unclamped.
inline int MathYTop(int waveAreaHeight) {
    return -(waveAreaHeight + 2);
}
inline int MathYBottom(int waveAreaHeight) {
    return 2 * waveAreaHeight + 2;
}

// y = H/2 - m x H / (8 x VoltPerDivMv[MATH]) - (250 - Position[MATH]) x PosScaleY, truncated
// towards zero and clamped to MathYTop .. MathYBottom; -1 for kNoMathValue.
int MathValueToY(long double m, const MathInputs &in);
// The waveform-area y of the MATH trace for one record word's CH1 and CH2 codes; -1 for no value.
int MathToY(int code1, int code2, const MathInputs &in);
int MathToY(int code1, int code2, const display::DisplayState &state,
            const display::ScreenGeometry &geometry);

// VoltPerDivMv[MATH] of a scale text: its leading integer, x 1000 when a "V" follows the digits
// ("500mV" 500, "1V" 1000, "200V" 200000).
int MathScaleMv(std::string_view text);

// The operation line of the readout column: three blanks, the first operand, the operator
// (U+FF0B, U+FF0D, U+00D7 or U+00F7) and the second operand, e.g. "   CH1＋CH2".
QString MathOpLine(const display::MathState &math);

// ---- Envelope bars ---------------------------------------------------------------------------

// The highest and lowest y of the MATH trace in every column of a walk but the last (the bars
// of Envelope mode): column k holds the data samples from OpenIndex(k) up to the next opening;
// column 0 starts at H/2 and takes the samples after the first one (the first sample only
// places the pen).
//
// Evaluating the 80-bit rule for every sample costs far more than reading the record. Instead,
// each sample gets a key in which its math value is monotone: 125 x 1024 x a channel value is the
// integer FS x (125 x code - 256 x (250 - PosAcq) - 64000), so for plus and minus the key is
// alpha x code1 + beta x code2 (one multiply-add of the two 16-bit codes of a word), for times the
// product of the two operands' integers (exact in a double), for divided by their quotient. The
// pass over the record keeps only each column's smallest and largest key, vectorised; y falls as
// the value rises, so a bar runs from the y of the smallest key to the y of the largest.
//
// The 80-bit rule rounds, so samples of equal keys may differ by an ulp in their computed value.
// Each extreme is therefore taken with a bound on that error (none where the rule is exact: plus
// and minus of channels acquired at position 250, a channel minus itself). Where the bound
// straddles a pixel boundary, the column's samples of that extreme key are evaluated by the rule
// (for plus, minus and times the keys are exact integers and the bound is far below one key
// step, so no other sample can hold the extreme value). Samples with a zero divisor take no part
// in the keys and are evaluated by the rule; a quotient's straddling column is evaluated sample
// by sample. A column with empty words has its keys taken again without them (not vectorised).
// The result always equals the sample-by-sample rule.
class MathEnvelope {
public:
    // The record's generation (DisplayState::recordGeneration): while it is not 0 and it, the
    // walk and the operands stay the same, the keys of the last pass are used again and the
    // record is not read (only the pixel rule is applied anew).
    // The keys of plus and minus are the ones ColumnWalk can take in its pass over the record:
    // when the walk holds them for this record and these weights, they are used and the record
    // is read only for the first column (whose first sample takes no part).
    void Compute(std::span<const std::uint32_t> record, const display::ColumnWalk &walk, const MathInputs &in,
                 std::uint64_t generation = 0);
    // The weights of the keys for ColumnWalk::SetKeyWeights (0 where the keys are not a weighted
    // sum of the two codes).
    static std::uint32_t KeyWeights(const MathInputs &in);
    // The same, sample by sample with MathToY (the rule as written).
    void ComputeReference(std::span<const std::uint32_t> record, const display::ColumnWalk &walk,
                          const MathInputs &in);

    // The channel value tables (kept while the snapshot and the probes stay) and the pixel rule
    // for WordY; Compute does it itself.
    void Prepare(const MathInputs &in);
    // MathToY of a data word, after Prepare.
    int WordY(std::uint32_t word) const;

    int Bars() const { return bars_; }                                         // walk.Columns() - 1, or 0
    int Highest(int k) const { return highest_[static_cast<std::size_t>(k)]; } // largest y
    int Lowest(int k) const { return lowest_[static_cast<std::size_t>(k)]; }   // smallest y

    // Columns of the last Compute whose samples of an extreme key were evaluated by the rule, and
    // columns evaluated sample by sample.
    int KeyColumns() const { return keyColumns_; }
    int SampleColumns() const { return sampleColumns_; }
    // Tests: widen the error bound by this factor (every column then goes through the rule).
    void SetBoundScaleForTest(long double scale) { boundScale_ = scale; }
    // Columns of the last Compute whose keys came from the walk.
    int WalkKeyColumns() const { return walkKeyColumns_; }
    // Tests: take the keys without the AVX2 pass (as on a processor without it).
    void SetVectorPassForTest(bool on) { vectorPass_ = on; }

private:
    struct Plan;
    struct KeyRange {
        double low = 0;
        double high = 0;
        bool data = false; // the range held a data sample
        bool zero = false; // a zero divisor (not in the keys): those samples go through the rule
    };
    struct KeyInputs {
        const std::uint32_t *words = nullptr;
        std::size_t size = 0;
        std::uint64_t generation = 0;
        display::WalkSetup setup;
        int columns = 0;
        int kind = 0;
        std::array<std::int64_t, 5> params{};
        bool operator==(const KeyInputs &) const = default;
    };
    // A column's largest and smallest y over its data samples (data false when it has none).
    struct Extremes {
        int highest = 0;
        int lowest = 0;
        bool data = false;
    };

    static Plan MakePlan(const MathInputs &in);
    void Reserve(int bars);
    // The keys of columns k0 .. k1 - 1 from the record's words.
    void ComputeKeys(std::span<const std::uint32_t> record, const display::ColumnWalk &walk, const Plan &plan,
                     int k0, int k1);
    // The keys from the walk's key ranges, when it holds those of this plan; false otherwise.
    bool KeysFromWalk(std::span<const std::uint32_t> record, const display::ColumnWalk &walk,
                      const Plan &plan);
    // Column k sample by sample (from the channel value tables).
    Extremes ColumnBySample(std::span<const std::uint32_t> record, const display::ColumnWalk &walk, int k);
    // The extremes of column k among its samples of the smallest key (largest y, when wanted) and
    // of the largest key (smallest y).
    void ColumnByKey(std::span<const std::uint32_t> record, const display::ColumnWalk &walk, int k,
                     const Plan &plan, bool wantHighest, bool wantLowest, Extremes &e);
    // Merges the rule's y of column k's samples with a zero divisor into e.
    void ColumnZeroDivisors(std::span<const std::uint32_t> record, const display::ColumnWalk &walk, int k,
                            const Plan &plan, Extremes &e);
    // The y of every value within e of m when they all give the same one (false otherwise):
    // FastY in double precision, RuleY falling back to the 80-bit rule at the interval's ends.
    bool FastY(double m, double e, int &y) const;
    bool RuleY(long double m, long double e, int &y) const;
    int BarStart(const display::ColumnWalk &walk, int k) const;
    // The double-precision y of both extreme keys of every column, four keys at a time
    // (batchY_, batchKnown_: bit 0 the largest y, bit 1 the smallest); false where not vectorised.
    bool BatchExtremes(const Plan &plan);

    int bars_ = 0;
    std::vector<int> highest_;
    std::vector<int> lowest_;
    std::vector<KeyRange> keys_;
    std::vector<double> batchKeys_;
    std::vector<int> batchY_;
    std::vector<std::uint8_t> batchKnown_;
    KeyInputs lastKeys_;
    bool keysValid_ = false;
    int keyColumns_ = 0;
    int sampleColumns_ = 0;
    int walkKeyColumns_ = 0;
    long double boundScale_ = 1;
    bool vectorPass_ = true;
    // Channel values of all 1024 codes, and what they were computed from.
    struct TableInputs {
        std::array<int, 2> vdivAcq{};
        std::array<int, 2> posAcq{};
        std::array<int, 2> probeFactor{};
        bool operator==(const TableInputs &) const = default;
    };
    std::array<std::array<long double, 1024>, 2> values_{};
    TableInputs tableInputs_;
    bool tablesValid_ = false;
    // The pixel rule of this repaint: H / 2, H / (8 x VoltPerDivMv[MATH]) and
    // (250 - Position[MATH]) x PosScaleY in double precision, and the clamping bounds.
    struct PixelRule {
        MathInputs in;
        double halfH = 0;
        double perMv = 0;
        double shift = 0;
        int top = 0;
        int bottom = 0;
        bool fast = false; // a positive MATH scale
    };
    PixelRule rule_;
};

// ---- The trace -------------------------------------------------------------------------------

// DrawMathTrace: the column walk of the channel traces with the math pixel rule, in colour slot 3.
// Outside Envelope mode the first sample of each column is joined to the next; in Envelope mode
// each closed column first gets a vertical bar from its largest to its smallest y, and the join
// starts at the bar's end. The trigger-position marker is drawn when the walk reaches the trigger
// sample, as every time trace's walk does. A_XY draws no trace (only the marker).
class MathTrace {
public:
    void Draw(display::RenderContext &ctx, const display::ColumnWalk *walk);
    // DisplayExtras::MathKeyWeights: the weights of the envelope's keys for this repaint.
    static std::uint32_t KeyWeights(const display::DisplayState &state,
                                    const display::ScreenGeometry &geometry) {
        return MathEnvelope::KeyWeights(MathInputsFor(state, geometry));
    }
    const MathEnvelope &Envelope() const { return envelope_; }
    MathEnvelope &Envelope() { return envelope_; }

private:
    MathEnvelope envelope_;
};

} // namespace lumetrace::analysis
