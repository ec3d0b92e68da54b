// What is done to a record between the unit and the display, apart from the gap filling
// (GapFilling.h) and the incremental equivalent-time view (EquViewBuilder.h): the real-time copy,
// the merge of a triggered record into the 100 ps equivalent-time record, and the substitution of
// the zero-volt code for a grounded channel.
//
// They work on plain word arrays. Counts are record positions; a record of RecordLength words is
// read and written at positions 0 .. RecordLength - 1 only.
#pragma once

#include <cstdint>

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

// The ground substitution as a mask: a word becomes (word & keep) | put.
struct GroundMask {
    std::uint32_t keep = 0xFFFFFFFFu;
    std::uint32_t put = 0;
};

constexpr GroundMask MaskOf(bool ch1Grounded, int g1, bool ch2Grounded, int g2) {
    GroundMask mask;
    if (ch1Grounded) {
        mask.keep &= 0xFFFF0000u;
        mask.put |= static_cast<std::uint32_t>(g1) & 0xFFFFu;
    }
    if (ch2Grounded) {
        mask.keep &= 0x0000FFFFu;
        mask.put |= (static_cast<std::uint32_t>(g2) & 0xFFFFu) << 16;
    }
    return mask;
}
constexpr GroundMask MaskOf(const GroundCodes &ground) {
    return MaskOf(ground.ch1Grounded, ground.g1, ground.ch2Grounded, ground.g2);
}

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

// Equivalent time: one real sample interval holds 100 phase slots of 100 ps.
inline constexpr int kEquPhaseSlots = 100;

// With S = trigPosition - trigPosition div 100 and N = recordLength div 100, raw sample S + k goes
// to equ[phase + 100 k], so the sample at the trigger keeps its index on the finer grid.
// phase is 0..99 (the unit's larger values are taken as 99 by the caller). For every record
// length of the unit (10000, 100000, 1000000) and a trigger position up to recordLength - 100,
// the highest index written is 99 + 100 (N - 1) <= 999,999, and the highest read is below
// recordLength; arguments outside that are cut short rather than written past the buffer.
void MergeEquRecord(const std::uint32_t *raw, std::uint32_t *equ, int trigPosition, int recordLength,
                    int phase);

// What MergeEquRecord writes: raw[start + k] to equ[phase + 100 k] for k = 0 .. count - 1.
struct EquMergeRange {
    int phase;
    int start; // the first raw sample
    int count;
};
EquMergeRange EquMergeRangeOf(int trigPosition, int recordLength, int phase);

// A grounded channel shows a flat line at its zero-volt code: for each of the first n words the
// low half becomes g1 when CH1 is grounded and the high half g2 when CH2 is grounded, empty words
// included. g is GroundCode(Position) of the channel.
void ApplyGround(std::uint32_t *record, int n, bool ch1Grounded, int g1, bool ch2Grounded, int g2);

} // namespace lumetrace::acquisition
