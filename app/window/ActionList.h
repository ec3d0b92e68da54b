// ActionList: the main window's actions (ActionList1). Each drives a menu item and a tool button:
// the run actions A_Auto, A_Stop, A_Single and A_Normal, and the view options A_Scale, A_Grid and
// A_XY, which flip their checked state on each execution. Their pictures come in a normal and a
// grey set for the disabled state.
#pragma once

#include "core/AcquisitionView.h"

#include <QObject>

class QAction;

namespace lumetrace {

class ActionList : public QObject {
    Q_OBJECT
public:
    explicit ActionList(QObject *parent);

    // The action of a run action of run control.
    QAction *Of(RunAction action) const;

    QAction *const A_Auto;
    QAction *const A_Stop;
    QAction *const A_Single;
    QAction *const A_Normal;
    QAction *const A_Scale;
    QAction *const A_Grid;
    QAction *const A_XY;
};

} // namespace lumetrace
