// UpDown: the front panel's up-down control, a pair of arrow buttons that steps a position
// through a range and tells its handlers which arrow was pressed.
//
// A press on an arrow steps at once and reports it through Clicked; while the arrow is held,
// the step repeats after an initial delay at a fixed interval, as a spin box's arrows do.
// Releasing the arrow reports MouseReleased, where the handlers finish their adjustment
// (step size back to 1, stepping flag cleared, repaint).
//
// The position wraps around at both ends of the range. The handlers do not use the
// position for their values: they act on the arrow, and a wrap is still a step in the
// direction of the arrow pressed.
#pragma once

#include <QWidget>

class QTimer;

namespace lumetrace {

class UpDown : public QWidget {
    Q_OBJECT
public:
    // The arrow pressed: Next is the up arrow (right arrow when horizontal), Previous the
    // down arrow (left arrow when horizontal).
    enum class Button { Next, Previous };
    Q_ENUM(Button)

    explicit UpDown(Qt::Orientation orientation = Qt::Vertical, QWidget *parent = nullptr);
    ~UpDown() override;

    Qt::Orientation Orientation() const { return orientation_; }
    void SetOrientation(Qt::Orientation orientation);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    // Sets the range (the bounds are swapped when given in the wrong order) and keeps the
    // position inside it.
    void SetRange(int minimum, int maximum);
    int Position() const { return position_; }
    // Sets the position without a step; it is kept inside the range.
    void SetPosition(int position);
    int Increment() const { return increment_; }
    void SetIncrement(int increment); // at least 1

    // Auto-repeat while an arrow is held: the first repeat after AutoRepeatDelay ms, the
    // next ones every AutoRepeatInterval ms. The defaults are the style's spin-box values.
    int AutoRepeatDelay() const { return repeatDelay_; }
    void SetAutoRepeatDelay(int ms);
    int AutoRepeatInterval() const { return repeatInterval_; }
    void SetAutoRepeatInterval(int ms);

    // One step as if the arrow had been clicked: moves the position and emits Clicked. The
    // keyboard short-cuts that press an arrow use this; they run the release handler
    // themselves when the key goes up.
    void Click(Button button, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // True from the press of an arrow with the mouse until its release.
    bool IsHeld() const { return held_; }
    // The area of an arrow in widget coordinates.
    QRect ArrowRect(Button button) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // One step, from a press, an auto-repeat or Click. position is the new position;
    // modifiers are the keyboard modifiers held at that moment (the delay and pulse-width
    // steps grow with Ctrl and Shift).
    void Clicked(lumetrace::UpDown::Button button, int position, Qt::KeyboardModifiers modifiers);
    // The held arrow was let go. Also emitted when a hold ends because the control is
    // disabled or hidden, so a handler's stepping state is always finished.
    void MouseReleased(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Step(Button button, Qt::KeyboardModifiers modifiers);
    void Repeat();
    void EndHold(Qt::KeyboardModifiers modifiers);
    bool HitsArrow(Button button, const QPoint &pos) const;

    Qt::Orientation orientation_;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    int increment_ = 1;
    int repeatDelay_;
    int repeatInterval_;
    QTimer *repeatTimer_;
    bool held_ = false;
    Button heldButton_ = Button::Next;
    bool pointerOnHeldArrow_ = false; // repeats pause while the pointer is off the arrow
};

// The position after one step of `increment` from `position` in the direction of `button`,
// wrapping around within minimum..maximum.
int WrapStep(int position, int minimum, int maximum, int increment, UpDown::Button button);

} // namespace lumetrace
