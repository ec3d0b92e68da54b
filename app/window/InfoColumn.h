// InfoColumn: the settings information column (PanelSetInfo) beside the waveform area. Each
// panel has an italic caption and a value label: sampling time, equivalent time, roll, waveform
// mode, trigger level and position, the bandwidth of each channel and the cursor measurements of
// time, CH1, CH2 and MATH or FFT.
#pragma once

#include "acquisition/ScopeSettings.h"

#include <QWidget>

#include <array>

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

    // The cursor readouts (texts with CR LF between their lines). PanelSIDt with its caption (" Time"
    // or " Time ( FFT )"), the captions of its lines and their values; shown = false hides it.
    void ShowTimeCursors(bool shown, const QString &caption, const QString &captions, const QString &values);
    // The panels of the traces: 0 CH1 (PanelSICh1), 1 CH2 (PanelSICh2), 2 MATH or FFT (PanelSIMath).
    void ShowTracePanel(int panel, bool shown);
    void SetTraceCursors(int panel, const QString &captions, const QString &values);
    // LblSIMath: " MATH" or " FFT"; LblSIMathOpe: the math operation or the spectrum's settings.
    void SetMathCaption(const QString &caption);
    void SetMathOperation(const QString &text);

private:
    QLabel *LabelSISmpTm = nullptr;
    QLabel *LabelSIEqu = nullptr;
    QLabel *LabelSIRoll = nullptr;
    QLabel *LabelSIWf = nullptr;
    QWidget *PanelSITrigL = nullptr;
    QLabel *LabelSITrigL = nullptr;
    QWidget *PanelSITrigP = nullptr;
    QLabel *LabelSITrigP = nullptr;
    QWidget *PanelSIDt = nullptr;
    QLabel *LblSIDt = nullptr;
    QLabel *LabelSIDt1 = nullptr;
    QLabel *LabelSIDt2 = nullptr;
    // PanelSICh1, PanelSICh2, PanelSIMath and their readout labels.
    std::array<QWidget *, 3> PanelSITrace{};
    std::array<QLabel *, 3> LabelSITrace1{};
    std::array<QLabel *, 3> LabelSITrace2{};
    std::array<QLabel *, 2> LabelSIBw{}; // LabelSIBw12, LabelSIBw22
    QLabel *LblSIMath = nullptr;
    QLabel *LblSIMathOpe = nullptr;
};

} // namespace lumetrace
