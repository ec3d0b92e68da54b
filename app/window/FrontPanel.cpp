/*
 * Builds the tabbed panel and the information column and passes the state of the model on to them.
 * The sheets get the host and report user changes to it directly, so that input does not run
 * through this class. The other direction does: the window calls Mirror, MirrorEnables and the
 * smaller methods, and each hands its data to the parts concerned. The widgets belong to their Qt
 * parents, so nothing is deleted here.
 */
#include "window/FrontPanel.h"

#include "window/Function1Sheet.h"
#include "window/Function2Sheet.h"
#include "window/Function3Sheet.h"
#include "window/InfoColumn.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumetrace {

using namespace acquisition;

FrontPanel::FrontPanel(PanelHost &host, QWidget *parent) : QObject(parent) {
    panelButton_ = new QWidget(parent);
    panelButton_->setObjectName(QStringLiteral("PanelButton"));
    panelButton_->setFixedWidth(kPanelButtonWidth);
    QFont panelFont = panelButton_->font();
    panelFont.setPixelSize(11);
    panelButton_->setFont(panelFont);
    pageControl_ = new QTabWidget(panelButton_);
    pageControl_->setObjectName(QStringLiteral("PageControlBtn"));
    pageControl_->setToolTip(QStringLiteral("function1/2/3 表示切替 (Ctrl+Tab)"));
    // The sheets are made without a parent; addTab hands them to the tab widget, which then owns
    // them.
    function1_ = new Function1Sheet(host);
    function2_ = new Function2Sheet(host);
    function3_ = new Function3Sheet(host);
    pageControl_->addTab(function1_, QStringLiteral("function 1"));
    pageControl_->addTab(function2_, QStringLiteral("function 2"));
    pageControl_->addTab(function3_, QStringLiteral("function 3"));
    pageControl_->setCurrentIndex(0);
    pageControl_->installEventFilter(this);
    auto *buttonLayout = new QVBoxLayout(panelButton_);
    buttonLayout->setContentsMargins(2, 2, 2, 2);
    buttonLayout->addWidget(pageControl_);

    info_ = new InfoColumn(parent);
}

void FrontPanel::Mirror(const ScopeSettings &settings, const ControlEnables &enables) {
    function1_->Mirror(settings);
    function2_->Mirror(settings);
    function3_->Mirror(settings);
    info_->Mirror(settings);
    MirrorEnables(settings, enables);
}

void FrontPanel::MirrorEnables(const ScopeSettings &settings, const ControlEnables &enables) {
    function1_->MirrorEnables(settings, enables);
    function2_->MirrorEnables(settings);
    function3_->MirrorEnables(settings);
    info_->ShowTrigPanels(enables.trigger);
}

void FrontPanel::ShowEffect(const SettingsEffect &effect, const SettingsValues &v) {
    function1_->ShowEffect(effect, v);
}

void FrontPanel::SetCursorActions(QAction *dtc, QAction *dvc) {
    function1_->SetCursorActions(dtc, dvc);
}

void FrontPanel::MirrorCursors(bool showDt, bool showDv) {
    function1_->MirrorCursors(showDt, showDv);
}

int FrontPanel::CurrentTab() const {
    return pageControl_->currentIndex();
}

// The trace number goes on unchanged as the channel index, so TraceCh1 and TraceCh2 have to match
// the indexes 0 and 1 of Function1Sheet. A number that fits no branch is ignored.
void FrontPanel::SetTraceColor(int trace, const QColor &colour) {
    if (trace == TraceCh1 || trace == TraceCh2)
        function1_->SetChannelColor(trace, colour);
    else if (trace == TraceMath)
        function2_->SetMathColor(colour);
    else if (trace == TraceFft)
        function3_->SetFftColor(colour);
}

// Focus on any widget of the application, even in another window, is left where it is.
void FrontPanel::TakeFocusWhenNone() {
    if (!QApplication::focusWidget() && panelButton_->window()->isVisible())
        pageControl_->setFocus();
}

void FrontPanel::FocusCheckedButton(const UserChange &change) {
    function2_->FocusCheckedButton(change);
    function3_->FocusCheckedButton(change);
}

// Returning true swallows the tooltip event. A spot on a sheet without a hint of its own passes
// the event up to the page control, so the position is compared with the tab strip's rectangle;
// both are in the page control's coordinates.
bool FrontPanel::eventFilter(QObject *watched, QEvent *event) {
    // The page control's own hint belongs to its tab strip, not to the sheets below it.
    if (watched == pageControl_ && event->type() == QEvent::ToolTip &&
        !pageControl_->tabBar()->geometry().contains(static_cast<QHelpEvent *>(event)->pos()))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace lumetrace
