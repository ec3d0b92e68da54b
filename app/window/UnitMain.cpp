#include "window/UnitMain.h"

#include "acquisition/RecordBuffers.h"
#include "binding/mld6600fftw.h"
#include "driver/DrvLog.h"
#include "window/Splash.h"
#include "window/WavePanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace lumetrace {

using namespace acquisition;

namespace {

const QString kCaption = QStringLiteral("Lumetrace");
constexpr int kSplashMs = 2000;
constexpr int kUnitFlashMs = 20;

void ShowIndex(QComboBox *box, int index) {
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
}

// A value as its decimal text with 15 significant digits and back, so that a value a hair below a
// unit threshold counts as the threshold.
long double Normalise(long double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15Lg", value);
    return std::strtold(text, nullptr);
}

// The step of the delay and pulse-width entries for the modifiers held.
int EntryStep(Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    return shift ? (ctrl ? 1000 : 100) : (ctrl ? 10 : 1);
}

} // namespace

TFormMain::TFormMain(QWidget *parent) : TFormSub(parent) {
    setWindowTitle(kCaption);
    renderer_.Layout(display::DefaultGeometry(settings_.Values().recordLength));
    wavePanel_ = new WavePanel(renderer_, centralWidget());
    static_cast<QHBoxLayout *>(centralWidget()->layout())->insertWidget(0, wavePanel_, 1);
    A_Scale->setChecked(state_.showScale);
    A_Grid->setChecked(state_.showGrid);
    A_XY->setChecked(state_.xy);
    M_Hint->setChecked(true);
    connect(wavePanel_, &WavePanel::Resized, this, &TFormMain::LayoutWaveArea);
    // The driver window's device log, hidden; Shift+F12 switches between it and this window.
    FormDrv = new FormDrvLog(this);
    connect(FormDrv, &FormDrvLog::ShowMainRequested, this, &TFormMain::BringToFront);
    auto *logKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12), this);
    connect(logKey, &QShortcut::activated, FormDrv, &FormDrvLog::ToggleShown);
    ConnectFrontPanel();
    qApp->installEventFilter(this);
    MirrorSettings();
}

TFormMain::~TFormMain() {
    qApp->removeEventFilter(this);
}

bool TFormMain::Create() {
    if (!drv_.Initialize()) {
        ShowMessage(kCaption, QStringLiteral("libvrt4700.so のロードに失敗しました。"), MessageIcon::Error);
        return false;
    }
    if (!mld6600fftw::Vrt4700FftLoadLibrary()) {
        ShowMessage(kCaption, QStringLiteral("libvrt4700fft.so のロードに失敗しました。"),
                    MessageIcon::Error);
        drv_.Unload();
        return false;
    }
    TFormSplash splash;
    splash.ShowAndPaint();

    run_ = std::make_unique<RunControl>(settings_, drv_, *this);
    connect(A_Auto, &QAction::triggered, this, [this] { run_->A_AutoExecute(); });
    connect(A_Stop, &QAction::triggered, this, [this] { run_->A_StopExecute(); });
    connect(A_Single, &QAction::triggered, this, [this] { run_->A_SingleExecute(); });
    connect(A_Normal, &QAction::triggered, this, [this] { run_->A_NormalExecute(); });
    run_->FormReady = false;
    run_->DeviceOk = true;
    run_->HasRecord = false;
    run_->StartupDone = false;

    // The splash stays up while the unit settles.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < kSplashMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }

    if (!drv_.OpenUnit()) {
        unitFailure_ = QStringLiteral("使用可能なデバイスがありません。\r\n[ ") + drv_.ErrorText() +
                       QStringLiteral(" ]");
        run_->DeviceOk = false;
    }
    run_->StartupDone = true;
    if (run_->DeviceOk && !drv_.ReadMemSize()) {
        unitFailure_ = QStringLiteral("実装メモリサイズが不正です。");
        run_->DeviceOk = false;
    }
    run_->SetUnitMemoryType(drv_.MemoryType);
    ReplaySettingsHandlers();
    QApplication::processEvents();
    run_->FormReady = true;
    splash.close();
    if (!run_->DeviceOk)
        ShowMessage(kCaption, unitFailure_, MessageIcon::Error);
    return true;
}

// Every settings handler once, in a fixed order, so that controls, menus, info panels and the
// model agree. Nothing is drawn or sent while the window is not yet ready.
void TFormMain::ReplaySettingsHandlers() {
    const SettingsValues &v = settings_.Values();
    for (int ch = 0; ch < 2; ++ch)
        run_->Apply(settings_.ChangeProbe(ch, v.probeIndex[static_cast<std::size_t>(ch)]));
    for (int ch = 0; ch < 2; ++ch)
        run_->Apply(settings_.ChangeCoupling(ch, v.couplingSel[static_cast<std::size_t>(ch)]));
    run_->Apply(settings_.ChangeTrigCoupling(v.trigCupIndex));
    run_->Apply(settings_.ChangeTrigSource(v.trigSource));
    run_->Apply(settings_.ChangeTrigSlope(v.trigSlope));
    run_->ChangeMemSize(v.memSizeIndex);
    run_->Apply(settings_.ChangeDelayOn(v.delayOn));
    run_->Apply(settings_.ChangePulseOn(v.pulseOn));
    run_->Apply(settings_.ChangePulseCondition(v.pulseCond, v.pulseText));
    for (int ch = 0; ch < 2; ++ch)
        run_->Apply(settings_.ChangeBandwidth(ch, v.bandwidth[static_cast<std::size_t>(ch)]));
    run_->ChangeEquivalence(v.equChecked);
    run_->ChangeRoll(v.rollChecked);
    ChangeChannelShown(1, v.showCh[1]);
    ChangeChannelShown(0, v.showCh[0]);
    MirrorSettings();
}

