// What is done to a record between the unit and the display: the real-time copy, the merge of a
// triggered record into the 100 ps equivalent-time record, the filling of the gaps that makes a
// sparse record drawable (anew, or kept up to date record by record by EquViewBuilder), and the
// substitution of the zero-volt code for a grounded channel.
//
// They work on plain word arrays. Counts are record positions; a record of RecordLength words is
// read and written at positions 0 .. RecordLength - 1 only.
#pragma once

#include <cstdint>
#include <memory>

#include "acquisition/RecordBuffers.h"

namespace lumetrace::acquisition {

// The ground substitution of WMDataReady: a grounded channel shows a flat line at its zero-volt
// code, GroundCode(Position) of the channel.
struct GroundCodes {
    bool ch1Grounded = false;
    int g1 = 0;
    bool ch2Grounded = false;
    int g2 = 0;
};

// ViewRecord <- RawRecord for a real-time record. Only the first recordLength words are copied.
// That equals copying the whole buffer because the caller keeps both buffers empty from
// recordLength on: the read buffer is cleared before every read (and a read delivers at most
// recordLength words), and the view record is cleared whenever the record length changes and
// at every restart of sampling, while every writer of it stays below recordLength.
void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength);
// The same with the ground substitution made on the way, in one pass: equals CopyRealTimeRecord
// followed by ApplyGround over the record.
void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength,
                        const GroundCodes &ground);

// Equivalent time: one real sample interval holds 100 phase slots of 100 ps. With
// S = trigPosition - trigPosition div 100 and N = recordLength div 100, raw sample S + k goes to
// equ[phase + 100 k], so the sample at the trigger keeps its index on the finer grid.
// phase is 0..99 (the unit's larger values are taken as 99 by the caller). For every record
// length of the unit (10000, 100000, 1000000) and a trigger position up to recordLength - 100,
// the highest index written is 99 + 100 (N - 1) <= 999,999, and the highest read is below
// recordLength; arguments outside that are cut short rather than written past the buffer.
void MergeEquRecord(const std::uint32_t *raw, std::uint32_t *equ, int trigPosition, int recordLength,
                    int phase);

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

// The view of the program's EquRecord, kept up to date record by record.
//
// Building it anew for every triggered record (BuildEquViewRecord) costs a pass over the whole
// record, while a record writes only one word in 100 of EquRecord. The gap filling of a gap
// depends on its two end words and its length only, so only the gaps that end at or contain a
// word the record changed (with the stretches before the first and after the last filled word)
// differ from the previous result. The builder keeps the gap-filled record in a buffer of its own
// and refills just those stretches from EquRecord. The view record is written whole in the same
// walk over the record: the refilled stretches as they are filled, the words between them copied,
// so whatever else wrote it in between (clearing, averaging, roll, a real-time record, the ground
// substitution) does not matter. While every record merged was whole, EquRecord's filled words are
// whole phase columns and the stretches follow from the columns beside the record's phase;
// otherwise the builder keeps one bit per position to find them.
//
// EquRecord's write count (RecordBuffers.h) tells the builder whether EquRecord is still what its
// gap-filled record was made from: after a clear of the whole buffer it starts from nothing, after
// any other write that it did not make it reads the whole record again. The result is always, word
// for word, BuildEquViewRecord over EquRecord followed by ApplyGround.
class EquViewBuilder {
public:
    // With the widest vectors the processor has, or narrower ones when asked for.
    explicit EquViewBuilder(VectorWidth width = WidestVectors());
    ~EquViewBuilder();
    EquViewBuilder(const EquViewBuilder &) = delete;
    EquViewBuilder &operator=(const EquViewBuilder &) = delete;

    // MergeEquRecord(raw -> EquRecord) with the same arguments; then brings the gap-filled record
    // of positions 0 .. recordLength - 1 up to date and writes it to view[0 .. recordLength - 1]
    // with the ground substitution.
    void Merge(const std::uint32_t *raw, int trigPosition, int recordLength, int phase, std::uint32_t *view,
               const GroundCodes &ground);

    // The gap-filled record of the last Merge, positions 0 .. RecordLength() - 1.
    const std::uint32_t *Filled() const;
    int RecordLength() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The builder of the program's view record.
EquViewBuilder &EquView();

// A grounded channel shows a flat line at its zero-volt code: for each of the first n words the
// low half becomes g1 when CH1 is grounded and the high half g2 when CH2 is grounded, empty words
// included. g is GroundCode(Position) of the channel.
void ApplyGround(std::uint32_t *record, int n, bool ch1Grounded, int g1, bool ch2Grounded, int g2);

} // namespace lumetrace::acquisition
