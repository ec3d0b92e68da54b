/*
 * Turns pointer positions on the four drawing surfaces into hover flags, grabs and dragged values.
 * A hover call compares the pointer with the items as last drawn and stores what lies within
 * reach; a press turns those flags into drag flags and saves the distance from item to pointer;
 * the drag-value methods add that distance back and convert the pixel to a value. Except on the
 * waveform, where the press repeats the hit test itself, a press relies on the flags of the
 * preceding hover call. Drag flags stay set until a release method clears them, and a drag value
 * of -1 means there is nothing to apply.
 */
#include "cursors/Pointer.h"

#include "acquisition/ScopeSettings.h"
#include "cursors/CursorModel.h"
#include "cursors/TraceStack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumetrace::cursors {

using display::TraceCh1;
using display::TraceCh2;
using display::TraceFft;
using display::TraceMath;

namespace {

// Reach of the pointer around a cursor line and a marker, in pixels.
constexpr int kCursorReach = 4;
constexpr int kMarkerReach = 5;
constexpr int kTrigPosReach = 4;
// Where the markers lie across their strips.
constexpr int kVoltMarkerLeft = 2;
// The left bound is exclusive and the right one inclusive, so a marker reacts at x = 3 to 18.
constexpr int kVoltMarkerRight = 18;
constexpr int kLevelMarkerRight = 16;
constexpr int kTrigPosMarkerTop = 1;
// Exclusive, unlike the right-hand bounds above: the marker reacts at y = 1 to 12.
constexpr int kTrigPosMarkerBottom = 13;

HintItem TraceHint(int trace) {
    switch (trace) {
    case TraceCh1:
        return HintItem::UpDownCh1;
    case TraceCh2:
        return HintItem::UpDownCh2;
    case TraceMath:
        return HintItem::UpDownMath;
    case TraceFft:
        return HintItem::UpDownFft;
    default:
        return HintItem::Own;
    }
}

// Of one pair, the cursor a press grabs: the selected one when it is hovered, else a hovered
// cursor 1, else a hovered cursor 2; -1 for none.
int GrabbedOfPair(bool hover1, bool hover2, bool select1) {
    // Cursor 2 goes first only when it is the selected one. With both lines hovered, select1 =
    // false gives 1 and select1 = true falls through to 0.
    if (!select1 && hover2)
        return 1;
    if (hover1)
        return 0;
    if (hover2)
        return 1;
    return -1;
}

} // namespace

int ThirdTrace(bool showFft) {
    return showFft ? TraceFft : TraceMath;
}

// ---- PaintBoxWave -------------------------------------------------------------------------------

Hover Pointer::WaveHover(int x, int y, const PointerScene &scene) {
    Hover hover;
    cursorHover_ = {};
    if (scene.cursors.showDt)
        for (int k = 0; k < 2; ++k)
            if (std::abs(x - scene.dtX[static_cast<std::size_t>(k)]) <= kCursorReach) {
                cursorHover_[static_cast<std::size_t>(kDtCursor1 + k)] = true;
                hover = {PointerShape::SplitH, HintItem::UpDownDt};
            }
    // Tested after the delta-t lines, so where two lines cross the delta-v shape and hint win,
    // while the hover flags of both pairs stay set and a press can grab both.
    if (scene.cursors.showDv)
        for (int k = 0; k < 2; ++k)
            if (std::abs(y - scene.dvY[static_cast<std::size_t>(k)]) <= kCursorReach) {
                cursorHover_[static_cast<std::size_t>(kDvCursor1 + k)] = true;
                hover = {PointerShape::SplitV, HintItem::UpDownDv};
            }
    return hover;
}

int Pointer::WavePress(int x, int y, const PointerScene &scene) {
    // Refreshes the hover flags for the press position, so the grab does not depend on an earlier
    // move event.
    WaveHover(x, y, scene);
    int grabbed = 0;
    const int dt = GrabbedOfPair(cursorHover_[kDtCursor1], cursorHover_[kDtCursor2], scene.cursors.dtSelect);
    if (dt >= 0) {
        cursorDragging_[static_cast<std::size_t>(kDtCursor1 + dt)] = true;
        // Line minus pointer, so the line does not jump to the pointer: a line at 200 pressed at
        // 203 stores -3, and a move to 250 puts it at 247.
        cursorGrab_[static_cast<std::size_t>(kDtCursor1 + dt)] = scene.dtX[static_cast<std::size_t>(dt)] - x;
        grabbed |= 1 << (kDtCursor1 + dt);
    }
    const int dv = GrabbedOfPair(cursorHover_[kDvCursor1], cursorHover_[kDvCursor2], scene.cursors.dvSelect);
    if (dv >= 0) {
        cursorDragging_[static_cast<std::size_t>(kDvCursor1 + dv)] = true;
        cursorGrab_[static_cast<std::size_t>(kDvCursor1 + dv)] = scene.dvY[static_cast<std::size_t>(dv)] - y;
        grabbed |= 1 << (kDvCursor1 + dv);
    }
    // Delta-t cursor 1 together with delta-v cursor 2 gives 1 | 8 = 9; 0 means nothing was
    // grabbed.
    return grabbed;
}

