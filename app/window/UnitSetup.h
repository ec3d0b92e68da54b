// TFormSetup: the colour setup dialog. Ten colour panels, one for each colour kind of the display,
// show a working copy of the display colours; the user picks new ones with the standard colour
// dialog and applies them with OK or Apply. The dialog knows the display only through the two
// accessors by colour kind it is given, so it can be worked without the main window.
#pragma once

#include "display/DisplayColors.h"

#include <QDialog>
#include <QFrame>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace lumetrace {

// The display's colours by colour kind 0..9, as the main window's GetDisplayColor and
// SetDisplayColor give them. Setting a colour is expected to repaint the display.
struct DisplayColorAccess {
    std::function<display::ColorRef(int kind)> GetDisplayColor;
    std::function<void(int kind, display::ColorRef colour)> SetDisplayColor;
};

// The colour the picker was confirmed with, or nothing when it was cancelled. `preset` is the
// colour the picker opens with.
using ColorPicker =
    std::function<std::optional<display::ColorRef>(QWidget *parent, display::ColorRef preset)>;

// The standard colour dialog, modal over `parent`.
std::optional<display::ColorRef> StandardColorPicker(QWidget *parent, display::ColorRef preset);

// The colour of a kind after "デフォルトの色に戻す": the display's default for the kind's slot.
display::ColorRef DefaultColorOfKind(int kind);

// One colour panel: a raised bevel filled with the working colour of its kind. It is pressed
// (lowered) by the left mouse button or Space, and released by letting go of either.
class ColorPanel : public QFrame {
    Q_OBJECT
public:
    ColorPanel(int kind, QWidget *parent);

    int Kind() const { return kind_; } // the panel's tag
    bool IsPressed() const { return pressed_; }
    void SetColor(display::ColorRef colour);
    display::ColorRef Color() const { return colour_; }

signals:
    void Released(int kind);
    void FocusChanged(bool focused);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void Press();
    void Release();

    int kind_;
    bool pressed_ = false;
    display::ColorRef colour_ = 0;
};

class TFormSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetup(DisplayColorAccess display, QWidget *parent = nullptr);

    // The picker the panels open; the standard colour dialog unless replaced.
    void SetColorPicker(ColorPicker picker) { picker_ = std::move(picker); }

    // What A_Setup does: shows the dialog modally, centred on its parent.
    int Execute() { return exec(); }

    ColorPanel *Panel(int kind) const { return panels_[static_cast<std::size_t>(kind)]; }
    QFrame *Bevel(int kind) const { return bevels_[static_cast<std::size_t>(kind)]; }
    QPushButton *ButtonOk() const { return buttonOk_; }
    QPushButton *ButtonCancel() const { return buttonCancel_; }
    QPushButton *ButtonApply() const { return buttonApply_; }
    QPushButton *ButtonReset() const { return buttonReset_; }
    // The working copy of the ten colours, by kind.
    const std::array<display::ColorRef, display::kColorKindCount> &WorkingColors() const { return working_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ApplyWorkingColors();
    void ResetWorkingColors();
    void RecolorPanels();
    void PickColor(int kind);
    // Alt plus a letter or digit of the accelerator table: the control it focuses, or null.
    QWidget *AcceleratorTarget(const QKeyEvent &event) const;

    DisplayColorAccess display_;
    ColorPicker picker_ = StandardColorPicker;
    std::array<display::ColorRef, display::kColorKindCount> working_{};
    std::array<ColorPanel *, display::kColorKindCount> panels_{};
    std::array<QFrame *, display::kColorKindCount> bevels_{};
    std::array<QLabel *, display::kColorKindCount> labels_{};
    QPushButton *buttonOk_;
    QPushButton *buttonCancel_;
    QPushButton *buttonApply_;
    QPushButton *buttonReset_;
};

} // namespace lumetrace
