// TFormMain: the main window. It brings the program up in its fixed order, runs the settings
// handlers that the front panel and the menus hand it on the settings model and run control, has
// the model mirrored back into every control and menu item, shows what the acquisition core
// reports (it is the core's AcquisitionView), keeps the waveform panel in whole divisions while the
// window is resized, and shows the rendered waveform panel.
#pragma once

#include "acquisition/ScopeSettings.h"
#include "analysis/AnalysisExtras.h"
#include "analysis/FftWorker.h"
#include "analysis/Spectrum.h"
#include "core/AcquisitionView.h"
#include "core/RunControl.h"
#include "cursors/CursorModel.h"
#include "cursors/KeyMap.h"
#include "cursors/Pointer.h"
#include "cursors/Stepping.h"
#include "display/ScreenGeometry.h"
#include "display/TraceRenderer.h"
#include "driver/UnitDrv.h"
#include "files/ScreenImage.h"
#include "files/WaveformFiles.h"
#include "shell/UpDown.h"
#include "window/FileDialogs.h"
#include "window/HelpManual.h"
#include "window/UnitPrm.h"
#include "window/UnitSetup.h"
#include "window/UnitSub.h"
#include "window/UnitVer.h"
#include "window/WavePanel.h"

#include <functional>
#include <memory>

namespace lumetrace {

class FormDrvLog;

// The readout texts as last shown, kept for the screen-image export.
struct KeptTexts {
    QString DtText;                // the delta-t readout in its one-line form
    std::array<QString, 2> DvText; // the delta-v readouts of CH1 and CH2
    QString MathDvText;
    QString FftDvText;
};

class TFormMain : public TFormSub, public AcquisitionView {
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // The creation sequence: libraries, splash, unit, settings. False when the program
    // must end (the message has been shown).
    bool Create();

    RunControl &Run() { return *run_; }
    TFormDrv &Drv() { return drv_; }
    FormDrvLog *DrvLog() const { return FormDrv; }
    const acquisition::ScopeSettings &Settings() const { return settings_; }
    const display::TraceRenderer &Renderer() const { return renderer_; }
    const display::DisplayState &Display() const { return state_; }
    bool DeviceOk() const { return run_ && run_->State().DeviceOk; }
    // The cursor pairs (their values are part of the stored parameters) and the kept readouts.
    cursors::CursorModel &Cursors() { return cursors_; }
    const KeptTexts &Kept() const { return kept_; }
    // The spectrum, and whether its worker runs (roll sampling at 1 MPoint with the spectrum shown).
    const analysis::Spectrum &Spectrum() const { return spectrum_; }
    bool FftWorkerRunning() const { return fftWorker_.Started(); }
    // Redraws after the cursor model or the stacking changed from outside (the parameter store).
    void ShowCursors();
    // Pop-up hints are shown now (M_Hint checked, and sampling stopped).
    bool HintsShown() const;
    // The settings as the parameter store restores them, before the start-up replay of the
    // settings handlers brings controls, menus and model into line with them.
    acquisition::SettingsValues &StoredSettings() { return settings_.Stored(); }

    // Display colours by colour kind 0..9, as the colour setup dialog and the parameter file
    // address them: the colour goes to its slot, everything that shows the slot takes it, and the
    // display is redrawn.
    void SetDisplayColor(int kind, display::ColorRef colour);
    display::ColorRef GetDisplayColor(int kind) const { return renderer_.GetDisplayColor(kind); }

