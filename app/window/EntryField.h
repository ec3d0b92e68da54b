// EntryField: a row of the TRIGGER group that sets a time by typing, the delay (CheckBoxDelay,
// LabelDelay, EditDelay, LabelDelayUt, UpDownDelay) or the pulse width (CheckBoxPulse, LabelPulse,
// EditPulse, LabelPulseUt, UpDownPulse).
//
// The field takes digits, the point, Backspace and the unit letters; every other key is dropped.
// A change the user makes underlines the text: typed but not yet applied. Enter, or leaving an
// underlined field, applies it; Up and Down in the field and the arrows step the value (1, 10 with
// Ctrl, 100 with Shift, 1000 with both). The field shows the model's text again once the window
// has applied the entry, and a new unit shows yellow for a moment before the label takes it.
#pragma once

#include "window/PanelHost.h"

#include <QObject>
#include <QString>

#include <string_view>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace lumetrace {

class UpDown;

class EntryField : public QObject {
    Q_OBJECT
public:
    struct Spec {
        QString checkName;    // "CheckBoxDelay"
        QString checkCaption; // "Del&ay"
        QString checkHint;
        QString labelName; // "LabelDelay"
        QString labelCaption;
        QString editName; // "EditDelay"
        int maxLength = 0;
        QString initial;
        QString unitName;     // "LabelDelayUt"
        QString arrowsName;   // "UpDownDelay"
        QString hint;         // of the field, the unit label and the arrows
        Handler onHandler;    // the check box
        Handler entryHandler; // the typed text
        Handler stepHandler;  // a step of the value
    };

    EntryField(PanelHost &host, const Spec &spec, QWidget *parent);

    // The row: check box, then label, field, unit label and arrows at the right.
    QHBoxLayout *Row() const { return row_; }
    QCheckBox *Check() const { return check_; }
    QLineEdit *Edit() const { return edit_; }
    QLabel *UnitLabel() const { return unit_; }

    // Shows the model's state. A field the user is typing in keeps the typed text until it is
    // applied; a unit label that is flashing takes its unit when the flash ends.
    void Mirror(bool on, std::string_view text, std::string_view unit);
    // The check box is usable while `usable`; the rest of the row while it is checked, too.
    void MirrorEnables(bool usable, bool on);
    // The unit changed: the label shows yellow for a moment before it takes the new unit.
    void FlashUnit(const QString &unit);

    // The step of the value for the modifiers held.
    static int StepFor(Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Apply();
    void Step(int direction, Qt::KeyboardModifiers modifiers);
    bool Underlined() const;
    void SetUnderlined(bool underlined);

    PanelHost &host_;
    Handler entryHandler_;
    Handler stepHandler_;
    QCheckBox *check_;
    QLabel *label_;
    QLineEdit *edit_;
    QLabel *unit_;
    UpDown *arrows_;
    QHBoxLayout *row_;
    bool applying_ = false; // the entry is being handed to the window: its next mirror shows the model
    bool flashing_ = false;
};

} // namespace lumetrace