// ---- Front panel and menus --------------------------------------------------------------------

void TFormMain::ConnectFrontPanel() {
    // Settings handlers return at once until the stored settings are in place.
    const auto ready = [this] { return run_ && run_->StartupDone; };
    const auto onList = [this, ready](QComboBox *box, auto handler) {
        connect(box, &QComboBox::activated, this, [ready, handler](int index) {
            if (ready())
                handler(index);
        });
    };
    const auto onMenu = [this, ready](const RadioMenu &menu, auto handler) {
        connect(menu.group, &QActionGroup::triggered, this, [ready, handler](QAction *item) {
            if (ready())
                handler(item->data().toInt());
        });
    };

    for (int ch = 0; ch < 2; ++ch) {
        const auto vdiv = [this, ch](int index) { Handle(settings_.ChangeVoltDiv(ch, index)); };
        const auto probe = [this, ch](int index) { Handle(settings_.ChangeProbe(ch, index)); };
        const auto coupling = [this, ch](int index) { Handle(settings_.ChangeCoupling(ch, index)); };
        onList(ComboBoxVd[ch], vdiv);
        onMenu(M_Vd[ch], vdiv);
        onList(ComboBoxPb[ch], probe);
        onMenu(M_Pb[ch], probe);
        onList(ComboBoxCup[ch], coupling);
        onMenu(M_Cup[ch], coupling);
        const auto bandwidth = [this, ch](int value) { Handle(settings_.ChangeBandwidth(ch, value)); };
        onMenu(M_Bw[ch], [this, ch, bandwidth](int value) {
            bandwidth(value);
            // The keyboard focus on the group's other button moves to the one now checked.
            QRadioButton *checked = value == kBandwidthFull ? RdBtnFull[ch] : RdBtn20MHz[ch];
            QRadioButton *other = value == kBandwidthFull ? RdBtn20MHz[ch] : RdBtnFull[ch];
            if (other->hasFocus())
                checked->setFocus();
        });
        connect(RdBtnFull[ch], &QRadioButton::clicked, this, [bandwidth, ready] {
            if (ready())
                bandwidth(kBandwidthFull);
        });
        connect(RdBtn20MHz[ch], &QRadioButton::clicked, this, [bandwidth, ready] {
            if (ready())
                bandwidth(kBandwidth20MHz);
        });
        connect(SpeedButtonCh[ch], &QToolButton::clicked, this, [this, ch, ready](bool down) {
            if (ready())
                ChangeChannelShown(ch, down);
        });
        connect(UpDownCh[ch], &UpDown::Clicked, this,
                [this, ch, ready](UpDown::Button button, int, Qt::KeyboardModifiers) {
                    if (ready())
                        StepPosition(ch, button);
                });
        connect(UpDownCh[ch], &UpDown::MouseReleased, this, &TFormMain::EndStepping);
    }
    for (QAction *item : {M_Ch1, M_Ch2})
        connect(item, &QAction::triggered, this, [this, item, ready](bool checked) {
            if (ready())
                ChangeChannelShown(item == M_Ch1 ? 0 : 1, checked);
        });

    // Trigger.
    const auto source = [this](int index) { Handle(settings_.ChangeTrigSource(index)); };
    const auto trigCoupling = [this](int index) { Handle(settings_.ChangeTrigCoupling(index)); };
    const auto slope = [this](int index) { Handle(settings_.ChangeTrigSlope(index)); };
    onList(ComboBoxTrigSrc, source);
    onMenu(M_TrigSrc, source);
    onList(ComboBoxTrigCup, trigCoupling);
    onMenu(M_TrigCup, trigCoupling);
    onList(ComboBoxTrigSp, slope);
    onMenu(M_TrigSp, slope);
    connect(UpDownTrigL, &UpDown::Clicked, this,
            [this, ready](UpDown::Button button, int, Qt::KeyboardModifiers) {
                if (ready())
                    StepTrigLevel(button);
            });
    connect(UpDownTrigP, &UpDown::Clicked, this,
            [this, ready](UpDown::Button button, int, Qt::KeyboardModifiers) {
                if (ready())
                    StepTrigPosition(button);
            });
    connect(UpDownTrigL, &UpDown::MouseReleased, this, &TFormMain::EndStepping);
    connect(UpDownTrigP, &UpDown::MouseReleased, this, &TFormMain::EndStepping);

    const auto delayOn = [this, ready](bool on) {
        if (ready())
            Handle(settings_.ChangeDelayOn(on));
    };
    const auto pulseOn = [this, ready](bool on) {
        if (ready())
            Handle(settings_.ChangePulseOn(on));
    };
    connect(CheckBoxDelay, &QCheckBox::clicked, this, delayOn);
    connect(M_TrigDelay, &QAction::triggered, this, delayOn);
    connect(CheckBoxPulse, &QCheckBox::clicked, this, pulseOn);
    connect(M_TrigPulse, &QAction::triggered, this, pulseOn);
    for (QRadioButton *button : {RdBtnUnder, RdBtnAbove})
        connect(button, &QRadioButton::clicked, this, [this, button, ready] {
            if (ready())
                Handle(settings_.ChangePulseCondition(button == RdBtnAbove ? kPulseAbove : kPulseUnder,
                                                      EditPulse->text().toStdString()));
        });

    // The entry fields take digits, the point and the unit letters; every other key is dropped.
    for (QLineEdit *edit : {EditDelay, EditPulse}) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.mnsuMNSU]*")), edit));
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [edit] {
            QFont font = edit->font();
            font.setUnderline(true);
            edit->setFont(font);
        });
        const bool delay = edit == EditDelay;
        const auto apply = [this, delay] { delay ? ApplyDelayEdit() : ApplyPulseEdit(); };
        connect(edit, &QLineEdit::returnPressed, this, apply);
        connect(edit, &QLineEdit::editingFinished, this, [edit, apply] {
            if (edit->font().underline())
                apply();
        });
    }
    connect(UpDownDelay, &UpDown::Clicked, this,
            [this](UpDown::Button button, int, Qt::KeyboardModifiers modifiers) {
                StepEntry(true, button == UpDown::Button::Next ? 1 : -1, modifiers);
            });
    connect(UpDownPulse, &UpDown::Clicked, this,
            [this](UpDown::Button button, int, Qt::KeyboardModifiers modifiers) {
                StepEntry(false, button == UpDown::Button::Next ? 1 : -1, modifiers);
            });

    // Horizontal and acquire.
    const auto timebase = [this](int index) {
        run_->ChangeTimebase(index);
        MirrorSettings();
    };
    const auto memSize = [this](int index) {
        run_->ChangeMemSize(index);
        scrollUnit_ = 1000000 / settings_.Values().recordLength;
        UpdateScrollPage();
        MirrorSettings();
    };
    const auto waveForm = [this](int mode) {
        run_->ChangeWaveForm(mode);
        MirrorSettings();
    };
    const auto number = [this](int index) {
        run_->ChangeNumber(index);
        MirrorSettings();
    };
    onList(ComboBoxTd, timebase);
    onMenu(M_Td, timebase);
    onList(ComboBoxMemSize, memSize);
    onMenu(M_MemSize, memSize);
    onList(ComboBoxWaveForm, waveForm);
    onMenu(M_WaveForm, waveForm);
    onList(ComboBoxNumber, number);
    // The menu's first Number item "1" is not in the list.
    onMenu(M_Number, [number](int tag) { number(tag - 1); });
    const auto equivalence = [this, ready](bool checked) {
        if (!ready())
            return;
        run_->ChangeEquivalence(checked);
        MirrorSettings();
    };
    const auto roll = [this, ready](bool checked) {
        if (!ready())
            return;
        run_->ChangeRoll(checked);
        MirrorSettings();
    };
    connect(CheckBoxEqu, &QCheckBox::clicked, this, equivalence);
    connect(M_Equ, &QAction::triggered, this, equivalence);
    connect(CheckBoxRoll, &QCheckBox::clicked, this, roll);
    connect(M_Roll, &QAction::triggered, this, roll);

    // View options.
    connect(A_Scale, &QAction::triggered, this, [this](bool checked) {
        state_.showScale = checked;
        renderer_.MarkGridDirty();
        RepaintDisplay();
    });
    connect(A_Grid, &QAction::triggered, this, [this](bool checked) {
        state_.showGrid = checked;
        renderer_.MarkGridDirty();
        RepaintDisplay();
    });
    connect(A_XY, &QAction::triggered, this, [this](bool checked) {
        state_.xy = checked;
        RepaintDisplay();
    });

    connect(wavePanel_->ScrollBar1(), &QScrollBar::actionTriggered, this,
            [this](int) { ScrollBarScrolled(wavePanel_->ScrollBar1()->sliderPosition()); });
}

