/*
 * Edits the display colours on a working copy. Showing the dialog fills the copy through the
 * getter, releasing a panel opens the picker and stores its answer in the copy, and only OK and
 * Apply write the copy back through the setter. Panels report release and focus changes by signal,
 * while an event filter on the focusable controls turns Alt keys into focus moves. The colour
 * kind, 0 to 9, is the shared index of the rows, panels, focus frames and working colours, so
 * these must stay in the same order.
 */
#include "window/UnitSetup.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace lumetrace {

namespace {

constexpr QSize kClientSize{254, 254};

// Ten rows: the label on the left, the panel in its focus frame on the right.
constexpr int kRowTop = 7;
// One more than the panel height, so that a pixel is left between panels. The focus frames of
// neighbouring rows share that pixel line: row 0 has its panel at y 7 to 23 and its frame at 6 to
// 24, and the frame of row 1 starts at 24.
constexpr int kRowPitch = 18;
constexpr int kLabelLeft = 12;
constexpr int kLabelWidth = 176;
constexpr QSize kPanelSize{47, 17};
constexpr int kPanelLeft = 195;
constexpr int kBevelWidth = 2;

// As wide as the three buttons below it together with their gaps: 3 * 74 + 2 * 6 = 234, from the
// same left edge of 10.
constexpr QRect kResetRect{10, 192, 234, 23};
constexpr int kButtonTop = 222;
constexpr QSize kButtonSize{74, 23};
constexpr int kButtonLeft = 10;
constexpr int kButtonGap = 6;

struct PanelRow {
    const char *label;
    const char *panel;
    const char *bevel;
};

// In colour-kind order: the row's index is the panel's tag.
constexpr PanelRow kRows[display::kColorKindCount] = {
    {"グラフの線 (CH&1)", "PanelCh1", "BevelCh1"},    {"グラフの線 (CH&2)", "PanelCh2", "BevelCh2"},
    {"グラフの線 (&MATH)", "PanelMath", "BevelMath"}, {"グラフの線 (&FFT)", "PanelFft", "BevelFft"},
    {"グラフの背景(&B)", "PanelBack", "BevelBack"},   {"グラフの目盛り(&S)", "PanelScale", "BevelScale"},
    {"トリガレベル(&L)", "PanelLevel", "BevelLevel"}, {"トリガポジション(&P)", "PanelPos", "BevelPos"},
    {"Δ &T カーソル", "PanelDt", "BevelDt"},          {"Δ &V カーソル", "PanelDv", "BevelDv"},
};

// The keys that Alt focuses a control with. A panel is named by its kind; the two buttons that
// are not closing buttons are taken first, so that Alt+A and Alt+R only move the focus to them.
enum class AcceleratorControl { Panel, Apply, Reset };
// The kind is read only for a Panel entry; the button entries carry 0 as a filler.
struct Accelerator {
    int key;
    AcceleratorControl control;
    int kind;
};
// The kinds repeat the order of kRows, and the keys repeat the letters marked with & in its
// labels. Both are kept in step by hand: Key_M gives kind 2, whose row is labelled &MATH.
constexpr Accelerator kAccelerators[] = {
    {Qt::Key_1, AcceleratorControl::Panel, 0}, {Qt::Key_2, AcceleratorControl::Panel, 1},
    {Qt::Key_M, AcceleratorControl::Panel, 2}, {Qt::Key_F, AcceleratorControl::Panel, 3},
    {Qt::Key_B, AcceleratorControl::Panel, 4}, {Qt::Key_S, AcceleratorControl::Panel, 5},
    {Qt::Key_L, AcceleratorControl::Panel, 6}, {Qt::Key_P, AcceleratorControl::Panel, 7},
    {Qt::Key_T, AcceleratorControl::Panel, 8}, {Qt::Key_V, AcceleratorControl::Panel, 9},
    {Qt::Key_A, AcceleratorControl::Apply, 0}, {Qt::Key_R, AcceleratorControl::Reset, 0},
};

QPushButton *MakeButton(const char *name, const QString &text, const QRect &geometry, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    // Push buttons in a QDialog are auto-default, so a focused one would take over the Enter key.
    // With this off, Enter stays with the one button that is made the default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

std::optional<display::ColorRef> StandardColorPicker(QWidget *parent, display::ColorRef preset) {
    const QColor picked = QColorDialog::getColor(QColor(display::ToRgb(preset)), parent);
    // QColorDialog answers a cancel with an invalid colour. Turning that into nullopt lets the
    // caller tell a cancel from a picked black.
    if (!picked.isValid())
        return std::nullopt;
    return display::FromRgb(picked.rgb());
}

display::ColorRef DefaultColorOfKind(int kind) {
    const int slot = display::SlotForColorKind(kind);
    // A negative slot means that the kind has none. It must be caught before the cast, which would
    // turn it into a huge index; such a kind gets colour 0.
    return slot < 0 ? 0 : display::kDefaultDisplayColors[static_cast<std::size_t>(slot)];
}

ColorPanel::ColorPanel(int kind, QWidget *parent) : QFrame(parent), kind_(kind) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(kBevelWidth);
    // A tab stop; only the left button gives it the focus (in mousePressEvent).
    setFocusPolicy(Qt::TabFocus);
    // A child widget does not paint its own Window colour by default, so without this the colour
    // given to SetColor would not show.
    setAutoFillBackground(true);
}

void ColorPanel::SetColor(display::ColorRef colour) {
    colour_ = colour;
    // Works on a copy of the current palette and changes the Window role alone, which leaves the
    // roles that shade the bevel as they were.
    QPalette shades = palette();
    shades.setColor(QPalette::Window, QColor(display::ToRgb(colour)));
    setPalette(shades);
}

void ColorPanel::Press() {
    pressed_ = true;
    setFrameShadow(QFrame::Sunken);
}

// The panel is raised and its state cleared before the signal goes out, because the connected slot
// may run a modal picker and return only when that closes. Emitting first would leave the panel
// looking pressed all that time.
void ColorPanel::Release() {
    pressed_ = false;
    setFrameShadow(QFrame::Raised);
    emit Released(kind_);
}

void ColorPanel::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    Press();
}

