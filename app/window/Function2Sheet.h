// Function2Sheet: the tab sheet "function 2" of the front panel with the groups BAND WIDTH (FULL
// or 20 MHz per channel) and ACQUIRE (equivalent time, roll, waveform mode and the number of
// records averaged). Each control hands its change to the window's settings handler; Mirror shows
// the model.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "window/PanelHost.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace lumetrace {

class Function2Sheet : public QWidget {
    Q_OBJECT
public:
    Function2Sheet(PanelHost &host, QWidget *parent = nullptr);

    void Mirror(const acquisition::ScopeSettings &settings);
    void MirrorEnables(const acquisition::ScopeSettings &settings);
    // A radio item of the menu was chosen: when the keyboard focus is on another button of the
    // setting's group, it moves to the button now checked.
    void FocusCheckedButton(const UserChange &change);

private:
    QGroupBox *BuildBandWidth();
    QGroupBox *BuildAcquire();

    PanelHost &host_;

    // BAND WIDTH (index 0 CH1, 1 CH2).
    std::array<QRadioButton *, 2> RdBtnFull{};
    std::array<QRadioButton *, 2> RdBtn20MHz{};

    // ACQUIRE.
    QCheckBox *CheckBoxEqu = nullptr;
    QCheckBox *CheckBoxRoll = nullptr;
    QComboBox *ComboBoxWaveForm = nullptr;
    QLabel *LabelNumber = nullptr;
    QComboBox *ComboBoxNumber = nullptr;
};

} // namespace lumetrace
