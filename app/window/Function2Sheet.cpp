#include "window/Function2Sheet.h"

#include "window/PanelParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

namespace lumetrace {

using namespace acquisition;

Function2Sheet::Function2Sheet(PanelHost &host, QWidget *parent) : QWidget(parent), host_(host) {
    QVBoxLayout *layout = SheetLayout(this);
    layout->addWidget(BuildBandWidth());
    layout->addWidget(BuildAcquire());
    layout->addStretch();
}

QGroupBox *Function2Sheet::BuildBandWidth() {
    QGroupBox *panel = Group(QStringLiteral("BAND WIDTH"), QStringLiteral("PanelBandWidth"),
                             QStringLiteral("周波数帯域設定"), this);
    QHBoxLayout *bandwidth = GroupRow(panel);
    const char *fullCaptions[] = {"F&ULL", "FU&LL"};
    const char *limitCaptions[] = {"2&0MHz", "20MH&z"};
    const char *fullHints[] = {"CH1周波数帯域FULL設定", "CH2周波数帯域FULL設定"};
    const char *limitHints[] = {"CH1周波数帯域20MHz設定", "CH2周波数帯域20MHz設定"};
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const QString n = QString::number(ch + 1);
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

void Function2Sheet::Mirror(const ScopeSettings &settings) {
    const SettingsValues &v = settings.Values();
    for (std::size_t c = 0; c < 2; ++c) {
        RdBtnFull[c]->setChecked(v.bandwidth[c] == kBandwidthFull);
        RdBtn20MHz[c]->setChecked(v.bandwidth[c] == kBandwidth20MHz);
    }
    CheckBoxEqu->setChecked(v.equChecked);
    CheckBoxRoll->setChecked(v.rollChecked);
    ShowIndex(ComboBoxWaveForm, v.waveFormMode);
    ShowList(ComboBoxNumber, settings.NumberList());
    ShowIndex(ComboBoxNumber, v.numberIndex);
}

void Function2Sheet::MirrorEnables(const ScopeSettings &settings) {
    const bool average = settings.NumberEnabled();
    LabelNumber->setEnabled(average);
    ComboBoxNumber->setEnabled(average);
}

void Function2Sheet::FocusCheckedButton(const UserChange &change) {
    if (change.handler != Handler::Bandwidth || change.channel < 0 || change.channel > 1)
        return;
    const auto c = static_cast<std::size_t>(change.channel);
    const bool full = change.value == kBandwidthFull;
    QRadioButton *checked = full ? RdBtnFull[c] : RdBtn20MHz[c];
    QRadioButton *other = full ? RdBtn20MHz[c] : RdBtnFull[c];
    if (other->hasFocus())
        checked->setFocus();
}

} // namespace lumetrace
