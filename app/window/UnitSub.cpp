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

namespace lumetrace {

namespace {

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
    BuildToolBars();

    auto *centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("PanelMain"));
    panel_ = new FrontPanel(*this, centre);
    auto *centreLayout = new QHBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(2);
    centreLayout->addWidget(&panel_->Info());
    centreLayout->addWidget(panel_->PanelButton());
    setCentralWidget(centre);

    PnlStsExec = StatusPanel(statusBar(), 60, QStringLiteral("PnlStsExec"));
    PnlStsError = StatusPanel(statusBar(), 240, QStringLiteral("PnlStsError"));
    PnlStsTrig = StatusPanel(statusBar(), 100, QStringLiteral("PnlStsTrig"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    PnlStsExec->setText(QStringLiteral("Stop"));
    statusBar()->clearMessage();

    menu_ = new MainMenu(*this, *actions_, this);
    connect(menu_, &MainMenu::ButtonItemChosen, panel_, &FrontPanel::FocusCheckedButton);
}

void TFormSub::BuildToolBars() {
    const auto bar = [this](const QString &name) {
        QToolBar *toolBar = addToolBar(name);
        toolBar->setObjectName(name);
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        toolBar->setIconSize(QSize(24, 24));
        toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        return toolBar;
    };
    ToolBarBtn = bar(QStringLiteral("ToolBarBtn"));
    ToolBarBtn->addAction(actions_->A_Scale);
    ToolBarBtn->addAction(actions_->A_Grid);
    ToolBarBtn->addAction(actions_->A_XY);
    ToolBarExec = bar(QStringLiteral("ToolBarExec"));
    ToolBarExec->addAction(actions_->A_Auto);
    ToolBarExec->addAction(actions_->A_Stop);
    ToolBarExec->addSeparator();
    ToolBarExec->addAction(actions_->A_Single);
    ToolBarExec->addAction(actions_->A_Normal);
    for (QToolBar *toolBar : {ToolBarBtn, ToolBarExec})
        for (QAction *action : toolBar->actions())
            if (QWidget *button = toolBar->widgetForAction(action); button && !action->isSeparator())
                button->setMinimumSize(42, 42);
}

void TFormSub::PlaceWavePanel(QWidget *panel) {
    static_cast<QHBoxLayout *>(centralWidget()->layout())->insertWidget(0, panel, 1);
}

void TFormSub::Mirror(const acquisition::ScopeSettings &settings, const ControlEnables &enables) {
    panel_->Mirror(settings, enables);
    menu_->Mirror(settings, enables);
}

void TFormSub::MirrorEnables(const acquisition::ScopeSettings &settings, const ControlEnables &enables) {
    panel_->MirrorEnables(settings, enables);
    menu_->MirrorEnables(settings, enables);
}

void TFormSub::SetExecText(const QString &text) {
    PnlStsExec->setText(text);
}
void TFormSub::SetErrorText(const QString &text) {
    PnlStsError->setText(text);
}
void TFormSub::SetTrigText(const QString &text) {
    PnlStsTrig->setText(text);
}

} // namespace lumetrace
