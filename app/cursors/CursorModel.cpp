#include "cursors/CursorModel.h"

#include "display/ScreenGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace lumetrace::cursors {

using display::RoundInt;

namespace {

// One step of a pair. With the lock the cursor leading in the direction of motion is stepped and
// the other follows at the same distance, so the pair stops as a whole when the leader reaches a
// limit; otherwise only the selected cursor moves.
int StepPair(std::array<int, 2> &pair, bool select, bool locked, bool increase, int step, int lo, int hi) {
    const std::array<int, 2> before = pair;
    const auto stepped = [&](int v) { return increase ? std::min(v + step, hi) : std::max(v - step, lo); };
    if (locked) {
        const int distance = std::abs(pair[0] - pair[1]);
        const bool firstLeads = increase ? pair[0] >= pair[1] : pair[0] <= pair[1];
        const std::size_t lead = firstLeads ? 0 : 1;
        pair[lead] = stepped(pair[lead]);
        pair[1 - lead] = increase ? pair[lead] - distance : pair[lead] + distance;
    } else {
        const std::size_t k = select ? 0 : 1;
        pair[k] = stepped(pair[k]);
    }
    return (pair[0] != before[0] ? kCursor1Moved : 0) | (pair[1] != before[1] ? kCursor2Moved : 0);
}

int ValueAt(int pixel, int extent, long double scale, int lo, int hi) {
    const int p = std::clamp(pixel, 1, extent - 1);
    return std::clamp(RoundInt(p / scale), lo, hi);
}

} // namespace

int CursorModel::StepDt(Arrow arrow, int step) {
    state_.dtOnTop = true;
    const bool locked = std::exchange(pairLock, false);
    return StepPair(state_.dt, state_.dtSelect, locked, arrow == Arrow::Next, step, kDtCursorMin,
                    kDtCursorMax);
}

int CursorModel::StepDv(Arrow arrow, int step) {
    state_.dtOnTop = false;
    const bool locked = std::exchange(pairLock, false);
    // The lines count down from the top: the down arrow moves a cursor down, to a larger value.
    return StepPair(state_.dv, state_.dvSelect, locked, arrow == Arrow::Previous, step, kDvCursorMin,
                    kDvCursorMax);
}

void CursorModel::SwitchDt() {
    if (state_.showDt)
        state_.dtSelect = !state_.dtSelect;
    state_.dtOnTop = true;
}

void CursorModel::SwitchDv() {
    if (state_.showDv)
        state_.dvSelect = !state_.dvSelect;
    state_.dtOnTop = false;
}

int CursorModel::DtPixel(int k, long double posScaleX) const {
    return RoundInt(state_.dt[static_cast<std::size_t>(k)] * posScaleX);
}

int CursorModel::DvPixel(int k, long double posScaleY) const {
    return RoundInt(state_.dv[static_cast<std::size_t>(k)] * posScaleY);
}

int CursorModel::DtValueAt(int pixel, int waveAreaWidth, long double posScaleX) {
    return ValueAt(pixel, waveAreaWidth, posScaleX, kDtCursorMin, kDtCursorMax);
}

int CursorModel::DvValueAt(int pixel, int waveAreaHeight, long double posScaleY) {
    return ValueAt(pixel, waveAreaHeight, posScaleY, kDvCursorMin, kDvCursorMax);
}

} // namespace lumetrace::cursors