void ColorPanel::mouseReleaseEvent(QMouseEvent *) {
    Release();
}

void ColorPanel::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QFrame::keyPressEvent(event);
        return;
    }
    // Holding Space sends repeated presses. They are swallowed here, so the panel goes down once
    // and stays down until the real release.
    if (!event->isAutoRepeat())
        Press();
}

void ColorPanel::keyReleaseEvent(QKeyEvent *event) {
    // A held key can also produce auto-repeated releases, which must not open the picker. The
    // pressed_ test drops a Space release whose press went to another control, as when the focus
    // moved here in between.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !pressed_) {
        QFrame::keyReleaseEvent(event);
        return;
    }
    Release();
}

// The signal is connected to the setVisible slot of the focus frame, so its argument is directly
// whether the frame shows: true here and false in focusOutEvent.
void ColorPanel::focusInEvent(QFocusEvent *event) {
    QFrame::focusInEvent(event);
    emit FocusChanged(true);
}

void ColorPanel::focusOutEvent(QFocusEvent *event) {
    QFrame::focusOutEvent(event);
    emit FocusChanged(false);
}

TFormSetup::TFormSetup(DisplayColorAccess display, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      display_(std::move(display)) {
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("表示色の変更"));
    setFixedSize(kClientSize);

    for (int kind = 0; kind < display::kColorKindCount; ++kind) {
        const PanelRow &row = kRows[kind];
        const int top = kRowTop + kind * kRowPitch;
        const auto index = static_cast<std::size_t>(kind);

        // The frame is one pixel larger than the panel on each side and shows which panel has the
        // focus; it is created first so that it lies under its panel.
        auto *bevel = new QFrame(this);
        bevel->setObjectName(QString::fromLatin1(row.bevel));
        bevel->setFrameStyle(QFrame::Box | QFrame::Plain);
        bevel->setLineWidth(1);
        // For kind 0 the panel lies at (195, 7) with size 47 x 17, which puts the frame at (194,
        // 6) with size 49 x 19.
        bevel->setGeometry(kPanelLeft - 1, top - 1, kPanelSize.width() + 2, kPanelSize.height() + 2);
        // An explicit hide is needed: a child that was never hidden would appear together with the
        // dialog.
        bevel->hide();
        bevels_[index] = bevel;

        // The order in which the panels are created is also their tab order, so no setTabOrder
        // call is needed between them.
        auto *panel = new ColorPanel(kind, this);
        panel->setObjectName(QString::fromLatin1(row.panel));
        panel->setGeometry(QRect(QPoint(kPanelLeft, top), kPanelSize));
        panels_[index] = panel;
        connect(panel, &ColorPanel::FocusChanged, bevel, &QWidget::setVisible);
        connect(panel, &ColorPanel::Released, this, &TFormSetup::PickColor);

        auto *label = new QLabel(QString::fromUtf8(row.label), this);
        label->setGeometry(kLabelLeft, top, kLabelWidth, kPanelSize.height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(panel); // shows the accelerator; the dialog itself handles the key
        labels_[index] = label;
    }

    // Columns 0, 1 and 2 start at x 10, 90 and 170; the last one ends at 244, which leaves the
    // same margin of 10 on the right.
    const auto buttonAt = [](int column) {
        return QRect(QPoint(kButtonLeft + column * (kButtonSize.width() + kButtonGap), kButtonTop),
                     kButtonSize);
    };
    buttonReset_ = MakeButton("ButtonReset", QStringLiteral("デフォルトの色に戻す(&R)"), kResetRect, this);
    buttonOk_ = MakeButton("ButtonOk", QStringLiteral("&OK"), buttonAt(0), this);
    buttonCancel_ = MakeButton("ButtonCancel", QStringLiteral("&Cancel"), buttonAt(1), this);
    buttonApply_ = MakeButton("ButtonApply", QStringLiteral("適用(&A)"), buttonAt(2), this);
    buttonOk_->setDefault(true);
    // Panels first, then the buttons from left to right and the reset button last.
    setTabOrder(panels_.back(), buttonOk_);
    setTabOrder(buttonOk_, buttonCancel_);
    setTabOrder(buttonCancel_, buttonApply_);
    setTabOrder(buttonApply_, buttonReset_);

    connect(buttonOk_, &QPushButton::clicked, this, [this] {
        ApplyWorkingColors();
        accept();
    });
    connect(buttonCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Writes the colours but keeps the dialog open. A later Cancel therefore does not take back
    // what Apply has already set.
    connect(buttonApply_, &QPushButton::clicked, this, [this] {
        ApplyWorkingColors();
        RecolorPanels();
    });
    // Changes the working copy and the panels only; the display keeps its colours until OK or
    // Apply.
    connect(buttonReset_, &QPushButton::clicked, this, [this] {
        ResetWorkingColors();
        RecolorPanels();
    });

    // The dialog sees keys before its controls do (keyboard preview), so its accelerators win
    // over the buttons' own.
    for (QWidget *child : findChildren<QWidget *>())
        if (child->focusPolicy() != Qt::NoFocus)
            child->installEventFilter(this);
}

// Reads the colours afresh on each show, so edits that were cancelled earlier are dropped. The
// copy must be filled before RecolorPanels, which paints from it.
void TFormSetup::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    for (int kind = 0; kind < display::kColorKindCount; ++kind)
        working_[static_cast<std::size_t>(kind)] = display_.GetDisplayColor(kind);
    RecolorPanels();
    buttonOk_->setFocus(Qt::OtherFocusReason);
}

void TFormSetup::ApplyWorkingColors() {
    for (int kind = 0; kind < display::kColorKindCount; ++kind)
        display_.SetDisplayColor(kind, working_[static_cast<std::size_t>(kind)]);
}

void TFormSetup::ResetWorkingColors() {
    for (int kind = 0; kind < display::kColorKindCount; ++kind)
        working_[static_cast<std::size_t>(kind)] = DefaultColorOfKind(kind);
}

void TFormSetup::RecolorPanels() {
    for (int kind = 0; kind < display::kColorKindCount; ++kind)
        panels_[static_cast<std::size_t>(kind)]->SetColor(working_[static_cast<std::size_t>(kind)]);
}

// The picker opens with the working colour, which may differ from the one on the display. A cancel
// gives nullopt and leaves the copy and the panels untouched.
void TFormSetup::PickColor(int kind) {
    const auto index = static_cast<std::size_t>(kind);
    if (const std::optional<display::ColorRef> picked = picker_(this, working_[index])) {
        working_[index] = *picked;
        RecolorPanels();
    }
}

QWidget *TFormSetup::AcceleratorTarget(const QKeyEvent &event) const {
    // Only these four modifiers are compared, so other bits such as the keypad flag do not matter:
    // Alt with 1 on the keypad still matches, while Alt+Shift+1 does not.
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event.modifiers() & held) != Qt::AltModifier)
        return nullptr;
    for (const Accelerator &accelerator : kAccelerators) {
        if (accelerator.key != event.key())
            continue;
        switch (accelerator.control) {
        case AcceleratorControl::Panel:
            return panels_[static_cast<std::size_t>(accelerator.kind)];
        case AcceleratorControl::Apply:
            return buttonApply_;
        case AcceleratorControl::Reset:
            return buttonReset_;
        }
    }
    return nullptr;
}

// Runs before the focused control gets the event, and returning true keeps the event from it. For
// Alt+A, Qt first sends a ShortcutOverride, which is accepted without moving the focus; the
// KeyPress that follows focuses the Apply button but does not click it. Other keys take the normal
// path.
bool TFormSetup::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (QWidget *target = AcceleratorTarget(*key)) {
            // Taking the override keeps the key from the shortcuts; the press itself moves the focus.
            key->accept();
            if (event->type() == QEvent::KeyPress)
                target->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lumetrace
