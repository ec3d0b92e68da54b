// The up-down buttons of the front panel: which arrow was pressed, the acceleration while a button
// is held, and the clamped step of an int setting. The effects of a new value (settings, repaint,
// readouts) belong to the window.
#pragma once

#include <array>
#include <cstdint>

namespace lumetrace::cursors {

// The up (or right) arrow is Next, the down (or left) arrow Previous.
enum class Arrow : std::uint8_t { Next, Previous };

// The items an up-down steps. Trace positions use the trace ids 0 CH1, 1 CH2, 3 MATH, 4 FFT.
enum class Stepped : std::uint8_t {
    Ch1 = 0,
    Ch2 = 1,
    Math = 3,
    Fft = 4,
    TrigLevel = 5,
    TrigPosition = 6,
    Cursor = 7
};

// The largest StepSize of an item: 5 for positions, trigger level and cursors; for the trigger
// position 1 at 10 kPoint, 10 at 100 kPoint, 100 at 1 MPoint.
int MaxStepSize(Stepped item, int recordLength);

// The stepping state shared by all up-down buttons: one StepSize and one flag per button.
class Stepping {
public:
    // A press of the item's arrow. The first press of a hold sets the item's stepping flag; a press
    // while the flag is already set (auto-repeat) grows StepSize by 1 up to maxStep.
    void Press(Stepped item, int maxStep);
    // StepUp(value, max) / StepDown(value, min) with the current StepSize: the new value, or the
    // limit when the step reaches or passes it. For TrigPosition while its flag is set the steps are
    // StepSize x 100 samples, landing on multiples of 100.
    int Up(Stepped item, int value, int max) const;
    int Down(Stepped item, int value, int min) const;
    // A CH1/CH2 position reached its limit: StepSize 0, growing again from the next repeat.
    void AtLimit();
    // Mouse-up: StepSize 1, the item's flag cleared.
    void Release(Stepped item);
    bool IsStepping(Stepped item) const;
    bool AnyStepping() const;
    int StepSize() const { return stepSize_; }

    // One whole press of a trace position button (Press, then Previous moves the trace down:
    // StepUp to 500; Next StepDown to 1; StepSize 0 when CH1 or CH2 reaches a limit). Returns the
    // new position.
    int StepPosition(Stepped trace, Arrow arrow, int position);
    // One whole press of the trigger level button: Previous StepUp to 500, Next StepDown to 1.
    int StepTrigLevel(Arrow arrow, int level);
    // One whole press of the trigger position button: Previous (left) StepDown to 10, Next (right)
    // StepUp to RecordLength - 100.
    int StepTrigPosition(Arrow arrow, int trigPosition, int recordLength);

private:
    static std::size_t Index(Stepped item) { return static_cast<std::size_t>(item); }

    int stepSize_ = 1;
    std::array<bool, 8> stepping_{};
};

} // namespace lumetrace::cursors
