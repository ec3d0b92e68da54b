// TFormSub: the front panel, menus, tool bars and actions of the main window. It builds the
// controls and keeps nothing of the settings; TFormMain derives from it, connects the controls
// to the settings model and mirrors the model back into them.
#pragma once

#include "acquisition/ScaleTables.h"
#include "window/UnitBase.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <vector>

namespace lumetrace {

class UpDown;

// The system's texts are UTF-8; Qt shows them as QStrings.
QString Text(std::string_view text);
// Gives a drop-down list the texts of a vocabulary list, leaving it alone when it already shows
// them (a list switched to the one it shows keeps its selection).
void ShowList(QComboBox *box, acquisition::TextList list);

// Radio items of a menu that stand for the items of one list; an item's tag (its data) is the
// index of the list item it stands for.
struct RadioMenu {
    QMenu *menu = nullptr;
    QActionGroup *group = nullptr;
    std::vector<QAction *> items;

    QAction *Item(int tag) const;
    void Check(int tag) const; // checks the item with this tag (none when out of range)
    void SetEnabled(bool enabled) const;
};

class TFormSub : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSub(QWidget *parent = nullptr);

    // The front panel's width: the controls of this toolkit need a little more room than 237.
    static constexpr int kPanelButtonWidth = 280;

protected:
    // A check-style action flips its checked state on each execution.
    QAction *MakeAction(const QString &caption, const QString &hint, const QKeySequence &shortcut,
                        bool checkable = false);

    // ---- Actions ------------------------------------------------------------------------------
    QAction *A_Auto = nullptr;
    QAction *A_Stop = nullptr;
    QAction *A_Single = nullptr;
    QAction *A_Normal = nullptr;
    QAction *A_Scale = nullptr;
    QAction *A_Grid = nullptr;
    QAction *A_XY = nullptr;

    // ---- Tool bars ----------------------------------------------------------------------------
    QToolBar *ToolBarBtn = nullptr;
    QToolBar *ToolBarExec = nullptr;

    // ---- Front panel --------------------------------------------------------------------------
    QWidget *PanelButton = nullptr;
    QTabWidget *PageControlBtn = nullptr;

    // VERTICAL (index 0 CH1, 1 CH2).
    QGroupBox *PanelVert = nullptr;
    std::array<QToolButton *, 2> SpeedButtonCh{};
    std::array<UpDown *, 2> UpDownCh{};
    std::array<QComboBox *, 2> ComboBoxVd{};
    std::array<QComboBox *, 2> ComboBoxPb{};
    std::array<QComboBox *, 2> ComboBoxCup{};
    QLabel *LabelVd = nullptr;
    QLabel *LabelPb = nullptr;
    QLabel *LabelCup = nullptr;

    // TRIGGER.
    QGroupBox *PanelTrig = nullptr;
    QComboBox *ComboBoxTrigSrc = nullptr;
    QComboBox *ComboBoxTrigCup = nullptr;
    QComboBox *ComboBoxTrigSp = nullptr;
    UpDown *UpDownTrigL = nullptr;
    UpDown *UpDownTrigP = nullptr;
    std::vector<QWidget *> triggerLabels_; // labels of the trigger controls
    QCheckBox *CheckBoxDelay = nullptr;
    QLabel *LabelDelay = nullptr;
    QLineEdit *EditDelay = nullptr;
    QLabel *LabelDelayUt = nullptr;
    UpDown *UpDownDelay = nullptr;
    QCheckBox *CheckBoxPulse = nullptr;
    QLabel *LabelPulse = nullptr;
    QLineEdit *EditPulse = nullptr;
    QLabel *LabelPulseUt = nullptr;
    UpDown *UpDownPulse = nullptr;
    QRadioButton *RdBtnUnder = nullptr;
    QRadioButton *RdBtnAbove = nullptr;

    // HORIZONTAL.
    QGroupBox *PanelHorz = nullptr;
    QComboBox *ComboBoxTd = nullptr;
    QComboBox *ComboBoxMemSize = nullptr;
    QLabel *LabelMemSize = nullptr;

    // BAND WIDTH.
    QGroupBox *PanelBandWidth = nullptr;
    std::array<QRadioButton *, 2> RdBtnFull{};
    std::array<QRadioButton *, 2> RdBtn20MHz{};

    // ACQUIRE.
    QGroupBox *PanelAcq = nullptr;
    QCheckBox *CheckBoxEqu = nullptr;
    QCheckBox *CheckBoxRoll = nullptr;
    QComboBox *ComboBoxWaveForm = nullptr;
    QLabel *LabelNumber = nullptr;
    QComboBox *ComboBoxNumber = nullptr;

    // Information column: caption and value label per panel.
    QWidget *PanelSetInfo = nullptr;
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

    // Status panels.
    QLabel *PnlStsExec = nullptr;
    QLabel *PnlStsError = nullptr;
    QLabel *PnlStsTrig = nullptr;

    // ---- Menus --------------------------------------------------------------------------------
    QAction *M_Exit = nullptr;
    std::array<RadioMenu, 2> M_Vd{};
    std::array<RadioMenu, 2> M_Pb{};
    std::array<RadioMenu, 2> M_Cup{};
    RadioMenu M_TrigSrc;
    RadioMenu M_TrigCup;
    RadioMenu M_TrigSp;
    QAction *M_TrigDelay = nullptr;
    QAction *M_TrigPulse = nullptr;
    RadioMenu M_Td;
    RadioMenu M_MemSize;
    std::array<RadioMenu, 2> M_Bw{};
    QAction *M_Equ = nullptr;
    QAction *M_Roll = nullptr;
    RadioMenu M_WaveForm;
    RadioMenu M_Number;
    QAction *M_Ch1 = nullptr;
    QAction *M_Ch2 = nullptr;
    QAction *M_Hint = nullptr;

private:
    void BuildActions();
    void BuildToolBars();
    QWidget *BuildFunction1();
    QWidget *BuildFunction2();
    QWidget *BuildInfoColumn();
    void BuildMenus();
};

} // namespace lumetrace
