// RunControl: the main window's acquisition side without its widgets. It runs the four
// run actions, uploads the settings and (re)starts sampling, polls the trigger status,
// takes every record the unit delivers (copy or equivalent-time merge, ground
// substitution, bookkeeping, the Single stop rule), keeps the horizontal points-per-screen
// state, moves roll data in on its timer, and reports device errors. What the user sees
// leaves through AcquisitionView; every device call goes through TFormDrv, which tells
// run control only that a record has arrived or that acquisition failed.
#pragma once

#include "acquisition/Averager.h"
#include "acquisition/RecordStore.h"
#include "acquisition/ScopeSettings.h"
#include "acquisition/ScreenScaling.h"
#include "core/AcquisitionView.h"
#include "core/KeepAwake.h"
#include "driver/UnitWatcher.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>

namespace lumetrace {

class TFormDrv;

// The main window's state that the record cycle keeps and others read.
struct RunState {
    bool FormReady = false;   // start-up is over: settings may be sent and drawn
    bool DeviceOk = false;    // a unit is open
    bool StartupDone = false; // settings handlers act (the stored settings are in place)
    bool LayoutReady = false; // the waveform area has its first layout
    bool FileLoading = false;
    bool HasRecord = false;
    bool NewRecord = false;
    bool FftTopLayer = false; // the spectrum is the top layer
    int RecordCount = 0;
    std::array<int, 2> PosAcq{250, 250}; // positions and volts/div the record was taken with
    std::array<int, 2> VdivAcq{50, 50};
    long double RollPixelCarry = 0;
    // The display keeps its trace shift and scroll position instead of re-centring on the
    // trigger point: after a waveform file is opened (until the next time/div change or start of
    // sampling), and for the duration of a scroll or a trigger-position step.
    bool KeepShift = false;
};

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
    const RunState &State() const { return state_; }

    // The main window's life: start-up begins with no record and a unit assumed present;
    // the unit's open decides DeviceOk; the stored settings in place make the handlers act;
    // the window being up lets settings be sent; the first layout lets records be drawn.
    void BeginStartup();
    // Opens the unit's slot and reads its memory size. Empty on success; otherwise the slot is
    // closed again and the text says why no unit is usable.
    QString OpenUnit();
    // While no unit is usable, watch for one that appears and take it into use.
    void WatchForUnit();
    void SetDeviceOk(bool ok);
    void FinishStartup();
    void SetFormReady(bool ready);
    void SetLayoutReady();
    void SetKeepShift(bool keep) { state_.KeepShift = keep; }
    // A waveform file is being opened: redraws and settings applies wait, and a memory-size
    // change keeps the view record. HasRecord is set once the opened record is in place.
    void SetFileLoading(bool loading) { state_.FileLoading = loading; }
    void SetHasRecord(bool has) { state_.HasRecord = has; }
    void SetFftTopLayer(bool top) { state_.FftTopLayer = top; }
    // The scroll bar moves the view by whole pixels and carries the rest.
    void SetRollPixelCarry(long double carry) { state_.RollPixelCarry = carry; }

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
    // Where the averaging reads the available memory (the system's, unless a test says otherwise).
    void SetMemoryProbe(acquisition::Averager::MemoryProbe probe);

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

private:
    // The driver façade's notifications.
    void DataReady();
    void AcqFailure();
    // A whole record of this unit status is in the raw buffer: put it into the view record
    // (real time) or merge it (equivalent time), book it, draw it, and sample on or stop.
    void TakeRecord(int32_t unitStatus);
    bool SingleIsComplete() const;
    void StartNextRecord();
    // After a device error the slot may talk to a unit that went away or came back: the next
    // upload closes it and opens the unit again.
    bool ReopenUnit();
    void UnitTakenIntoUse(const QString &logLine);
    void UnitMayHaveAppeared();

    void Run(acquisition::RunMode mode);
    bool PrepareAveraging();
    void FreeAveraging();

    acquisition::ScopeSettings &settings_;
    RunState state_;
    TFormDrv &drv_;
    AcquisitionView &view_;
    acquisition::RecordStore records_;
    acquisition::Averager averager_;
    acquisition::ScreenScaling scaling_;
    KeepAwake keepAwake_;
    QTimer timerStatus_;
    QTimer timerRoll_;
    UnitWatcher unitWatcher_;
    bool reopenPending_ = false;
    QStringList lastRefusals_; // the refusals last written to the device log
    bool lastEquShown_ = false;
    bool averagedThisRecord_ = false;
};

} // namespace lumetrace
