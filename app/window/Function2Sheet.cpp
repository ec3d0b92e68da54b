/*
 * Builds the bandwidth, acquisition and math controls and ties them to the host and the settings
 * model. A choice made here is sent to the host with a Handler code and, where needed, a channel
 * or value; the sheet does not act on it itself, and Mirror shows what the model holds.
 * MirrorEnables greys controls by the state of averaging, math and spectrum. The numbers sent for
 * radio buttons are the ones Mirror compares with, so both sides must be changed together.
 */
#include "window/Function2Sheet.h"

#include "shell/UpDown.h"
#include "window/PanelParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include <vector>

namespace lumetrace {

using namespace acquisition;

Function2Sheet::Function2Sheet(PanelHost &host, QWidget *parent) : QWidget(parent), host_(host) {
    QVBoxLayout *layout = SheetLayout(this);
    layout->addWidget(BuildBandWidth());
    layout->addWidget(BuildAcquire());
    layout->addWidget(BuildMath());
    layout->addStretch();
}

QGroupBox *Function2Sheet::BuildBandWidth() {
    QGroupBox *panel = Group(QStringLiteral("BAND WIDTH"), QStringLiteral("PanelBandWidth"),
                             QStringLiteral("周波数帯域設定"), this);
    QHBoxLayout *bandwidth = GroupRow(panel);
    // Both pairs are visible at once, so the channels need different mnemonics: Alt+U and Alt+L
    // choose the full bandwidth of CH1 and CH2, Alt+0 and Alt+Z the 20 MHz limit.
    const char *fullCaptions[] = {"F&ULL", "FU&LL"};
    const char *limitCaptions[] = {"2&0MHz", "20MH&z"};
    const char *fullHints[] = {"CH1周波数帯域FULL設定", "CH2周波数帯域FULL設定"};
    const char *limitHints[] = {"CH1周波数帯域20MHz設定", "CH2周波数帯域20MHz設定"};
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const QString n = QString::number(ch + 1);
        // Each channel gets its own box because Qt makes radio buttons with the same parent
        // exclude one another. In one shared box the four buttons would form a single group, and a
        // choice for CH2 would clear that of CH1.
        auto *group = new QGroupBox(QStringLiteral(" CH") + n + QStringLiteral(" "), panel);
        auto *column = new QVBoxLayout(group);
        RdBtnFull[c] = new QRadioButton(QString::fromUtf8(fullCaptions[c]), group);
        RdBtnFull[c]->setObjectName(QStringLiteral("RdBtnFull") + n);
        RdBtnFull[c]->setToolTip(QString::fromUtf8(fullHints[c]));
        RdBtn20MHz[c] = new QRadioButton(QString::fromUtf8(limitCaptions[c]), group);
        RdBtn20MHz[c]->setObjectName(QStringLiteral("RdBtn20MHz") + n);
        RdBtn20MHz[c]->setToolTip(QString::fromUtf8(limitHints[c]));
        column->addWidget(RdBtnFull[c]);
        column->addWidget(RdBtn20MHz[c]);
        bandwidth->addWidget(group);
        SendValue(RdBtnFull[c], host_, Handler::Bandwidth, ch, kBandwidthFull);
        SendValue(RdBtn20MHz[c], host_, Handler::Bandwidth, ch, kBandwidth20MHz);
    }
    return panel;
}

QGroupBox *Function2Sheet::BuildAcquire() {
    QGroupBox *panel = Group(QStringLiteral("ACQUIRE"), QStringLiteral("PanelAcq"),
                             QStringLiteral("波形取り込みモード設定"), this);
    QGridLayout *acq = GroupGrid(panel);
    CheckBoxEqu = new QCheckBox(QStringLiteral("&Equivalence"), panel);
    CheckBoxEqu->setObjectName(QStringLiteral("CheckBoxEqu"));
    CheckBoxEqu->setToolTip(QStringLiteral("等価サンプリングモード設定"));
    CheckBoxRoll = new QCheckBox(QStringLiteral("&Roll"), panel);
    CheckBoxRoll->setObjectName(QStringLiteral("CheckBoxRoll"));
    CheckBoxRoll->setToolTip(QStringLiteral("ロールモード設定"));
    ComboBoxWaveForm =
        ListBox(QStringLiteral("ComboBoxWaveForm"), QStringLiteral("波形表示モード設定"), panel);
    ShowList(ComboBoxWaveForm, WaveFormItems);
    // Stays empty until Mirror fills it from NumberList; the waveform list is fixed and filled
    // once.
    ComboBoxNumber = ListBox(QStringLiteral("ComboBoxNumber"), QStringLiteral("波形取り込み回数設定"), panel);
    LabelNumber = BuddyLabel(QStringLiteral("&Number"), ComboBoxNumber, panel);
    LabelNumber->setObjectName(QStringLiteral("LabelNumber"));
    acq->addWidget(CheckBoxEqu, 0, 0, 1, 2);
    acq->addWidget(CheckBoxRoll, 1, 0, 1, 2);
    acq->addWidget(BuddyLabel(QStringLiteral("&WaveForm"), ComboBoxWaveForm, panel), 2, 0);
    acq->addWidget(LabelNumber, 2, 1);
    acq->addWidget(ComboBoxWaveForm, 3, 0);
    acq->addWidget(ComboBoxNumber, 3, 1);
    SendChecked(CheckBoxEqu, host_, Handler::Equivalence);
    SendChecked(CheckBoxRoll, host_, Handler::Roll);
    SendIndex(ComboBoxWaveForm, host_, Handler::WaveForm);
    SendIndex(ComboBoxNumber, host_, Handler::Number);
    return panel;
}