int Pointer::CursorDragValue(int cursor, int x, int y, const PointerScene &scene) const {
    const auto c = static_cast<std::size_t>(cursor);
    // The range tests must come before the array read, because a negative cursor turns into a huge
    // index in the cast.
    if (cursor < 0 || cursor > 3 || !cursorDragging_[c])
        return -1;
    const display::ScreenGeometry &g = scene.geometry;
    if (cursor < kDvCursor1)
        return CursorModel::DtValueAt(cursorGrab_[c] + x, g.waveAreaWidth, g.posScaleX);
    return CursorModel::DvValueAt(cursorGrab_[c] + y, g.waveAreaHeight, g.posScaleY);
}

// ---- PaintBoxVolt -------------------------------------------------------------------------------

Hover Pointer::VoltHover(int x, int y, const PointerScene &scene) {
    markerHover_ = {};
    if (x <= kVoltMarkerLeft || x > kVoltMarkerRight)
        return {PointerShape::Default, HintItem::Hidden};
    bool any = false;
    for (const int trace : {TraceCh1, TraceCh2, TraceMath, TraceFft}) {
        const auto t = static_cast<std::size_t>(trace);
        // markerY is in position space; subtracting stripOffsetY brings it into the strip's own
        // pixels, the space of y.
        if (scene.markerShown[t] &&
            std::abs(y - (scene.markerY[t] - scene.geometry.stripOffsetY)) <= kMarkerReach) {
            markerHover_[t] = true;
            any = true;
        }
    }
    if (!any)
        return {PointerShape::Default, HintItem::Hidden};
    return {PointerShape::VMove, TraceHint(PickedMarker(scene))};
}

// Asks PickTrace about each candidate against the other two, using the ranks in the scene and the
// flags left by the last VoltHover.
int Pointer::PickedMarker(const PointerScene &scene) const {
    const int third = ThirdTrace(scene.showFft);
    if (PickTrace(scene.traceLayer, markerHover_, TraceCh1, TraceCh2, third))
        return TraceCh1;
    if (PickTrace(scene.traceLayer, markerHover_, TraceCh2, TraceCh1, third))
        return TraceCh2;
    if (PickTrace(scene.traceLayer, markerHover_, third, TraceCh1, TraceCh2))
        return third;
    return -1;
}

int Pointer::VoltPress(int y, bool rightButton, std::array<std::uint8_t, display::kTraceCount> &layer,
                       const PointerScene &scene) {
    if (rightButton && !CycleTraceLayers(layer, markerHover_, ThirdTrace(scene.showFft)))
        return -1;
    // The scene still holds the ranks from before the right-button change, so the pick runs on a
    // copy that carries the updated layer.
    PointerScene ranked = scene;
    ranked.traceLayer = layer;
    const int trace = PickedMarker(ranked);
    if (trace < 0)
        return -1;
    posDragging_[static_cast<std::size_t>(trace)] = true;
    // Offsets are saved for every trace, but only the picked one has its drag flag set and yields
    // a drag value.
    for (std::size_t t = 0; t < markerGrab_.size(); ++t)
        markerGrab_[t] = scene.markerY[t] - scene.geometry.stripOffsetY - y;
    return trace;
}

int Pointer::PositionDragValue(int trace, int y, const PointerScene &scene) const {
    const auto t = static_cast<std::size_t>(trace);
    if (trace < 0 || t >= posDragging_.size() || !posDragging_[t])
        return -1;
    const display::ScreenGeometry &g = scene.geometry;
    // Undoes the offset taken in VoltPress and limits the marker to the graticule while still in
    // pixels, before the division by the scale.
    const int at = std::clamp(y + markerGrab_[t] + g.stripOffsetY, g.gridTopPos, g.gridBottomPos);
    return display::RoundInt(at / g.posScaleY);
}

