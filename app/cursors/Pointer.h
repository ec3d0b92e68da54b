// Pointer: hit-testing and dragging on the four drawing surfaces of the waveform panel.
//
// PaintBoxWave carries the delta-t and delta-v cursor lines, PaintBoxVolt (left strip) the
// position markers of CH1, CH2, MATH and FFT, PaintBoxTrigL (right strip) the trigger-level marker
// and PaintBoxTrigP (top strip) the trigger-position marker. Each surface reports a pointer move
// without a drag (the hover flags, the pointer shape and whose up-down hint the surface shows), a
// press (what is grabbed, with the grab offset between the item and the pointer) and a move
// during a drag (the value the dragged item takes). The window applies the values through the
// same handlers as the up-down buttons; this class keeps only the hover, drag and grab state.
#pragma once

#include "display/DisplayState.h"
#include "display/ScreenGeometry.h"

#include <array>
#include <cstdint>

namespace lumetrace::cursors {

enum class PointerShape : std::uint8_t {
    Default,
    SplitH, // over a delta-t line: it moves left and right
    SplitV, // over a delta-v line: it moves up and down
    HMove,  // over the trigger-position marker
    VMove,  // over a position or trigger-level marker
};

// Whose hint a surface shows for the item under the pointer.
enum class HintItem : std::uint8_t {
    Own, // the surface's own hint
    Hidden,
    UpDownDt,
    UpDownDv,
    UpDownCh1,
    UpDownCh2,
    UpDownMath,
    UpDownFft,
};

// The cursors of both pairs, by index: delta-t cursor 1 and 2, delta-v cursor 1 and 2.
inline constexpr int kDtCursor1 = 0;
inline constexpr int kDtCursor2 = 1;
inline constexpr int kDvCursor1 = 2;
inline constexpr int kDvCursor2 = 3;

// What the pointer code reads of the screen as last drawn.
struct PointerScene {
    display::ScreenGeometry geometry;
    display::CursorState cursors;
    std::array<int, 2> dtX{}; // the cursor lines' pixels
    std::array<int, 2> dvY{};
    std::array<int, display::kTraceCount> markerY{}; // MarkerY in position space, as drawn
    // Markers that can be grabbed: CH1 and CH2 while shown, MATH while shown and its up-down is
    // enabled, FFT while shown.
    std::array<bool, display::kTraceCount> markerShown{};
    std::array<std::uint8_t, display::kTraceCount> traceLayer{1, 2, 0, 3, 3};
    bool showFft = false;
    int trigLevelMarkerY = 0; // position space, as drawn
    int trigPosition = 5000;
    int recordLength = 10000;
    bool rollRunning = false;   // the unit samples in roll mode: no trigger markers to grab
    bool spectrumOnTop = false; // the top strip shows the spectrum span
};

struct Hover {
    PointerShape shape = PointerShape::Default;
    HintItem hint = HintItem::Own;
    bool operator==(const Hover &) const = default;
};

// The third trace of the stacking triple: FFT when shown, otherwise MATH.
int ThirdTrace(bool showFft);

class Pointer {
public:
    // ---- PaintBoxWave: the cursor lines ----
    Hover WaveHover(int x, int y, const PointerScene &scene);
    // A left press grabs the hovered cursors, one of each pair at most (the selected one first when
    // both lines of a pair lie under the pointer). Returns a bit per grabbed cursor (bit k for
    // cursor index k).
    int WavePress(int x, int y, const PointerScene &scene);
    // The value of a dragged cursor at this pointer position, or -1 when the cursor is not dragged.
    int CursorDragValue(int cursor, int x, int y, const PointerScene &scene) const;

    // ---- PaintBoxVolt: the position markers ----
    Hover VoltHover(int x, int y, const PointerScene &scene);
    // The hovered trace that is on top of the others under the pointer: CH1, then CH2, then the
    // third (FFT when shown, otherwise MATH); -1 for none.
    int PickedMarker(const PointerScene &scene) const;
    // A press on the strip. With the right button the hovered markers change ranks first (in
    // `layer`), and a press that changes no rank does nothing else. Then the picked trace starts
    // dragging (returned; -1 for none) and every marker keeps its grab offset. The caller raises
    // the trace to the top.
    int VoltPress(int y, bool rightButton, std::array<std::uint8_t, display::kTraceCount> &layer,
                  const PointerScene &scene);
    // The position a dragged trace takes at this pointer y (-1 when it is not dragged): within the
    // graticule, positions 50..450.
    int PositionDragValue(int trace, int y, const PointerScene &scene) const;

    // ---- PaintBoxTrigL: the trigger-level marker ----
    Hover TrigLevelHover(int x, int y, const PointerScene &scene);
    bool TrigLevelPress(int y, const PointerScene &scene);
    int TrigLevelDragValue(int y, const PointerScene &scene) const; // -1 when not dragged

    // ---- PaintBoxTrigP: the trigger-position marker ----
    // The marker's x in the strip.
    static int TrigStripX(const PointerScene &scene);
    Hover TrigPosHover(int x, int y, const PointerScene &scene);
    bool TrigPosPress(int x, const PointerScene &scene);
    // The trigger position for a drag to x: multiples of 100 within 10 .. RecordLength - 100; -1
    // when not dragged or while the pointer keeps its distance to the marker.
    int TrigPosDragValue(int x, const PointerScene &scene) const;

    // A release on any surface ends every drag.
    void Release();
    // Roll sampling starts: the trigger markers cannot be dragged any more.
    void ReleaseTriggerDrags() { trigLevelDragging_ = trigPosDragging_ = false; }
    bool Dragging() const;

    const std::array<bool, 4> &CursorHover() const { return cursorHover_; }
    const std::array<bool, 4> &CursorDragging() const { return cursorDragging_; }
    const std::array<bool, display::kTraceCount> &MarkerHover() const { return markerHover_; }
    const std::array<bool, display::kTraceCount> &PosDragging() const { return posDragging_; }
    bool TrigLevelHovered() const { return trigLevelHover_; }
    bool TrigLevelDragging() const { return trigLevelDragging_; }
    bool TrigPosHovered() const { return trigPosHover_; }
    bool TrigPosDragging() const { return trigPosDragging_; }

private:
    std::array<bool, 4> cursorHover_{};
    std::array<bool, 4> cursorDragging_{};
    std::array<int, 4> cursorGrab_{};
    std::array<bool, display::kTraceCount> markerHover_{};
    std::array<bool, display::kTraceCount> posDragging_{};
    std::array<int, display::kTraceCount> markerGrab_{};
    bool trigLevelHover_ = false;
    bool trigLevelDragging_ = false;
    int trigLevelGrab_ = 0;
    bool trigPosHover_ = false;
    bool trigPosDragging_ = false;
    int trigPosGrab_ = 0;
};

} // namespace lumetrace::cursors
