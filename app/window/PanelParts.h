// Parts shared by the tab sheets of the front panel and the main menu: the text conversion, the
// list filler, the controls as the front panel makes them, and the connections that hand a
// control's change to the window's settings handler.
#pragma once

#include "acquisition/ScaleTables.h"
#include "window/PanelHost.h"

#include <QString>

#include <vector>

#include <string_view>

class QAbstractButton;
class QColor;
class QGridLayout;
class QHBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace lumetrace {

class UpDown;

// The system's texts are UTF-8; Qt shows them as QStrings.
QString Text(std::string_view text);
// Gives a drop-down list the texts of a vocabulary list, leaving it alone when it already shows
// them (a list switched to the one it shows keeps its selection).
void ShowList(QComboBox *box, acquisition::TextList list);
// Selects an item of a drop-down list unless it is selected already.
void ShowIndex(QComboBox *box, int index);

// ---- Controls ---------------------------------------------------------------------------------
QLabel *BuddyLabel(const QString &caption, QWidget *buddy, QWidget *parent);
// A drop-down list (no typing).
QComboBox *ListBox(const QString &name, const QString &hint, QWidget *parent);
// A button that latches down or up on each click.
QToolButton *ToggleButton(const QString &caption, const QString &name, const QString &hint, QWidget *parent);
UpDown *Arrows(Qt::Orientation orientation, const QString &name, const QString &hint, QWidget *parent);
// A radio button of a setting, in a titled box of its own (the box that keeps its group exclusive).
QRadioButton *RadioButton(const QString &caption, const QString &name, const QString &hint, QWidget *parent);
QGroupBox *ButtonBox(const QString &title, const QString &name, QWidget *parent);
// A radio item of the menu checked a button of a group: the keyboard focus on another button of
// the group moves to the checked one.
void MoveFocusToChecked(const std::vector<QRadioButton *> &group);
// A group of the front panel: a group box headed by its title panel (named titleName), which
// carries the group's hint. The group box itself never shows a hint, also not over those of its
// children that have none. The group's controls go into a layout added below the title.
QGroupBox *Group(const QString &title, const QString &titleName, const QString &hint, QWidget *parent);
QGridLayout *GroupGrid(QGroupBox *group);
QHBoxLayout *GroupRow(QGroupBox *group);
// A button's caption in a colour (a trace button's in its trace colour); a disabled button keeps
// its style's greyed caption.
void ShowCaptionColor(QAbstractButton *button, const QColor &colour);
// A tab sheet of the front panel: its groups stacked from the top.
QVBoxLayout *SheetLayout(QWidget *sheet);

// ---- Connections to the settings handlers -----------------------------------------------------
// A drop-down list hands over the index the user chose.
void SendIndex(QComboBox *box, PanelHost &host, Handler handler, int channel = 0);
// A radio button hands over its value when clicked.
void SendValue(QAbstractButton *button, PanelHost &host, Handler handler, int channel, int value);
// A check box or toggle button hands over its new state (1 checked or down).
void SendChecked(QAbstractButton *button, PanelHost &host, Handler handler, int channel = 0);
// An up-down control of a position, the trigger level or the trigger position hands over each
// arrow step, and its release.
void SendArrows(UpDown *arrows, PanelHost &host, Handler handler, int channel = 0);

} // namespace lumetrace
