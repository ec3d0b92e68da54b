/*
 * Checks how a key press becomes a command and what happens around it. The table runs MapKey on a
 * key, its modifiers and the window's conditions and compares the whole command. The filter tests
 * cover which keys are swallowed, kept from moving the focus or flushed from the queue. The
 * KeyHold tests play the call order a caller keeps: KeyDown, then Drove with the target that was
 * stepped, and KeyUp at a release. The last test covers the extra scroll step at the end of the
 * bar's range.
 */
#include "cursors/KeyMap.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace lumetrace::cursors {

// Readable failures for the command comparisons.
void PrintTo(const KeyCommand &c, std::ostream *os) {
    *os << "{target " << int(c.target) << ", arrow " << int(c.arrow) << ", scroll " << int(c.scroll)
        << ", pairLock " << c.pairLock << "}";
}

namespace {

// Each constant is a complete modifier set, not a flag to test for: kShift means Shift and nothing
// else. The mapping depends on this, since Shift+Up, Shift+Ctrl+Up and Shift+Alt+Up step three
// different items.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShiftAlt = Qt::ShiftModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShiftCtrlAlt = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// The expected command for a stepped item. It does not scroll, so LineBack merely fills the scroll
// member.
KeyCommand UpDown(KeyTarget target, KeyArrow arrow, bool pairLock = false) {
    return {target, arrow, ScrollCode::LineBack, pairLock};
}
// The expected command for the scroll bar. The direction is in the code itself, so the arrow is
// just a filler.
KeyCommand Scroll(ScrollCode code) {
    return {KeyTarget::ScrollBar, KeyArrow::Next, code, false};
}
// A focus command is told by its target alone; the other members keep their defaults.
KeyCommand Focus(KeyTarget target) {
    return {target};
}
// A default command stands for a key that maps to nothing. CommandKinds checks that it counts
// neither as an up-down nor as a focus command.
const KeyCommand kNothing{};

constexpr KeyArrow kNext = KeyArrow::Next;
constexpr KeyArrow kPrev = KeyArrow::Previous;

// Everything the table reads switched on, tab "function 1".
KeyConditions AllOn(int tab = 0) {
    // The sampling and rollActive members are left at their defaults on purpose: set together they
    // would turn the trigger keys off. The designated initialisers have to follow the order in
    // which KeyConditions declares its members.
    return {.scrollBarEnabled = true,
            .showCh1 = true,
            .showCh2 = true,
            .showMath = true,
            .mathUpDownEnabled = true,
            .showFft = true,
            .fftUpDownEnabled = true,
            .showDtCursors = true,
            .showDvCursors = true,
            .tab = tab,
            .operand1Enabled = true,
            .operand2Enabled = true,
            .operatorEnabled = true};
}

// One row of the mapping table: a key with its exact modifiers, pressed under the given
// conditions, and the complete command that must result.
struct MapCase {
    // Reported through SCOPED_TRACE, since a failure inside the loop would not otherwise tell
    // which row it came from.
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Members that a row does not name keep their defaults, so a row spells out just the
    // conditions it depends on.
    KeyConditions conditions;
    KeyCommand expected;
};

// These small sets switch on as little as a key needs, which also proves that the key does not
// depend on anything else. They stand before kMapCases because the vector copies them while it is
// initialised, and initialisation within a file follows the order of definition.
const KeyConditions kScrollBar{.scrollBarEnabled = true};
// The tab is left at its default, which must count as function 1 for the Alt+D, Alt+B and Alt+C
// rows to succeed.
const KeyConditions kCh1{.showCh1 = true};
const KeyConditions kCh2{.showCh2 = true};
// Being shown and having an enabled up-down are separate conditions and the key needs both; rows
// below drop one or the other and expect nothing.
const KeyConditions kFft{.showFft = true, .fftUpDownEnabled = true};
const KeyConditions kMath{.showMath = true, .mathUpDownEnabled = true};
// Nothing shown and no sampling. The trigger keys must still work here, as they depend on no
// trace.
const KeyConditions kStopped{};
// Only both flags together block the trigger keys. Two rows below set one flag alone and expect
// the step to go through.
const KeyConditions kRollSampling{.sampling = true, .rollActive = true};
// This set and kDv serve twice: each enables its own pair of cursors and is the hidden case for
// the keys of the other pair.
const KeyConditions kDt{.showDtCursors = true};
const KeyConditions kDv{.showDvCursors = true};
// Tab 1 is function 2, where the operand and operator keys apply. Each of them also needs MATH
// shown and its own group enabled, so the rows below take these away one at a time.
const KeyConditions kMathTab{
    .showMath = true, .tab = 1, .operand1Enabled = true, .operand2Enabled = true, .operatorEnabled = true};

// Rows that must give a command are joined by rows that lack one condition and must give kNothing.
// The rows with AllOn work the other way round: with everything permitted, kNothing can come only
// from the key, its modifiers or the tab. They also settle precedence, such as FFT before MATH on
// Shift+PageUp.
const std::vector<MapCase> kMapCases = {
    // The scroll bar.
    {"Ctrl+PageUp", Qt::Key_PageUp, kCtrl, kScrollBar, Scroll(ScrollCode::PageBack)},
    {"Ctrl+PageDown", Qt::Key_PageDown, kCtrl, kScrollBar, Scroll(ScrollCode::PageForward)},
    {"Ctrl+Left", Qt::Key_Left, kCtrl, kScrollBar, Scroll(ScrollCode::LineBack)},
    {"Ctrl+Right", Qt::Key_Right, kCtrl, kScrollBar, Scroll(ScrollCode::LineForward)},
    {"Ctrl+Home", Qt::Key_Home, kCtrl, kScrollBar, Scroll(ScrollCode::Top)},
    {"Ctrl+End", Qt::Key_End, kCtrl, kScrollBar, Scroll(ScrollCode::Bottom)},
    {"Ctrl+Insert", Qt::Key_Insert, kCtrl, kScrollBar, Scroll(ScrollCode::SpectrumStart)},
    {"Ctrl+PageDown, scroll bar disabled", Qt::Key_PageDown, kCtrl, kCh1, kNothing},
    {"Ctrl+Right, scroll bar disabled", Qt::Key_Right, kCtrl, kCh2, kNothing},

    // Channel positions.
    {"Shift+Up", Qt::Key_Up, kShift, kCh1, UpDown(KeyTarget::UpDownCh1, kNext)},
    {"Shift+Down", Qt::Key_Down, kShift, kCh1, UpDown(KeyTarget::UpDownCh1, kPrev)},
    {"Shift+Up, CH1 hidden", Qt::Key_Up, kShift, kCh2, kNothing},
    {"Ctrl+Up", Qt::Key_Up, kCtrl, kCh2, UpDown(KeyTarget::UpDownCh2, kNext)},
    {"Ctrl+Down", Qt::Key_Down, kCtrl, kCh2, UpDown(KeyTarget::UpDownCh2, kPrev)},
    {"Ctrl+Down, CH2 hidden", Qt::Key_Down, kCtrl, kCh1, kNothing},

    // Math and FFT positions.
    {"Shift+PageUp, FFT", Qt::Key_PageUp, kShift, kFft, UpDown(KeyTarget::UpDownFft, kNext)},
    {"Shift+PageDown, FFT", Qt::Key_PageDown, kShift, kFft, UpDown(KeyTarget::UpDownFft, kPrev)},
    {"Shift+PageUp, MATH", Qt::Key_PageUp, kShift, kMath, UpDown(KeyTarget::UpDownMath, kNext)},
    {"Shift+PageDown, MATH", Qt::Key_PageDown, kShift, kMath, UpDown(KeyTarget::UpDownMath, kPrev)},
    {"Shift+PageUp, FFT before MATH", Qt::Key_PageUp, kShift, AllOn(), UpDown(KeyTarget::UpDownFft, kNext)},
    {"Shift+PageUp, FFT up-down disabled", Qt::Key_PageUp, kShift, {.showFft = true}, kNothing},
    {"Shift+PageDown, MATH up-down disabled", Qt::Key_PageDown, kShift, {.showMath = true}, kNothing},
    {"Shift+PageUp, up-downs enabled but hidden",
     Qt::Key_PageUp,
     kShift,
     {.mathUpDownEnabled = true, .fftUpDownEnabled = true},
     kNothing},

    // Trigger level and position.
    {"Shift+Ctrl+Up", Qt::Key_Up, kShiftCtrl, kStopped, UpDown(KeyTarget::UpDownTrigL, kNext)},
    {"Shift+Ctrl+Down", Qt::Key_Down, kShiftCtrl, kStopped, UpDown(KeyTarget::UpDownTrigL, kPrev)},
    {"Shift+Ctrl+Left", Qt::Key_Left, kShiftCtrl, kStopped, UpDown(KeyTarget::UpDownTrigP, kPrev)},
    {"Shift+Ctrl+Right", Qt::Key_Right, kShiftCtrl, kStopped, UpDown(KeyTarget::UpDownTrigP, kNext)},
    {"Shift+Ctrl+Up, roll sampling", Qt::Key_Up, kShiftCtrl, kRollSampling, kNothing},
    {"Shift+Ctrl+Down, roll sampling", Qt::Key_Down, kShiftCtrl, kRollSampling, kNothing},
    {"Shift+Ctrl+Left, roll sampling", Qt::Key_Left, kShiftCtrl, kRollSampling, kNothing},
    {"Shift+Ctrl+Right, roll sampling", Qt::Key_Right, kShiftCtrl, kRollSampling, kNothing},
    {"Shift+Ctrl+Up, sampling without roll",
     Qt::Key_Up,
     kShiftCtrl,
     {.sampling = true},
     UpDown(KeyTarget::UpDownTrigL, kNext)},
    {"Shift+Ctrl+Right, roll stopped",
     Qt::Key_Right,
     kShiftCtrl,
     {.rollActive = true},
     UpDown(KeyTarget::UpDownTrigP, kNext)},

    // Cursors, one at a time and as a locked pair.
    {"Shift+Alt+Left", Qt::Key_Left, kShiftAlt, kDt, UpDown(KeyTarget::UpDownDt, kPrev)},
    {"Shift+Alt+Right", Qt::Key_Right, kShiftAlt, kDt, UpDown(KeyTarget::UpDownDt, kNext)},
    {"Shift+Alt+Up", Qt::Key_Up, kShiftAlt, kDv, UpDown(KeyTarget::UpDownDv, kNext)},
    {"Shift+Alt+Down", Qt::Key_Down, kShiftAlt, kDv, UpDown(KeyTarget::UpDownDv, kPrev)},
    {"Shift+Alt+Right, delta-T hidden", Qt::Key_Right, kShiftAlt, kDv, kNothing},
    {"Shift+Alt+Up, delta-V hidden", Qt::Key_Up, kShiftAlt, kDt, kNothing},
    {"Shift+Ctrl+Alt+Left", Qt::Key_Left, kShiftCtrlAlt, kDt, UpDown(KeyTarget::UpDownDt, kPrev, true)},
    {"Shift+Ctrl+Alt+Right", Qt::Key_Right, kShiftCtrlAlt, kDt, UpDown(KeyTarget::UpDownDt, kNext, true)},
    {"Shift+Ctrl+Alt+Up", Qt::Key_Up, kShiftCtrlAlt, kDv, UpDown(KeyTarget::UpDownDv, kNext, true)},
    {"Shift+Ctrl+Alt+Down", Qt::Key_Down, kShiftCtrlAlt, kDv, UpDown(KeyTarget::UpDownDv, kPrev, true)},
    {"Shift+Ctrl+Alt+Left, delta-T hidden", Qt::Key_Left, kShiftCtrlAlt, kDv, kNothing},
    {"Shift+Ctrl+Alt+Down, delta-V hidden", Qt::Key_Down, kShiftCtrlAlt, kDt, kNothing},

    // The channel column labels.
    {"Alt+D", Qt::Key_D, kAlt, kCh1, Focus(KeyTarget::FocusVd)},
    {"Alt+B", Qt::Key_B, kAlt, kCh1, Focus(KeyTarget::FocusPb)},
    {"Alt+C", Qt::Key_C, kAlt, kCh1, Focus(KeyTarget::FocusCup)},
    {"Alt+D, CH1 hidden, CH2 shown", Qt::Key_D, kAlt, kCh2, Focus(KeyTarget::FocusVd)},
    {"Alt+C, no channel shown", Qt::Key_C, kAlt, kStopped, kNothing},
    {"Alt+B, tab function 2", Qt::Key_B, kAlt, AllOn(1), kNothing},
    {"Alt+D, tab function 3", Qt::Key_D, kAlt, AllOn(2), kNothing},

    // The math operand and operator groups.
    {"Alt+1", Qt::Key_1, kAlt, kMathTab, Focus(KeyTarget::FocusOperand1)},
    {"Alt+2", Qt::Key_2, kAlt, kMathTab, Focus(KeyTarget::FocusOperand2)},
    {"Alt+A", Qt::Key_A, kAlt, kMathTab, Focus(KeyTarget::FocusOperator)},
    {"Alt+1, tab function 1", Qt::Key_1, kAlt, AllOn(0), kNothing},
    {"Alt+A, tab function 3", Qt::Key_A, kAlt, AllOn(2), kNothing},
    {"Alt+2, MATH hidden",
     Qt::Key_2,
     kAlt,
     {.tab = 1, .operand1Enabled = true, .operand2Enabled = true, .operatorEnabled = true},
     kNothing},
    {"Alt+1, first operand disabled",
     Qt::Key_1,
     kAlt,
     {.showMath = true, .tab = 1, .operand2Enabled = true, .operatorEnabled = true},
     kNothing},
    {"Alt+2, second operand disabled",
     Qt::Key_2,
     kAlt,
     {.showMath = true, .tab = 1, .operand1Enabled = true, .operatorEnabled = true},
     kNothing},
    {"Alt+A, operator disabled",
     Qt::Key_A,
     kAlt,
     {.showMath = true, .tab = 1, .operand1Enabled = true, .operand2Enabled = true},
     kNothing},

    // The modifiers must match exactly; the keypad flag does not count.
    {"Up without modifier", Qt::Key_Up, kNone, AllOn(), kNothing},
    {"Alt+Up", Qt::Key_Up, kAlt, AllOn(), kNothing},
    {"Ctrl+Alt+Left", Qt::Key_Left, kCtrlAlt, AllOn(), kNothing},
    {"Shift+Meta+Up", Qt::Key_Up, kShift | Qt::MetaModifier, AllOn(), kNothing},
    {"Shift+Left", Qt::Key_Left, kShift, AllOn(), kNothing},
    {"Shift+Alt+Left is no locked step", Qt::Key_Left, kShiftAlt, AllOn(),
     UpDown(KeyTarget::UpDownDt, kPrev)},
    {"Shift+Ctrl+Up is the trigger, not CH1 or CH2", Qt::Key_Up, kShiftCtrl, AllOn(),
     UpDown(KeyTarget::UpDownTrigL, kNext)},
    {"Shift+Ctrl+PageUp", Qt::Key_PageUp, kShiftCtrl, AllOn(), kNothing},
    {"PageDown without modifier", Qt::Key_PageDown, kNone, AllOn(), kNothing},
    {"D without modifier", Qt::Key_D, kNone, AllOn(), kNothing},
    {"Shift+Alt+D", Qt::Key_D, kShiftAlt, AllOn(), kNothing},
    {"keypad Shift+Up", Qt::Key_Up, kShift | Qt::KeypadModifier, kCh1, UpDown(KeyTarget::UpDownCh1, kNext)},
    {"keypad Ctrl+PageDown", Qt::Key_PageDown, kCtrl | Qt::KeypadModifier, kScrollBar,
     Scroll(ScrollCode::PageForward)},
    {"keypad Alt+1", Qt::Key_1, kAlt | Qt::KeypadModifier, kMathTab, Focus(KeyTarget::FocusOperand1)},
    {"keypad Up without modifier", Qt::Key_Up, Qt::KeypadModifier, AllOn(), kNothing},
};

TEST(KeyMapTest, MapsEveryRowUnderItsConditions) {
    for (const MapCase &c : kMapCases) {
        SCOPED_TRACE(c.name);
        // The whole command is compared, so a right target with a wrong arrow or pairLock fails
        // too. GoogleTest prints both sides through PrintTo, which it finds by argument-dependent
        // lookup.
        EXPECT_EQ(MapKey(c.key, c.modifiers, c.conditions), c.expected);
    }
}

TEST(KeyMapTest, CommandKinds) {
    EXPECT_TRUE(MapKey(Qt::Key_Up, kShift, kCh1).IsUpDown());
    EXPECT_TRUE(MapKey(Qt::Key_Down, kShiftCtrlAlt, kDv).IsUpDown());
    // A scroll command is a kind of its own, so both questions must be answered with no.
    EXPECT_FALSE(MapKey(Qt::Key_End, kCtrl, kScrollBar).IsUpDown());
    EXPECT_FALSE(MapKey(Qt::Key_End, kCtrl, kScrollBar).IsFocus());
    EXPECT_TRUE(MapKey(Qt::Key_D, kAlt, kCh1).IsFocus());
    EXPECT_TRUE(MapKey(Qt::Key_A, kAlt, kMathTab).IsFocus());
    EXPECT_FALSE(MapKey(Qt::Key_A, kAlt, kMathTab).IsUpDown());
    EXPECT_FALSE(kNothing.IsUpDown());
    EXPECT_FALSE(kNothing.IsFocus());
}

TEST(KeyFilterTest, AcceleratorLettersReachOnlyWithAltAlone) {
    // The keys that serve as accelerators. Digits such as 3 and letters such as F are not among
    // them and are tested further down as keys that pass.
    const std::array accelerators{Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_A, Qt::Key_B, Qt::Key_C,
                                  Qt::Key_D, Qt::Key_E, Qt::Key_L, Qt::Key_M, Qt::Key_N, Qt::Key_O,
                                  Qt::Key_P, Qt::Key_R, Qt::Key_T, Qt::Key_U, Qt::Key_W, Qt::Key_Z};
    for (Qt::Key key : accelerators) {
        SCOPED_TRACE(::testing::Message() << "key " << key);
        // Of the eight combinations of Shift, Ctrl and Alt, Alt alone is the one left out here.
        // Sets that merely contain Alt, such as Shift+Alt, must be swallowed as well, and so must
        // the bare key.
        for (Qt::KeyboardModifiers modifiers :
             {kNone, kShift, kCtrl, kShiftCtrl, kShiftAlt, kCtrlAlt, kShiftCtrlAlt})
            EXPECT_TRUE(KeyFilterSwallows(key, modifiers, false)) << int(modifiers);
        EXPECT_FALSE(KeyFilterSwallows(key, kAlt, false));
        // The keypad flag does not turn Alt into another modifier set, and a focused check box
        // does not hold an accelerator back.
        EXPECT_FALSE(KeyFilterSwallows(key, kAlt | Qt::KeypadModifier, true));
    }
    // Letters and digits that are no accelerator pass, with or without modifiers.
    for (Qt::Key key :
         {Qt::Key_F, Qt::Key_G, Qt::Key_H, Qt::Key_S, Qt::Key_V, Qt::Key_X, Qt::Key_3, Qt::Key_9}) {
        SCOPED_TRACE(::testing::Message() << "key " << key);
        EXPECT_FALSE(KeyFilterSwallows(key, kNone, false));
        EXPECT_FALSE(KeyFilterSwallows(key, kShift, true));
    }
}

TEST(KeyFilterTest, UpAndDownStayOnAFocusedCheckBox) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The third argument of KeyFilterSwallows; it matters for Up and Down without modifiers.
        bool checkBoxFocused;
        bool swallowed;
    };
    // Three things must hold together for a key to be swallowed: it is Up or Down, it has no
    // modifier apart from the keypad flag, and a check box has the focus. The first three rows
    // meet all of them; each later row breaks exactly one.
    const Case cases[] = {
        {Qt::Key_Up, kNone, true, true},
        {Qt::Key_Down, kNone, true, true},
        {Qt::Key_Up, Qt::KeypadModifier, true, true},
        {Qt::Key_Up, kNone, false, false},
        {Qt::Key_Down, kShift, true, false},
        {Qt::Key_Up, kCtrl, true, false},
        {Qt::Key_Left, kNone, true, false},
        {Qt::Key_Right, kNone, true, false},
        {Qt::Key_Tab, kNone, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " modifiers " << int(c.modifiers)
                                          << " check box " << c.checkBoxFocused);
        EXPECT_EQ(KeyFilterSwallows(c.key, c.modifiers, c.checkBoxFocused), c.swallowed);
    }
}