void TFormMain::Handle(const SettingsEffect &effect) {
    run_->Apply(effect);
    if (effect.delayUnitFlash)
        FlashUnitLabel(LabelDelayUt, Text(settings_.Values().delayUnit));
    if (effect.pulseUnitFlash)
        FlashUnitLabel(LabelPulseUt, Text(settings_.Values().pulseUnit));
    MirrorSettings();
    if (!QApplication::focusWidget() && isVisible())
        PageControlBtn->setFocus();
}

void TFormMain::ChangeChannelShown(int channel, bool shown) {
    settings_.ChangeChannelShown(channel, shown);
    MirrorSettings();
    RepaintDisplay();
}

// While an arrow is held the step grows by one per repeat up to its limit; at a position limit it
// drops to 0 and grows again from the next repeat.
void TFormMain::StepPosition(int channel, UpDown::Button button) {
    if (steppingTrace_ == channel)
        stepSize_ = std::min(stepSize_ + 1, 5);
    else
        stepSize_ = 1;
    steppingTrace_ = channel;
    state_.positionMoving[static_cast<std::size_t>(channel)] = true;
    const int v = settings_.Values().position[static_cast<std::size_t>(channel)];
    int next = 0;
    if (button == UpDown::Button::Previous) // down arrow: the trace moves down
        next = std::min(v + stepSize_, kPositionMax);
    else
        next = std::max(v - stepSize_, kPositionMin);
    if (next == kPositionMax || next == kPositionMin)
        stepSize_ = 0;
    if (next != v)
        Handle(settings_.ChangePosition(channel, next));
}

