// TFormMain: the keyboard. Keys reach the window in three stages: the short-cuts of the actions
// and menu items (Qt's short-cut map), then, for keys no short-cut took and a focused control that
// is not an edit field, the application-wide key filter, then the main window's key handler, which
// steps the up-downs, moves the scroll bar and gives the focus to panel controls before the focused
// control sees the key.
#include "window/UnitMain.h"

#include "shell/UpDown.h"
#include "window/FrontPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include <cmath>

namespace lumetrace {

using namespace acquisition;
using cursors::KeyTarget;

namespace {

// Posted behind the key-downs that were queued when a stepping key was handled: until it arrives
// those key-downs are dropped.
const QEvent::Type kKeysDrained = static_cast<QEvent::Type>(QEvent::registerEventType());

const char *UpDownName(KeyTarget target) {
    switch (target) {
    case KeyTarget::UpDownCh1:
        return "UpDownCh1";
    case KeyTarget::UpDownCh2:
        return "UpDownCh2";
    case KeyTarget::UpDownMath:
        return "UpDownMath";
    case KeyTarget::UpDownFft:
        return "UpDownFft";
    case KeyTarget::UpDownTrigL:
        return "UpDownTrigL";
    case KeyTarget::UpDownTrigP:
        return "UpDownTrigP";
    case KeyTarget::UpDownDt:
        return "UpDownDt";
    case KeyTarget::UpDownDv:
        return "UpDownDv";
    default:
        return nullptr;
    }
}

// The arrow handler an up-down sends to, for its release.
std::pair<Handler, int> ArrowHandler(KeyTarget target) {
    switch (target) {
    case KeyTarget::UpDownCh1:
        return {Handler::PositionArrow, TraceCh1};
    case KeyTarget::UpDownCh2:
        return {Handler::PositionArrow, TraceCh2};
    case KeyTarget::UpDownMath:
        return {Handler::PositionArrow, TraceMath};
    case KeyTarget::UpDownFft:
        return {Handler::PositionArrow, TraceFft};
    case KeyTarget::UpDownTrigL:
        return {Handler::TrigLevelArrow, 0};
    case KeyTarget::UpDownTrigP:
        return {Handler::TrigPositionArrow, 0};
    case KeyTarget::UpDownDt:
        return {Handler::DtArrow, 0};
    default:
        return {Handler::DvArrow, 0};
    }
}

} // namespace

cursors::KeyConditions TFormMain::KeyState() const {
    const SettingsValues &v = settings_.Values();
    const auto enabled = [this](const char *name) {
        const QWidget *control = findChild<QWidget *>(QString::fromLatin1(name));
        return control && control->isEnabled();
    };
    cursors::KeyConditions c;
    c.scrollBarEnabled = wavePanel_->ScrollBar1()->isEnabled();
    c.showCh1 = v.showCh[0];
    c.showCh2 = v.showCh[1];
    c.showMath = state_.showMath;
    c.mathUpDownEnabled = enabled("UpDownMath");
    c.showFft = state_.showFft;
    c.fftUpDownEnabled = enabled("UpDownFft");
    c.sampling = run_ && run_->Mode() != RunMode::Stopped;
    c.rollActive = v.rollActive;
    c.showDtCursors = cursors_.State().showDt;
    c.showDvCursors = cursors_.State().showDv;
    c.tab = Panel().CurrentTab();
    c.operand1Enabled = enabled("RdBtnMath11");
    c.operand2Enabled = enabled("RdBtnMath21");
    c.operatorEnabled = enabled("RdBtnAdd");
    return c;
}

bool TFormMain::KeyPressed(QWidget *target, QKeyEvent *event) {
    if (!run_ || !run_->State().StartupDone)
        return false;
    // Key-downs that piled up while the last step was being worked are dropped.
    if (droppingKeys_)
        return true;
    const auto key = static_cast<Qt::Key>(event->key());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!qobject_cast<QLineEdit *>(target) &&
        cursors::KeyFilterSwallows(key, modifiers, qobject_cast<QCheckBox *>(target) != nullptr))
        return true;

    // A key other than the one held before finishes the adjustment that one was driving.
    const KeyTarget held = keyHold_.Driving();
    const KeyTarget finish = keyHold_.KeyDown(event->key());
    if (finish != KeyTarget::None)
        ReleaseUpDown(finish);

    const cursors::KeyCommand command = RunKeyCommand(key, modifiers);
    keyHold_.Drove(command.target);
    // The same key held on that no longer steps (its row switched off) still ends its adjustment.
    if (finish == KeyTarget::None && held != KeyTarget::None && keyHold_.Driving() == KeyTarget::None)
        ReleaseUpDown(held);

