/*
 * Lays out the vertical, trigger, horizontal and cursor controls and keeps them in step with the
 * settings model. Each Build method creates one group, stores its controls in members and connects
 * them to the host with a Handler code and, where needed, a channel. The sheet holds no settings
 * of its own: a change goes to the host, and Mirror, MirrorEnables and MirrorCursors write the
 * resulting state back. Lists that depend on the settings stay empty until Mirror runs. The host
 * is held by reference, so it must outlive the sheet.
 */
#include "window/Function1Sheet.h"

#include "shell/UpDown.h"
#include "window/EntryField.h"
#include "window/PanelParts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace lumetrace {

using namespace acquisition;

// The Build calls set the pointers that the Mirror methods use without a null check, so all four
// have to run here. Their order is the order on screen, and the final stretch takes the spare
// height so that the groups stay at the top.
Function1Sheet::Function1Sheet(PanelHost &host, QWidget *parent) : QWidget(parent), host_(host) {
    QVBoxLayout *layout = SheetLayout(this);
    layout->addWidget(BuildVertical());
    layout->addWidget(BuildTrigger());
    layout->addWidget(BuildHorizontal());
    layout->addWidget(BuildCursor());
    layout->addStretch();
}

// Per pair: the on/off toggle, the button that switches the selected cursor and the up-down that
// moves it.
QGroupBox *Function1Sheet::BuildCursor() {
    QGroupBox *group =
        Group(QStringLiteral("CURSOR"), QStringLiteral("PanelCur"), QStringLiteral("カーソル設定"), this);
    QGridLayout *grid = GroupGrid(group);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);
    SpeedButtonDt = ToggleButton(QStringLiteral("ΔT"), QStringLiteral("SpeedButtonDt"),
                                 QStringLiteral("ΔTカーソル表示 (Shift+T)"), group);
    SpeedButtonDv = ToggleButton(QStringLiteral("ΔV"), QStringLiteral("SpeedButtonDv"),
                                 QStringLiteral("ΔVカーソル表示 (Shift+V)"), group);
    // These two get no Send call: SetCursorActions gives them their actions later, which supply
    // the icon, the hint and what a click does.
    for (QToolButton **button : {&SpeedButtonDtc, &SpeedButtonDvc}) {
        *button = new QToolButton(group);
        (*button)->setIconSize(QSize(24, 24));
        (*button)->setAutoRaise(false);
    }
    SpeedButtonDtc->setObjectName(QStringLiteral("SpeedButtonDtc"));
    SpeedButtonDvc->setObjectName(QStringLiteral("SpeedButtonDvc"));
    UpDownDt = Arrows(Qt::Horizontal, QStringLiteral("UpDownDt"),
                      QStringLiteral("ΔTカーソル移動 (Shift+Alt+←/→)"), group);
    UpDownDv = Arrows(Qt::Vertical, QStringLiteral("UpDownDv"),
                      QStringLiteral("ΔVカーソル移動 (Shift+Alt+↑/↓)"), group);
    UpDownDt->SetRange(1, 499);
    UpDownDv->SetRange(1, 399);
    grid->addWidget(SpeedButtonDt, 0, 0);
    grid->addWidget(SpeedButtonDtc, 0, 1);
    grid->addWidget(UpDownDt, 0, 2);
    grid->addWidget(SpeedButtonDv, 0, 4);
    grid->addWidget(SpeedButtonDvc, 0, 5);
    grid->addWidget(UpDownDv, 0, 6);
    // Column 3 holds no widget and only sets the ΔT controls 12 pixels apart from the ΔV controls.
    // The empty column 7 takes the spare width, which keeps the buttons together on the left.
    grid->setColumnMinimumWidth(3, 12);
    grid->setColumnStretch(7, 1);
    SendChecked(SpeedButtonDt, host_, Handler::DtShown);
    SendChecked(SpeedButtonDv, host_, Handler::DvShown);
    SendArrows(UpDownDt, host_, Handler::DtArrow);
    SendArrows(UpDownDv, host_, Handler::DvArrow);
    return group;
}

// A tool button takes its text, icon, hint and enabled state from its default action and triggers
// it when clicked, so it stays in step with any other place that shows the same action.
void Function1Sheet::SetCursorActions(QAction *dtc, QAction *dvc) {
    SpeedButtonDtc->setDefaultAction(dtc);
    SpeedButtonDvc->setDefaultAction(dvc);
}

