/*
 * Keeps the number of points on the ten divisions in step with the time/div while a held record
 * stays on screen. Update takes fresh base counts, then walks from the time/div stored by
 * SetPrevious to the new one and calls Rescale for each step, so SetPrevious has to run after
 * Update, not before it. Rescale alone changes the zoom counters and the stretch factor, and
 * ResetForRecord clears them when a new record arrives.
 */
#include "acquisition/ScreenScaling.h"

#include <array>
#include <cmath>

#include "acquisition/ScaleTables.h"
#include "acquisition/SettingsRules.h"

namespace lumetrace::acquisition {

std::span<const long double> TimePerDivStepsNs() {
    // The last list is parsed once, on the first call, and the returned span stays valid because
    // the array is static. A list shorter than 37 entries leaves zeros at the end.
    static const auto steps = [] {
        const TextList all = TdivLists.back();
        std::array<long double, 37> ns{};
        for (std::size_t i = 0; i < ns.size() && i < all.size(); ++i)
            ns[i] = ParseTimeDivNs(all[i]);
        return ns;
    }();
    return steps;
}

void ScreenScaling::SetPrevious(int timebaseIndex, long double timePerDivNs) {
    timebaseIndexPrev_ = timebaseIndex;
    prevTimePerDivNs_ = timePerDivNs;
}

void ScreenScaling::ResetForRecord() {
    zoomPoints_ = screenPoints_;
    horzZoom_ = 1.0L;
    zoomInSteps_ = 0;
    zoomOutSteps_ = 0;
    zoomFromZero_ = false;
}

void ScreenScaling::AfterRecord(bool equRecordShown) {
    screenPoints_ = equRecordShown ? equScreenPoints_ : realScreenPoints_;
    // Has to follow the assignment above, because the reset copies screenPoints_ into zoomPoints_.
    ResetForRecord();
}

void ScreenScaling::Update(int timebaseIndex, long double timePerDivNs, int recordLength, bool equActive,
                           bool layoutDone, bool singleStep, std::span<const long double> timePerDivTable) {
    screenPointsBefore_ = screenPoints_;
    realScreenPoints_ = RealScreenPointsFor(timePerDivNs, recordLength);
    if (equActive)
        equScreenPoints_ = EquScreenPointsFor(timePerDivNs);

    if (!layoutDone) {
        screenPoints_ = realScreenPoints_;
        zoomPoints_ = realScreenPoints_;
        zoomPointsPrev_ = realScreenPoints_;
        return;
    }
    if (timebaseIndexPrev_ < 0)
        return; // no earlier time/div to re-scale from
    if (singleStep) {
        Rescale(prevTimePerDivNs_, timePerDivNs, recordLength, true);
        return;
    }
    const int direction = timebaseIndex > timebaseIndexPrev_ ? 1 : -1;
    const auto tableSize = static_cast<int>(timePerDivTable.size());
    // A jump over several indexes runs as single steps, so rounding and counters come out as if
    // each step had been made alone. From index 5 to 8 Rescale gets previous to table[6], table[6]
    // to table[7], then table[7] to the time/div in force.
    for (int index = timebaseIndexPrev_; index != timebaseIndex; index += direction) {
        const int next = index + direction;
        const long double from = index == timebaseIndexPrev_ || index < 0 || index >= tableSize
                                     ? prevTimePerDivNs_
                                     : timePerDivTable[static_cast<std::size_t>(index)];
        const long double to = next == timebaseIndex || next < 0 || next >= tableSize
                                   ? timePerDivNs
                                   : timePerDivTable[static_cast<std::size_t>(next)];
        Rescale(from, to, recordLength, false);
    }
}

// One 1-2-5 step of the held record from time/div fromNs to toNs.
void ScreenScaling::Rescale(long double fromNs, long double toNs, int recordLength, bool singleStep) {
    zoomPointsPrev_ = zoomPoints_;
    zoomPoints_ = std::llrint(static_cast<long double>(zoomPointsPrev_) * toNs / fromNs);

    if (zoomPoints_ > recordLength) {
        // More points than the record holds: the whole record is shown, stretched.
        screenPoints_ = recordLength;
        if (singleStep)
            zoomPoints_ = recordLength;
        const long double candidate = horzZoom_ * fromNs / toNs;
        // With horzZoom_ at 0.005, doubling the time/div gives 0.0025, which is below 0.004, so
        // the step is only counted and the stretch stays. Stepping back first uses up the count.
        if (candidate < kHorzZoomLimit)
            ++zoomOutSteps_;
        else if (zoomOutSteps_ > 0)
            --zoomOutSteps_;
        else
            horzZoom_ = candidate;
        return;
    }
    if (zoomPoints_ == recordLength)
        horzZoom_ = 1.0L;
    if (zoomPoints_ == 0 && zoomPointsPrev_ == 2)
        zoomFromZero_ = true;
    if (zoomPoints_ < 2) {
        // Fewer than two points: one point stays on the screen and further steps are counted.
        if (screenPoints_ == 1)
            ++zoomInSteps_;
        else
            screenPoints_ = 1;
        // A count of zero would stay zero through every later multiplication, so the previous
        // count is kept.
        if (zoomPoints_ == 0)
            zoomPoints_ = zoomPointsPrev_;
    } else if (screenPoints_ == 1 && zoomInSteps_ > 0) {
        // Undoes one counted step. A kept count of 1 times 2.5 rounds to 2, but goes back to 1
        // here; the next doubling then shows 2 points.
        --zoomInSteps_;
        zoomPoints_ = zoomPointsPrev_;
    } else {
        if (zoomFromZero_ && screenPoints_ == 2) {
            zoomPoints_ = 5;
            zoomFromZero_ = false;
        }
        screenPoints_ = static_cast<int>(zoomPoints_);
    }
}

} // namespace lumetrace::acquisition
