// TFormSub: the front panel, menus and actions of the main window. TFormMain derives
// from it and adds the handlers that act on the settings model.
#pragma once

#include "UnitBase.h"

#include <QAction>

namespace lumetrace {

class TFormSub : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSub(QWidget *parent = nullptr);

protected:
    // Run actions: each drives its menu item and tool button.
    QAction *A_Auto = nullptr;
    QAction *A_Stop = nullptr;
    QAction *A_Single = nullptr;
    QAction *A_Normal = nullptr;
};

} // namespace lumetrace