// The toggles are not disabled here, since they can bring a hidden pair back; only the selection
// switch and the arrows of a pair follow its visibility. With showDt true and showDv false, the ΔT
// switch and arrows work and those of ΔV are greyed.
void Function1Sheet::MirrorCursors(bool showDt, bool showDv) {
    SpeedButtonDt->setChecked(showDt);
    SpeedButtonDv->setChecked(showDv);
    SpeedButtonDtc->setEnabled(showDt);
    UpDownDt->setEnabled(showDt);
    SpeedButtonDvc->setEnabled(showDv);
    UpDownDv->setEnabled(showDv);
}

// One row per channel under the column labels.
QGroupBox *Function1Sheet::BuildVertical() {
    // The three labels get no buddy here, because the control they lead to depends on which
    // channels are shown; MirrorEnables sets it.
    QGroupBox *group =
        Group(QStringLiteral("VERTICAL"), QStringLiteral("PanelVert"), QStringLiteral("垂直軸設定"), this);
    QGridLayout *vert = GroupGrid(group);
    vert->setHorizontalSpacing(3);
    vert->setVerticalSpacing(2);
    LabelVd = new QLabel(QStringLiteral("Volt/&div"), group);
    LabelVd->setObjectName(QStringLiteral("LabelVd"));
    LabelPb = new QLabel(QStringLiteral("Pro&be"), group);
    LabelPb->setObjectName(QStringLiteral("LabelPb"));
    LabelCup = new QLabel(QStringLiteral("&Coupling"), group);
    LabelCup->setObjectName(QStringLiteral("LabelCup"));
    vert->addWidget(LabelVd, 0, 2);
    vert->addWidget(LabelPb, 0, 3);
    vert->addWidget(LabelCup, 0, 4);
    const char *vdHints[] = {"CH1垂直軸スケール設定", "CH2垂直軸スケール設定"};
    const char *pbHints[] = {"CH1プローブ減衰率設定", "CH2プローブ減衰率設定"};
    const char *cupHints[] = {"CH1入力結合設定", "CH2入力結合設定"};
    const char *posHints[] = {"CH1垂直軸ポジション設定 (Shift+↑/↓)", "CH2垂直軸ポジション設定 (Ctrl+↑/↓)"};
    const char *showHints[] = {"CH1表示 (Ctrl+1)", "CH2表示 (Ctrl+2)"};
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        // The index counts from 0, but captions, object names and grid rows count from 1, as row 0
        // holds the labels. So ch = 1 gives CH2, ComboBoxVd2 and row 2, while the host is sent
        // channel 1.
        const QString n = QString::number(ch + 1);
        SpeedButtonCh[c] = ToggleButton(QStringLiteral("CH") + n, QStringLiteral("SpeedButtonCh") + n,
                                        QString::fromUtf8(showHints[c]), group);
        UpDownCh[c] =
            Arrows(Qt::Vertical, QStringLiteral("UpDownCh") + n, QString::fromUtf8(posHints[c]), group);
        UpDownCh[c]->SetRange(kPositionMin, kPositionMax);
        // The volts/div list is left empty because Mirror fills it for each channel from VdivList.
        // The probe and coupling lists are fixed and filled once, right here.
        ComboBoxVd[c] = ListBox(QStringLiteral("ComboBoxVd") + n, QString::fromUtf8(vdHints[c]), group);
        ComboBoxPb[c] = ListBox(QStringLiteral("ComboBoxPb") + n, QString::fromUtf8(pbHints[c]), group);
        ShowList(ComboBoxPb[c], ProbeItems);
        ComboBoxCup[c] = ListBox(QStringLiteral("ComboBoxCup") + n, QString::fromUtf8(cupHints[c]), group);
        ShowList(ComboBoxCup[c], CouplingItems);
        vert->addWidget(SpeedButtonCh[c], ch + 1, 0);
        vert->addWidget(UpDownCh[c], ch + 1, 1);
        vert->addWidget(ComboBoxVd[c], ch + 1, 2);
        vert->addWidget(ComboBoxPb[c], ch + 1, 3);
        vert->addWidget(ComboBoxCup[c], ch + 1, 4);

        SendChecked(SpeedButtonCh[c], host_, Handler::ChannelShown, ch);
        // PositionArrow also serves the math trace of Function2Sheet; the last argument tells the
        // host which trace is meant.
        SendArrows(UpDownCh[c], host_, Handler::PositionArrow, ch);
        SendIndex(ComboBoxVd[c], host_, Handler::VoltDiv, ch);
        SendIndex(ComboBoxPb[c], host_, Handler::Probe, ch);
        SendIndex(ComboBoxCup[c], host_, Handler::Coupling, ch);
    }
    return group;
}