    // AcquisitionView.
    void ShowExecState(const QString &text) override;
    void ShowTrigState(const QString &text) override;
    void ShowErrorText(const QString &text) override;
    void ShowSamplingTime(const QString &text) override;
    void ShowWaveForm(const QString &text) override;
    void ShowEquState(const QString &text) override;
    void ShowRollState(const QString &text) override;
    void SetActionEnabled(RunAction action, bool enabled) override;
    void SetAutoCaption(const QString &caption, const QString &hint, const QString &menuCaption) override;
    void SetStoppedOnlyControls(bool enabled, bool oneMegOffered) override;
    void SetTriggerControlsEnabled(bool enabled) override;
    void SetPulseControlsEnabled(bool enabled) override;
    bool TriggerControlsEnabled() const override { return enables_.trigger; }
    bool PulseControlsEnabled() const override { return enables_.pulse; }
    void SetWindowCaption(const QString &caption) override { setWindowTitle(caption); }
    void ShowSettings() override;
    void LogDevice(const QString &line) override;
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const QString &caption, const QString &text, MessageIcon icon) override;
    void BringToFront() override;
    void RepaintDisplay() override;
    void ShowTrigLevel() override;
    void ShowTrigPosition() override;
    void ShowTimeReadouts() override { ShowTrigPosition(); }
    void UpdateScrollPage() override;
    void RealignView() override;
    // The Δt readout (PanelSIDt) and the Δv readouts of CH1, CH2 and MATH or FFT.
    void ShowTimeCursors();
    void ShowVoltCursors();
    void RecordLengthChanged() override;
    void EndTriggerDrags() override { pointer_.ReleaseTriggerDrags(); }
    void ClearFftBuffers() override;
    void ChooseFftSpanList() override;
    bool ResizeFft() override;
    void SpectrumPending() override;
    void StartFftWorker() override;
    bool StopFftWorker() override;
    int WaveAreaWidth() const override { return renderer_.Geometry().waveAreaWidth; }

    // Waveform files and screen pictures. OpenWaveformFile is the open operation of the dialog,
    // the command line, a later start and a drop (true when the file was opened); the others run
    // only while sampling is stopped and no other file work runs. The path named on the command
    // line is opened at the first layout.
    void A_OpenExecute();
    void A_SaveExecute();
    bool OpenWaveformFile(const QString &path);
    void OpenPassedFile(const QString &path);
    void SaveChosenPath(const QString &path, SaveType type);
    void SaveWaveformFiles(const QString &indexPath);
    void SaveScreenImage(const QString &path, const QString &extension);
    void SetCommandLinePath(const QString &path) { commandLinePath_ = path; }
    // The parameter store of this window.
    TFormPrm &Prm() { return *prm_; }
    // Where the help menu looks for the manual (the program's folder) and what opens it (the
    // desktop); tests hand in their own.
    void SetManualAccess(const QString &folder, ManualUrlOpener opener) {
        manualFolder_ = folder;
        manualOpener_ = std::move(opener);
    }

    // Message boxes are modal; tests record them instead (and answer questions with the given
    // answer).
    void SetQuietMessages(bool quiet, bool answer = false) {
        quietMessages_ = quiet;
        quietAnswer_ = answer;
    }
    const QStringList &ShownMessages() const { return shownMessages_; }

    // PanelHost: the settings handlers of the front panel and the menus.
    void UserChanged(const UserChange &change) override;
    void EndStepping(Handler arrows, int channel) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Start-up.
    void ConnectViewOptions();
    void ReplaySettingsHandlers();
    void FirstLayout();
    // Size tracking: snap the window to whole divisions, then lay the waveform panel out.
    void LayoutWaveArea();
    void ApplyWavePanelLayout();
    void LimitWindowSize(int extraWidth, int extraHeight);

    // Settings handlers: each changes the model and lets run control follow up the effect.
    void RunHandler(const UserChange &change);
    void Handle(const acquisition::SettingsEffect &effect);
    void ChangeChannelShown(int channel, bool shown);
    void StepPosition(int trace, cursors::Arrow arrow);
    void StepTrigLevel(cursors::Arrow arrow);
    void StepTrigPosition(cursors::Arrow arrow);
    void StepCursors(bool dt, cursors::Arrow arrow);
    // A trace position, the trigger level or the trigger position took a new value from an up-down
    // or a drag: the unit follows, and the readouts.
    void MovePosition(int trace, int position);
    void MoveTrigLevel(int level);
    void MoveTrigPosition(int position);
    // The cursor pairs on or off, and the selected cursor of a pair switched (A_Dtc, A_Dvc).
    void ShowCursorPair(bool dt, bool shown);
    void SwitchCursor(bool dt);
    void ShowChannelCursors(int channel);
    void ShowMathFftCursors();
    // Stacking: the trace to the top (shown) or bottom of its triple, and what follows from the
    // layer on top.
    void SetTraceLayer(int trace, int other1, bool shown, int other2);

