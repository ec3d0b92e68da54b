// Points per screen of the time base, and the re-scaling of a record that is already on screen
// when the time/div changes without a new acquisition.
//
// RealScreenPoints are the samples that span the ten divisions in real time, EquScreenPoints the
// points of the 100 ps equivalent-time grid; ScreenPoints is what the display maps onto the ten
// divisions. When the time/div is stepped on a held record, ZoomPoints follows the new time/div
// step by step over the 1-2-5 sequence. ScreenPoints takes it as long as it lies between 2 points
// and the record length; beyond the record length HorzZoom (<= 1, no smaller than 0.004) stretches
// the record instead, and below 2 points one point stays on the screen. ZoomOutSteps and
// ZoomInSteps count the steps taken past those limits, so that stepping back returns to the same
// views. Every new record resets the re-scaling.
#pragma once

#include <cstdint>
#include <span>

namespace lumetrace::acquisition {

// The time/div of every ComboBoxTd index in ns (the longest list, "1ns" .. "1000s").
std::span<const long double> TimePerDivStepsNs();

class ScreenScaling {
public:
    static constexpr long double kHorzZoomLimit = 0.004L;

    // UpdateScreenPoints for the time/div now in force. Before the waveform area has been laid
    // out (layoutDone false) every count takes RealScreenPoints. Afterwards the record on screen
    // is re-scaled from the previous time/div (SetPrevious) to this one: one step per 1-2-5 step
    // of timePerDivTable between the two indexes, or a single step from the previous to the new
    // time/div while a memory-size change is applied (singleStep).
    void Update(int timebaseIndex, long double timePerDivNs, int recordLength, bool equActive,
                bool layoutDone, bool singleStep,
                std::span<const long double> timePerDivTable = TimePerDivStepsNs());

    // The time/div (index and ns) the next re-scaling starts from; set at the end of every
    // time/div change.
    void SetPrevious(int timebaseIndex, long double timePerDivNs);

    // TakeAcquisitionSnapshot: a new record is on screen as it was taken.
    void ResetForRecord();
    // AfterRecord: ScreenPoints from the kind of record shown, then the reset above.
    void AfterRecord(bool equRecordShown);
    // For callers that take the points per screen from elsewhere (a loaded file).
    void SetScreenPoints(int points) { screenPoints_ = points; }

    int RealScreenPoints() const { return realScreenPoints_; }
    int EquScreenPoints() const { return equScreenPoints_; }
    int ScreenPoints() const { return screenPoints_; }
    std::int64_t ZoomPoints() const { return zoomPoints_; }
    std::int64_t ZoomPointsPrev() const { return zoomPointsPrev_; }
    long double HorzZoom() const { return horzZoom_; }
    int ZoomOutSteps() const { return zoomOutSteps_; }
    int ZoomInSteps() const { return zoomInSteps_; }
    bool ZoomFromZero() const { return zoomFromZero_; }
    int TimebaseIndexPrev() const { return timebaseIndexPrev_; }
    long double PrevTimePerDivNs() const { return prevTimePerDivNs_; }
    // A time/div change is being applied to the record on screen: the time/div it re-scales from
    // still differs from the one now in force (until SetPrevious ends the change).
    bool TimebaseChanging(long double timePerDivNs) const {
        return timebaseIndexPrev_ >= 0 && prevTimePerDivNs_ != timePerDivNs;
    }
    // ScreenPoints as they were before the last Update: the points the record had on screen
    // before the time/div change.
    int ScreenPointsBefore() const { return screenPointsBefore_; }

private:
    void Rescale(long double fromNs, long double toNs, int recordLength, bool singleStep);

    int realScreenPoints_ = 0;
    int equScreenPoints_ = 0;
    int screenPoints_ = 0;
    int screenPointsBefore_ = 0;
    std::int64_t zoomPoints_ = 0;
    std::int64_t zoomPointsPrev_ = 0;
    long double horzZoom_ = 1.0L;
    int zoomOutSteps_ = 0;
    int zoomInSteps_ = 0;
    bool zoomFromZero_ = false;
    int timebaseIndexPrev_ = -1; // none yet
    long double prevTimePerDivNs_ = 0.0L;
};

} // namespace lumetrace::acquisition
