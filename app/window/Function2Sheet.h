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
class QColor;
class QToolButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace lumetrace {

class UpDown;

class Function2Sheet : public QWidget {
    Q_OBJECT
public:
    Function2Sheet(PanelHost &host, QWidget *parent = nullptr);

    void Mirror(const acquisition::ScopeSettings &settings);
    void MirrorEnables(const acquisition::ScopeSettings &settings);
    // A radio item of the menu was chosen: when the keyboard focus is on another button of the
    // setting's group, it moves to the button now checked.
    void FocusCheckedButton(const UserChange &change);
    // The caption of SpeedButtonMath in the colour of the math trace.
    void SetMathColor(const QColor &colour);

private:
    QGroupBox *BuildBandWidth();
    QGroupBox *BuildAcquire();
    QGroupBox *BuildMath();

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

    // MATHEMATICS: the operand boxes " &1st " and " &2nd " (RdBtnMath11/12, RdBtnMath21/22) and
    // the operator box (RdBtnAdd, RdBtnSub, RdBtnMul, RdBtnDiv).
    QToolButton *SpeedButtonMath = nullptr;
    UpDown *UpDownMath = nullptr;
    QComboBox *ComboBoxMath = nullptr;
    QLabel *LabelMath = nullptr;
    QGroupBox *LabelMath1 = nullptr;
    QGroupBox *LabelMath2 = nullptr;
    QGroupBox *LabelOpe = nullptr;
    std::array<std::array<QRadioButton *, 2>, 2> RdBtnOperand{};
    std::array<QRadioButton *, 4> RdBtnOperator{};
};

} // namespace lumetrace