void TFormMain::StepTrigLevel(UpDown::Button button) {
    stepSize_ = trigLevelStepping_ ? std::min(stepSize_ + 1, 5) : 1;
    trigLevelStepping_ = true;
    state_.trigLevelMoving = true;
    const int v = settings_.Values().trigLevel;
    const int next = button == UpDown::Button::Previous ? std::min(v + stepSize_, kPositionMax)
                                                        : std::max(v - stepSize_, kPositionMin);
    if (next != v)
        Handle(settings_.ChangeTrigLevel(next));
}

void TFormMain::StepTrigPosition(UpDown::Button button) {
    const SettingsValues &v = settings_.Values();
    const int limit = v.recordLength >= 1000000 ? 100 : v.recordLength >= 100000 ? 10 : 1;
    stepSize_ = trigPosStepping_ ? std::min(stepSize_ + 1, limit) : 1;
    trigPosStepping_ = true;
    state_.trigPositionMoving = true;
    const int step = stepSize_ * 100;
    int next = 0;
    if (button == UpDown::Button::Previous)
        next = std::max((v.trigPosition - step) / 100 * 100, kTrigPositionMin);
    else
        next = std::min((v.trigPosition + step) / 100 * 100, v.recordLength - kTrigPositionTail);
    if (next == v.trigPosition)
        return;
    // The trace keeps its place on the screen while the trigger moves.
    state_.keepShift = true;
    Handle(settings_.ChangeTrigPosition(next));
    state_.keepShift = false;
}

void TFormMain::EndStepping() {
    stepSize_ = 1;
    steppingTrace_ = -1;
    trigLevelStepping_ = trigPosStepping_ = false;
    state_.positionMoving = {};
    state_.trigLevelMoving = state_.trigPositionMoving = false;
    RepaintDisplay();
}

void TFormMain::ApplyDelayEdit() {
    if (!run_ || !run_->StartupDone)
        return;
    QFont font = EditDelay->font();
    font.setUnderline(false);
    EditDelay->setFont(font);
    Handle(settings_.ApplyDelayText(EditDelay->text().toStdString()));
}

void TFormMain::ApplyPulseEdit() {
    if (!run_ || !run_->StartupDone)
        return;
    QFont font = EditPulse->font();
    font.setUnderline(false);
    EditPulse->setFont(font);
    Handle(settings_.ApplyPulseText(EditPulse->text().toStdString()));
}

void TFormMain::StepEntry(bool delay, int direction, Qt::KeyboardModifiers modifiers) {
    if (!run_ || !run_->StartupDone)
        return;
    QLineEdit *edit = delay ? EditDelay : EditPulse;
    QFont font = edit->font();
    font.setUnderline(false);
    edit->setFont(font);
    const int step = direction * EntryStep(modifiers);
    Handle(delay ? settings_.StepDelay(step) : settings_.StepPulse(step));
}

// The unit label shows yellow for a moment before it takes its new unit.
void TFormMain::FlashUnitLabel(QLabel *label, const QString &unit) {
    label->setProperty("flashing", true);
    const QPalette normal = label->palette();
    QPalette yellow = normal;
    yellow.setColor(QPalette::Window, Qt::yellow);
    label->setPalette(yellow);
    label->repaint();
    QTimer::singleShot(kUnitFlashMs, label, [label, normal, unit] {
        label->setPalette(normal);
        label->setText(unit);
        label->setProperty("flashing", false);
    });
}

