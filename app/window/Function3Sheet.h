// Function3Sheet: the tab sheet "function 3" of the front panel with the group FFT: the spectrum
// on/off, its position, vertical scale and frequency span, and the source, vertical type and
// window groups. Each control hands its change to the window's settings handler; Mirror shows the
// model.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "window/PanelHost.h"

#include <QWidget>

#include <array>

class QColor;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace lumetrace {

class UpDown;

// The span list the spectrum offers: the set of the memory size, the list of the sample interval
// (the first list in equivalent time).
acquisition::TextList FftSpanItems(const acquisition::SettingsValues &v);

class Function3Sheet : public QWidget {
    Q_OBJECT
public:
    Function3Sheet(PanelHost &host, QWidget *parent = nullptr);

    void Mirror(const acquisition::ScopeSettings &settings);
    void MirrorEnables(const acquisition::ScopeSettings &settings);
    // A radio item of the menu was chosen: the focus moves within the button's group.
    void FocusCheckedButton(const UserChange &change);
    // The caption of SpeedButtonFft in the colour of the spectrum.
    void SetFftColor(const QColor &colour);

private:
    PanelHost &host_;

    QToolButton *SpeedButtonFft = nullptr;
    UpDown *UpDownFft = nullptr;
    QComboBox *ComboBoxFftVScale = nullptr;
    QComboBox *ComboBoxFftHScale = nullptr;
    QLabel *LabelFftVScale = nullptr;
    QLabel *LabelFftHScale = nullptr;
    QGroupBox *LabelFftSrc = nullptr;
    QGroupBox *LabelFftVsTyp = nullptr;
    QGroupBox *LabelFftWnd = nullptr;
    std::array<QRadioButton *, 2> RdBtnFftSrc{}; // RdBtnFftSrc1, RdBtnFftSrc2
    std::array<QRadioButton *, 2> RdBtnFftVst{}; // RdBtnFftVstV, RdBtnFftVstdBV
    std::array<QRadioButton *, 4> RdBtnFftWnd{}; // Rc, Hm, Hn, Bh
};

} // namespace lumetrace
