// The two delta-t and two delta-v cursors: stepping by the up-down buttons and the keys, the
// choice of the selected cursor of a pair, and the conversions between cursor values and the
// pixels they are drawn at.
#pragma once

#include "cursors/Stepping.h"
#include "display/DisplayState.h"

namespace lumetrace::cursors {

inline constexpr int kDtCursorMin = 1;
inline constexpr int kDtCursorMax = 499; // 1/50 division units across the 10 divisions
inline constexpr int kDvCursorMin = 1;
inline constexpr int kDvCursorMax = 399; // across the 8 divisions

// Bits of the StepDt / StepDv result: which cursor of the pair changed.
inline constexpr int kCursor1Moved = 1;
inline constexpr int kCursor2Moved = 2;

class CursorModel {
public:
    display::CursorState &State() { return state_; }
    const display::CursorState &State() const { return state_; }

    // CursorPairLock: the next step moves both cursors of the pair together. The step consumes it.
    bool pairLock = false;

    // UpDownDt: Previous decreases, Next increases, limits 1..499. UpDownDv: Previous (down)
    // increases, Next (up) decreases, limits 1..399. With pairLock the leading cursor (the smaller
    // when decreasing, the larger when increasing) is stepped by `step` (clamped) and the other
    // keeps the distance; otherwise the selected cursor is stepped. Sets DtOnTop (1 for delta-t,
    // 0 for delta-v). Returns which of the two cursors changed (kCursor1Moved | kCursor2Moved).
    int StepDt(Arrow arrow, int step);
    int StepDv(Arrow arrow, int step);

    // A_Dtc / A_Dvc: flip the select flag when the pair is shown; DtOnTop is set either way.
    void SwitchDt();
    void SwitchDv();

    // The glyph of SpeedButtonDtc (0 when delta-t cursor 1 is selected, else 1) and of
    // SpeedButtonDvc (2 when delta-v cursor 1 is selected, else 3).
    int DtGlyph() const { return state_.dtSelect ? 0 : 1; }
    int DvGlyph() const { return state_.dvSelect ? 2 : 3; }

    // Pixel positions as drawn: x = round(DtCursor[k] x PosScaleX), y = round(DvCursor[k] x PosScaleY).
    int DtPixel(int k, long double posScaleX) const;
    int DvPixel(int k, long double posScaleY) const;

    // Dragging: the cursor value for a dragged pixel (the pixel clamped to 1..W-1 / 1..H-1, the
    // value round(pixel / PosScale) clamped to 1..499 / 1..399).
    static int DtValueAt(int pixel, int waveAreaWidth, long double posScaleX);
    static int DvValueAt(int pixel, int waveAreaHeight, long double posScaleY);

private:
    display::CursorState state_;
};

} // namespace lumetrace::cursors
