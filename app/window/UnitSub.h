// TFormSub: the main window's surface. It owns and places the tool bars with their actions, the
// front panel with the information column, the main menu and the status bar, and keeps nothing of
// the settings. The panel and the menu hand every change to the settings handlers that TFormSub
// declares as a PanelHost; TFormMain derives from it, runs those handlers on the settings model and
// has the model mirrored back.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "window/PanelHost.h"
#include "window/UnitBase.h"

class QHBoxLayout;
class QLabel;
class QToolBar;

namespace lumetrace {

class ActionList;
class FrontPanel;
class MainMenu;

class TFormSub : public TFormBase, public PanelHost {
    Q_OBJECT
public:
    explicit TFormSub(QWidget *parent = nullptr);

    // Without a settings model a change reaches nothing; TFormMain runs the handlers. (The controls
    // may still report a last change, a field losing the focus, while the window is torn down.)
    void UserChanged(const UserChange &) override {}
    void EndStepping(Handler, int) override {}

protected:
    ActionList &Actions() const { return *actions_; }
    FrontPanel &Panel() const { return *panel_; }
    MainMenu &Menu() const { return *menu_; }

    // The waveform panel goes to the left of the information column and takes the room left.
    void PlaceWavePanel(QWidget *panel);
    // Shows the model in the front panel and the menus, with what run control enables.
    void Mirror(const acquisition::ScopeSettings &settings, const ControlEnables &enables);
    void MirrorEnables(const acquisition::ScopeSettings &settings, const ControlEnables &enables);
    // The cursor pairs shown, in the panel's toggles, the menu and A_Cur.
    void MirrorCursors(bool showDt, bool showDv);

    // The status panels.
    void SetExecText(const QString &text);
    void SetErrorText(const QString &text);
    QString ErrorText() const;
    void SetTrigText(const QString &text);

private:
    static constexpr int kToolBarPanelHeight = 44;
    static constexpr int kToolButtonSize = 42;

    void BuildToolBars(QWidget *parent);

    ActionList *actions_;
    FrontPanel *panel_;
    MainMenu *menu_;
    QHBoxLayout *centreLayout_ = nullptr;
    QWidget *PanelToolBar = nullptr;
    QToolBar *ToolBarBtn = nullptr;
    QToolBar *ToolBarExec = nullptr;
    QLabel *PnlStsExec = nullptr;
    QLabel *PnlStsError = nullptr;
    QLabel *PnlStsTrig = nullptr;
};

} // namespace lumetrace
