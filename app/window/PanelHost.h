// What the front panel and the main menu ask of the window they sit in. A panel control and the
// menu item that repeats it name the same settings handler, and both hand the change to the
// window through UserChanged: the window runs the handler once its stored settings are in place,
// lets run control follow up the effect and mirrors the model back into panel and menu.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace lumetrace {

// The settings handlers of the front panel and the menus, by the setting they change.
enum class Handler : std::uint8_t {
    // Vertical, per channel: the list index (VoltDiv, Probe, Coupling), the bandwidth
    // (kBandwidthFull, kBandwidth20MHz), 1 for a shown trace (ChannelShown), or the arrow of the
    // position's up-down control (PositionArrow).
    VoltDiv,
    Probe,
    Coupling,
    Bandwidth,
    ChannelShown,
    PositionArrow,
    // Trigger: list indexes; the arrows of the level and position up-downs; 1 for on.
    TrigSource,
    TrigCoupling,
    TrigSlope,
    TrigLevelArrow,
    TrigPositionArrow,
    DelayOn,
    PulseOn,
    // The pulse condition (kPulseUnder, kPulseAbove); the pulse entry's text goes with it, since
    // the width is applied again under the new condition.
    PulseCondition,
    // The typed text of an entry field, and a step of its value (sample intervals for the delay,
    // units of 10 ns for the pulse width; negative steps down).
    DelayEntry,
    DelayStep,
    PulseEntry,
    PulseStep,
    // Horizontal and acquire: list indexes; 1 for checked.
    Timebase,
    MemSize,
    Equivalence,
    Roll,
    WaveForm,
    Number,
    // Cursors: 1 for a shown pair (the toggle buttons SpeedButtonDt, SpeedButtonDv and the items
    // M_Dt, M_Dv), or the arrow of the pair's up-down control (UpDownDt, UpDownDv).
    DtShown,
    DvShown,
    DtArrow,
    DvArrow,
    // Math trace: 1 for shown; the scale index; the operand of the first or second group (0 CH1,
    // 1 CH2); the operator (kMathAdd ..). Its position steps through PositionArrow with channel
    // TraceMath.
    MathShown,
    MathScale,
    MathOperand1,
    MathOperand2,
    MathOperator,
    // Spectrum: 1 for shown; the vertical and span scale indexes; the source channel; the vertical
    // type (0 linear, 1 dBV); the window. Its position steps through PositionArrow with channel
    // TraceFft.
    FftShown,
    FftVScale,
    FftHScale,
    FftSource,
    FftVsType,
    FftWindow,
};

// Arrows of an up-down control, as the value of an arrow handler.
inline constexpr int kArrowNext = 1;      // up arrow (right arrow when horizontal)
inline constexpr int kArrowPrevious = -1; // down arrow (left arrow when horizontal)

// One change the user made: the handler to run and what it takes.
struct UserChange {
    UserChange(Handler handler, int channel = 0, int value = 0, std::string text = {})
        : handler(handler), channel(channel), value(value), text(std::move(text)) {}

    Handler handler;
    int channel; // 0 CH1, 1 CH2 for the per-channel handlers
    int value;
    std::string text; // DelayEntry, PulseEntry, PulseCondition

    bool operator==(const UserChange &) const = default;
};

// What run control switches on and off in the panel and the menus besides the settings.
struct ControlEnables {
    bool trigger = true;       // trigger controls (off in roll mode while sampling)
    bool trigPosition = true;  // the trigger position's up-down (off while the spectrum is on top)
    bool pulse = true;         // pulse trigger (off in equivalent time while sampling)
    bool stopped = true;       // memory size: only while stopped
    bool oneMegOffered = true; // the 1 MPoint item: only when the unit holds records of 1 MPoint

    bool operator==(const ControlEnables &) const = default;
};

class PanelHost {
public:
    // The one entry for a setting the user changed, from a panel control or a menu item.
    virtual void UserChanged(const UserChange &change) = 0;
    // The held arrow of an up-down control was let go (the control named by the arrow handler it
    // sends to, and the channel): the step returns to 1 and the moving marker settles.
    virtual void EndStepping(Handler arrows, int channel) = 0;

protected:
    ~PanelHost() = default;
};

} // namespace lumetrace