    // The pointer on the paint boxes of the waveform panel.
    cursors::PointerScene Scene() const;
    void OnPointer(WavePanel::Box box, QEvent::Type type, QPoint at, Qt::MouseButton button);
    void ShowHover(WavePanel::Box box, const cursors::Hover &hover);
    void ResetPointer(WavePanel::Box box);
    void SetPointerShape(WavePanel::Box box, cursors::PointerShape shape);
    void RaiseTrace(int trace);
    // A drag moved something: in roll mode the roll display follows at once.
    void RollRefresh();

    // The math trace and the spectrum.
    display::MathState MathSettings() const;
    void ChangeMathShown(bool shown);
    void ChangeMathScale(int index);
    void ChangeMathOperation(Handler handler, int value);
    void ChangeFftShown(bool shown);
    void ChangeFftVScale(int index);
    void ChangeFftHScale(int index);
    void ChangeFftSetting(Handler handler, int value);
    static QString FftSettingsLine(const acquisition::SettingsValues &v);
    bool RollAtOneMeg() const;
    void SpectrumFailed();
    void SyncSpectrum();
    analysis::Spectrum::ComputeInput SpectrumInput() const;

    // Files: the work of a save or an open on a thread of its own, the texts of the picture that
    // the window holds, and the Yes/No question of the save dialog.
    void RunFileJob(const QString &label, const std::function<void(files::Progress &)> &job);
    files::ScreenImageTexts ImageTexts() const;
    bool AskYesNo(const QString &caption, const QString &text);

    // The keyboard.
    bool KeyPressed(QWidget *target, QKeyEvent *event);
    bool KeyReleased(QKeyEvent *event);
    cursors::KeyCommand RunKeyCommand(Qt::Key key, Qt::KeyboardModifiers modifiers);
    void PressUpDown(cursors::KeyTarget target, cursors::KeyArrow arrow);
    void ReleaseUpDown(cursors::KeyTarget target);
    void ScrollByKey(cursors::ScrollCode code);
    void FocusByKey(cursors::KeyTarget target);
    cursors::KeyConditions KeyState() const;
    void MirrorSettings();
    void MirrorEnables();
    // The trace buttons' captions in the colours of their traces.
    void ShowTraceColors();

    // Time view of the scroll bar.
    void ScrollBarScrolled(int position);
    void SetViewStart(int index);

    TFormDrv drv_;
    acquisition::ScopeSettings settings_;
    std::unique_ptr<RunControl> run_;
    display::TraceRenderer renderer_;
    display::DisplayState state_;
    // The spectrum (its buffers are allocated once), the worker that computes it in roll mode at
    // 1 MPoint (stopped before the spectrum goes), and the renderer's hooks for MATH and FFT.
    analysis::Spectrum spectrum_;
    analysis::FftWorker fftWorker_{spectrum_};
    analysis::AnalysisExtras extras_{spectrum_};
    WavePanel *wavePanel_ = nullptr;
    FormDrvLog *FormDrv = nullptr;
    QString unitFailure_;
    ControlEnables enables_;
    bool quietMessages_ = false;
    bool quietAnswer_ = false;
    QStringList shownMessages_;

    // Cursors, up-down stepping (the step grows while an arrow is held and returns to 1 at
    // release), the pointer on the paint boxes and the keys that drive up-downs.
    cursors::CursorModel cursors_;
    cursors::Stepping stepping_;
    cursors::Pointer pointer_;
    std::array<cursors::PointerShape, 4> pointerShapes_{}; // as set on each paint box
    cursors::KeyHold keyHold_;
    bool droppingKeys_ = false; // key-downs queued before the last stepping key are dropped
    KeptTexts kept_;

    // Files: a save or an open is running; the save dialog's next default name (FileDialogPath);
    // the path named on the command line.
    bool fileBusy_ = false;
    // The colour setup and version dialogs (children of the window); the version lines are read
    // once the unit has been opened.
    TFormSetup *formSetup_ = nullptr;
    TFormVer *formVer_ = nullptr;
    // The parameter store (TFormPrm) and the window as it sees it: read once at start-up, written
    // once at close.
    class ParameterAccess;
    std::unique_ptr<ParameterAccess> prmHost_;
    std::unique_ptr<TFormPrm> prm_;
    QString fileDialogPath_;
    QString commandLinePath_;
    QString manualFolder_;
    ManualUrlOpener manualOpener_;

    // Window snapping: the size the last snap gave the window.
    display::Size sizeStart_{0, 0};
    bool snapping_ = false;
    int scrollUnit_ = 100;
};

} // namespace lumetrace
