/*
 * Builds the main window's surface and passes the settings state on to it. The action list is
 * created first, because the tool bars and the menu are built from its actions; then come the tool
 * bars, the centre row with the front panel, the status bar and the menu. A derived window puts
 * its waveform panel into the centre row and calls the mirror methods, which give the front panel
 * and the menu the same values so that the two agree.
 */
#include "window/UnitSub.h"

#include "window/ActionList.h"
#include "window/FrontPanel.h"
#include "window/InfoColumn.h"
#include "window/MainMenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace lumetrace {

namespace {

// Panels line up from the left in the order of the calls. The width is a minimum, so a longer text
// can widen its panel.
QLabel *StatusPanel(QStatusBar *bar, int width, const QString &name) {
    auto *panel = new QLabel(bar);
    panel->setObjectName(name);
    panel->setMinimumWidth(width);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

} // namespace

TFormSub::TFormSub(QWidget *parent) : TFormBase(parent) {
    actions_ = new ActionList(this);

    // The client area: the tool bar panel on top, below it the waveform side with the information
    // column and the front panel.
    auto *client = new QWidget(this);
    auto *clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    // Must come before the next line, since it creates PanelToolBar, which is null until then.
    BuildToolBars(client);
    clientLayout->addWidget(PanelToolBar);

    auto *centre = new QWidget(client);
    centre->setObjectName(QStringLiteral("PanelMain"));
    // The front panel gets this window as its host while the window is still under construction. A
    // virtual call made through it now reaches the empty handlers of TFormSub and not a derived
    // override, so a control that reports a change while being built alters nothing.
    panel_ = new FrontPanel(*this, centre);
    centreLayout_ = new QHBoxLayout(centre);
    centreLayout_->setContentsMargins(0, 0, 0, 0);
    centreLayout_->setSpacing(2);
    centreLayout_->addWidget(&panel_->Info());
    centreLayout_->addWidget(panel_->PanelButton());
    // The stretch of 1 gives the centre all spare height; the tool bar panel above has a fixed
    // one.
    clientLayout->addWidget(centre, 1);
    setCentralWidget(client);

    PnlStsExec = StatusPanel(statusBar(), 60, QStringLiteral("PnlStsExec"));
    PnlStsError = StatusPanel(statusBar(), 240, QStringLiteral("PnlStsError"));
    PnlStsTrig = StatusPanel(statusBar(), 100, QStringLiteral("PnlStsTrig"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    PnlStsExec->setText(QStringLiteral("Stop"));
    // The status panels are normal items of the bar, which a temporary message would cover as long
    // as it shows.
    statusBar()->clearMessage();

    menu_ = new MainMenu(*this, *actions_, this);
    panel_->SetCursorActions(actions_->A_Dtc, actions_->A_Dvc);
    // The short-cuts of every action work wherever the focus is in the window, also those whose
    // only control sits on a tab sheet not shown.
    for (QAction *action : actions_->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
        addAction(action);
    connect(menu_, &MainMenu::ButtonItemChosen, panel_, &FrontPanel::FocusCheckedButton);
}

// PanelToolBar, 44 pixels high, holds ToolBarBtn on the left and ToolBarExec on the right; their
// buttons are 42 x 42 with the caption under a 24 x 24 image.
void TFormSub::BuildToolBars(QWidget *parent) {
    PanelToolBar = new QWidget(parent);
    PanelToolBar->setObjectName(QStringLiteral("PanelToolBar"));
    PanelToolBar->setFixedHeight(kToolBarPanelHeight);
    QFont font = PanelToolBar->font();
    // A size in pixels keeps the captions in proportion to the tool bar's fixed pixel height. The
    // font is set on the parent widget, from which the tool bars inherit it.
    font.setPixelSize(11);
    PanelToolBar->setFont(font);
    auto *row = new QHBoxLayout(PanelToolBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto bar = [this](const QString &name) {
        auto *toolBar = new QToolBar(name, PanelToolBar);
        toolBar->setObjectName(name);
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        toolBar->setIconSize(QSize(24, 24));
        toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        toolBar->layout()->setContentsMargins(0, 0, 0, 0);
        return toolBar;
    };
    ToolBarBtn = bar(QStringLiteral("ToolBarBtn"));
    ToolBarBtn->addAction(actions_->A_Open);
    ToolBarBtn->addAction(actions_->A_Save);
    ToolBarBtn->addSeparator();
    ToolBarBtn->addAction(actions_->A_Scale);
    ToolBarBtn->addAction(actions_->A_Grid);
    ToolBarBtn->addAction(actions_->A_Cur);
    ToolBarBtn->addAction(actions_->A_XY);
    ToolBarBtn->addSeparator();
    ToolBarBtn->addAction(actions_->A_Fft);
    ToolBarBtn->addSeparator();
    ToolBarBtn->addAction(actions_->A_Setup);
    ToolBarExec = bar(QStringLiteral("ToolBarExec"));
    ToolBarExec->addAction(actions_->A_Auto);
    ToolBarExec->addAction(actions_->A_Stop);
    ToolBarExec->addSeparator();
    ToolBarExec->addAction(actions_->A_Single);
    ToolBarExec->addAction(actions_->A_Normal);
    // Runs after all actions are added, because widgetForAction finds only buttons that exist by
    // then. A separator has a widget too, and is skipped so that it keeps its own size.
    for (QToolBar *toolBar : {ToolBarBtn, ToolBarExec})
        for (QAction *action : toolBar->actions())
            if (QWidget *button = toolBar->widgetForAction(action); button && !action->isSeparator()) {
                // A caption wider than the button widens it rather than being cut short.
                button->setFixedHeight(kToolButtonSize);
                button->setMinimumWidth(kToolButtonSize);
            }
    row->addWidget(ToolBarBtn, 0, Qt::AlignVCenter);
    // Takes up the free width between the two bars and so pushes ToolBarExec to the right edge.
    row->addStretch(1);
    row->addWidget(ToolBarExec, 0, Qt::AlignVCenter);
}

// Index 0 puts the panel before the information column. Its stretch of 1 against 0 for the other
// two gives it the extra width when the window grows.
void TFormSub::PlaceWavePanel(QWidget *panel) {
    centreLayout_->insertWidget(0, panel, 1);
}

// Touches no action directly; A_Open, A_Save and A_Setup are switched in MirrorEnables.
void TFormSub::Mirror(const acquisition::ScopeSettings &settings, const ControlEnables &enables) {
    panel_->Mirror(settings, enables);
    menu_->Mirror(settings, enables);
}

void TFormSub::MirrorEnables(const acquisition::ScopeSettings &settings, const ControlEnables &enables) {
    panel_->MirrorEnables(settings, enables);
    menu_->MirrorEnables(settings, enables);
    // These three are available only while stopped. Disabling the action itself greys its tool
    // button and also blocks its short-cut.
    actions_->A_Open->setEnabled(enables.stopped);
    actions_->A_Save->setEnabled(enables.stopped);
    actions_->A_Setup->setEnabled(enables.stopped);
}

void TFormSub::MirrorCursors(bool showDt, bool showDv) {
    panel_->MirrorCursors(showDt, showDv);
    menu_->MirrorCursors(showDt, showDv);
    // One action stands for both cursor pairs, so it is checked as soon as either shows. Since
    // setChecked emits toggled but not triggered, mirroring does not look like a click to a slot
    // on triggered.
    actions_->A_Cur->setChecked(showDt || showDv);
}

void TFormSub::SetExecText(const QString &text) {
    PnlStsExec->setText(text);
}
void TFormSub::SetErrorText(const QString &text) {
    PnlStsError->setText(text);
}
// The label itself holds the error text; there is no second copy to keep in step.
QString TFormSub::ErrorText() const {
    return PnlStsError->text();
}
void TFormSub::SetTrigText(const QString &text) {
    PnlStsTrig->setText(text);
}

} // namespace lumetrace
