// The main window as the parameter store sees it (included by the main window's source only): the display's
// colours and marker positions by kind, the settings model, the cursor pairs, the view options, the window's
// placement on its screen, the controls and the message box.
#pragma once

#include "window/ActionList.h"
#include "window/MainMenu.h"
#include "window/UnitMain.h"

#include <QScreen>

namespace lumetrace {

// Nested in TFormMain, so it can reach the window's private members, and TFormPrm needs no
// knowledge of the window class. It keeps no copies: each call reads or writes the live window
// through form_, which must therefore outlive this object.
class TFormMain::ParameterAccess final : public ParameterHost {
public:
    explicit ParameterAccess(TFormMain &form) : form_(form) {}

    display::ColorRef GetDisplayColor(int kind) const override { return form_.GetDisplayColor(kind); }
    void SetDisplayColor(int kind, display::ColorRef colour) override { form_.SetDisplayColor(kind, colour); }
    int GetMarkerPosition(int kind) const override { return *Marker(kind); }
    void SetMarkerPosition(int kind, int value) override { *Marker(kind) = value; }
    acquisition::SettingsValues &StoredSettings() override { return form_.settings_.Stored(); }
    // True selects the Dt pair and false the Dv pair. The setter below uses the same choice as an
    // assignable expression, so exactly one flag changes.
    bool CursorPairShown(bool dt) const override {
        return dt ? form_.cursors_.State().showDt : form_.cursors_.State().showDv;
    }
    void SetCursorPairShown(bool dt, bool shown) override {
        (dt ? form_.cursors_.State().showDt : form_.cursors_.State().showDv) = shown;
    }
    bool ViewOptionChecked(ViewOption option) const override { return Option(option)->isChecked(); }
    // The action's checked state without running it, and the display in line with it.
    void SetViewOptionChecked(ViewOption option, bool checked) override {
        // QAction::setChecked emits toggled but not triggered, so a slot on triggered does not
        // run. That is why the matching display flag is written by hand below.
        Option(option)->setChecked(checked);
        display::DisplayState &state = form_.state_;
        switch (option) {
        case ViewOption::Scale:
            state.showScale = checked;
            break;
        case ViewOption::Grid:
            state.showGrid = checked;
            break;
        case ViewOption::XY:
            state.xy = checked;
            break;
        // The hint option has no field in the display state, so it leaves before the grid is
        // marked for redrawing.
        case ViewOption::Hint:
            return;
        }
        form_.renderer_.MarkGridDirty();
    }
    files::WindowRect WorkArea() const override {
        // A window without a screen gets a fixed 1024 x 768 area at the origin, so callers never
        // see an empty rectangle for that case.
        const QScreen *screen = form_.screen();
        const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        return {r.x(), r.y(), r.width(), r.height()};
    }
    // The frame around a client area of 870 x 521 pixels.
    QSize DefaultWindowSize() const override {
        // Frame size minus client size leaves the borders and title bar. For example, a frame of
        // 816 x 639 around a client of 800 x 600 adds 16 x 39, giving 886 x 560.
        return form_.frameGeometry().size() - form_.size() + QSize(870, 521);
    }
    files::WindowPlacement WindowPlacement() const override {
        const Qt::WindowStates state = form_.windowState();
        const bool normal = !(state & (Qt::WindowMaximized | Qt::WindowMinimized));
        // While the window is maximised or minimised, geometry() is not the size to return to, so
        // normalGeometry() is stored instead. If both flags are set, minimised wins because it is
        // tested first.
        const QRect r = normal ? form_.geometry() : form_.normalGeometry();
        return {{r.x(), r.y(), r.width(), r.height()},
                state & Qt::WindowMinimized   ? files::kWindowMinimised
                : state & Qt::WindowMaximized ? files::kWindowMaximised
                                              : files::kWindowNormal};
    }
    void SetWindowPlacement(const files::WindowPlacement &p) override {
        // The state is cleared first so that the rectangle becomes the normal geometry; maximising
        // or minimising afterwards keeps it as the one to restore. Any other state value leaves
        // the window normal.
        form_.setWindowState(Qt::WindowNoState);
        form_.setGeometry(p.rect.left, p.rect.top, p.rect.width, p.rect.height);
        if (p.state == files::kWindowMaximised)
            form_.setWindowState(Qt::WindowMaximized);
        else if (p.state == files::kWindowMinimised)
            form_.setWindowState(Qt::WindowMinimized);
    }
    QWidget *ControlRoot() const override { return &form_; }
    void ShowError(const QString &caption, const QString &text) override {
        form_.ShowMessage(caption, text, MessageIcon::Error);
    }

private:
    // Maps a marker kind to the int that holds it, for reading and writing alike. The kind must be
    // 0 to 9: 5 gives trigPosition and 8 gives dv[0]. The record stores positions by this same
    // index, so a changed order would put saved positions on other markers.
    int *Marker(int kind) const {
        acquisition::SettingsValues &v = form_.settings_.Stored();
        display::CursorState &c = form_.cursors_.State();
        int *const markers[] = {&v.position[acquisition::TraceCh1],
                                &v.position[acquisition::TraceCh2],
                                &v.position[acquisition::TraceMath],
                                &v.position[acquisition::TraceFft],
                                &v.trigLevel,
                                &v.trigPosition,
                                &c.dt[0],
                                &c.dt[1],
                                &c.dv[0],
                                &c.dv[1]};
        return markers[kind];
    }
    QAction *Option(ViewOption option) const {
        switch (option) {
        case ViewOption::Scale:
            return form_.Actions().A_Scale;
        case ViewOption::Grid:
            return form_.Actions().A_Grid;
        case ViewOption::XY:
            return form_.Actions().A_XY;
        // Hint leaves the switch and reaches the final return, because its action belongs to the
        // menu and not to the action list.
        case ViewOption::Hint:
            break;
        }
        return form_.Menu().HintItem();
    }

    TFormMain &form_;
};

} // namespace lumetrace
