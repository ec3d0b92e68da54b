#include "cursors/KeyMap.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumetrace::cursors {

namespace {

// The modifiers a key combination is told by. The keypad flag (arrows and digits of the number
// pad) and the group switch of some keyboard layouts do not change what a key means.
Qt::KeyboardModifiers Significant(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

using Condition = bool (*)(const KeyConditions &);

bool ScrollBarEnabled(const KeyConditions &c) {
    return c.scrollBarEnabled;
}
bool Ch1Shown(const KeyConditions &c) {
    return c.showCh1;
}
bool Ch2Shown(const KeyConditions &c) {
    return c.showCh2;
}
// Shift+PageUp/PageDown step the FFT trace while the FFT display is on, else the math trace. The
// math controls are disabled while FFT is shown, so the math row never takes the key from FFT.
bool FftUpDown(const KeyConditions &c) {
    return c.showFft && c.fftUpDownEnabled;
}
bool MathUpDown(const KeyConditions &c) {
    return c.showMath && c.mathUpDownEnabled;
}
// The trigger level and position rest while roll sampling runs (the trigger controls are off in roll).
bool TriggerFree(const KeyConditions &c) {
    return !(c.sampling && c.rollActive);
}
bool DtCursors(const KeyConditions &c) {
    return c.showDtCursors;
}
bool DvCursors(const KeyConditions &c) {
    return c.showDvCursors;
}
// The channel column labels of tab "function 1" serve whichever channel is shown.
bool ChannelColumn(const KeyConditions &c) {
    return c.tab == 0 && (c.showCh1 || c.showCh2);
}
bool Operand1(const KeyConditions &c) {
    return c.tab == 1 && c.showMath && c.operand1Enabled;
}
bool Operand2(const KeyConditions &c) {
    return c.tab == 1 && c.showMath && c.operand2Enabled;
}
bool Operator(const KeyConditions &c) {
    return c.tab == 1 && c.showMath && c.operatorEnabled;
}

struct KeyRow {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Condition applies;
    KeyCommand command;
};

constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShiftAlt = Qt::ShiftModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShiftCtrlAlt = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

constexpr KeyArrow kNext = KeyArrow::Next;
constexpr KeyArrow kPrev = KeyArrow::Previous;

// The row makers keep each row of the table on one line.
constexpr KeyRow Scroll(Qt::Key key, ScrollCode code) {
    return {key, kCtrl, ScrollBarEnabled, KeyCommand{KeyTarget::ScrollBar, KeyArrow::Next, code, false}};
}
constexpr KeyRow Step(Qt::Key key, Qt::KeyboardModifiers modifiers, Condition applies, KeyTarget target,
                      KeyArrow arrow, bool pairLock = false) {
    return {key, modifiers, applies, KeyCommand{target, arrow, ScrollCode::LineBack, pairLock}};
}
constexpr KeyRow Focus(Qt::Key key, Condition applies, KeyTarget target) {
    return {key, kAlt, applies, KeyCommand{target, KeyArrow::Next, ScrollCode::LineBack, false}};
}

using enum KeyTarget;

// The main window's key handler, in the order the rows are tested.
const std::array kKeyTable{
    Scroll(Qt::Key_PageUp, ScrollCode::PageBack),
    Scroll(Qt::Key_PageDown, ScrollCode::PageForward),
    Scroll(Qt::Key_Left, ScrollCode::LineBack),
    Scroll(Qt::Key_Right, ScrollCode::LineForward),
    Scroll(Qt::Key_Home, ScrollCode::Top),
    Scroll(Qt::Key_End, ScrollCode::Bottom),
    Scroll(Qt::Key_Insert, ScrollCode::SpectrumStart),

    Step(Qt::Key_Up, kShift, Ch1Shown, UpDownCh1, kNext),
    Step(Qt::Key_Down, kShift, Ch1Shown, UpDownCh1, kPrev),
    Step(Qt::Key_PageUp, kShift, FftUpDown, UpDownFft, kNext),
    Step(Qt::Key_PageDown, kShift, FftUpDown, UpDownFft, kPrev),
    Step(Qt::Key_PageUp, kShift, MathUpDown, UpDownMath, kNext),
    Step(Qt::Key_PageDown, kShift, MathUpDown, UpDownMath, kPrev),
    Step(Qt::Key_Up, kCtrl, Ch2Shown, UpDownCh2, kNext),
    Step(Qt::Key_Down, kCtrl, Ch2Shown, UpDownCh2, kPrev),

    Step(Qt::Key_Up, kShiftCtrl, TriggerFree, UpDownTrigL, kNext),
    Step(Qt::Key_Down, kShiftCtrl, TriggerFree, UpDownTrigL, kPrev),
    Step(Qt::Key_Left, kShiftCtrl, TriggerFree, UpDownTrigP, kPrev),
    Step(Qt::Key_Right, kShiftCtrl, TriggerFree, UpDownTrigP, kNext),

    Step(Qt::Key_Left, kShiftAlt, DtCursors, UpDownDt, kPrev),
    Step(Qt::Key_Right, kShiftAlt, DtCursors, UpDownDt, kNext),
    Step(Qt::Key_Up, kShiftAlt, DvCursors, UpDownDv, kNext),
    Step(Qt::Key_Down, kShiftAlt, DvCursors, UpDownDv, kPrev),
    // With Ctrl added, both cursors of the pair move together and keep their distance.
    Step(Qt::Key_Left, kShiftCtrlAlt, DtCursors, UpDownDt, kPrev, true),
    Step(Qt::Key_Right, kShiftCtrlAlt, DtCursors, UpDownDt, kNext, true),
    Step(Qt::Key_Up, kShiftCtrlAlt, DvCursors, UpDownDv, kNext, true),
    Step(Qt::Key_Down, kShiftCtrlAlt, DvCursors, UpDownDv, kPrev, true),

    Focus(Qt::Key_D, ChannelColumn, FocusVd),
    Focus(Qt::Key_B, ChannelColumn, FocusPb),
    Focus(Qt::Key_C, ChannelColumn, FocusCup),
    Focus(Qt::Key_1, Operand1, FocusOperand1),
    Focus(Qt::Key_2, Operand2, FocusOperand2),
    Focus(Qt::Key_A, Operator, FocusOperator),
};

// The accelerator letters of the panel's captions.
constexpr std::array kAcceleratorKeys{Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_A, Qt::Key_B, Qt::Key_C,
                                      Qt::Key_D, Qt::Key_E, Qt::Key_L, Qt::Key_M, Qt::Key_N, Qt::Key_O,
                                      Qt::Key_P, Qt::Key_R, Qt::Key_T, Qt::Key_U, Qt::Key_W, Qt::Key_Z};

bool IsArrow(Qt::Key key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

bool IsUpDown(KeyTarget target) {
    return target >= KeyTarget::UpDownCh1 && target <= KeyTarget::UpDownDv;
}
bool IsFocus(KeyTarget target) {
    return target >= KeyTarget::FocusVd && target <= KeyTarget::FocusOperator;
}

bool KeyCommand::IsUpDown() const {
    return cursors::IsUpDown(target);
}
bool KeyCommand::IsFocus() const {
    return cursors::IsFocus(target);
}

KeyCommand MapKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const KeyConditions &conditions) {
    const Qt::KeyboardModifiers held = Significant(modifiers);
    for (const KeyRow &row : kKeyTable) {
        if (row.key == key && row.modifiers == held && row.applies(conditions))
            return row.command;
    }
    return {};
}

bool KeyFilterSwallows(Qt::Key key, Qt::KeyboardModifiers modifiers, bool checkBoxFocused) {
    const Qt::KeyboardModifiers held = Significant(modifiers);
    if (std::ranges::find(kAcceleratorKeys, key) != kAcceleratorKeys.end())
        return held != Qt::AltModifier;
    return checkBoxFocused && held == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down);
}

bool BlocksFocusMove(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return IsArrow(key) && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
}

bool FlushesQueuedKeys(Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held = Significant(modifiers);
    return held == kShift || held == kCtrl || held == kShiftCtrl || held == kShiftAlt ||
           held == kShiftCtrlAlt;
}

KeyTarget KeyHold::KeyDown(int key) {
    // A new key ends the adjustment the previous one was driving; an auto-repeat of the same key
    // goes on with it.
    const KeyTarget finish = key != lastKey_ ? driving_ : KeyTarget::None;
    driving_ = KeyTarget::None;
    lastKey_ = key;
    return finish;
}

void KeyHold::Drove(KeyTarget target) {
    driving_ = IsUpDown(target) ? target : KeyTarget::None;
}

KeyTarget KeyHold::KeyUp() {
    return std::exchange(driving_, KeyTarget::None);
}

bool NeedsEndScroll(ScrollCode code, int position, int maximum, int pageSize) {
    const bool forward =
        code == ScrollCode::LineForward || code == ScrollCode::PageForward || code == ScrollCode::Bottom;
    return forward && position >= maximum - pageSize;
}

} // namespace lumetrace::cursors