QGroupBox *Function1Sheet::BuildTrigger() {
    QGroupBox *group =
        Group(QStringLiteral("TRIGGER"), QStringLiteral("PanelTrig"), QStringLiteral("トリガ設定"), this);
    QGridLayout *trig = GroupGrid(group);
    trig->setHorizontalSpacing(3);
    trig->setVerticalSpacing(2);
    ComboBoxTrigSrc = ListBox(QStringLiteral("ComboBoxTrigSrc"), QStringLiteral("トリガソース設定"), group);
    ShowList(ComboBoxTrigSrc, TrigSrcItems);
    ComboBoxTrigCup = ListBox(QStringLiteral("ComboBoxTrigCup"), QStringLiteral("トリガ入力結合設定"), group);
    ComboBoxTrigSp = ListBox(QStringLiteral("ComboBoxTrigSp"), QStringLiteral("トリガスロープ設定"), group);
    ShowList(ComboBoxTrigSp, TrigSlopeItems);
    UpDownTrigL = Arrows(Qt::Vertical, QStringLiteral("UpDownTrigL"),
                         QStringLiteral("トリガレベル設定 (Shift+Ctrl+↑/↓)"), group);
    UpDownTrigL->SetRange(kPositionMin, kPositionMax);
    UpDownTrigP = Arrows(Qt::Horizontal, QStringLiteral("UpDownTrigP"),
                         QStringLiteral("トリガポジション設定 (Shift+Ctrl+←/→)"), group);
    UpDownTrigP->SetRange(0, 1000);
    QLabel *labelSrc = BuddyLabel(QStringLiteral("So&urce"), ComboBoxTrigSrc, group);
    QLabel *labelCup = BuddyLabel(QStringLiteral("Coupli&ng"), ComboBoxTrigCup, group);
    QLabel *labelSp = BuddyLabel(QStringLiteral("Slop&e"), ComboBoxTrigSp, group);
    auto *labelLevel = new QLabel(QStringLiteral("Level"), group);
    auto *labelPos = new QLabel(QStringLiteral("Pos"), group);
    labelPos->setObjectName(QStringLiteral("LabelTrigP"));
    // The position label has to stay last: MirrorEnables reaches it with back() to grey it apart
    // from the others. A label appended after it would be greyed in its place.
    triggerLabels_ = {labelSrc, labelCup, labelSp, labelLevel, labelPos};
    trig->addWidget(labelSrc, 0, 0);
    trig->addWidget(labelCup, 0, 1);
    trig->addWidget(labelSp, 0, 2);
    trig->addWidget(ComboBoxTrigSrc, 1, 0);
    trig->addWidget(ComboBoxTrigCup, 1, 1);
    trig->addWidget(ComboBoxTrigSp, 1, 2);
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(labelLevel);
    levelRow->addWidget(UpDownTrigL);
    levelRow->addSpacing(12);
    levelRow->addWidget(labelPos);
    levelRow->addWidget(UpDownTrigP);
    levelRow->addStretch();
    trig->addLayout(levelRow, 2, 0, 1, 3);

    // The field takes three handlers, one for switching it on or off, one for the typed entry and
    // one for the arrow steps. The pulse field below is built the same way with its own names,
    // length limit and starting text.
    delay_ = new EntryField(host_,
                            {.checkName = QStringLiteral("CheckBoxDelay"),
                             .checkCaption = QStringLiteral("Del&ay"),
                             .checkHint = QStringLiteral("トリガ遅延設定"),
                             .labelName = QStringLiteral("LabelDelay"),
                             .labelCaption = QStringLiteral("Time"),
                             .editName = QStringLiteral("EditDelay"),
                             .maxLength = 12,
                             .initial = QStringLiteral("0"),
                             .unitName = QStringLiteral("LabelDelayUt"),
                             .arrowsName = QStringLiteral("UpDownDelay"),
                             .hint = QStringLiteral("遅延時間設定"),
                             .onHandler = Handler::DelayOn,
                             .entryHandler = Handler::DelayEntry,
                             .stepHandler = Handler::DelayStep},
                            group);
    trig->addLayout(delay_->Row(), 3, 0, 1, 3);
    pulse_ = new EntryField(host_,
                            {.checkName = QStringLiteral("CheckBoxPulse"),
                             .checkCaption = QStringLiteral("&Pulse"),
                             .checkHint = QStringLiteral("パルストリガ設定"),
                             .labelName = QStringLiteral("LabelPulse"),
                             .labelCaption = QStringLiteral("Pulse"),
                             .editName = QStringLiteral("EditPulse"),
                             .maxLength = 8,
                             .initial = QStringLiteral("10"),
                             .unitName = QStringLiteral("LabelPulseUt"),
                             .arrowsName = QStringLiteral("UpDownPulse"),
                             .hint = QStringLiteral("パルス幅設定"),
                             .onHandler = Handler::PulseOn,
                             .entryHandler = Handler::PulseEntry,
                             .stepHandler = Handler::PulseStep},
                            group);
    trig->addLayout(pulse_->Row(), 4, 0, 1, 3);

    RdBtnUnder = new QRadioButton(Text(PulseCondTexts[0]), group);
    RdBtnUnder->setObjectName(QStringLiteral("RdBtnUnder"));
    RdBtnAbove = new QRadioButton(Text(PulseCondTexts[1]), group);
    RdBtnAbove->setObjectName(QStringLiteral("RdBtnAbove"));
    auto *condition = new QButtonGroup(group);
    auto *conditionRow = new QHBoxLayout;
    conditionRow->addStretch();
    for (QRadioButton *button : {RdBtnUnder, RdBtnAbove}) {
        button->setToolTip(QStringLiteral("パルス幅条件設定"));
        condition->addButton(button);
        conditionRow->addWidget(button);
        // The width is applied again under the new condition: the limits differ.
        const int cond = button == RdBtnAbove ? kPulseAbove : kPulseUnder;
        // Qt emits clicked for a click but not for setChecked, so Mirror does not send a change
        // back to the host. The text is read at the moment of the click: with "10" in the edit,
        // choosing RdBtnAbove sends kPulseAbove together with "10".
        connect(button, &QRadioButton::clicked, this, [this, cond] {
            host_.UserChanged({Handler::PulseCondition, 0, cond, pulse_->Edit()->text().toStdString()});
        });
    }
    trig->addLayout(conditionRow, 5, 0, 1, 3);

    SendIndex(ComboBoxTrigSrc, host_, Handler::TrigSource);
    SendIndex(ComboBoxTrigCup, host_, Handler::TrigCoupling);
    SendIndex(ComboBoxTrigSp, host_, Handler::TrigSlope);
    SendArrows(UpDownTrigL, host_, Handler::TrigLevelArrow);
    SendArrows(UpDownTrigP, host_, Handler::TrigPositionArrow);
    return group;
}

