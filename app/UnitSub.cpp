/*
 * Builds the menus, the fixed toolbar and the four run actions. Menu and toolbar share the same
 * action objects, so enabling or renaming one changes both places; the actions are connected to
 * their work in the derived window.
 */
#include "UnitSub.h"

#include <QMenuBar>
#include <QToolBar>

namespace lumetrace {

namespace {

QAction *MakeAction(QObject *parent, const QString &caption, const QString &hint, QKeySequence shortcut) {
    auto *action = new QAction(caption, parent);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    return action;
}

} // namespace

TFormSub::TFormSub(QWidget *parent) : TFormBase(parent) {
    A_Auto = MakeAction(this, QStringLiteral("&Auto"), QStringLiteral("Auto Run"), Qt::Key_F5);
    // Single uses S as its mnemonic in the same menu, so Stop takes T.
    A_Stop = MakeAction(this, QStringLiteral("S&top"), QStringLiteral("Stop"), Qt::Key_F6);
    A_Single = MakeAction(this, QStringLiteral("&Single"), QStringLiteral("Single Run"), Qt::Key_F7);
    A_Normal = MakeAction(this, QStringLiteral("&Normal"), QStringLiteral("Normal Run"), Qt::Key_F8);

    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    QAction *exit = file->addAction(QStringLiteral("終了(&X)"));
    // Going through close means that exit runs the same closeEvent shutdown as the window's own
    // close button.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu *run = menuBar()->addMenu(QStringLiteral("実行(&X)"));
    run->addAction(A_Auto);
    run->addAction(A_Stop);
    run->addSeparator();
    run->addAction(A_Single);
    run->addAction(A_Normal);

    QToolBar *exec = addToolBar(QStringLiteral("ToolBarExec"));
    exec->setObjectName(QStringLiteral("ToolBarExec"));
    exec->setMovable(false);
    exec->addAction(A_Auto);
    exec->addAction(A_Stop);
    exec->addSeparator();
    exec->addAction(A_Single);
    exec->addAction(A_Normal);
}

} // namespace lumetrace