void TFormMain::MirrorSettings() {
    const SettingsValues &v = settings_.Values();
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const TextList vdiv = settings_.VdivList(ch);
        ShowList(ComboBoxVd[c], vdiv);
        ShowIndex(ComboBoxVd[c], v.vdivIndex[c]);
        for (std::size_t i = 0; i < M_Vd[c].items.size() && i < vdiv.size(); ++i)
            M_Vd[c].items[i]->setText(Text(vdiv[i]));
        M_Vd[c].Check(v.vdivIndex[c]);
        ShowIndex(ComboBoxPb[c], v.probeIndex[c]);
        M_Pb[c].Check(v.probeIndex[c]);
        ShowIndex(ComboBoxCup[c], v.couplingSel[c]);
        M_Cup[c].Check(v.couplingSel[c]);
        SpeedButtonCh[c]->setChecked(v.showCh[c]);
        (ch == 0 ? M_Ch1 : M_Ch2)->setChecked(v.showCh[c]);
        RdBtnFull[c]->setChecked(v.bandwidth[c] == kBandwidthFull);
        RdBtn20MHz[c]->setChecked(v.bandwidth[c] == kBandwidth20MHz);
        M_Bw[c].Check(v.bandwidth[c]);
        (ch == 0 ? LabelSIBw12 : LabelSIBw22)
            ->setText(Text(BandwidthInfoTexts[static_cast<std::size_t>(v.bandwidth[c])]));
    }

    ShowIndex(ComboBoxTrigSrc, v.trigSource);
    M_TrigSrc.Check(v.trigSource);
    ShowList(ComboBoxTrigCup, settings_.TrigCupList());
    ShowIndex(ComboBoxTrigCup, v.trigSource == kTrigSourceExt ? 0 : v.trigCupIndex);
    for (int i = 1; i < 3; ++i)
        M_TrigCup.Item(i)->setVisible(v.trigSource != kTrigSourceExt);
    M_TrigCup.Check(v.trigSource == kTrigSourceExt ? 0 : v.trigCupIndex);
    ShowIndex(ComboBoxTrigSp, v.trigSlope);
    M_TrigSp.Check(v.trigSlope);
    CheckBoxDelay->setChecked(v.delayOn);
    M_TrigDelay->setChecked(v.delayOn);
    CheckBoxPulse->setChecked(v.pulseOn);
    M_TrigPulse->setChecked(v.pulseOn);
    RdBtnUnder->setChecked(v.pulseCond == kPulseUnder);
    RdBtnAbove->setChecked(v.pulseCond == kPulseAbove);
    // A field the user is typing in keeps the typed text until it is applied.
    if (!EditDelay->font().underline())
        EditDelay->setText(Text(v.delayText));
    if (!EditPulse->font().underline())
        EditPulse->setText(Text(v.pulseText));
    if (!LabelDelayUt->property("flashing").toBool())
        LabelDelayUt->setText(Text(v.delayUnit));
    if (!LabelPulseUt->property("flashing").toBool())
        LabelPulseUt->setText(Text(v.pulseUnit));

    const TextList tdiv = settings_.TdivList();
    ShowList(ComboBoxTd, tdiv);
    ShowIndex(ComboBoxTd, v.timebaseIndex);
    for (std::size_t i = 0; i < M_Td.items.size(); ++i)
        M_Td.items[i]->setVisible(i < tdiv.size());
    M_Td.Check(v.timebaseIndex);
    ShowList(ComboBoxMemSize, settings_.MemSizeList());
    ShowIndex(ComboBoxMemSize, v.memSizeIndex);
    M_MemSize.Item(kMemSize1M)->setVisible(v.memSizeListIndex == 1);
    M_MemSize.Check(v.memSizeIndex);

    CheckBoxEqu->setChecked(v.equChecked);
    M_Equ->setChecked(v.equChecked);
    CheckBoxRoll->setChecked(v.rollChecked);
    M_Roll->setChecked(v.rollChecked);
    ShowIndex(ComboBoxWaveForm, v.waveFormMode);
    M_WaveForm.Check(v.waveFormMode);
    const TextList numbers = settings_.NumberList();
    ShowList(ComboBoxNumber, numbers);
    ShowIndex(ComboBoxNumber, v.numberIndex);
    // Menu tag t stands for list item t - 1; "1" and "∞" are never offered.
    for (std::size_t tag = 0; tag < M_Number.items.size(); ++tag)
        M_Number.items[tag]->setVisible(tag >= 1 && tag - 1 < numbers.size());
    M_Number.Check(v.numberIndex + 1);
    LabelSIWf->setText(Text(settings_.WaveFormLabel()));
    MirrorEnables();
}