// ---- PaintBoxTrigL ------------------------------------------------------------------------------

Hover Pointer::TrigLevelHover(int x, int y, const PointerScene &scene) {
    // Roll sampling switches the hover off, and since TrigLevelPress tests only this flag, no new
    // drag can start from it.
    trigLevelHover_ = !scene.rollRunning && x > 0 && x <= kLevelMarkerRight &&
                      std::abs(y - (scene.trigLevelMarkerY - scene.geometry.stripOffsetY)) <= kMarkerReach;
    return {trigLevelHover_ ? PointerShape::VMove : PointerShape::Default, HintItem::Own};
}

bool Pointer::TrigLevelPress(int y, const PointerScene &scene) {
    // There is no x to test here, so TrigLevelHover must have run for this pointer position first.
    if (!trigLevelHover_)
        return false;
    trigLevelDragging_ = true;
    trigLevelGrab_ = scene.trigLevelMarkerY - scene.geometry.stripOffsetY - y;
    return true;
}

int Pointer::TrigLevelDragValue(int y, const PointerScene &scene) const {
    if (!trigLevelDragging_)
        return -1;
    const display::ScreenGeometry &g = scene.geometry;
    const int at = std::clamp(y + trigLevelGrab_ + g.stripOffsetY, g.gridTopPos, g.gridBottomPos);
    return display::RoundInt(at / g.posScaleY);
}

// ---- PaintBoxTrigP ------------------------------------------------------------------------------

int Pointer::TrigStripX(const PointerScene &scene) {
    // Position to pixel; TrigPosDragValue applies the inverse, subtracting trigStripLeft and
    // dividing by trigStripScale.
    return display::RoundInt(scene.trigPosition * scene.geometry.trigStripScale +
                             scene.geometry.trigStripLeft);
}

Hover Pointer::TrigPosHover(int x, int y, const PointerScene &scene) {
    const int xt = TrigStripX(scene);
    trigPosHover_ = !scene.spectrumOnTop && !scene.rollRunning && x >= xt - kTrigPosReach &&
                    x <= xt + kTrigPosReach && y >= kTrigPosMarkerTop && y < kTrigPosMarkerBottom;
    return {trigPosHover_ ? PointerShape::HMove : PointerShape::Default, HintItem::Own};
}

bool Pointer::TrigPosPress(int x, const PointerScene &scene) {
    // The spectrum state is tested again because it may have changed since the hover flag was set.
    if (!trigPosHover_ || scene.spectrumOnTop)
        return false;
    trigPosDragging_ = true;
    trigPosGrab_ = TrigStripX(scene) - x;
    return true;
}

int Pointer::TrigPosDragValue(int x, const PointerScene &scene) const {
    // While the marker would stay on its drawn pixel nothing is reported; otherwise a mere click
    // would cut a position such as 5050 down to 5000.
    if (!trigPosDragging_ || scene.spectrumOnTop || x + trigPosGrab_ == TrigStripX(scene))
        return -1;
    const display::ScreenGeometry &g = scene.geometry;
    const int p = std::clamp(x + trigPosGrab_ - g.trigStripLeft, 0, g.trigStripSpan);
    // The integer division cuts down to a multiple of 100: with a scale of 0.05, p = 123 gives
    // 2460 and then 2400.
    const int n = display::RoundInt(p / g.trigStripScale) / 100 * 100;
    // Catches the 0 that the cut yields near the left end and replaces it with the lowest allowed
    // position.
    if (n < acquisition::kTrigPositionMin + 1)
        return acquisition::kTrigPositionMin;
    return std::min(n, scene.recordLength - acquisition::kTrigPositionTail);
}

// ---- Release ------------------------------------------------------------------------------------

void Pointer::Release() {
    // Grab offsets and hover flags keep their old values; the offsets are read only behind a set
    // drag flag, and the next press overwrites them.
    cursorDragging_ = {};
    posDragging_ = {};
    trigLevelDragging_ = false;
    trigPosDragging_ = false;
}

bool Pointer::Dragging() const {
    const auto any = [](const auto &flags) {
        return std::any_of(flags.begin(), flags.end(), [](bool f) { return f; });
    };
    return any(cursorDragging_) || any(posDragging_) || trigLevelDragging_ || trigPosDragging_;
}

} // namespace lumetrace::cursors