QGroupBox *Function1Sheet::BuildHorizontal() {
    QGroupBox *group =
        Group(QStringLiteral("HORIZONTAL"), QStringLiteral("PanelHorz"), QStringLiteral("水平軸設定"), this);
    QGridLayout *horz = GroupGrid(group);
    ComboBoxTd = ListBox(QStringLiteral("ComboBoxTd"), QStringLiteral("水平軸スケール設定"), group);
    ComboBoxMemSize = ListBox(QStringLiteral("ComboBoxMemSize"), QStringLiteral("メモリサイズ設定"), group);
    // This label is kept in a member because MirrorEnables greys it together with its list. The
    // Time/div label is not touched after building and needs none.
    LabelMemSize = BuddyLabel(QStringLiteral("&MemorySize"), ComboBoxMemSize, group);
    LabelMemSize->setObjectName(QStringLiteral("LabelMemSize"));
    horz->addWidget(BuddyLabel(QStringLiteral("&Time/div"), ComboBoxTd, group), 0, 0);
    horz->addWidget(LabelMemSize, 0, 1);
    horz->addWidget(ComboBoxTd, 1, 0);
    horz->addWidget(ComboBoxMemSize, 1, 1);
    SendIndex(ComboBoxTd, host_, Handler::Timebase);
    SendIndex(ComboBoxMemSize, host_, Handler::MemSize);
    return group;
}

