// FrontPanel: the main window's front panel. It owns the tabbed panel on the right edge
// (PanelButton with PageControlBtn and its tab sheets) and the settings information column
// (PanelSetInfo); the window places both. Every control hands its change to the window's settings
// handler through PanelHost; Mirror writes the model back into the controls and enables them.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "window/PanelHost.h"

#include <QObject>

class QAction;
class QColor;
class QTabWidget;
class QWidget;

namespace lumetrace {

class Function1Sheet;
class Function2Sheet;
class Function3Sheet;
class InfoColumn;

class FrontPanel : public QObject {
    Q_OBJECT
public:
    // The front panel's width: the controls of this toolkit need a little more room than 237.
    static constexpr int kPanelButtonWidth = 280;

    // Builds the panel and the information column as children of `parent`.
    FrontPanel(PanelHost &host, QWidget *parent);

    QWidget *PanelButton() const { return panelButton_; }
    InfoColumn &Info() const { return *info_; }

    // Shows the model in every control and the information column, then enables them.
    void Mirror(const acquisition::ScopeSettings &settings, const ControlEnables &enables);
    void MirrorEnables(const acquisition::ScopeSettings &settings, const ControlEnables &enables);
    // The follow-ups of a handler that show on the panel (a unit label that flashes).
    void ShowEffect(const acquisition::SettingsEffect &effect, const acquisition::SettingsValues &v);
    void SetCursorActions(QAction *dtc, QAction *dvc);
    void MirrorCursors(bool showDt, bool showDv);
    // The tab of PageControlBtn shown: 0 "function 1", 1 "function 2".
    int CurrentTab() const;
    // The caption colour of a trace's on/off button (SpeedButtonCh1, SpeedButtonCh2): the colour of
    // its trace.
    void SetTraceColor(int trace, const QColor &colour);
    // When no control of the shown window has the keyboard focus, the page control takes it.
    void TakeFocusWhenNone();
    // A radio item of a radio-button setting was chosen in the menu: the keyboard focus on another
    // button of the same group moves to the button now checked.
    void FocusCheckedButton(const UserChange &change);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *panelButton_;
    QTabWidget *pageControl_;
    Function1Sheet *function1_;
    Function2Sheet *function2_;
    Function3Sheet *function3_;
    InfoColumn *info_;
};

} // namespace lumetrace