TEST(KeyFilterTest, ShiftOrCtrlKeepsArrowsFromMovingTheFocus) {
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        SCOPED_TRACE(::testing::Message() << "key " << key);
        // Without Shift or Ctrl the arrows keep their usual job of moving the focus. Alt alone and
        // the keypad flag do not change that.
        EXPECT_FALSE(BlocksFocusMove(key, kNone));
        EXPECT_FALSE(BlocksFocusMove(key, kAlt));
        EXPECT_FALSE(BlocksFocusMove(key, Qt::KeypadModifier));
        // Shift+Alt blocks although Alt alone does not: it is a stepping combination in the key
        // table, where the arrows move the cursors.
        for (Qt::KeyboardModifiers modifiers : {kShift, kCtrl, kShiftCtrl, kShiftAlt, kShiftCtrlAlt})
            EXPECT_TRUE(BlocksFocusMove(key, modifiers)) << int(modifiers);
    }
    // Shift+Tab is the usual way to move the focus backwards, so Shift must block the arrows only,
    // not every key.
    EXPECT_FALSE(BlocksFocusMove(Qt::Key_Tab, kShift));
    // Ctrl+PageDown drives the scroll bar in the table, but it is no arrow key and is not blocked.
    EXPECT_FALSE(BlocksFocusMove(Qt::Key_PageDown, kCtrl));
}