// A list that depends on the settings is refilled before its index is shown, because the index
// counts entries of the new list. The other way round, it would be applied to the old entries.
void Function1Sheet::Mirror(const ScopeSettings &settings) {
    const SettingsValues &v = settings.Values();
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        ShowList(ComboBoxVd[c], settings.VdivList(ch));
        ShowIndex(ComboBoxVd[c], v.vdivIndex[c]);
        ShowIndex(ComboBoxPb[c], v.probeIndex[c]);
        ShowIndex(ComboBoxCup[c], v.couplingSel[c]);
        SpeedButtonCh[c]->setChecked(v.showCh[c]);
    }

    ShowIndex(ComboBoxTrigSrc, v.trigSource);
    ShowList(ComboBoxTrigCup, settings.TrigCupList());
    // With the external source the coupling box shows entry 0 whatever trigCupIndex holds. A
    // stored index of 2, for example, is shown as 0, and the value in the model is not changed
    // here.
    ShowIndex(ComboBoxTrigCup, v.trigSource == kTrigSourceExt ? 0 : v.trigCupIndex);
    ShowIndex(ComboBoxTrigSp, v.trigSlope);
    delay_->Mirror(v.delayOn, v.delayText, v.delayUnit);
    pulse_->Mirror(v.pulseOn, v.pulseText, v.pulseUnit);
    // The two buttons share an exclusive group, where Qt ignores unchecking the button that is
    // checked. Going from under to above, the first call has no effect; the second checks
    // RdBtnAbove, and that clears RdBtnUnder.
    RdBtnUnder->setChecked(v.pulseCond == kPulseUnder);
    RdBtnAbove->setChecked(v.pulseCond == kPulseAbove);

    ShowList(ComboBoxTd, settings.TdivList());
    ShowIndex(ComboBoxTd, v.timebaseIndex);
    ShowList(ComboBoxMemSize, settings.MemSizeList());
    ShowIndex(ComboBoxMemSize, v.memSizeIndex);
}

void Function1Sheet::MirrorEnables(const ScopeSettings &settings, const ControlEnables &enables) {
    const SettingsValues &v = settings.Values();
    // The channel's own toggle is left out, so that a hidden channel can be switched on again. The
    // element type of the list is written out because the pointers have different types and none
    // could be deduced.
    for (std::size_t c = 0; c < 2; ++c)
        for (QWidget *control :
             std::initializer_list<QWidget *>{UpDownCh[c], ComboBoxVd[c], ComboBoxPb[c], ComboBoxCup[c]})
            control->setEnabled(v.showCh[c]);
    for (QLabel *label : {LabelVd, LabelPb, LabelCup})
        label->setEnabled(v.showCh[0] || v.showCh[1]);
    // The column labels (Alt+D, Alt+B, Alt+C) give the focus to the control of CH1 when it is shown,
    // else to that of CH2.
    const std::size_t focusChannel = v.showCh[0] ? 0 : 1;
    // With both channels hidden this picks CH2, whose lists are disabled along with the labels, so
    // the shortcuts move no focus.
    LabelVd->setBuddy(ComboBoxVd[focusChannel]);
    LabelPb->setBuddy(ComboBoxPb[focusChannel]);
    LabelCup->setBuddy(ComboBoxCup[focusChannel]);

    for (QWidget *control : std::initializer_list<QWidget *>{ComboBoxTrigSrc, ComboBoxTrigCup, ComboBoxTrigSp,
                                                             UpDownTrigL, UpDownTrigP})
        control->setEnabled(enables.trigger);
    for (QWidget *label : triggerLabels_)
        label->setEnabled(enables.trigger);
    // These two lines narrow what the loops above have just set, so they must come after them.
    // With trigger true and trigPosition false, the loops enable the position arrows and their
    // label and these lines disable them again, while source, coupling, slope and level stay
    // usable.
    UpDownTrigP->setEnabled(enables.trigger && enables.trigPosition);
    triggerLabels_.back()->setEnabled(enables.trigger && enables.trigPosition);
    delay_->MirrorEnables(enables.trigger, v.delayOn);
    // The pulse field and its condition buttons follow enables.pulse, not the general trigger
    // flag. The buttons also need the pulse setting itself to be on.
    pulse_->MirrorEnables(enables.pulse, v.pulseOn);
    for (QRadioButton *button : {RdBtnUnder, RdBtnAbove})
        button->setEnabled(enables.pulse && v.pulseOn);

    ComboBoxMemSize->setEnabled(enables.stopped);
    LabelMemSize->setEnabled(enables.stopped);
}

void Function1Sheet::SetChannelColor(int channel, const QColor &colour) {
    // The range is checked before the cast, because a negative channel would turn into a huge
    // array index.
    if (channel < 0 || channel > 1)
        return;
    ShowCaptionColor(SpeedButtonCh[static_cast<std::size_t>(channel)], colour);
}

// The two flags are independent, so one call can flash both units. The text shown comes from the
// values passed in, so they have to hold the unit after the change.
void Function1Sheet::ShowEffect(const SettingsEffect &effect, const SettingsValues &v) {
    if (effect.delayUnitFlash)
        delay_->FlashUnit(Text(v.delayUnit));
    if (effect.pulseUnitFlash)
        pulse_->FlashUnit(Text(v.pulseUnit));
}

} // namespace lumetrace
