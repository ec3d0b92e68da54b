// TFormPrm: the parameter store of the main window. It is never shown; it carries the parameter
// file's path and moves the stored parameters between the file and the window: the display
// colours and marker positions through the display's accessors by kind, the window placement,
// the view options and check boxes, the model values that no control shows, and the states of the
// 44 front-panel controls, which it finds by their object names.
//
// A restored control state goes to the control and to the field of the settings model that the
// control shows, without running a handler: the start-up replay of the settings handlers then
// derives everything else from the restored model.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "display/DisplayColors.h"
#include "files/ParameterStore.h"

#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace lumetrace {

// The view options of the record: the actions A_Scale, A_Grid, A_XY and the menu item M_Hint.
enum class ViewOption { Scale, Grid, XY, Hint };

// What the parameter store needs of the window it serves.
class ParameterHost {
public:
    // Display colours and marker positions by kind 0..9 (the setup dialog's order). Setting a
    // colour recolours the trace buttons' captions and repaints; setting a position does not
    // repaint. Marker kinds: positions of CH1, CH2, MATH, FFT, TrigLevel, TrigPosition,
    // DtCursor[0], DtCursor[1], DvCursor[0], DvCursor[1].
    virtual display::ColorRef GetDisplayColor(int kind) const = 0;
    virtual void SetDisplayColor(int kind, display::ColorRef colour) = 0;
    virtual int GetMarkerPosition(int kind) const = 0;
    virtual void SetMarkerPosition(int kind, int value) = 0;
    // The settings model, set without running handlers (StoredSettings of the main window).
    virtual acquisition::SettingsValues &StoredSettings() = 0;
    // The cursor pairs shown (SpeedButtonDt, SpeedButtonDv), set without running handlers.
    virtual bool CursorPairShown(bool dt) const = 0;
    virtual void SetCursorPairShown(bool dt, bool shown) = 0;
    // The view options' checked states; setting one does not run its action but keeps what the
    // display shows in line with it.
    virtual bool ViewOptionChecked(ViewOption option) const = 0;
    virtual void SetViewOptionChecked(ViewOption option, bool checked) = 0;
    // The main window's placement: the work area of its screen (without task bars), the default
    // size (the frame plus a client area of 870 x 521), and its normal geometry and state.
    virtual files::WindowRect WorkArea() const = 0;
    virtual QSize DefaultWindowSize() const = 0;
    virtual files::WindowPlacement WindowPlacement() const = 0;
    virtual void SetWindowPlacement(const files::WindowPlacement &placement) = 0;
    // Where the front-panel controls (and the four check boxes) are found by object name.
    virtual QWidget *ControlRoot() const = 0;
    // A message box with the error icon.
    virtual void ShowError(const QString &caption, const QString &text) = 0;

protected:
    ~ParameterHost() = default;
};

struct ParameterLoad {
    bool ok = true;
    QString message; // the read-error text when ok is false
};

class TFormPrm {
public:
    static const QString kReadErrorText;
    static const QString kWriteErrorText;
    static const QString kWriteErrorCaption;

    // The folder is created (with missing parents) when absent.
    TFormPrm(ParameterHost &host, std::string folder = DefaultFolder());

    // "$XDG_CONFIG_HOME/Brenx/VR-T4700/" ("~/.config" when XDG_CONFIG_HOME is unset or empty).
    static std::string DefaultFolder();
    const std::string &Folder() const { return folder_; }
    const std::string &FilePath() const { return path_; }

    // Writes the file from the window's current state; a failure keeps the previous file and
    // shows the write error ("VR-T4700"). False on failure.
    bool SaveParameters();
    // Restores the stored state, or the defaults when there is no file. A file that cannot be
    // read, or whose content does not fit the controls, is deleted and the defaults are set; the
    // caller shows the message (caption "Lumetrace") after start-up.
    ParameterLoad LoadParameters();
    // The factory defaults of every stored item.
    void SetDefaultParameters();

    // The states of the 44 controls as they stand; false when one is missing or of another type.
    bool CollectControlStates(std::vector<files::ControlState> &states) const;
    // Puts states into their controls and into the model fields the controls show; false when a
    // control is missing or of another type (nothing is changed then).
    bool ApplyControlStates(const std::vector<files::ControlState> &states);

private:
    files::ParameterRecord BuildRecord() const;
    void ApplyRecord(const files::ParameterRecord &record, const files::WindowPlacement &placement);
    bool ControlsPresent() const;

    ParameterHost &host_;
    std::string folder_;
    std::string path_;
};

} // namespace lumetrace
