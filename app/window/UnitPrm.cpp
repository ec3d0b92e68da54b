/*
 * Saves the window's adjustable state to one parameter file and restores it, reaching the window
 * through host_ and caching none of its values. Saving collects the control states and a record of
 * everything else, then writes both. Loading applies the record first and the control states
 * second, so a field carried by both ends with the control's value. Each control state goes to its
 * widget and then, through ToSettings, to the settings model. The defaults take the same two
 * steps, which lets them replace a file that was refused halfway.
 */
#include "window/UnitPrm.h"

#include "window/PanelParts.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QPalette>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumetrace {

using namespace acquisition;
using files::ControlKind;
using files::ControlState;

// LoadParameters returns this text instead of showing it. It tells the user that defaults were
// set, so it must go together with a call of SetDefaultParameters.
const QString TFormPrm::kReadErrorText =
    QStringLiteral("パラメータファイル読み込み中にエラーが発生しました。\r\nデフォルト値を設定します。");
const QString TFormPrm::kWriteErrorText =
    QStringLiteral("パラメータファイル書き込み中にエラーが発生しました。");
const QString TFormPrm::kWriteErrorCaption = QStringLiteral("VR-T4700");

namespace {

// ApplyRecord pairs this list by index with its arrays of values and fields, so the order must
// match there. ControlKind has no check box kind; these four are saved as flags of the record.
constexpr std::array<const char *, 4> kCheckBoxes{"CheckBoxDelay", "CheckBoxPulse", "CheckBoxEqu",
                                                  "CheckBoxRoll"};

// The error code overload keeps a file system error from being thrown, and the code is dropped. A
// folder that cannot be made therefore stops neither construction nor a save or load at this
// point.
void MakeFolder(const std::string &folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

// Searches the whole tree below root and yields null for a null root or an unknown name. The
// length is passed because a string_view need not end in a zero.
QWidget *FindControl(const QWidget *root, std::string_view name) {
    return root ? root->findChild<QWidget *>(
                      QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
                : nullptr;
}

// A null control fits no kind, since qobject_cast of null is null, so callers need no separate
// test for a missing one. A tool button must also be checkable, because otherwise setChecked would
// have no effect and the restored state would be lost.
bool Fits(const QWidget *control, ControlKind kind) {
    switch (kind) {
    case ControlKind::ComboBox:
        return qobject_cast<const QComboBox *>(control) != nullptr;
    case ControlKind::SpeedButton: {
        const auto *button = qobject_cast<const QToolButton *>(control);
        return button && button->isCheckable();
    }
    case ControlKind::RadioButton:
        return qobject_cast<const QRadioButton *>(control) != nullptr;
    }
    return false;
}

// Names the Active group explicitly, so the saved colour does not depend on whether the window has
// the focus at that moment.
display::ColorRef CaptionColour(const QToolButton *button) {
    return display::FromRgb(button->palette().color(QPalette::Active, QPalette::ButtonText).rgb());
}

// The model field a restored control shows. Radio buttons set their group's value when checked.
void ToSettings(const ControlState &s, SettingsValues &v, ParameterHost &host) {
    const std::string_view n = s.name;
    // The last character of the name picks the channel: SpeedButtonCh2 gives index 1, and a name
    // ending in 1 gives index 0.
    const auto channel = [&](char last) { return static_cast<std::size_t>(last == '2' ? 1 : 0); };
    // The Dt and Dv flags live in the cursor state and not in the settings, so they go through the
    // host. A button with no branch here has no model field to set.
    if (s.kind == ControlKind::SpeedButton) {
        if (n == "SpeedButtonCh1" || n == "SpeedButtonCh2")
            v.showCh[channel(n.back())] = s.down;
        else if (n == "SpeedButtonDt" || n == "SpeedButtonDv")
            host.SetCursorPairShown(n == "SpeedButtonDt", s.down);
        else if (n == "SpeedButtonMath")
            v.showMath = s.down;
        else if (n == "SpeedButtonFft")
            v.showFft = s.down;
        return;
    }
    if (s.kind == ControlKind::ComboBox) {
        const int i = s.index;
        if (n.starts_with("ComboBoxVd"))
            v.vdivIndex[channel(n.back())] = i;
        else if (n.starts_with("ComboBoxPb"))
            v.probeIndex[channel(n.back())] = i;
        else if (n.starts_with("ComboBoxCup"))
            v.couplingSel[channel(n.back())] = i;
        else if (n == "ComboBoxTrigSrc")
            v.trigSource = i;
        else if (n == "ComboBoxTrigCup")
            v.trigCupIndex = i;
        else if (n == "ComboBoxTrigSp")
            v.trigSlope = i;
        else if (n == "ComboBoxTd")
            v.timebaseIndex = i;
        else if (n == "ComboBoxMemSize") {
            v.memSizeIndex = i;
            // No list number is saved, so it is inferred from the item count: as many items as
            // list 0 or fewer means list 0, and one more means list 1. This holds as long as list
            // 1 is the longer one.
            v.memSizeListIndex = s.items.size() > MemSizeLists[0].size() ? 1 : 0;
        } else if (n == "ComboBoxWaveForm")
            v.waveFormMode = i;
        else if (n == "ComboBoxNumber")
            v.numberIndex = i;
        else if (n == "ComboBoxMath")
            v.mathScaleIndex = i;
        else if (n == "ComboBoxFftHScale")
            v.fftHScaleIndex = i;
        // ComboBoxFftVScale shows fftVScaleByType of the current type, which the record restores.
        return;
    }
    // The buttons of a group share one field. If an unchecked button wrote its value too, the last
    // one in the list would win over the checked one.
    if (!s.checked)
        return;
    struct RadioValue {
        std::string_view name;
        int *field;
        int value;
    };
    // Rows with the same field form one group. A checked RdBtnMul, for example, stores kMathMul in
    // mathOperator. The table is built on each call because it holds addresses inside v.
    const RadioValue radios[] = {
        {"RdBtnUnder", &v.pulseCond, kPulseUnder},
        {"RdBtnAbove", &v.pulseCond, kPulseAbove},
        {"RdBtnFull1", &v.bandwidth[0], kBandwidthFull},
        {"RdBtn20MHz1", &v.bandwidth[0], kBandwidth20MHz},
        {"RdBtnFull2", &v.bandwidth[1], kBandwidthFull},
        {"RdBtn20MHz2", &v.bandwidth[1], kBandwidth20MHz},
        {"RdBtnMath11", &v.mathOperand1, 0},
        {"RdBtnMath12", &v.mathOperand1, 1},
        {"RdBtnMath21", &v.mathOperand2, 0},
        {"RdBtnMath22", &v.mathOperand2, 1},
        {"RdBtnAdd", &v.mathOperator, kMathAdd},
        {"RdBtnSub", &v.mathOperator, kMathSub},
        {"RdBtnMul", &v.mathOperator, kMathMul},
        {"RdBtnDiv", &v.mathOperator, kMathDiv},
        {"RdBtnFftSrc1", &v.fftSource, 0},
        {"RdBtnFftSrc2", &v.fftSource, 1},
        {"RdBtnFftVstV", &v.fftVsType, 0},
        {"RdBtnFftVstdBV", &v.fftVsType, 1},
        {"RdBtnFftWndRc", &v.fftWindow, 0},
        {"RdBtnFftWndHm", &v.fftWindow, 1},
        {"RdBtnFftWndHn", &v.fftWindow, 2},
        {"RdBtnFftWndBh", &v.fftWindow, 3},
    };
    for (const RadioValue &r : radios)
        if (r.name == n)
            *r.field = r.value;
}

} // namespace

// path_ is built from folder_, since the parameter has been moved from by then; folder_ must stay
// declared before path_. The host is not called here, so the window may still be under
// construction.
TFormPrm::TFormPrm(ParameterHost &host, std::string folder)
    : host_(host), folder_(std::move(folder)), path_(files::ParameterFilePath(folder_)) {
    MakeFolder(folder_);
}

// getenv returns null for an unset variable, so ParameterFolder has to accept null for either
// argument.
std::string TFormPrm::DefaultFolder() {
    return files::ParameterFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

// ---- Control states ---------------------------------------------------------------------------

bool TFormPrm::ControlsPresent() const {
    // Checks the full set before anything is read or changed. CollectControlStates relies on this
    // when it uses its cast results without testing them for null.
    for (const files::ParameterControl &control : files::kParameterControls)
        if (!Fits(FindControl(host_.ControlRoot(), control.name), control.kind))
            return false;
    for (const char *name : kCheckBoxes)
        if (!qobject_cast<QCheckBox *>(FindControl(host_.ControlRoot(), name)))
            return false;
    return true;
}

bool TFormPrm::CollectControlStates(std::vector<ControlState> &states) const {
    if (!ControlsPresent())
        return false;
    // Cleared after the check, so a failed call leaves the caller's vector as it was. The states
    // then follow the order of kParameterControls, one for each entry.
    states.clear();
    for (const files::ParameterControl &control : files::kParameterControls) {
        QWidget *widget = FindControl(host_.ControlRoot(), control.name);
        const std::string name(control.name);
        switch (control.kind) {
        case ControlKind::ComboBox: {
            const auto *box = qobject_cast<QComboBox *>(widget);
            // The item texts are saved along with the selection, because restoring rebuilds the
            // list from them and ToSettings derives the memory size list from their number.
            std::vector<std::string> items;
            for (int i = 0; i < box->count(); ++i)
                items.push_back(box->itemText(i).toStdString());
            states.push_back(ControlState::Combo(name, std::move(items), box->currentIndex()));
            break;
        }
        case ControlKind::SpeedButton: {
            const auto *button = qobject_cast<QToolButton *>(widget);
            states.push_back(ControlState::Speed(name, button->isChecked(), CaptionColour(button)));
            break;
        }
        case ControlKind::RadioButton:
            states.push_back(ControlState::Radio(name, qobject_cast<QRadioButton *>(widget)->isChecked()));
            break;
        }
    }
    return true;
}

bool TFormPrm::ApplyControlStates(const std::vector<ControlState> &states) {
    // A file with too few or too many states is refused before any widget is touched.
    if (!ControlsPresent() || states.size() != files::kParameterControlCount)
        return false;
    SettingsValues &v = host_.StoredSettings();
    for (const ControlState &s : states) {
        QWidget *widget = FindControl(host_.ControlRoot(), s.name);
        // Name and kind come from the state and not from the control table, so they are checked
        // again here; the casts below depend on it.
        if (!Fits(widget, s.kind))
            return false;
        switch (s.kind) {
        case ControlKind::ComboBox: {
            // A list is set with its selection, without running the list's change handler.
            auto *box = qobject_cast<QComboBox *>(widget);
            // Without the blocker, restoring index 3 could announce -1 on clear, 0 on the first
            // added item and then 3, and a change handler would act on each.
            const QSignalBlocker quiet(box);
            box->clear();
            for (const std::string &item : s.items)
                box->addItem(QString::fromStdString(item));
            box->setCurrentIndex(s.index);
            break;
        }
        case ControlKind::SpeedButton: {
            auto *button = qobject_cast<QToolButton *>(widget);
            {
                // The inner block ends the blocking before the caption is coloured, so only the
                // checked state changes silently.
                const QSignalBlocker quiet(button);
                button->setChecked(s.down);
            }
            // ToRgb undoes the FromRgb conversion in CaptionColour. On a load this comes after
            // ApplyRecord, so the button's own stored colour is applied last.
            ShowCaptionColor(button, QColor::fromRgb(display::ToRgb(s.captionColour)));
            break;
        }
        case ControlKind::RadioButton:
            // A radio button changes as any change of it does; its handler does nothing before the
            // stored parameters are in place.
            qobject_cast<QRadioButton *>(widget)->setChecked(s.checked);
            break;
        }
        // The model is written after the widget, so a checked radio button's stored value stands
        // even though its signals were not blocked.
        ToSettings(s, v, host_);
    }
    return true;
}

// ---- The record -------------------------------------------------------------------------------

files::ParameterRecord TFormPrm::BuildRecord() const {
    files::ParameterRecord r;
    const files::WindowRect workArea = host_.WorkArea();
    // Only the area is kept, not the position or shape: 1920 x 1040 is stored as 1996800. On a
    // load, ChooseWindowPlacement gets the record together with the current work area.
    r.workAreaProduct = workArea.width * workArea.height;
    // One count serves colours and marker positions, so both need the same number of kinds. The
    // window's marker table has ten entries, which this count must not exceed.
    for (int k = 0; k < files::kColorKindCount; ++k) {
        r.colours[static_cast<std::size_t>(k)] = host_.GetDisplayColor(k);
        r.positions[static_cast<std::size_t>(k)] = host_.GetMarkerPosition(k);
    }
    const files::WindowPlacement placement = host_.WindowPlacement();
    r.windowState = placement.state;
    r.left = placement.rect.left;
    r.top = placement.rect.top;
    r.width = placement.rect.width;
    r.height = placement.rect.height;
    r.scale = host_.ViewOptionChecked(ViewOption::Scale);
    r.grid = host_.ViewOptionChecked(ViewOption::Grid);
    r.xy = host_.ViewOptionChecked(ViewOption::XY);
    r.hint = host_.ViewOptionChecked(ViewOption::Hint);
    const auto checked = [&](const char *name) {
        const auto *box = qobject_cast<QCheckBox *>(FindControl(host_.ControlRoot(), name));
        // A missing box reads as unchecked. SaveParameters does not get that far, since
        // CollectControlStates has already refused a window without the four boxes.
        return box && box->isChecked();
    };
    r.delay = checked("CheckBoxDelay");
    r.pulse = checked("CheckBoxPulse");
    r.equ = checked("CheckBoxEqu");
    r.roll = checked("CheckBoxRoll");
    const SettingsValues &v = host_.StoredSettings();
    // These values are stored here because the control states do not carry them, except
    // numberIndex, which ComboBoxNumber carries as well.
    r.trigLevelOffset = v.trigLevelOffset;
    r.trigCouplingSel = v.trigCouplingSel;
    r.delayCount = v.delayCount;
    r.pulseWidthNs = v.pulseWidthNs;
    r.numberIndex = v.numberIndex;
    r.numberExtra = v.numberExtra;
    r.fftVScaleByType = v.fftVScaleByType;
    r.fftPositionByType = v.fftPositionByType;
    return r;
}

void TFormPrm::ApplyRecord(const files::ParameterRecord &r, const files::WindowPlacement &placement) {
    for (int k = 0; k < files::kColorKindCount; ++k)
        host_.SetDisplayColor(k, r.colours[static_cast<std::size_t>(k)]);
    for (int k = 0; k < files::kColorKindCount; ++k)
        host_.SetMarkerPosition(k, r.positions[static_cast<std::size_t>(k)]);
    host_.SetWindowPlacement(placement);
    host_.SetViewOptionChecked(ViewOption::Scale, r.scale);
    host_.SetViewOptionChecked(ViewOption::Grid, r.grid);
    host_.SetViewOptionChecked(ViewOption::XY, r.xy);
    host_.SetViewOptionChecked(ViewOption::Hint, r.hint);
    SettingsValues &v = host_.StoredSettings();
    const std::array<bool, 4> boxes{r.delay, r.pulse, r.equ, r.roll};
    const std::array<bool *, 4> fields{&v.delayOn, &v.pulseOn, &v.equChecked, &v.rollChecked};
    // Value, field and name share the index i. The model field is set even when the box is
    // missing, and after setChecked, so the stored flag is what remains.
    for (std::size_t i = 0; i < kCheckBoxes.size(); ++i) {
        if (auto *box = qobject_cast<QCheckBox *>(FindControl(host_.ControlRoot(), kCheckBoxes[i])))
            box->setChecked(boxes[i]);
        *fields[i] = boxes[i];
    }
    v.trigLevelOffset = r.trigLevelOffset;
    v.trigCouplingSel = r.trigCouplingSel;
    // The delay is kept as a count and the pulse width in nanoseconds, which is why formatting the
    // delay below also takes the sample interval.
    v.delayCount = r.delayCount;
    v.pulseWidthNs = r.pulseWidthNs;
    // The start-up replay reads the widths back from the entries' texts, so they must show the
    // stored values.
    EntryDisplay delay = FormatDelay(r.delayCount, v.sampleIntervalNs);
    v.delayText = std::move(delay.text);
    v.delayUnit = std::move(delay.unit);
    EntryDisplay pulse = FormatPulseWidth(r.pulseWidthNs);
    v.pulseText = std::move(pulse.text);
    v.pulseUnit = std::move(pulse.unit);
    v.numberIndex = r.numberIndex;
    v.numberExtra = r.numberExtra;
    // Both hold a value for each FFT type; the type in use is set later, by the checked radio
    // button in ApplyControlStates.
    v.fftVScaleByType = r.fftVScaleByType;
    v.fftPositionByType = r.fftPositionByType;
}

// ---- Save, load, defaults ---------------------------------------------------------------------

bool TFormPrm::SaveParameters() {
    // Repeated on each save because the folder may have been removed since construction.
    MakeFolder(folder_);
    std::vector<ControlState> states;
    // The order matters: if a control is missing, the test stops before the write and the existing
    // file is not touched.
    if (!CollectControlStates(states) || !files::WriteParameterFile(path_, BuildRecord(), states)) {
        host_.ShowError(kWriteErrorCaption, kWriteErrorText);
        return false;
    }
    return true;
}

ParameterLoad TFormPrm::LoadParameters() {
    MakeFolder(folder_);
    const files::ParameterFileRead read = files::ReadParameterFile(path_);
    // A missing file is the normal first start and not an error, so the result keeps ok true and
    // carries no message.
    if (read.status == files::ParameterFileRead::Status::Missing) {
        SetDefaultParameters();
        return {};
    }
    // The controls are checked before the record is applied, so a window that lacks one is not
    // moved or recoloured from the file first.
    if (read.status == files::ParameterFileRead::Status::Ok && ControlsPresent()) {
        const QSize size = host_.DefaultWindowSize();
        ApplyRecord(read.record,
                    files::ChooseWindowPlacement(read.record, host_.WorkArea(), size.width(), size.height()));
        if (ApplyControlStates(read.states))
            return {};
    }
    std::error_code ec;
    // With the file gone, the next start takes the missing-file path and shows no message again. A
    // failed removal is ignored, and the next load then meets the same file.
    std::filesystem::remove(path_, ec);
    // Also overwrites what ApplyRecord and a partly completed ApplyControlStates have already
    // taken from the refused file.
    SetDefaultParameters();
    return {false, kReadErrorText};
}

// Changes the window and the model but writes no file; the defaults reach the disk with the next
// SaveParameters.
void TFormPrm::SetDefaultParameters() {
    const QSize size = host_.DefaultWindowSize();
    ApplyRecord(files::DefaultParameterRecord(),
                files::DefaultWindowPlacement(host_.WorkArea(), size.width(), size.height()));
    ApplyControlStates(files::DefaultControlStates());
}

} // namespace lumetrace