TEST(KeyFilterTest, QueuedKeyDownsAreDroppedForTheSteppingModifiers) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool flushes;
    };
    // The sets that flush are those with which the table steps an up-down: Shift, Ctrl,
    // Shift+Ctrl, Shift+Alt and Shift+Ctrl+Alt. Alt alone only moves the focus and Ctrl+Alt has no
    // step. Meta added to Shift makes a different set and so does not flush, while the keypad flag
    // is ignored.
    const Case cases[] = {
        {kNone, false},
        {kShift, true},
        {kCtrl, true},
        {kAlt, false},
        {kShiftCtrl, true},
        {kShiftAlt, true},
        {kCtrlAlt, false},
        {kShiftCtrlAlt, true},
        {kShift | Qt::KeypadModifier, true},
        {Qt::MetaModifier, false},
        {kShift | Qt::MetaModifier, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FlushesQueuedKeys(c.modifiers), c.flushes) << int(c.modifiers);
}

TEST(KeyHoldTest, HeldKeyFinishesItsAdjustmentOnceOnRelease) {
    // KeyDown returns the target whose adjustment has to be finished before the new key acts, or
    // None. Drove then records what the key stepped, and KeyUp returns that target once and
    // forgets it.
    KeyHold hold;
    // Shift+Up held: the Shift key-down steps nothing, Up and its auto-repeats step CH1.
    EXPECT_EQ(hold.KeyDown(Qt::Key_Shift), KeyTarget::None);
    hold.Drove(KeyTarget::None);
    // Up is a different key from Shift, but Shift drove nothing, so there is nothing to finish.
    EXPECT_EQ(hold.KeyDown(Qt::Key_Up), KeyTarget::None);
    hold.Drove(KeyTarget::UpDownCh1);
    // Repeats of the same key must leave the adjustment open. If KeyDown returned CH1 here, each
    // repeat would end the hold and the step could not accelerate.
    for (int repeat = 0; repeat < 3; ++repeat) {
        EXPECT_EQ(hold.KeyDown(Qt::Key_Up), KeyTarget::None);
        hold.Drove(KeyTarget::UpDownCh1);
    }
    // Asking for the driven target does not end the adjustment, so KeyUp can still report it
    // afterwards.
    EXPECT_EQ(hold.Driving(), KeyTarget::UpDownCh1);
    EXPECT_EQ(hold.KeyUp(), KeyTarget::UpDownCh1);
    EXPECT_EQ(hold.Driving(), KeyTarget::None);
    // Letting go of Shift afterwards finishes nothing more.
    EXPECT_EQ(hold.KeyUp(), KeyTarget::None);
    // Nor does the next key, since the release already finished the adjustment.
    EXPECT_EQ(hold.KeyDown(Qt::Key_Down), KeyTarget::None);
}

