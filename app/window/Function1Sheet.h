// Function1Sheet: the tab sheet "function 1" of the front panel with the groups VERTICAL (trace
// on/off, position, volts/div, probe and coupling per channel), TRIGGER (source, coupling, slope,
// level, position, delay and pulse-width condition), HORIZONTAL (time/div, memory size) and CURSOR
// (the delta-t and delta-v pairs on/off, the selected cursor of each and its up-down). Each
// control hands its change to the window's settings handler; Mirror shows the model.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "window/PanelHost.h"

#include <QWidget>

#include <array>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace lumetrace {

class EntryField;
class UpDown;

class Function1Sheet : public QWidget {
    Q_OBJECT
public:
    Function1Sheet(PanelHost &host, QWidget *parent = nullptr);

    void Mirror(const acquisition::ScopeSettings &settings);
    void MirrorEnables(const acquisition::ScopeSettings &settings, const ControlEnables &enables);
    // The follow-ups of a handler that show here: a delay or pulse unit that changed flashes.
    void ShowEffect(const acquisition::SettingsEffect &effect, const acquisition::SettingsValues &v);
    // The cursor group: SpeedButtonDtc and SpeedButtonDvc show and run the selection switches.
    void SetCursorActions(QAction *dtc, QAction *dvc);
    // The cursor pairs shown: the toggles, and the selection switches and up-downs enabled with them.
    void MirrorCursors(bool showDt, bool showDv);
    // The caption of a channel's trace button (0 CH1, 1 CH2) in the trace's colour.
    void SetChannelColor(int channel, const QColor &colour);

private:
    QGroupBox *BuildVertical();
    QGroupBox *BuildTrigger();
    QGroupBox *BuildHorizontal();
    QGroupBox *BuildCursor();

    PanelHost &host_;

    // VERTICAL (index 0 CH1, 1 CH2).
    std::array<QToolButton *, 2> SpeedButtonCh{};
    std::array<UpDown *, 2> UpDownCh{};
    std::array<QComboBox *, 2> ComboBoxVd{};
    std::array<QComboBox *, 2> ComboBoxPb{};
    std::array<QComboBox *, 2> ComboBoxCup{};
    QLabel *LabelVd = nullptr;
    QLabel *LabelPb = nullptr;
    QLabel *LabelCup = nullptr;

    // TRIGGER.
    QComboBox *ComboBoxTrigSrc = nullptr;
    QComboBox *ComboBoxTrigCup = nullptr;
    QComboBox *ComboBoxTrigSp = nullptr;
    UpDown *UpDownTrigL = nullptr;
    UpDown *UpDownTrigP = nullptr;
    std::vector<QWidget *> triggerLabels_;
    EntryField *delay_ = nullptr;
    EntryField *pulse_ = nullptr;
    QRadioButton *RdBtnUnder = nullptr;
    QRadioButton *RdBtnAbove = nullptr;

    // HORIZONTAL.
    QComboBox *ComboBoxTd = nullptr;
    QComboBox *ComboBoxMemSize = nullptr;
    QLabel *LabelMemSize = nullptr;

    // CURSOR.
    QToolButton *SpeedButtonDt = nullptr;
    QToolButton *SpeedButtonDtc = nullptr;
    UpDown *UpDownDt = nullptr;
    QToolButton *SpeedButtonDv = nullptr;
    QToolButton *SpeedButtonDvc = nullptr;
    UpDown *UpDownDv = nullptr;
};

} // namespace lumetrace
