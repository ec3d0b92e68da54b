/*
 * Builds the widgets of the front panel with their names, hints and layouts, fills and selects
 * lists from the model, and connects user input to the window. Control runs in two directions that
 * stay apart: the Send functions turn a user's action into a UserChange for PanelHost, while the
 * Show functions write state into widgets without running a settings handler. The functions keep
 * no state between calls; each connection carries its handler and channel in its lambda. Boxes
 * have to be made before their contents, since the helpers that fill them rely on the layout
 * already set there.
 */
#include "window/PanelParts.h"

#include "shell/UpDown.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumetrace {

QString Text(std::string_view text) {
    // The length goes along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void ShowList(QComboBox *box, acquisition::TextList list) {
    // Comparing the counts first keeps the index below within the list; a list of another length
    // is refilled without comparing texts.
    bool same = box->count() == static_cast<int>(list.size());
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemText(i) == Text(list[static_cast<std::size_t>(i)]);
    if (same)
        return;
    // Refilling loses the user's selection, so the caller has to select the wanted index again
    // afterwards, for example with ShowIndex.
    box->clear();
    for (std::string_view item : list)
        box->addItem(Text(item));
}

void ShowIndex(QComboBox *box, int index) {
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
}

QLabel *BuddyLabel(const QString &caption, QWidget *buddy, QWidget *parent) {
    auto *label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

QComboBox *ListBox(const QString &name, const QString &hint, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setToolTip(hint);
    box->setEditable(false);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QToolButton *ToggleButton(const QString &caption, const QString &name, const QString &hint, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedSize(36, 22);
    return button;
}

QRadioButton *RadioButton(const QString &caption, const QString &name, const QString &hint, QWidget *parent) {
    auto *button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    // In a box from ButtonBox the button lands below the earlier ones, so call order is display
    // order. Under a parent without a layout the caller has to place it.
    if (parent->layout())
        parent->layout()->addWidget(button);
    return button;
}

QGroupBox *ButtonBox(const QString &title, const QString &name, QWidget *parent) {
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(3, 2, 3, 2);
    column->setSpacing(1);
    return box;
}

// Focus moves only when a button of this group holds it, so a menu choice never pulls the focus
// away from a control elsewhere. With no button checked, or an empty group, nothing happens.
void MoveFocusToChecked(const std::vector<QRadioButton *> &group) {
    QRadioButton *checked = nullptr;
    bool focusInGroup = false;
    for (QRadioButton *button : group) {
        if (button->isChecked())
            checked = button;
        focusInGroup = focusInGroup || button->hasFocus();
    }
    if (checked && focusInGroup && !checked->hasFocus())
        checked->setFocus();
}

UpDown *Arrows(Qt::Orientation orientation, const QString &name, const QString &hint, QWidget *parent) {
    auto *arrows = new UpDown(orientation, parent);
    arrows->setObjectName(name);
    arrows->setToolTip(hint);
    arrows->setFocusPolicy(Qt::NoFocus);
    return arrows;
}

namespace {

// Keeps a group box from showing a hint: a hint request over the box, or over a child of it
// without a hint of its own, ends here instead of reaching the box's parents.
class NoHints : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ToolTip)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QGroupBox *Group(const QString &title, const QString &titleName, const QString &hint, QWidget *parent) {
    auto *group = new QGroupBox(parent);
    // The filter is a child of the group it watches and is deleted with it.
    group->installEventFilter(new NoHints(group));
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    auto *titlePanel = new QLabel(title, group);
    titlePanel->setObjectName(titleName);
    titlePanel->setToolTip(hint);
    titlePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    titlePanel->setContentsMargins(3, 1, 3, 1);
    layout->addWidget(titlePanel);
    return group;
}

QGridLayout *GroupGrid(QGroupBox *group) {
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    // The cast holds for a box from Group, whose layout is a QVBoxLayout. Adding the grid there
    // also gives it its owner, as it was created without a parent.
    static_cast<QVBoxLayout *>(group->layout())->addLayout(grid);
    return grid;
}

QHBoxLayout *GroupRow(QGroupBox *group) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout *>(group->layout())->addLayout(row);
    return row;
}

void ShowCaptionColor(QAbstractButton *button, const QColor &colour) {
    QPalette palette = button->palette();
    // The Disabled colour group is left out on purpose, which keeps the greyed caption.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, colour);
    button->setPalette(palette);
}

QVBoxLayout *SheetLayout(QWidget *sheet) {
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(4);
    return layout;
}

void SendIndex(QComboBox *box, PanelHost &host, Handler handler, int channel) {
    // The activated signal comes from a user's choice only, not from setCurrentIndex, so mirroring
    // the model into the list cannot send a change back. The host is captured by reference and
    // must outlive the box.
    QObject::connect(box, &QComboBox::activated, box, [&host, handler, channel](int index) {
        host.UserChanged({handler, channel, index});
    });
}

void SendValue(QAbstractButton *button, PanelHost &host, Handler handler, int channel, int value) {
    // The value is fixed when connecting, so each radio button of a setting needs its own call.
    // Clicking a button that is already checked sends its value again.
    QObject::connect(button, &QAbstractButton::clicked, button, [&host, handler, channel, value] {
        host.UserChanged({handler, channel, value});
    });
}

void SendChecked(QAbstractButton *button, PanelHost &host, Handler handler, int channel) {
    QObject::connect(button, &QAbstractButton::clicked, button, [&host, handler, channel](bool checked) {
        // Qt passes the state after the click: a raised toggle button that is pressed down sends
        // 1, the next click 0.
        host.UserChanged({handler, channel, checked ? 1 : 0});
    });
}

void SendArrows(UpDown *arrows, PanelHost &host, Handler handler, int channel) {
    QObject::connect(arrows, &UpDown::Clicked, arrows,
                     [&host, handler, channel](UpDown::Button button, int, Qt::KeyboardModifiers) {
                         // Only the direction is handed on: the Next arrow sends 1, the other one
                         // -1. The signal's number and keyboard modifiers are ignored.
                         host.UserChanged({handler, channel,
                                           button == UpDown::Button::Next ? kArrowNext : kArrowPrevious});
                     });
    // The release names the same handler and channel as the steps, which is how the host knows
    // whose stepping has ended.
    QObject::connect(arrows, &UpDown::MouseReleased, arrows,
                     [&host, handler, channel] { host.EndStepping(handler, channel); });
}

} // namespace lumetrace
