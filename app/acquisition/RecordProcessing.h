// What is done to a record between the unit and the display: the real-time copy, the merge of a
// triggered record into the 100 ps equivalent-time record, the filling of the gaps that makes a
// sparse record drawable, and the substitution of the zero-volt code for a grounded channel.
//
// They work on plain word arrays. Counts are record positions; a record of RecordLength words is
// read and written at positions 0 .. RecordLength - 1 only.
#pragma once

#include <cstdint>

#include "RecordBuffers.h"

namespace lumetrace::acquisition {

// ViewRecord <- RawRecord for a real-time record. Only the first recordLength words are copied.
// That equals copying the whole buffer because the caller keeps both buffers empty from
// recordLength on: the read buffer is cleared before every read (and a read delivers at most
// recordLength words), and the view record is cleared whenever the record length changes and
// at every restart of sampling, while every writer of it stays below recordLength.
void CopyRealTimeRecord(const std::uint32_t *raw, std::uint32_t *view, int recordLength);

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

// A grounded channel shows a flat line at its zero-volt code: for each of the first n words the
// low half becomes g1 when CH1 is grounded and the high half g2 when CH2 is grounded, empty words
// included. g is GroundCode(Position) of the channel.
void ApplyGround(std::uint32_t *record, int n, bool ch1Grounded, int g1, bool ch2Grounded, int g2);

} // namespace lumetrace::acquisition