TEST(KeyHoldTest, ADifferentKeyFinishesThePreviousAdjustmentFirst) {
    KeyHold hold;
    // The result is not checked, as a new KeyHold has nothing to finish.
    hold.KeyDown(Qt::Key_Up);
    hold.Drove(KeyTarget::UpDownTrigL);
    // Right pressed while Up is held: the trigger level's adjustment ends before the position steps.
    EXPECT_EQ(hold.KeyDown(Qt::Key_Right), KeyTarget::UpDownTrigL);
    // The change of key has already cleared the old target, before Drove names the new one.
    // Otherwise the trigger level could be finished a second time.
    EXPECT_EQ(hold.Driving(), KeyTarget::None);
    hold.Drove(KeyTarget::UpDownTrigP);
    // Right is now the held key, so this second key-down is a repeat and the position's adjustment
    // goes on.
    EXPECT_EQ(hold.KeyDown(Qt::Key_Right), KeyTarget::None);
    hold.Drove(KeyTarget::UpDownTrigP);
    EXPECT_EQ(hold.KeyUp(), KeyTarget::UpDownTrigP);
    // Two keys were down, so a second release follows. It must not finish the trigger position
    // again.
    EXPECT_EQ(hold.KeyUp(), KeyTarget::None);
}

TEST(KeyHoldTest, ReleasingAModifierEndsTheStepOfAHeldArrow) {
    // KeyUp is not told which key went up, so the release of any key ends the adjustment in
    // progress. That is why letting go of Shift reports the target that Left was driving.
    KeyHold hold;
    hold.KeyDown(Qt::Key_Shift);
    // A modifier's own key-down passes through KeyHold like any other and drives nothing.
    hold.Drove(KeyTarget::None);
    hold.KeyDown(Qt::Key_Left);
    hold.Drove(KeyTarget::UpDownDt);
    // Shift let go while Left is held: the cursor's common release handler runs, reporting delta-T.
    EXPECT_EQ(hold.KeyUp(), KeyTarget::UpDownDt);
    // Left repeats without modifier and steps nothing; its release finishes nothing.
    EXPECT_EQ(hold.KeyDown(Qt::Key_Left), KeyTarget::None);
    // The key-down of Left still counts as a repeat, but recording None keeps its later release
    // from reporting delta-T again.
    hold.Drove(KeyTarget::None);
    EXPECT_EQ(hold.KeyUp(), KeyTarget::None);
}

