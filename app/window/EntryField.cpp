/*
 * Keeps typed text apart from the value the model holds. Typing only underlines the text; Apply
 * passes it to the host, while Step passes a signed amount and leaves the text out. The result
 * comes back through Mirror, which replaces the text if nothing is pending or if the call arrives
 * during such a hand-over. The underline in the field's font is the only record of pending text,
 * so code that changes that font must keep it.
 */
#include "window/EntryField.h"

#include "shell/UpDown.h"
#include "window/PanelParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace lumetrace {

namespace {
constexpr int kUnitFlashMs = 20;
} // namespace

EntryField::EntryField(PanelHost &host, const Spec &spec, QWidget *parent)
    : QObject(parent), host_(host), entryHandler_(spec.entryHandler), stepHandler_(spec.stepHandler) {
    check_ = new QCheckBox(spec.checkCaption, parent);
    check_->setObjectName(spec.checkName);
    check_->setToolTip(spec.checkHint);
    label_ = new QLabel(spec.labelCaption, parent);
    label_->setObjectName(spec.labelName);
    edit_ = new QLineEdit(spec.initial, parent);
    edit_->setObjectName(spec.editName);
    edit_->setMaxLength(spec.maxLength);
    edit_->setFixedWidth(64);
    edit_->setToolTip(spec.hint);
    unit_ = new QLabel(QStringLiteral("ns"), parent);
    unit_->setObjectName(spec.unitName);
    unit_->setAlignment(Qt::AlignCenter);
    unit_->setFixedWidth(22);
    unit_->setAutoFillBackground(true);
    unit_->setToolTip(spec.hint);
    arrows_ = Arrows(Qt::Vertical, spec.arrowsName, spec.hint, parent);
    arrows_->SetRange(0, 100);
    row_ = new QHBoxLayout;
    row_->addWidget(check_);
    row_->addStretch();
    row_->addWidget(label_);
    row_->addWidget(edit_);
    row_->addWidget(unit_);
    row_->addWidget(arrows_);

    SendChecked(check_, host_, spec.onHandler);
    // The pattern limits the characters, not their order, and accepts an empty field. The text
    // handed to the host therefore need not be a valid number.
    edit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.mnsuMNSU]*")), edit_));
    edit_->installEventFilter(this);
    // textEdited fires for the user's changes only. With textChanged, the setText in Mirror would
    // underline the model's own text.
    connect(edit_, &QLineEdit::textEdited, this, [this] { SetUnderlined(true); });
    connect(edit_, &QLineEdit::returnPressed, this, &EntryField::Apply);
    // Enter emits this signal too, after returnPressed. If a mirror during the first Apply has
    // cleared the underline, the entry is not sent twice.
    connect(edit_, &QLineEdit::editingFinished, this, [this] {
        if (Underlined())
            Apply();
    });
    // Only the button and the modifiers count here; the int argument goes unused.
    connect(arrows_, &UpDown::Clicked, this,
            [this](UpDown::Button button, int, Qt::KeyboardModifiers modifiers) {
                Step(button == UpDown::Button::Next ? kArrowNext : kArrowPrevious, modifiers);
            });
}

int EntryField::StepFor(Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    return shift ? (ctrl ? 1000 : 100) : (ctrl ? 10 : 1);
}

void EntryField::Apply() {
    // The flag has to be set around the call, because it is a Mirror made before UserChanged
    // returns that may overwrite underlined text.
    applying_ = true;
    host_.UserChanged({entryHandler_, 0, 0, edit_->text().toStdString()});
    applying_ = false;
}

// A step applies the value the model holds, not the typed text; the typed text gives way.
void EntryField::Step(int direction, Qt::KeyboardModifiers modifiers) {
    applying_ = true;
    host_.UserChanged({stepHandler_, 0, direction * StepFor(modifiers)});
    applying_ = false;
}

void EntryField::Mirror(bool on, std::string_view text, std::string_view unit) {
    check_->setChecked(on);
    // A refresh that arrives while the user is typing skips this block, so a half-typed entry
    // survives.
    if (applying_ || !Underlined()) {
        SetUnderlined(false);
        edit_->setText(Text(text));
    }
    if (!flashing_)
        unit_->setText(Text(unit));
}

void EntryField::MirrorEnables(bool usable, bool on) {
    check_->setEnabled(usable);
    for (QWidget *control : std::initializer_list<QWidget *>{label_, edit_, unit_, arrows_})
        control->setEnabled(usable && on);
}

void EntryField::FlashUnit(const QString &unit) {
    flashing_ = true;
    const QPalette normal = unit_->palette();
    QPalette yellow = normal;
    yellow.setColor(QPalette::Window, Qt::yellow);
    unit_->setPalette(yellow);
    // Paints the yellow at once; a merely scheduled update could come too late for so short a
    // flash.
    unit_->repaint();
    // With the label as context, Qt drops the callback if the label is destroyed before the time
    // is up.
    QTimer::singleShot(kUnitFlashMs, unit_, [this, normal, unit] {
        unit_->setPalette(normal);
        unit_->setText(unit);
        flashing_ = false;
    });
}

bool EntryField::Underlined() const {
    return edit_->font().underline();
}

void EntryField::SetUnderlined(bool underlined) {
    QFont font = edit_->font();
    font.setUnderline(underlined);
    edit_->setFont(font);
}

bool EntryField::eventFilter(QObject *watched, QEvent *event) {
    // The filter runs before the line edit handles the focus event and selects its text, so the
    // deselect is queued to run after that.
    if (watched == edit_ && event->type() == QEvent::FocusIn) {
        // Entering the field leaves its text unselected (the line edit selects it all on Tab).
        QMetaObject::invokeMethod(edit_, &QLineEdit::deselect, Qt::QueuedConnection);
    }
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // Returning true consumes the key, so the line edit doesn't act on it as well.
            Step(key->key() == Qt::Key_Up ? kArrowNext : kArrowPrevious, key->modifiers());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumetrace
