// RunControl: the main window's acquisition side without its widgets. It runs the four
// run actions, uploads the settings and (re)starts sampling, polls the trigger status,
// books every accepted record, keeps the horizontal points-per-screen state, moves roll
// data in on its timer, and reports device errors. What the user sees leaves through
// AcquisitionView; every device call goes through TFormDrv.
#pragma once

#include "acquisition/Averager.h"
#include "acquisition/RecordStore.h"
#include "acquisition/ScopeSettings.h"
#include "acquisition/ScreenScaling.h"
#include "core/AcquisitionView.h"
#include "core/KeepAwake.h"

#include <QObject>
#include <QTimer>

#include <cstdint>

namespace lumetrace {

class TFormDrv;

class RunControl : public QObject {
    Q_OBJECT
public:
    RunControl(acquisition::ScopeSettings &settings, TFormDrv &drv, AcquisitionView &view,
               QObject *parent = nullptr);
    ~RunControl() override;

    acquisition::ScopeSettings &Settings() { return settings_; }
    const acquisition::SettingsValues &Values() const { return settings_.Values(); }
    acquisition::CouplingFlags &Flags() { return settings_.Flags(); }
    acquisition::RunMode Mode() const { return settings_.Values().runMode; }
    int RecordLength() const { return settings_.Values().recordLength; }
    // The sample records: what the unit delivered, the equivalent-time record and the view record.
    acquisition::RecordStore &Records() { return records_; }
    const acquisition::RecordStore &Records() const { return records_; }

    // Run actions (A_Auto, A_Single, A_Normal, A_Stop).
    void A_AutoExecute();
    void A_SingleExecute();
    void A_NormalExecute();
    void A_StopExecute();

    void ApplySettings();
    void SettingsChanged();
    void SetRunControls(bool running);
    void EnableTriggerControls(bool on);
    void EnablePulseControls(bool on);
    void TakeAcquisitionSnapshot();
    void AfterRecord();
    void ReportDeviceError(const QString &operation);
    // The redraw: folds a new record into the average when that is due, then draws.
    void RepaintDisplay();

    // Follows up a settings handler of the model: runs what its effect names.
    void Apply(const acquisition::SettingsEffect &effect);
    // Handlers with steps of their own around the model.
    void ChangeTimebase(int index);
    void ChangeMemSize(int index);
    void ChangeEquivalence(bool checked);
    void ChangeRoll(bool checked);
    void ChangeWaveForm(int mode);
    void ChangeNumber(int index);
    // The unit's memory type after start-up (0 up to 100 kPoint, 1 up to 1 MPoint).
    void SetUnitMemoryType(uint32_t memoryType);

    // Points-per-screen update of the time base (re-scales a held record).
    void UpdateScreenPoints(bool singleStep = false);
    const acquisition::ScreenScaling &Scaling() const { return scaling_; }

    // Timer handlers.
    void TimerStatusTimer();
    void TimerRollTimer();
    QTimer &TimerStatus() { return timerStatus_; }
    QTimer &TimerRoll() { return timerRoll_; }

    // Roll captions of the run actions, and their enabling.
    void RefreshRollCaptions();

    // The main window's state that the record cycle shares.
    bool FormReady = false;
    bool DeviceOk = false;
    bool StartupDone = false;
    bool LayoutReady = false;
    bool FileLoading = false;
    bool HasRecord = false;
    bool NewRecord = false;
    bool ShowFft = false;
    bool FftPending = false;
    bool FftTopLayer = false; // the spectrum is the top layer
    int RecordCount = 0;
    int PosAcq[2] = {250, 250};
    int VdivAcq[2] = {50, 50};
    int64_t ArmTick = 0;
    long double RollPixelCarry = 0;

private:
    void Run(acquisition::RunMode mode);
    void ApplyTrigMode();
    void FillModeRecord();
    bool PrepareAveraging();
    void FreeAveraging();

    acquisition::ScopeSettings &settings_;
    TFormDrv &drv_;
    AcquisitionView &view_;
    acquisition::RecordStore records_;
    acquisition::Averager averager_;
    acquisition::ScreenScaling scaling_;
    KeepAwake keepAwake_;
    QTimer timerStatus_;
    QTimer timerRoll_;
    bool lastEquShown_ = false;
    bool averagedThisRecord_ = false;
};

// Milliseconds of a steady clock, the system's tick count.
int64_t TickCount();

} // namespace lumetrace
