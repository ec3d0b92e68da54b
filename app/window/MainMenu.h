// MainMenu: the main window's menu bar (MainMenu1), which repeats every setting of the front panel
// as radio or check items. An item hands its change to the same settings handler as its panel
// control, through PanelHost; Mirror writes the model back into checks, captions, visibility and
// enables, so that menu and panel always agree.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "window/PanelHost.h"

#include <QObject>

#include <array>
#include <vector>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;

namespace lumetrace {

class ActionList;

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

class MainMenu : public QObject {
    Q_OBJECT
public:
    // Builds the menus into the window's menu bar; the run and view actions become their items.
    MainMenu(PanelHost &host, const ActionList &actions, QMainWindow *window);

    void Mirror(const acquisition::ScopeSettings &settings, const ControlEnables &enables);
    void MirrorEnables(const acquisition::ScopeSettings &settings, const ControlEnables &enables);
    // The cursor pairs shown (M_Dt, M_Dv).
    void MirrorCursors(bool showDt, bool showDv);
    // Help hints (M_Hint) are on.
    bool HintsOn() const;
    // The help menu's user's manual (F1) and version dialog items; the window connects them.
    QAction *HelpItem() const { return M_Help; }
    QAction *VersionItem() const { return M_Version; }
    QAction *HintItem() const { return M_Hint; }

signals:
    // A radio item of a radio-button setting was chosen (after its handler ran): the panel moves
    // the keyboard focus within the button's group.
    void ButtonItemChosen(const lumetrace::UserChange &change);

private:
    void BuildSettingsMenu(QMenu *settings);
    // Radio items of a radio-button setting: they hand their tag to the handler, and the keyboard
    // focus follows the button they check.
    void SendButtonItems(const RadioMenu &menu, Handler handler, int channel = 0);
    // Radio items that mirror a list: the list's texts as captions, the items beyond it hidden.
    static void ShowListItems(const RadioMenu &menu, acquisition::TextList list);
    // The radio items hand their tag (less `tagOffset`) to the handler.
    void Send(const RadioMenu &menu, Handler handler, int channel = 0, int tagOffset = 0);
    // A check item hands over its new checked state.
    void Send(QAction *item, Handler handler, int channel = 0);

    PanelHost &host_;
    QAction *M_Exit = nullptr;
    QAction *M_Help = nullptr;
    QAction *M_Version = nullptr;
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
    RadioMenu M_ScaleMath;
    RadioMenu M_Math1;
    RadioMenu M_Math2;
    RadioMenu M_Ope;
    RadioMenu M_FVs;
    RadioMenu M_FHs;
    RadioMenu M_FSrc;
    RadioMenu M_FVst;
    RadioMenu M_FWnd;
    QAction *M_Math = nullptr;
    QAction *M_Ch1 = nullptr;
    QAction *M_Ch2 = nullptr;
    QAction *M_Dt = nullptr;
    QAction *M_Dv = nullptr;
    QAction *M_Hint = nullptr;
};

} // namespace lumetrace
