// InfoColumn: the settings information column (PanelSetInfo) beside the waveform area. Each
// panel has an italic caption and a value label: sampling time, equivalent time, roll, waveform
// mode, trigger level and position, and the bandwidth of each channel.
#pragma once

#include "acquisition/ScopeSettings.h"

#include <QWidget>

class QLabel;

namespace lumetrace {

class InfoColumn : public QWidget {
    Q_OBJECT
public:
    explicit InfoColumn(QWidget *parent = nullptr);

    // The values that follow the settings model: bandwidths and waveform mode.
    void Mirror(const acquisition::ScopeSettings &settings);
    // The trigger readouts are shown while the trigger controls are usable.
    void ShowTrigPanels(bool shown);

    // Values that run control and the readouts compute.
    void SetSamplingTime(const QString &text);
    void SetEquState(const QString &text);
    void SetRollState(const QString &text);
    void SetWaveForm(const QString &text);
    void SetTrigLevel(const QString &text);
    void SetTrigPosition(const QString &text);

private:
    QLabel *LabelSISmpTm = nullptr;
    QLabel *LabelSIEqu = nullptr;
    QLabel *LabelSIRoll = nullptr;
    QLabel *LabelSIWf = nullptr;
    QWidget *PanelSITrigL = nullptr;
    QLabel *LabelSITrigL = nullptr;
    QWidget *PanelSITrigP = nullptr;
    QLabel *LabelSITrigP = nullptr;
    QLabel *LabelSIBw12 = nullptr;
    QLabel *LabelSIBw22 = nullptr;
};

} // namespace lumetrace
