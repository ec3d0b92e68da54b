/*
 * Builds a fixed-size window for the device log and routes one key combination out of it. Key
 * presses reach PreviewKey in two ways: the event filter sees those aimed at the memo or the
 * button, and keyPressEvent sees those that arrive at the window itself. Either way a match emits
 * ShowMainRequested and the press goes no further. Log text enters through AppendLine, and the
 * button empties the memo through a direct signal connection.
 */
#include "driver/DrvLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace lumetrace {

namespace {

constexpr QSize kClientSize{394, 418};
constexpr QRect kMemoRect{9, 8, 375, 370};
constexpr QRect kButtonRect{304, 385, 75, 25};
constexpr int kScreenInset = 10; // from the top-left corner of the work area

// Shift+F12 with Shift alone; the same key with Ctrl, Alt or Meta added means something else.
bool IsShowMainKey(const QKeyEvent &event) {
    // Modifier bits outside this mask, such as the keypad's, do not affect the match.
    // Ctrl+Shift+F12 keeps two bits after masking and is refused.
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return event.key() == Qt::Key_F12 && (event.modifiers() & held) == Qt::ShiftModifier;
}

} // namespace

FormDrvLog::FormDrvLog(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormDrv"));
    setWindowTitle(QStringLiteral("FormDrv"));
    setFixedSize(kClientSize);

    QFont face(QStringLiteral("Tahoma"));
    face.setStyleHint(QFont::SansSerif); // Tahoma is rarely installed here; take the system's sans
    face.setPixelSize(11);
    setFont(face);
    // Controls without a hint of their own show the window's.
    setToolTip(QStringLiteral("デバッグ画面表示切替(Shift+F12)"));

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoDLog"));
    memo_->setGeometry(kMemoRect);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap); // long lines scroll sideways
    memo_->setReadOnly(true);
    QPalette colours = memo_->palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, Qt::white);
    memo_->setPalette(colours);
    memo_->clear();

    buttonClr_ = new QPushButton(QStringLiteral("Log Clear"), this);
    buttonClr_->setObjectName(QStringLiteral("ButtonClr"));
    buttonClr_->setGeometry(kButtonRect);
    connect(buttonClr_, &QPushButton::clicked, memo_, &QPlainTextEdit::clear);

    // The window sees keys before its controls do.
    memo_->installEventFilter(this);
    buttonClr_->installEventFilter(this);

    // Without a primary screen the window is not moved. A work area starting at (0, 25) gives (10,
    // 35).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft() + QPoint(kScreenInset, kScreenInset));
}

void FormDrvLog::ToggleShown() {
    // Qt still counts a minimized window as visible, so that state is tested separately; otherwise
    // the call would hide the window instead of restoring it.
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void FormDrvLog::AppendLine(const QString &line) {
    memo_->appendPlainText(line);
}

bool FormDrvLog::PreviewKey(const QKeyEvent &event) {
    if (!IsShowMainKey(event))
        return false;
    emit ShowMainRequested();
    return true;
}

bool FormDrvLog::eventFilter(QObject *watched, QEvent *event) {
    // Returning true stops the press here, so it cannot also travel up to keyPressEvent and emit
    // the signal a second time.
    if (event->type() == QEvent::KeyPress && PreviewKey(static_cast<const QKeyEvent &>(*event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void FormDrvLog::keyPressEvent(QKeyEvent *event) {
    if (PreviewKey(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

} // namespace lumetrace