void TFormMain::MirrorEnables() {
    const SettingsValues &v = settings_.Values();
    for (std::size_t c = 0; c < 2; ++c) {
        const bool on = v.showCh[c];
        for (QWidget *control :
             std::initializer_list<QWidget *>{UpDownCh[c], ComboBoxVd[c], ComboBoxPb[c], ComboBoxCup[c]})
            control->setEnabled(on);
        M_Vd[c].SetEnabled(on);
        M_Pb[c].SetEnabled(on);
        M_Cup[c].SetEnabled(on);
    }
    const bool anyShown = v.showCh[0] || v.showCh[1];
    for (QLabel *label : {LabelVd, LabelPb, LabelCup})
        label->setEnabled(anyShown);

    const bool trigger = triggerControls_;
    for (QWidget *control : std::initializer_list<QWidget *>{ComboBoxTrigSrc, ComboBoxTrigCup, ComboBoxTrigSp,
                                                             UpDownTrigL, UpDownTrigP, CheckBoxDelay})
        control->setEnabled(trigger);
    for (QWidget *label : triggerLabels_)
        label->setEnabled(trigger);
    M_TrigSrc.SetEnabled(trigger);
    M_TrigCup.SetEnabled(trigger);
    M_TrigSp.SetEnabled(trigger);
    M_TrigDelay->setEnabled(trigger);
    for (QWidget *control :
         std::initializer_list<QWidget *>{LabelDelay, EditDelay, LabelDelayUt, UpDownDelay})
        control->setEnabled(trigger && v.delayOn);
    PanelSITrigL->setVisible(trigger);
    PanelSITrigP->setVisible(trigger);

    CheckBoxPulse->setEnabled(pulseControls_);
    M_TrigPulse->setEnabled(pulseControls_);
    for (QWidget *control : std::initializer_list<QWidget *>{LabelPulse, EditPulse, LabelPulseUt, UpDownPulse,
                                                             RdBtnUnder, RdBtnAbove})
        control->setEnabled(pulseControls_ && v.pulseOn);

    ComboBoxMemSize->setEnabled(stoppedControls_);
    LabelMemSize->setEnabled(stoppedControls_);
    M_MemSize.SetEnabled(stoppedControls_);
    M_MemSize.Item(kMemSize1M)->setEnabled(stoppedControls_ && oneMegOffered_);

    const bool average = settings_.NumberEnabled();
    LabelNumber->setEnabled(average);
    ComboBoxNumber->setEnabled(average);
    M_Number.SetEnabled(average);
}

bool TFormMain::HintsShown() const {
    return M_Hint->isChecked() && settings_.Values().runMode == RunMode::Stopped;
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        // Pop-up hints of this window appear only while help hints are on and sampling is stopped.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this && !HintsShown())
            return true;
        // The page control's own hint belongs to its tab strip, not to the sheets below it.
        if (watched == PageControlBtn &&
            !PageControlBtn->tabBar()->geometry().contains(static_cast<QHelpEvent *>(event)->pos()))
            return true;
    }
    if (event->type() == QEvent::FocusIn && (watched == EditDelay || watched == EditPulse)) {
        // Entering a field leaves its text unselected (the line edit selects it all on Tab).
        auto *edit = static_cast<QLineEdit *>(watched);
        QMetaObject::invokeMethod(edit, &QLineEdit::deselect, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::KeyPress && (watched == EditDelay || watched == EditPulse)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            StepEntry(watched == EditDelay, key->key() == Qt::Key_Up ? 1 : -1, key->modifiers());
            return true;
        }
    }
    return TFormSub::eventFilter(watched, event);
}

// ---- Layout -------------------------------------------------------------------------------------

void TFormMain::LayoutWaveArea() {
    if (run_ && run_->FormReady && !snapping_ && !isMaximized() && !isFullScreen()) {
        // The waveform area stays in whole divisions of 10:8: the dimension the user changed
        // more decides the size the window takes.
        const display::Size window{width(), height()};
        const display::Size room = wavePanel_->PanelWaveRoom();
        if (sizeStart_.width == 0)
            sizeStart_ = window;
        const int extraWidth = window.width - room.width;
        const int extraHeight = window.height - room.height;
        LimitWindowSize(extraWidth, extraHeight);
        const display::SnapResult snap =
            display::SnapWindowSize({window, sizeStart_, extraWidth, extraHeight});
        sizeStart_ = snap.window;
        if (snap.window != window) {
            snapping_ = true;
            resize(snap.window.width, snap.window.height);
            snapping_ = false;
        }
    }
    ApplyWavePanelLayout();
    if (run_ && run_->FormReady && !run_->LayoutReady)
        FirstLayout();
}

// The window never makes the waveform area smaller than 450 x 360 and never grows beyond the largest
// snapped area that fits the screen's work area (less the frame the window manager adds).
void TFormMain::LimitWindowSize(int extraWidth, int extraHeight) {
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QSize frame = frameGeometry().size() - size();
    const QRect work = screen->availableGeometry();
    const display::TrackingSizes limits =
        display::LimitWindowSize({extraWidth,
                                  extraHeight,
                                  {work.width() - frame.width(), work.height() - frame.height()},
                                  x(),
                                  isMaximized()});
    const QSize minimum(limits.minimum.width, limits.minimum.height);
    QSize maximum(limits.maximum.width, limits.maximum.height);
    // A screen too small for the smallest area leaves the window unlimited rather than unusable.
    if (maximum.width() < minimum.width() || maximum.height() < minimum.height())
        maximum = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
    if (maximumSize() != maximum)
        setMaximumSize(maximum);
}

// Lays the waveform panel out in the room it has: the largest area of whole 10:8 divisions that
// fits; height the window could not snap to goes to the two bands.
void TFormMain::ApplyWavePanelLayout() {
    using namespace display;
    const Size room = wavePanel_->PanelWaveRoom();
    const int steps =
        std::max(kDefaultWaveAreaWidth / kWidthStep, std::min((room.width - kBevelAllowance) / kWidthStep,
                                                              (room.height - kBevelAllowance) / kHeightStep));
    const int panelHeight = kBevelAllowance + steps * kHeightStep;
    const Size panelRoom{kBevelAllowance + steps * kWidthStep,
                         std::clamp(room.height, panelHeight, panelHeight + kHeightStep - 1)};
    const WavePanelLayout layout = LayOutWavePanel(panelRoom);
    wavePanel_->SetLayout(layout);
    const ScreenGeometry geometry = ComputeGeometry(layout, settings_.Values().recordLength, 0);
    if (geometry.WaveArea() != renderer_.Geometry().WaveArea() ||
        geometry.trigPosStrip != renderer_.Geometry().trigPosStrip) {
        renderer_.Layout(geometry);
        renderer_.MarkGridDirty();
        UpdateScrollPage();
        RepaintDisplay();
    }
}

