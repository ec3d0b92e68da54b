// TFormBase: the common base of the program's main window.
#pragma once

#include <QMainWindow>

namespace lumetrace {

class TFormBase : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;
};

} // namespace lumetrace
