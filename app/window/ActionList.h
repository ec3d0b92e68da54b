// ActionList: the main window's actions (ActionList1). Each drives a menu item and a tool button:
// the file actions A_Open and A_Save, the run actions A_Auto, A_Stop, A_Single and A_Normal, the view options
// A_Scale, A_Grid, A_Cur, A_XY and A_Fft, which flip their checked state on each execution, the colour
// setup A_Setup, and the cursor selection switches A_Dtc and A_Dvc. Their pictures come in a normal and a
// grey set for the disabled state.
#pragma once

#include "core/AcquisitionView.h"

#include <QObject>

class QAction;
class QIcon;

namespace lumetrace {

// The cursor selection glyphs (ImgLstCur): 0 and 1 for the delta-t pair with cursor 1 or cursor 2
// selected, 2 and 3 for the delta-v pair.
QIcon CursorGlyph(int image);

class ActionList : public QObject {
    Q_OBJECT
public:
    explicit ActionList(QObject *parent);

    // The action of a run action of run control.
    QAction *Of(RunAction action) const;

    QAction *const A_Open;
    QAction *const A_Save;
    QAction *const A_Auto;
    QAction *const A_Stop;
    QAction *const A_Single;
    QAction *const A_Normal;
    QAction *const A_Scale;
    QAction *const A_Grid;
    QAction *const A_Cur;
    QAction *const A_XY;
    QAction *const A_Fft;
    QAction *const A_Setup;
    // The cursor selection switches; their pictures are the glyphs of SpeedButtonDtc and
    // SpeedButtonDvc.
    QAction *const A_Dtc;
    QAction *const A_Dvc;
};

} // namespace lumetrace