void TFormMain::FirstLayout() {
    const SettingsValues &v = settings_.Values();
    scrollUnit_ = 1000000 / v.recordLength;
    display::ResetViewInput input;
    input.recordLength = v.recordLength;
    input.screenPoints = run_->Scaling().ScreenPoints();
    input.trigPosition = v.trigPosition;
    input.scrollUnit = scrollUnit_;
    input.waveAreaWidth = renderer_.Geometry().waveAreaWidth;
    const display::ResetViewResult view = display::ResetView(input);
    state_.viewStart = view.viewStart;
    FillEmpty(run_->Records().View(), kRecordBufferWords);
    settings_.OnFirstLayout();
    run_->LayoutReady = true;
    run_->TakeAcquisitionSnapshot();
    UpdateScrollPage();
    ShowTrigLevel();
    ShowTrigPosition();
    // The run controls show the stopped state and the first mode record goes out.
    run_->A_StopExecute();
    run_->ApplySettings();
    if (!run_->DeviceOk)
        for (RunAction action : {RunAction::Auto, RunAction::Stop, RunAction::Single, RunAction::Normal})
            SetActionEnabled(action, false);
}

// ---- Scroll bar (time view) ---------------------------------------------------------------------

void TFormMain::UpdateScrollPage() {
    QScrollBar *bar = wavePanel_->ScrollBar1();
    const int recordLength = settings_.Values().recordLength;
    const int screenPoints = run_ ? run_->Scaling().ScreenPoints() : recordLength;
    const display::ScrollSteps steps =
        display::TimeScrollSteps(screenPoints, renderer_.Geometry().waveAreaWidth, scrollUnit_);
    const QSignalBlocker block(bar);
    bar->setPageStep(0);
    bar->setSingleStep(steps.smallChange);
    bar->setPageStep(steps.largeChange);
    bar->setValue(state_.viewStart * scrollUnit_);
    bar->setEnabled(recordLength != screenPoints);
}

void TFormMain::ScrollBarScrolled(int position) {
    if (!run_ || !run_->LayoutReady)
        return;
    const int recordLength = settings_.Values().recordLength;
    const int screenPoints = run_->Scaling().ScreenPoints();
    const int index = position / scrollUnit_;
    if (index == 0 && state_.viewStart == 0)
        return;
    if (index > recordLength - screenPoints - 1) {
        const QSignalBlocker block(wavePanel_->ScrollBar1());
        wavePanel_->ScrollBar1()->setSliderPosition((recordLength - screenPoints - 1) * scrollUnit_);
        return;
    }
    state_.viewStart = display::SetViewStart(index, screenPoints, recordLength);
    RepaintDisplay();
}

// Keeps the trigger point where it was on the screen when the points per screen change.
void TFormMain::RepositionView() {
    if (!run_)
        return;
    const SettingsValues &v = settings_.Values();
    const int screenPoints = run_->Scaling().ScreenPoints();
    const long double trigFrac = renderer_.ViewState().trigFrac;
    int start = state_.viewStart;
    if (trigFrac != -1 && !state_.keepShift)
        start = static_cast<int>(std::trunc(v.trigPosition - screenPoints * trigFrac));
    state_.viewStart = display::SetViewStart(start, screenPoints, v.recordLength);
    UpdateScrollPage();
}

// ---- Readouts of the settings ------------------------------------------------------------------

void TFormMain::ShowTrigLevel() {
    if (!run_ || !run_->FormReady || !run_->LayoutReady)
        return;
    const SettingsValues &v = settings_.Values();
    const int s = v.trigSource;
    const auto si = static_cast<std::size_t>(s);
    const long double d = v.trigLevel == kPositionMax || v.trigLevel == kPositionMin
                              ? static_cast<long double>(v.position[si] - v.trigLevel)
                              : v.trigLevelOffset;
    const display::ScreenGeometry &g = renderer_.Geometry();
    long double mv = Normalise(
        d * (static_cast<long double>(v.voltPerDivMv[si]) * v.probeFactor[si] * 8 / g.waveAreaHeight) *
        g.posScaleY);
    const char *unit = "mV";
    if (std::fabs(mv) >= 1000000) {
        mv /= 1000000;
        unit = "KV";
    } else if (std::fabs(mv) >= 1000) {
        mv /= 1000;
        unit = "V";
    }
    const long double magnitude = std::fabs(mv);
    const char *format = magnitude >= 100 ? "    %.0Lf%s" : magnitude >= 10 ? "    %.1Lf%s" : "    %.2Lf%s";
    LabelSITrigL->setText(QString::asprintf(format, mv, unit));
}

