/*
 * Keeps the ranks of three traces a permutation of 1, 2 and 3 while one is moved to an end or the
 * hovered ones rotate. The functions that change ranks rely on that: they look for the holder of a
 * rank by value, so two equal ranks on entry would stay unresolved. PickTrace only reads the
 * ranks. The entry of a trace outside the triple is left as it is.
 */
#include "cursors/TraceStack.h"

#include <cstddef>

namespace lumetrace::cursors {

namespace {

std::size_t At(int trace) {
    return static_cast<std::size_t>(trace);
}

// The trace takes rank `to`; the other that held `to` moves one towards `from`, and then the
// remaining one, if it held that rank, moves on to `from`.
void MoveToEnd(TraceLayers &layer, int trace, int other1, int other2, std::uint8_t to, std::uint8_t from) {
    const std::uint8_t middle = 2;
    // With to = 1 and ranks trace 3, other1 1, other2 2, other1 becomes 2, other2 becomes 3 and
    // the trace 1. If the trace already holds `to`, neither branch runs.
    if (layer[At(other1)] == to) {
        layer[At(other1)] = middle;
        if (layer[At(other2)] == middle)
            layer[At(other2)] = from;
    } else if (layer[At(other2)] == to) {
        layer[At(other2)] = middle;
        if (layer[At(other1)] == middle)
            layer[At(other1)] = from;
    }
    layer[At(trace)] = to;
}

} // namespace

void SetTraceLayer(TraceLayers &layer, int trace, int other1, bool shown, int other2) {
    if (shown)
        MoveToEnd(layer, trace, other1, other2, 1, 3);
    else
        MoveToEnd(layer, trace, other1, other2, 3, 1);
}

bool CycleTraceLayers(TraceLayers &layer, const TraceFlags &hovered, int third) {
    const std::array<int, 3> triple{0, 1, third};
    const TraceLayers before = layer;
    // With no marker or a single one hovered, neither branch below runs and the result is false.
    int count = 0;
    for (const int t : triple)
        count += hovered[At(t)] ? 1 : 0;
    if (count == 3) {
        for (const int t : triple)
            layer[At(t)] = layer[At(t)] == 1 ? 3 : static_cast<std::uint8_t>(layer[At(t)] - 1);
    } else if (count == 2) {
        int higher = -1;
        int lower = -1;
        int rest = -1;
        for (const int t : triple) {
            if (!hovered[At(t)])
                rest = t;
            else if (higher < 0)
                higher = t;
            else if (layer[At(t)] < layer[At(higher)]) {
                // The smaller rank is the higher trace; the first hovered one holds that place
                // until the second is compared with it.
                lower = higher;
                higher = t;
            } else
                lower = t;
        }
        layer[At(higher)] = 2;
        layer[At(lower)] = 1;
        layer[At(rest)] = 3;
    }
    return layer != before;
}

bool PickTrace(const TraceLayers &layer, const TraceFlags &hovered, int a, int b, int c) {
    if (!hovered[At(a)])
        return false;
    const bool hb = hovered[At(b)];
    const bool hc = hovered[At(c)];
    if (hb && hc)
        return layer[At(a)] == 1;
    if (hb)
        return layer[At(a)] < layer[At(b)];
    if (hc)
        return layer[At(a)] < layer[At(c)];
    return true;
}

} // namespace lumetrace::cursors
