// The gap filling that makes a sparse record drawable (the equivalent-time record, where each
// triggered record fills one phase slot in 100): over the whole record anew, or stretch by stretch
// for EquViewBuilder, which keeps a gap-filled record up to date record by record.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "acquisition/RecordProcessing.h"

namespace lumetrace::acquisition {

// Makes a sparse record drawable, in place over positions 0 .. recordLength - 1: positions before
// the first filled word take that word, positions after the last filled word take that word, and
// each inner gap is filled channel by channel by linear interpolation between its neighbours:
// the code steps by (after - before) / distance in 80-bit floating point from the code before,
// and each running value is rounded to the nearest code, halves to even. A record without any
// filled word stays as it is.
void FillGaps(std::uint32_t *record, int recordLength);

// ViewRecord <- EquRecord over the record, then FillGaps: the view of the accumulated phases.
void BuildEquViewRecord(const std::uint32_t *equ, std::uint32_t *view, int recordLength);

// The vector instructions of the gap filling in EquViewBuilder, in lanes of 32 bits: 4 (SSE2), 8
// (AVX2) or 16 (AVX-512). The results are the same with all of them.
enum class VectorWidth { k128, k256, k512 };
// The widest that this processor has.
VectorWidth WidestVectors();

// What is rewritten of a gap-filled record: the word `before` (when it is not -1) and the words
// up to `after`, which are filled from the sparse record's words before and after. Before -1 is
// the start of the record, after the record length its end.
struct Stretch {
    int before;
    int after;
};

// The stretches of a record merged into whole phase columns, the same in every sample interval:
// in interval k the phase's word sits at phase + 100 k, the nearest filled columns at
// below + 100 k and above + 100 k (below may be negative and above 100 or more: the columns of the
// intervals before and after). Alone in the record, the phase's words are each other's neighbours
// and each gap is filled once.
struct PhaseColumns {
    int phase;
    int below;
    int above;
    bool alone;
};

class GapFiller;

// Refills chosen stretches of a gap-filled record from the sparse record it was made from, and
// writes the whole gap-filled record to the view record with the ground substitution in the same
// walk: the stretches as they are filled, the words between them (unchanged) copied. Keeps what the
// gaps of one record share from one call to the next.
class StretchFiller {
public:
    explicit StretchFiller(VectorWidth width);
    ~StretchFiller();
    StretchFiller(const StretchFiller &) = delete;
    StretchFiller &operator=(const StretchFiller &) = delete;

    // The stretches in ascending order, each listed once.
    void FillStretches(const std::uint32_t *sparse, std::uint32_t *filled, int length,
                       std::span<const Stretch> stretches, std::uint32_t *view, const GroundMask &ground);
    // The stretches of a record merged at columns.phase into whole phase columns, without a list.
    void FillColumns(const std::uint32_t *sparse, std::uint32_t *filled, int length,
                     const PhaseColumns &columns, std::uint32_t *view, const GroundMask &ground);

private:
    using StretchesFiller = void (*)(GapFiller &, const std::uint32_t *, std::uint32_t *, int,
                                     const Stretch *, int, std::uint32_t *, GroundMask);
    using ColumnsFiller = void (*)(GapFiller &, const std::uint32_t *, std::uint32_t *, int,
                                   const PhaseColumns &, std::uint32_t *, GroundMask);

    std::unique_ptr<GapFiller> gaps_;
    StretchesFiller stretches_;
    ColumnsFiller columns_;
};

} // namespace lumetrace::acquisition
