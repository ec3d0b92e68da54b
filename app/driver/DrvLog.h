// The device log window of the driver window TFormDrv: a read-only memo and a button
// that clears it. TFormDrv owns the unit without widgets; this is its visible part,
// created hidden by the main window and shown only on request.
#pragma once

#include <QWidget>

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

namespace lumetrace {

class FormDrvLog : public QWidget {
    Q_OBJECT
public:
    explicit FormDrvLog(QWidget *parent = nullptr);

    // Shows and raises the window when it is hidden, hides it when it is shown.
    void ToggleShown();
    // Units taken into use (or not found) after start-up are logged here.
    void AppendLine(const QString &line);

    QPlainTextEdit *MemoDLog() const { return memo_; }
    QPushButton *ButtonClr() const { return buttonClr_; }

signals:
    // Shift+F12 was pressed in this window: the main window should come to the front.
    void ShowMainRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool PreviewKey(const QKeyEvent &event);

    QPlainTextEdit *memo_;
    QPushButton *buttonClr_;
};

} // namespace lumetrace
