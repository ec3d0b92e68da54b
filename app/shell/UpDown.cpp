/*
 * Steps a bounded position when one of two arrow areas is clicked and announces each step by
 * signal. A mouse press, a timer repeat and Click all end in Step, which moves the position
 * through WrapStep before it emits Clicked. A hold begins in mousePressEvent and ends in EndHold,
 * reached by a release, by disabling or by hiding. In between, a single-shot timer is armed again
 * after each timeout, as long as the hold still stands. Handlers run inside the emit, so the code
 * after a step first checks that the widget still exists.
 */
#include "shell/UpDown.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace lumetrace {

// Works on the offset from minimum, modulo the number of positions. In 0..10 the span is 11, so
// Next by 3 from 9 gives 12 % 11 = 1.
int WrapStep(int position, int minimum, int maximum, int increment, UpDown::Button button) {
    if (maximum < minimum)
        std::swap(minimum, maximum);
    // 64-bit so that a full int range and a large increment cannot overflow.
    const int64_t span = int64_t{maximum} - minimum + 1;
    const int64_t delta = button == UpDown::Button::Next ? increment : -int64_t{increment};
    int64_t offset = (int64_t{std::clamp(position, minimum, maximum)} - minimum + delta) % span;
    // The C++ remainder keeps the sign of the dividend: Previous by 3 from 1 in 0..10 leaves -2,
    // and adding the span of 11 gives 9.
    if (offset < 0)
        offset += span;
    return static_cast<int>(minimum + offset);
}

UpDown::UpDown(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), orientation_(orientation),
      repeatDelay_(style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, this)),
      repeatInterval_(style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, this)),
      repeatTimer_(new QTimer(this)) {
    // The panel's arrows are not tab stops; the keyboard reaches them through short-cuts.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Single-shot, so the first wait can differ from the later ones and a handler can end the hold
    // between two steps.
    repeatTimer_->setSingleShot(true);
    connect(repeatTimer_, &QTimer::timeout, this, &UpDown::Repeat);
}

UpDown::~UpDown() = default;

void UpDown::SetOrientation(Qt::Orientation orientation) {
    if (orientation == orientation_)
        return;
    orientation_ = orientation;
    // Both size hints depend on the orientation, so the layout has to ask for them again.
    updateGeometry();
    update();
}

void UpDown::SetRange(int minimum, int maximum) {
    if (maximum < minimum)
        std::swap(minimum, maximum);
    minimum_ = minimum;
    maximum_ = maximum;
    // A position moved by the new bounds emits no Clicked; only Step does that.
    position_ = std::clamp(position_, minimum_, maximum_);
}

void UpDown::SetPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void UpDown::SetIncrement(int increment) {
    // Zero would leave the arrows without effect, and a negative value would reverse them.
    increment_ = std::max(increment, 1);
}

void UpDown::SetAutoRepeatDelay(int ms) {
    repeatDelay_ = std::max(ms, 0);
}

void UpDown::SetAutoRepeatInterval(int ms) {
    repeatInterval_ = std::max(ms, 0);
}

void UpDown::Click(Button button, Qt::KeyboardModifiers modifiers) {
    Step(button, modifiers);
}

void UpDown::Step(Button button, Qt::KeyboardModifiers modifiers) {
    // Stored before the emit, so a handler that calls Position() sees the new value. No member is
    // touched after the emit, because a handler may have deleted the widget.
    position_ = WrapStep(position_, minimum_, maximum_, increment_, button);
    emit Clicked(button, position_, modifiers);
}

// The second half takes the odd pixel, so no gap is left: a height of 25 gives 12 rows to the
// upper arrow and 13 to the lower one.
QRect UpDown::ArrowRect(Button button) const {
    const QRect r = rect();
    if (orientation_ == Qt::Vertical) {
        const int half = r.height() / 2;
        return button == Button::Next ? QRect(r.left(), r.top(), r.width(), half)
                                      : QRect(r.left(), r.top() + half, r.width(), r.height() - half);
    }
    const int half = r.width() / 2;
    return button == Button::Previous ? QRect(r.left(), r.top(), half, r.height())
                                      : QRect(r.left() + half, r.top(), r.width() - half, r.height());
}

bool UpDown::HitsArrow(Button button, const QPoint &pos) const {
    return ArrowRect(button).contains(pos);
}

QSize UpDown::sizeHint() const {
    return orientation_ == Qt::Vertical ? QSize(17, 24) : QSize(32, 16);
}

QSize UpDown::minimumSizeHint() const {
    return orientation_ == Qt::Vertical ? QSize(12, 16) : QSize(16, 12);
}

void UpDown::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    for (Button button : {Button::Next, Button::Previous}) {
        // The arrow is drawn raised again while the pointer is off it, although the hold goes on.
        const bool sunken = held_ && heldButton_ == button && pointerOnHeldArrow_;
        QStyleOptionButton panel;
        panel.initFrom(this);
        panel.rect = ArrowRect(button);
        panel.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, &painter, this);

        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = panel.rect.adjusted(2, 2, -2, -2);
        if (sunken)
            arrow.rect.translate(1, 1);
        QStyle::PrimitiveElement element;
        if (orientation_ == Qt::Vertical)
            element = button == Button::Next ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown;
        else
            element = button == Button::Next ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowLeft;
        style()->drawPrimitive(element, &arrow, &painter, this);
    }
}

void UpDown::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || held_) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    Button button;
    if (HitsArrow(Button::Next, pos))
        button = Button::Next;
    else if (HitsArrow(Button::Previous, pos))
        button = Button::Previous;
    else
        return;
    // The hold is recorded before the step, so that a handler which disables or hides the widget
    // finds it and ends it through EndHold.
    held_ = true;
    heldButton_ = button;
    pointerOnHeldArrow_ = true;
    update();
    // A handler may disable, hide or delete the control from within the step.
    QPointer<UpDown> self(this);
    Step(button, event->modifiers());
    // self is tested first, since held_ must not be read from a deleted widget.
    if (self && held_)
        repeatTimer_->start(repeatDelay_);
}

void UpDown::mouseMoveEvent(QMouseEvent *event) {
    if (!held_)
        return;
    const bool on = HitsArrow(heldButton_, event->position().toPoint());
    if (on != pointerOnHeldArrow_) {
        pointerOnHeldArrow_ = on;
        update();
    }
}

void UpDown::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !held_)
        return;
    EndHold(event->modifiers());
}

// With the pointer off the arrow the timer is still armed again, just without a step, so stepping
// resumes when the pointer comes back.
void UpDown::Repeat() {
    if (!held_)
        return;
    QPointer<UpDown> self(this);
    if (pointerOnHeldArrow_)
        Step(heldButton_, QGuiApplication::keyboardModifiers());
    if (self && held_)
        repeatTimer_->start(repeatInterval_);
}

void UpDown::EndHold(Qt::KeyboardModifiers modifiers) {
    // Cleared before the signal, so IsHeld() is false in a MouseReleased handler, and a handler
    // that hides or disables the widget causes no second release.
    held_ = false;
    repeatTimer_->stop();
    update();
    emit MouseReleased(modifiers);
}

void UpDown::changeEvent(QEvent *event) {
    // A disabled control gets no mouse release, so the hold ends here.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && held_)
        EndHold(QGuiApplication::keyboardModifiers());
    QWidget::changeEvent(event);
}

void UpDown::hideEvent(QHideEvent *event) {
    if (held_)
        EndHold(QGuiApplication::keyboardModifiers());
    QWidget::hideEvent(event);
}

} // namespace lumetrace