    if (command.IsUpDown()) {
        // The display follows the key at once.
        if (settings_.Values().rollActive)
            run_->TimerRollTimer();
        else
            run_->TimerStatusTimer();
    }
    if (command.target != KeyTarget::None && cursors::FlushesQueuedKeys(modifiers)) {
        droppingKeys_ = true;
        QCoreApplication::postEvent(this, new QEvent(kKeysDrained), Qt::LowEventPriority);
        return true;
    }
    if (command.target != KeyTarget::None)
        return true;
    // While Shift or Ctrl is held the arrows never move the focus between buttons.
    return qobject_cast<QAbstractButton *>(target) && cursors::BlocksFocusMove(key, modifiers);
}

// The row of the key handler's table that the key and its modifiers select, carried out.
cursors::KeyCommand TFormMain::RunKeyCommand(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const cursors::KeyCommand command = cursors::MapKey(key, modifiers, KeyState());
    if (command.IsUpDown()) {
        cursors_.pairLock = command.pairLock;
        PressUpDown(command.target, command.arrow);
        cursors_.pairLock = false;
    } else if (command.target == KeyTarget::ScrollBar) {
        ScrollByKey(command.scroll);
    } else if (command.IsFocus()) {
        FocusByKey(command.target);
    }
    return command;
}

bool TFormMain::KeyReleased(QKeyEvent *event) {
    if (event->isAutoRepeat() || !run_)
        return false;
    const KeyTarget released = keyHold_.KeyUp();
    if (released != KeyTarget::None)
        ReleaseUpDown(released);
    return false;
}

void TFormMain::customEvent(QEvent *event) {
    if (event->type() == kKeysDrained)
        droppingKeys_ = false;
    TFormSub::customEvent(event);
}

// A key presses an arrow of the up-down as a click would.
void TFormMain::PressUpDown(KeyTarget target, cursors::KeyArrow arrow) {
    if (auto *upDown = findChild<UpDown *>(QString::fromLatin1(UpDownName(target))))
        upDown->Click(arrow == cursors::KeyArrow::Next ? UpDown::Button::Next : UpDown::Button::Previous);
}

void TFormMain::ReleaseUpDown(KeyTarget target) {
    const auto [handler, channel] = ArrowHandler(target);
    EndStepping(handler, channel);
}

void TFormMain::ScrollByKey(cursors::ScrollCode code) {
    using cursors::ScrollCode;
    QScrollBar *bar = wavePanel_->ScrollBar1();
    switch (code) {
    case ScrollCode::LineBack:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case ScrollCode::LineForward:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case ScrollCode::PageBack:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case ScrollCode::PageForward:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case ScrollCode::Top:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case ScrollCode::Bottom:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case ScrollCode::SpectrumStart:
        // The spectrum view's start: bin 0 at the centre. The time view has no such position.
        bar->setSliderPosition(state_.SpectrumOnTop()
                                   ? static_cast<int>(std::trunc(spectrum_.halfSpan * spectrum_.scrollUnit))
                                   : 0);
        ScrollBarScrolled(bar->sliderPosition());
        break;
    }
    // A forward move that reaches the end runs the scroll handler once more as end of scroll.
    if (cursors::NeedsEndScroll(code, bar->sliderPosition(), bar->maximum(), bar->pageStep()))
        ScrollBarScrolled(bar->sliderPosition());
}

// Alt plus a column letter gives the focus to a control of the panel.
void TFormMain::FocusByKey(KeyTarget target) {
    const SettingsValues &v = settings_.Values();
    const QString channel = v.showCh[0] ? QStringLiteral("1") : QStringLiteral("2");
    QWidget *control = nullptr;
    switch (target) {
    case KeyTarget::FocusVd:
        control = findChild<QComboBox *>(QStringLiteral("ComboBoxVd") + channel);
        break;
    case KeyTarget::FocusPb:
        control = findChild<QComboBox *>(QStringLiteral("ComboBoxPb") + channel);
        break;
    case KeyTarget::FocusCup:
        control = findChild<QComboBox *>(QStringLiteral("ComboBoxCup") + channel);
        break;
    case KeyTarget::FocusOperand1:
    case KeyTarget::FocusOperand2:
    case KeyTarget::FocusOperator: {
        // The checked button of the group.
        const QStringList names = target == KeyTarget::FocusOperand1
                                      ? QStringList{"RdBtnMath11", "RdBtnMath12"}
                                  : target == KeyTarget::FocusOperand2
                                      ? QStringList{"RdBtnMath21", "RdBtnMath22"}
                                      : QStringList{"RdBtnAdd", "RdBtnSub", "RdBtnMul", "RdBtnDiv"};
        for (const QString &name : names)
            if (auto *button = findChild<QRadioButton *>(name); button && button->isChecked())
                control = button;
        break;
    }
    default:
        break;
    }
    if (control && control->isEnabled())
        control->setFocus(Qt::ShortcutFocusReason);
}

} // namespace lumetrace