// The math trace on/off, its position and scale, and the operand and operator groups.
QGroupBox *Function2Sheet::BuildMath() {
    QGroupBox *panel = Group(QStringLiteral("MATHEMATICS"), QStringLiteral("PanelMath"),
                             QStringLiteral("波形演算設定"), this);
    QGridLayout *grid = GroupGrid(panel);
    grid->setHorizontalSpacing(3);
    SpeedButtonMath = ToggleButton(QStringLiteral("MATH"), QStringLiteral("SpeedButtonMath"),
                                   QStringLiteral("演算波形表示 (Ctrl+A)"), panel);
    SpeedButtonMath->setFixedWidth(44);
    UpDownMath = Arrows(Qt::Vertical, QStringLiteral("UpDownMath"),
                        QStringLiteral("演算波形垂直軸ポジション設定 (Shift+PageUp/PageDown)"), panel);
    UpDownMath->SetRange(kPositionMin, kPositionMax);
    ComboBoxMath =
        ListBox(QStringLiteral("ComboBoxMath"), QStringLiteral("演算波形垂直軸スケール設定"), panel);
    ShowList(ComboBoxMath, MathScaleItems);
    LabelMath = BuddyLabel(QStringLiteral("S&cale"), ComboBoxMath, panel);
    LabelMath->setObjectName(QStringLiteral("LabelMath"));

    // Builds one operand box with its CH1 and CH2 buttons. The parameter group counts from 1 as
    // the object names do, so the arrays use group - 1: group 2 with ch 0 creates RdBtnMath21 and
    // stores it in RdBtnOperand[1][0]. The lambda captures locals by reference and is called only
    // within this method.
    const auto operandBox = [&](const QString &title, const QString &name, int group) {
        QGroupBox *box = ButtonBox(title, name, panel);
        const QString n = QString::number(group);
        const char *hints[2][2] = {{"第1波形CH1設定", "第1波形CH2設定"},
                                   {"第2波形CH1設定", "第2波形CH2設定"}};
        for (int ch = 0; ch < 2; ++ch)
            RdBtnOperand[static_cast<std::size_t>(group - 1)][static_cast<std::size_t>(ch)] =
                RadioButton(QStringLiteral("CH") + QString::number(ch + 1),
                            QStringLiteral("RdBtnMath") + n + QString::number(ch + 1),
                            QString::fromUtf8(hints[group - 1][ch]), box);
        return box;
    };
    LabelMath1 = operandBox(QStringLiteral(" &1st "), QStringLiteral("LabelMath1"), 1);
    LabelMath2 = operandBox(QStringLiteral(" &2nd "), QStringLiteral("LabelMath2"), 2);
    LabelOpe = ButtonBox(QStringLiteral(" Oper&ator "), QStringLiteral("LabelOpe"), panel);
    // The three arrays run in parallel, and the position in them is also the operator number sent
    // to the host and compared in Mirror: 0 add, 1 subtract, 2 multiply, 3 divide. Reordering them
    // would change what a given mathOperator value shows.
    const char *operatorNames[] = {"RdBtnAdd", "RdBtnSub", "RdBtnMul", "RdBtnDiv"};
    const char *operatorCaptions[] = {"＋", "－", "×", "÷"};
    const char *operatorHints[] = {"演算子＋設定", "演算子－設定", "演算子×設定", "演算子÷設定"};
    for (std::size_t op = 0; op < RdBtnOperator.size(); ++op)
        RdBtnOperator[op] =
            RadioButton(QString::fromUtf8(operatorCaptions[op]), QString::fromLatin1(operatorNames[op]),
                        QString::fromUtf8(operatorHints[op]), LabelOpe);

    grid->addWidget(SpeedButtonMath, 0, 0);
    grid->addWidget(UpDownMath, 0, 1);
    grid->addWidget(LabelMath, 0, 2, Qt::AlignRight);
    grid->addWidget(ComboBoxMath, 0, 3);
    auto *groups = new QHBoxLayout;
    groups->addWidget(LabelMath1);
    groups->addWidget(LabelOpe);
    groups->addWidget(LabelMath2);
    grid->addLayout(groups, 1, 0, 1, 4);

    SendChecked(SpeedButtonMath, host_, Handler::MathShown);
    // The math trace uses the handler of the channel positions, with TraceMath in place of the
    // channel index.
    SendArrows(UpDownMath, host_, Handler::PositionArrow, TraceMath);
    SendIndex(ComboBoxMath, host_, Handler::MathScale);
    for (int ch = 0; ch < 2; ++ch) {
        // The chosen channel is sent as the value, 0 for CH1 and 1 for CH2. The channel argument
        // stays 0, since the handler already tells which operand is meant.
        SendValue(RdBtnOperand[0][static_cast<std::size_t>(ch)], host_, Handler::MathOperand1, 0, ch);
        SendValue(RdBtnOperand[1][static_cast<std::size_t>(ch)], host_, Handler::MathOperand2, 0, ch);
    }
    for (int op = 0; op < 4; ++op)
        SendValue(RdBtnOperator[static_cast<std::size_t>(op)], host_, Handler::MathOperator, 0, op);
    return panel;
}

