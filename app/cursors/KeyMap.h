#pragma once
// The keyboard map of the main window, without widgets: which up-down, scroll step or focus move a
// key drives, which keys the application-wide key filter swallows, and the bookkeeping of a held
// key that ends an up-down adjustment when the key is let go. The window passes Qt's key events
// in and carries out the commands it gets back.

#include <QtCore/qnamespace.h>

#include <cstdint>

namespace lumetrace::cursors {

// What a key of the main window's key handler drives.
enum class KeyTarget : std::uint8_t {
    None,
    // An arrow of an up-down control.
    UpDownCh1,
    UpDownCh2,
    UpDownMath,
    UpDownFft,
    UpDownTrigL,
    UpDownTrigP,
    UpDownDt,
    UpDownDv,
    // The waveform area's scroll bar (ScrollBar1).
    ScrollBar,
    // Alt+D, Alt+B, Alt+C: the channel's volts/div, probe or coupling combo box; the window takes
    // CH1's when CH1 is shown, else CH2's.
    FocusVd,
    FocusPb,
    FocusCup,
    // Alt+1, Alt+2, Alt+A on tab "function 2": the checked button of the first operand, second
    // operand or operator group.
    FocusOperand1,
    FocusOperand2,
    FocusOperator,
};

// The arrow of an up-down a key presses; the up or right arrow is Next.
enum class KeyArrow : std::uint8_t { Next, Previous };

// The scroll code a scroll-bar key hands to the scroll bar's handler. SpectrumStart is the thumb
// position of the spectrum view's start, which the window works out.
enum class ScrollCode : std::uint8_t {
    LineBack,
    LineForward,
    PageBack,
    PageForward,
    Top,
    Bottom,
    SpectrumStart
};

// The window's state that the conditions of the key table read.
struct KeyConditions {
    bool scrollBarEnabled = false;
    bool showCh1 = false, showCh2 = false;
    bool showMath = false, mathUpDownEnabled = false;
    bool showFft = false, fftUpDownEnabled = false;
    bool sampling = false, rollActive = false; // the trigger keys rest while roll sampling runs
    bool showDtCursors = false, showDvCursors = false;
    int tab = 0; // PageControlBtn: 0 "function 1", 1 "function 2", 2 "function 3"
    bool operand1Enabled = false, operand2Enabled = false, operatorEnabled = false;
};

struct KeyCommand {
    KeyTarget target = KeyTarget::None;
    KeyArrow arrow = KeyArrow::Next;          // for the up-down targets
    ScrollCode scroll = ScrollCode::LineBack; // for ScrollBar
    bool pairLock = false;                    // Shift+Ctrl+Alt arrows: both cursors of the pair move
    bool IsUpDown() const;
    bool IsFocus() const;
    friend bool operator==(const KeyCommand &, const KeyCommand &) = default;
};

bool IsUpDown(KeyTarget target);
bool IsFocus(KeyTarget target);

// The main window key handler's table, rows tested in order; the first row whose key, modifiers
// (exactly; the keypad flag and group switch are ignored) and condition match gives the command.
// None when no row applies.
KeyCommand MapKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const KeyConditions &conditions);

// The application-wide key filter, for keys no short-cut took and only while the focused control is
// not an edit field: true when the key is swallowed. The accelerator letters of the panel's captions
// are swallowed in every modifier state other than Alt alone, so captions react only to Alt plus
// their letter and plain letters never search a combo box; Up and Down without modifier are
// swallowed on a focused check box so that they do not move the focus.
bool KeyFilterSwallows(Qt::Key key, Qt::KeyboardModifiers modifiers, bool checkBoxFocused);

// The dialog-key filter: while Shift or Ctrl is held the arrow keys never move the focus, since
// those combinations step positions, trigger, cursors and the scroll bar.
bool BlocksFocusMove(Qt::Key key, Qt::KeyboardModifiers modifiers);

// The modifier states (Shift, Ctrl, Shift+Ctrl, Shift+Alt, Shift+Ctrl+Alt) in which the key handler,
// after acting, drops every key-down still queued and swallows the key, so that a held key never
// runs ahead of the display.
bool FlushesQueuedKeys(Qt::KeyboardModifiers modifiers);

// Which up-down a held key drives, and when its adjustment must be finished (the up-down's
// mouse-release handler run, as when the mouse lets go of the arrow). The window reports every
// key-down, auto-repeats included, and every release that is not an auto-repeat, the releases of
// the modifier keys included: letting go of Shift while an arrow is still held ends the step.
class KeyHold {
public:
    // A key-down. Returns the up-down whose adjustment must be finished first because the key
    // differs from the previous key-down's, or None. The driving flag is cleared either way; the
    // window then acts and reports what it stepped with Drove.
    KeyTarget KeyDown(int key);
    // After acting on the key-down: the up-down the key stepped (None, or a target that is no
    // up-down, when it stepped none).
    void Drove(KeyTarget target);
    // A key release: the up-down whose mouse-release handler runs, or None; the flag is cleared,
    // so a release finishes an adjustment once. UpDownDt and UpDownDv share one release handler;
    // the one driven is reported.
    KeyTarget KeyUp();
    KeyTarget Driving() const { return driving_; }

private:
    int lastKey_ = 0;
    KeyTarget driving_ = KeyTarget::None;
};

// After a forward scroll key (LineForward, PageForward, Bottom) that leaves the position at or beyond
// maximum − page size, the window sets the position the scroll handler returned and runs the
// handler once more as end of scroll. True in that case.
bool NeedsEndScroll(ScrollCode code, int position, int maximum, int pageSize);

} // namespace lumetrace::cursors