void TFormMain::ShowTrigPosition() {
    if (!run_ || !run_->FormReady)
        return;
    const SettingsValues &v = settings_.Values();
    const double percent = static_cast<double>(v.trigPosition) / v.recordLength * 100;
    const char *format = v.recordLength <= 10000    ? "    %.1f%%"
                         : v.recordLength <= 100000 ? "    %.2f%%"
                                                    : "    %.3f%%";
    LabelSITrigP->setText(QString::asprintf(format, percent));
}

// ---- Close --------------------------------------------------------------------------------------

void TFormMain::closeEvent(QCloseEvent *event) {
    // The device log goes with the main window, so the program ends with it.
    FormDrv->hide();
    if (run_) {
        if (run_->Mode() != RunMode::Stopped)
            run_->A_StopExecute();
        run_->FormReady = false;
        drv_.CloseUnit();
        mld6600fftw::Vrt4700FftFreeLibrary();
        drv_.Unload();
        run_.reset();
    }
    event->accept();
}

// ---- Drawing ------------------------------------------------------------------------------------

void TFormMain::RepaintDisplay() {
    if (!run_ || !run_->LayoutReady)
        return;
    const SettingsValues &v = settings_.Values();
    state_.formReady = run_->FormReady;
    state_.layoutReady = run_->LayoutReady;
    state_.hasRecord = run_->HasRecord;
    state_.record = run_->Records().ViewWords();
    state_.recordLength = v.recordLength;
    state_.running = run_->Mode() != RunMode::Stopped;
    state_.rollActive = v.rollActive;
    state_.newRecord = run_->NewRecord;
    state_.equivalentTimeRecord = v.equActive && !v.equShowsRealTime;
    state_.waveFormMode = v.waveFormMode;
    for (int ch = 0; ch < 2; ++ch) {
        state_.posAcq[ch] = run_->PosAcq[ch];
        state_.vdivAcq[ch] = run_->VdivAcq[ch];
    }
    state_.position = v.position;
    state_.voltPerDivMv = v.voltPerDivMv;
    state_.trigLevel = v.trigLevel;
    state_.screenPoints = run_->Scaling().ScreenPoints();
    state_.horzZoom = run_->Scaling().HorzZoom();
    state_.rollPixelCarry = run_->RollPixelCarry;
    state_.trigPosition = v.trigPosition;
    state_.showCh1 = v.showCh[0];
    state_.showCh2 = v.showCh[1];
    if (renderer_.RepaintDisplay(state_))
        wavePanel_->update();
}

// ---- What the acquisition core shows -----------------------------------------------------------

void TFormMain::ShowExecState(const QString &text) {
    PnlStsExec->setText(text);
}
void TFormMain::ShowTrigState(const QString &text) {
    PnlStsTrig->setText(text);
}
void TFormMain::ShowErrorText(const QString &text) {
    PnlStsError->setText(text);
}
void TFormMain::ShowSamplingTime(const QString &text) {
    LabelSISmpTm->setText(text);
}
void TFormMain::ShowWaveForm(const QString &text) {
    LabelSIWf->setText(text);
}
void TFormMain::ShowEquState(const QString &text) {
    LabelSIEqu->setText(text);
}
void TFormMain::ShowRollState(const QString &text) {
    LabelSIRoll->setText(text);
}

QAction *TFormMain::ActionOf(RunAction action) const {
    switch (action) {
    case RunAction::Auto:
        return A_Auto;
    case RunAction::Stop:
        return A_Stop;
    case RunAction::Single:
        return A_Single;
    case RunAction::Normal:
        break;
    }
    return A_Normal;
}

void TFormMain::SetActionEnabled(RunAction action, bool enabled) {
    ActionOf(action)->setEnabled(enabled);
}

void TFormMain::SetAutoCaption(const QString &caption, const QString &hint, const QString &menuCaption) {
    A_Auto->setText(menuCaption);
    A_Auto->setIconText(caption);
    A_Auto->setToolTip(hint);
}

void TFormMain::SetStoppedOnlyControls(bool enabled, bool oneMegOffered) {
    stoppedControls_ = enabled;
    oneMegOffered_ = oneMegOffered;
    MirrorEnables();
    if (!QApplication::focusWidget() && isVisible())
        PageControlBtn->setFocus();
}

void TFormMain::SetTriggerControlsEnabled(bool enabled) {
    triggerControls_ = enabled;
    MirrorEnables();
    RepaintDisplay();
}

void TFormMain::SetPulseControlsEnabled(bool enabled) {
    pulseControls_ = enabled;
    MirrorEnables();
}

void TFormMain::SetBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormMain::ShowMessage(const QString &caption, const QString &text, MessageIcon icon) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shownMessages_.append(shown);
    if (quietMessages_)
        return;
    const auto boxIcon = icon == MessageIcon::Error     ? QMessageBox::Critical
                         : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                        : QMessageBox::Information;
    QMessageBox box(boxIcon, caption, shown, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

void TFormMain::BringToFront() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

} // namespace lumetrace