void Function2Sheet::SetMathColor(const QColor &colour) {
    ShowCaptionColor(SpeedButtonMath, colour);
}

void Function2Sheet::Mirror(const ScopeSettings &settings) {
    const SettingsValues &v = settings.Values();
    for (std::size_t c = 0; c < 2; ++c) {
        // Qt ignores unchecking the checked button of an exclusive pair, so the call that passes
        // true makes the change. Going from full to 20 MHz, the first call has no effect; the
        // second checks RdBtn20MHz, and that clears RdBtnFull.
        RdBtnFull[c]->setChecked(v.bandwidth[c] == kBandwidthFull);
        RdBtn20MHz[c]->setChecked(v.bandwidth[c] == kBandwidth20MHz);
    }
    CheckBoxEqu->setChecked(v.equChecked);
    CheckBoxRoll->setChecked(v.rollChecked);
    ShowIndex(ComboBoxWaveForm, v.waveFormMode);
    // The list is refilled before its index is shown, because numberIndex counts entries of the
    // current list.
    ShowList(ComboBoxNumber, settings.NumberList());
    ShowIndex(ComboBoxNumber, v.numberIndex);

    SpeedButtonMath->setChecked(v.showMath);
    ShowIndex(ComboBoxMath, v.mathScaleIndex);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        RdBtnOperand[0][ch]->setChecked(v.mathOperand1 == static_cast<int>(ch));
        RdBtnOperand[1][ch]->setChecked(v.mathOperand2 == static_cast<int>(ch));
    }
    for (std::size_t op = 0; op < RdBtnOperator.size(); ++op)
        RdBtnOperator[op]->setChecked(v.mathOperator == static_cast<int>(op));
}

void Function2Sheet::MirrorEnables(const ScopeSettings &settings) {
    const bool average = settings.NumberEnabled();
    LabelNumber->setEnabled(average);
    ComboBoxNumber->setEnabled(average);

    // The math controls work while the math trace is shown and the spectrum is off; the spectrum
    // leaves the math settings as they are.
    const SettingsValues &v = settings.Values();
    // The toggle follows the spectrum alone, so that it stays usable while the math trace is off.
    // With showMath and showFft both true it is disabled, yet Mirror still shows it checked.
    SpeedButtonMath->setEnabled(!v.showFft);
    const bool math = v.showMath && !v.showFft;
    // LabelMath1, LabelMath2 and LabelOpe are group boxes. Disabling a Qt widget also disables its
    // children, so the operand and operator buttons need no calls of their own.
    for (QWidget *control : std::initializer_list<QWidget *>{UpDownMath, LabelMath, ComboBoxMath, LabelMath1,
                                                             LabelMath2, LabelOpe})
        control->setEnabled(math);
}

// Collects the buttons of the setting named by the change and leaves the focus move to
// MoveFocusToChecked. That step depends on which button is checked, so Mirror has to have shown
// the new value first. Any other handler ends at the default case and leaves the focus alone.
void Function2Sheet::FocusCheckedButton(const UserChange &change) {
    std::vector<QRadioButton *> group;
    switch (change.handler) {
    case Handler::Bandwidth:
        // The channel is cast to an unsigned index below, so values other than 0 and 1 have to be
        // turned away first.
        if (change.channel < 0 || change.channel > 1)
            return;
        group = {RdBtnFull[static_cast<std::size_t>(change.channel)],
                 RdBtn20MHz[static_cast<std::size_t>(change.channel)]};
        break;
    case Handler::MathOperand1:
        group = {RdBtnOperand[0].begin(), RdBtnOperand[0].end()};
        break;
    case Handler::MathOperand2:
        group = {RdBtnOperand[1].begin(), RdBtnOperand[1].end()};
        break;
    case Handler::MathOperator:
        group = {RdBtnOperator.begin(), RdBtnOperator.end()};
        break;
    default:
        return;
    }
    MoveFocusToChecked(group);
}

} // namespace lumetrace