TEST(KeyHoldTest, ScrollAndFocusKeysDriveNoUpDown) {
    KeyHold hold;
    hold.KeyDown(Qt::Key_Up);
    hold.Drove(KeyTarget::UpDownDv);
    // End is a different key, so the delta-V adjustment is finished before the bar scrolls.
    EXPECT_EQ(hold.KeyDown(Qt::Key_End), KeyTarget::UpDownDv);
    // The scroll bar is no up-down, so it leaves nothing to finish: the key-down of D that follows
    // must return None.
    hold.Drove(KeyTarget::ScrollBar);
    EXPECT_EQ(hold.KeyDown(Qt::Key_D), KeyTarget::None);
    hold.Drove(KeyTarget::FocusVd);
    // A focus target is not held either, although Drove was called with it just before.
    EXPECT_EQ(hold.Driving(), KeyTarget::None);
    EXPECT_EQ(hold.KeyUp(), KeyTarget::None);
}

TEST(ScrollTest, ForwardMovesAtTheEndRunTheHandlerOnceMore) {
    struct Case {
        ScrollCode code;
        int position;
        // True when the handler has to run once more with the end-of-scroll code.
        bool endScroll;
    };
    // Maximum 100, page size 10: the last position that needs no end of scroll is 89.
    const Case cases[] = {
        {ScrollCode::PageForward, 89, false}, {ScrollCode::PageForward, 90, true},
        {ScrollCode::PageForward, 97, true},  {ScrollCode::LineForward, 89, false},
        {ScrollCode::LineForward, 90, true},  {ScrollCode::Bottom, 90, true},
        {ScrollCode::PageBack, 90, false},    {ScrollCode::LineBack, 95, false},
        {ScrollCode::Top, 90, false},         {ScrollCode::SpectrumStart, 95, false},
    };
    // The limit is maximum minus page size, 100 - 10 = 90, and reaching it is enough: 89 gives
    // false and 90 true. The code counts as well, since the backward moves, Top and SpectrumStart
    // give false even at 90 or 95.
    for (const Case &c : cases)
        EXPECT_EQ(NeedsEndScroll(c.code, c.position, 100, 10), c.endScroll)
            << "code " << int(c.code) << " position " << c.position;
}

} // namespace
} // namespace lumetrace::cursors
