// The stacking order of the traces that can be shown together: CH1, CH2 and either MATH or FFT.
// Ranks run from 1 (top) to 3 (bottom), indexed by trace id (0 CH1, 1 CH2, 2 EXT unused, 3 MATH,
// 4 FFT).
#pragma once

#include <array>
#include <cstdint>

namespace lumetrace::cursors {

using TraceLayers = std::array<std::uint8_t, 5>;
using TraceFlags = std::array<bool, 5>;

// Moves a trace to the top (shown) or the bottom (not shown) of its triple with other1 and other2.
// To the top: the trace gets 1, the other that had 1 gets 2, and then the remaining one, if it had
// 2, gets 3. To the bottom: the trace gets 3, the other that had 3 gets 2, and then the remaining
// one, if it had 2, gets 1.
void SetTraceLayer(TraceLayers &layer, int trace, int other1, bool shown, int other2);

// The right-button rotation among the hovered markers of the triple CH1, CH2, third (FFT when
// shown, else MATH). All three hovered: the top one goes to the bottom and the other two move up.
// Two hovered: they swap ranks 1 and 2 (the higher one becomes 2) and the third gets 3. Returns
// whether a rank changed.
bool CycleTraceLayers(TraceLayers &layer, const TraceFlags &hovered, int third);

// Whether trace a, hovered, is the one under the pointer: no other of b and c is hovered, or the
// hovered one(s) lie below it (one hovered: a has the better rank; both: a is on top).
bool PickTrace(const TraceLayers &layer, const TraceFlags &hovered, int a, int b, int c);

} // namespace lumetrace::cursors
