/*
 * Drives the acquisition cycle: settings go to the unit, sampling starts, and each delivered
 * record is put into the view record, drawn and followed by the next start until something stops
 * the run. Pending work travels in coupling flags: modeDirty makes ApplySettings upload,
 * restartPending makes it start the unit, clearPending empties the view before new data enters it.
 * Triggered sampling arrives through DataReady and TakeRecord, roll data through TimerRollTimer. A
 * failed upload, start or status read ends in ReportDeviceError, which stops the run and leaves
 * the unit to be reopened by the next ApplySettings.
 */
#include "core/RunControl.h"

#include "acquisition/ModeRecordFill.h"
#include "acquisition/RecordBuffers.h"
#include "acquisition/RecordProcessing.h"
#include "acquisition/RollMovement.h"
#include "acquisition/SettingsRules.h"
#include "acquisition/UnitStatus.h"
#include "driver/UnitDrv.h"

#include <algorithm>

namespace lumetrace {

using namespace acquisition;

namespace {

const QString kCaption = QStringLiteral("Lumetrace");
const QString kFourBlanks = QStringLiteral("    ");

} // namespace

RunControl::RunControl(ScopeSettings &settings, TFormDrv &drv, AcquisitionView &view, QObject *parent)
    : QObject(parent), settings_(settings), drv_(drv), view_(view) {
    connect(&drv_, &TFormDrv::DataReady, this, &RunControl::DataReady);
    connect(&drv_, &TFormDrv::AcqFailure, this, &RunControl::AcqFailure);
    connect(&unitWatcher_, &UnitWatcher::UnitMayHaveAppeared, this, &RunControl::UnitMayHaveAppeared);
    // Both timers begin at 10 ms; ChangeMemSize later slows the roll timer for the largest memory
    // size.
    timerStatus_.setInterval(10);
    timerRoll_.setInterval(10);
    connect(&timerStatus_, &QTimer::timeout, this, &RunControl::TimerStatusTimer);
    connect(&timerRoll_, &QTimer::timeout, this, &RunControl::TimerRollTimer);
}

RunControl::~RunControl() = default;

// ---- Life of the main window ------------------------------------------------------------------

void RunControl::BeginStartup() {
    // While FormReady is false ApplySettings returns at once, so nothing is uploaded during
    // start-up although DeviceOk is already true.
    state_.FormReady = false;
    state_.DeviceOk = true;
    state_.HasRecord = false;
    state_.StartupDone = false;
}

// Leaves DeviceOk alone: each caller decides from the returned text what a failure means for its
// own state.
QString RunControl::OpenUnit() {
    QString failure;
    if (!drv_.OpenUnit()) {
        failure = QStringLiteral("使用可能なデバイスがありません。\r\n[ ") + drv_.ErrorText() +
                  QStringLiteral(" ]");
        // The message stays the system's; the device log says why each entry was refused. A
        // watch that looks again and again logs a reason once, until it changes.
        const QStringList refusals = drv_.SearchLog();
        if (refusals != lastRefusals_)
            for (const QString &line : refusals)
                view_.LogDevice(line);
        lastRefusals_ = refusals;
    } else if (!drv_.ReadMemSize()) {
        failure = QStringLiteral("実装メモリサイズが不正です。");
        drv_.CloseUnit();
    }
    SetUnitMemoryType(drv_.MemoryType);
    return failure;
}

void RunControl::WatchForUnit() {
    unitWatcher_.Start();
}

void RunControl::UnitMayHaveAppeared() {
    // A notification can come after a unit is already in use or while the window is not ready;
    // either ends the watch instead of opening anything.
    if (state_.DeviceOk || !state_.FormReady) {
        unitWatcher_.Stop();
        return;
    }
    // Set anew for each attempt, so the search is not tied to the number DeviceNo held before.
    drv_.DeviceNo = VRT4700_ANY_UNIT;
    if (!OpenUnit().isEmpty()) {
        unitWatcher_.TryAgainLater();
        return;
    }
    unitWatcher_.Stop();
    // Must precede the calls below: SetRunControls enables the run actions from DeviceOk, and
    // ApplySettings returns without it.
    state_.DeviceOk = true;
    UnitTakenIntoUse(QStringLiteral("unit %1 opened"));
    // Before the first layout the upload is left pending: UnitTakenIntoUse has raised modeDirty,
    // so a later ApplySettings sends it.
    if (state_.LayoutReady) {
        SetRunControls(false);
        ApplySettings();
    }
}

bool RunControl::ReopenUnit() {
    drv_.CloseUnit();
    const QString failure = OpenUnit();
    if (!failure.isEmpty()) {
        // Cleared before A_StopExecute, which then skips StopUnit on the closed slot and leaves
        // the run actions disabled.
        state_.DeviceOk = false;
        A_StopExecute();
        // The message's line break becomes a space, so the log entry stays on one line.
        view_.LogDevice(QStringLiteral("no unit: ") +
                        QString(failure).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        view_.ShowMessage(kCaption, failure, MessageIcon::Error);
        // reopenPending_ is still set here, but ApplySettings now stops at DeviceOk before
        // reaching it. When the watch opens a unit, UnitTakenIntoUse clears it.
        WatchForUnit();
        return false;
    }
    UnitTakenIntoUse(QStringLiteral("unit %1 opened again"));
    return true;
}

// A unit just opened knows nothing of the settings: the next upload sends them, and the
// controls show what its memory size allows.
void RunControl::UnitTakenIntoUse(const QString &logLine) {
    // Left set, this would make the next ApplySettings close the unit that was just opened.
    reopenPending_ = false;
    view_.LogDevice(logLine.arg(drv_.DeviceNo));
    view_.ShowSettings();
    Flags().modeDirty = true;
}

void RunControl::SetDeviceOk(bool ok) {
    state_.DeviceOk = ok;
}

void RunControl::FinishStartup() {
    state_.StartupDone = true;
}

void RunControl::SetFormReady(bool ready) {
    state_.FormReady = ready;
}

void RunControl::SetLayoutReady() {
    state_.LayoutReady = true;
}

// ---- Run actions ------------------------------------------------------------------------------

void RunControl::Run(RunMode mode) {
    // Going straight from one running mode to another, such as Auto to Normal, stops the unit
    // before its run mode and trigger mode change.
    if (Mode() != RunMode::Stopped)
        drv_.StopUnit();
    settings_.SetRunMode(mode);
    if (mode == RunMode::Auto) {
        // Auto starts with StartArg 1. The status timer then sets it to 0 after a record taken
        // without a trigger, and back to 1 after a trigger in auto trigger mode.
        drv_.StartArg = 1;
        settings_.SetTrigMode(Values().rollActive ? kTrigModeRoll : kTrigModeAuto);
    } else {
        settings_.SetTrigMode(kTrigModeNormal);
    }
    // The first flag gets the new trigger mode uploaded, the second gets the unit started, and the
    // third asks PrepareAveraging for a fresh average.
    Flags().modeDirty = Flags().restartPending = Flags().aveResetPending = true;
    // The controls switch to running before the upload, because a failed upload ends in
    // A_StopExecute and its stopped state has to be the last one set.
    SetRunControls(true);
    ApplySettings();
}

void RunControl::A_AutoExecute() {
    Run(RunMode::Auto);
}

void RunControl::A_SingleExecute() {
    state_.HasRecord = false;
    Run(RunMode::Single);
    // The screen stays blank until the trigger.
    FillEmpty(records_.View(), kRecordBufferWords);
    // A successful ApplySettings has left NewRecord false, so this redraw cannot fold the blank
    // view into an average.
    RepaintDisplay();
}

void RunControl::A_NormalExecute() {
    Run(RunMode::Normal);
}

void RunControl::A_StopExecute() {
    // The spectrum worker ends before the unit stops delivering into the record it reads.
    view_.StopFftWorker();
    // Set before the unit is told to stop: from here on DataReady and AcqFailure return without
    // acting on a late notification.
    settings_.SetRunMode(RunMode::Stopped);
    if (state_.DeviceOk)
        drv_.StopUnit();
    SetRunControls(false);
    drv_.StartArg = 0;
    // A settings change while stopped uploads and clears modeDirty but leaves restartPending
    // raised, so the next run still gets its start.
    Flags().modeDirty = Flags().restartPending = true;
    FreeAveraging();
    RepaintDisplay();
    keepAwake_.Release();
}

// ---- Upload and restart -------------------------------------------------------------------------

void RunControl::ApplySettings() {
    // An early return here leaves the flags raised, so the changes wait for a later call instead
    // of being lost.
    if (!state_.FormReady || !state_.DeviceOk)
        return;
    // Comes before the upload because a reopened unit raises modeDirty, which sends the whole mode
    // within this same call.
    if (reopenPending_ && !ReopenUnit())
        return;
    // A false result means PrepareAveraging has already stopped the run and told the user.
    if (Values().waveFormMode == kWaveFormAverage && !PrepareAveraging())
        return;
    if (Flags().modeDirty) {
        // Cleared before sending; if SendMode fails, ReportDeviceError goes through A_StopExecute,
        // which raises it again.
        Flags().modeDirty = false;
        // A new mode starts a new equivalent-time accumulation.
        if (Values().equActive)
            Flags().clearPending = true;
        if (!drv_.SendMode(FillModeRecord(settings_))) {
            ReportDeviceError(QStringLiteral("サンプリング動作モード設定"));
            return;
        }
    }
    // While stopped, the mode is uploaded and nothing more: no start, no change to the display
    // state.
    if (Mode() == RunMode::Stopped)
        return;
    const SettingsValues &v = Values();
    if (Flags().restartPending) {
        // The spectrum worker reads the view record: it ends before the record starts anew.
        view_.StopFftWorker();
        Flags().restartPending = false;
        // Outside roll mode the emptying waits for TakeRecord, so the last picture stays on screen
        // until the first new record arrives.
        Flags().clearPending = true;
        settings_.Stored().equShowsRealTime = false;
        if (v.equActive)
            EnablePulseControls(false);
        if (v.rollActive) {
            view_.EndTriggerDrags();
            // Roll cannot wait for a whole new record to replace the old picture: it shifts data
            // in piece by piece, so both buffers are emptied now and the deferred clear is
            // withdrawn.
            state_.RollPixelCarry = 0;
            FillEmpty(records_.View(), kRecordBufferWords);
            FillEmpty(records_.Scratch(), kRecordBufferWords);
            if (Values().showFft)
                view_.ClearFftBuffers();
            Flags().clearPending = false;
            // Runs without a record to set the points per screen that the first roll tick computes
            // with, and the readouts. The NewRecord it sets is taken back at the end of this
            // function.
            AfterRecord();
            EnableTriggerControls(false);
            EnablePulseControls(false);
            // Started ahead of the unit; if StartUnit fails, A_StopExecute stops this timer again
            // through SetRunControls.
            timerRoll_.start();
        } else {
            EnableTriggerControls(true);
        }
        if (!v.equActive && !v.rollActive)
            EnablePulseControls(true);
        // The unit starts once buffers, controls and scaling are ready, since its first delivery
        // can follow at any time.
        if (!drv_.StartUnit()) {
            ReportDeviceError(QStringLiteral("サンプリング開始"));
            return;
        }
        // Reached only after a successful start, so a failed one leaves the spectrum worker
        // stopped.
        view_.StartFftWorker();
    }
    if (v.equActive) {
        view_.ShowExecState(QStringLiteral("Equiv"));
        view_.ShowSamplingTime(kFourBlanks + QStringLiteral("100ps"));
    } else {
        view_.ShowExecState(v.rollActive ? QStringLiteral("Roll") : QStringLiteral("Real"));
    }
    view_.ShowErrorText(QString());
    state_.NewRecord = false;
    // Runs on each upload during a run, not just the first; Acquire ignores the repeats until
    // A_StopExecute releases it.
    keepAwake_.Acquire();
}

void RunControl::SettingsChanged() {
    if (state_.FileLoading)
        return;
    view_.RealignView();
    // Just the changes that raised restartPending interrupt the unit; others are uploaded while it
    // keeps sampling.
    if (Mode() != RunMode::Stopped && Flags().restartPending) {
        drv_.StopUnit();
        // The status timer stops itself once a record's trigger outcome is known, so a restart has
        // to set it going again.
        timerStatus_.start();
    }
    ApplySettings();
    RepaintDisplay();
}

// ---- Controls -----------------------------------------------------------------------------------

void RunControl::SetRunControls(bool running) {
    const RunMode mode = Mode();
    view_.ShowTrigState(QString());
    if (!running) {
        view_.ShowExecState(QStringLiteral("Stop"));
        view_.SetActionEnabled(RunAction::Stop, false);
        // All three depend on a unit being open; in roll mode RefreshRollCaptions narrows the
        // choice further down.
        for (RunAction action : {RunAction::Auto, RunAction::Single, RunAction::Normal})
            view_.SetActionEnabled(action, state_.DeviceOk);
        timerRoll_.stop();
        EnableTriggerControls(true);
        EnablePulseControls(true);
    } else {
        view_.SetActionEnabled(RunAction::Stop, true);
        // The action of the mode already running is disabled, while the other two stay available
        // for switching directly.
        view_.SetActionEnabled(RunAction::Auto, mode != RunMode::Auto);
        view_.SetActionEnabled(RunAction::Single, mode != RunMode::Single);
        view_.SetActionEnabled(RunAction::Normal, mode != RunMode::Normal);
        view_.SetWindowCaption(kCaption);
        state_.KeepShift = false;
        UpdateScreenPoints();
    }
    // Has to follow the enabling above, because in roll mode it disables Single and Normal again.
    if (Values().rollActive)
        RefreshRollCaptions();
    view_.SetStoppedOnlyControls(!running, drv_.MemoryType == 1);
    if (running)
        timerStatus_.start();
    else
        timerStatus_.stop();
    if (!Values().rollActive)
        state_.RollPixelCarry = 0;
}

void RunControl::RefreshRollCaptions() {
    const RunMode mode = Mode();
    if (Values().rollActive) {
        // Roll has a single way to run, so the Auto action is relabelled and the other two are
        // disabled; Run then selects the roll trigger mode when it is used.
        view_.SetAutoCaption(QStringLiteral("Run"), QStringLiteral("Run"), QStringLiteral("&Run"));
        view_.SetActionEnabled(RunAction::Single, false);
        view_.SetActionEnabled(RunAction::Normal, false);
        view_.SetActionEnabled(RunAction::Auto, state_.DeviceOk && mode == RunMode::Stopped);
    } else {
        view_.SetAutoCaption(QStringLiteral("Auto"), QStringLiteral("Auto Run"), QStringLiteral("&Auto"));
        view_.SetActionEnabled(RunAction::Auto, state_.DeviceOk && mode != RunMode::Auto);
        view_.SetActionEnabled(RunAction::Single, state_.DeviceOk && mode != RunMode::Single);
        view_.SetActionEnabled(RunAction::Normal, state_.DeviceOk && mode != RunMode::Normal);
    }
}

void RunControl::EnableTriggerControls(bool on) {
    // The view is told only of real changes, so the repeated calls from restarts and stops do not
    // touch controls already in the wanted state.
    if (view_.TriggerControlsEnabled() != on)
        view_.SetTriggerControlsEnabled(on);
}

void RunControl::EnablePulseControls(bool on) {
    if (view_.PulseControlsEnabled() != on)
        view_.SetPulseControlsEnabled(on);
}

// ---- Records ------------------------------------------------------------------------------------

void RunControl::DataReady() {
    // Roll mode takes its data by its timer.
    if (Mode() == RunMode::Stopped || Values().rollActive)
        return;
    const FetchResult result = drv_.FetchRecord(static_cast<uint32_t>(RecordLength()), records_.Raw());
    switch (result) {
    case FetchResult::Taken:
    case FetchResult::TakenEmpty: // taken all the same: the stopped unit waits for its next start
        records_.RawDelivered(result == FetchResult::Taken ? RecordLength() : 0);
        TakeRecord(drv_.UnitStatus);
        break;
    case FetchResult::Incomplete:
        // Nothing is booked and no new start is issued, so the screen keeps its last picture.
        break;
    case FetchResult::StatusFailed:
        // A unit that cannot tell its status cannot deliver the record either; waiting for the
        // next notification would leave the last picture standing with a stale trigger panel.
        ReportDeviceError(QStringLiteral("ステータス取得"));
        break;
    }
}

void RunControl::AcqFailure() {
    // A failure reported after the run has stopped is ignored, so a stop does not bring up an
    // error message.
    if (Mode() != RunMode::Stopped)
        ReportDeviceError(QStringLiteral("データ取得"));
}

void RunControl::TakeRecord(int32_t unitStatus) {
    SettingsValues &values = settings_.Stored();
    CouplingFlags &flags = Flags();
    const int recordLength = RecordLength();
    uint32_t *view = records_.View();
    // Carries out the clear that a restart or a new equivalent-time mode asked for. The count
    // restarts with it, so Single counts from the first record after the clear.
    if (flags.clearPending) {
        state_.RecordCount = 0;
        FillEmpty(view, kRecordBufferWords);
        records_.Equ().Clear();
        flags.clearPending = false;
    }
    // The ground substitution of a grounded channel is made as the record is written to the view.
    GroundCodes ground;
    ground.ch1Grounded = values.couplingSel[0] == kCouplingGnd;
    ground.g1 = GroundCode(values.position[0]);
    ground.ch2Grounded = values.couplingSel[1] == kCouplingGnd;
    ground.g2 = GroundCode(values.position[1]);
    if (!values.equActive || IsAutoStatus(unitStatus)) {
        // A real-time record, or an untriggered one that cannot be placed on the 100 ps grid.
        CopyRealTimeRecord(records_.Raw(), view, recordLength, ground);
        if (values.equActive)
            values.equShowsRealTime = true;
    } else {
        // The first triggered record after an untriggered one finds a real-time picture in the
        // view. It cannot be merged with, so the view and the accumulation start empty.
        if (values.equShowsRealTime) {
            FillEmpty(view, kRecordBufferWords);
            records_.Equ().Clear();
            values.equShowsRealTime = false;
        }
        // The phase places the record between two real samples and is limited to 0..99 in the
        // merge, so a reading of 130 counts as 99. A record dropped here does not count towards
        // the 200 that Single needs.
        if (!drv_.ReadEquPhase()) {
            // Without its phase the record has no place on the 100 ps grid: it is dropped.
            StartNextRecord();
            return;
        }
        // Merges into EquRecord and writes its gap-filled view, refilling only what the record
        // changed since the previous one.
        records_.Equ().Merge(records_.Raw(), values.trigPosition, recordLength,
                             static_cast<int>(std::min<uint32_t>(drv_.EquPhase, 99)), view, ground);
    }
    state_.HasRecord = true;
    if (Values().showFft)
        view_.SpectrumPending();
    // Must come before the redraw: it sets NewRecord and clears averagedThisRecord_, without which
    // RepaintDisplay would not fold this record into the average.
    AfterRecord();
    view_.RealignView();
    RepaintDisplay();
    // Counted before the Single check below, so that the check includes the record just drawn.
    ++state_.RecordCount;

    // AfterRecord stops sampling when the average of equivalent time does not fit into memory.
    if (Mode() == RunMode::Stopped)
        return;
    // By now the redraw has folded the last record into the average, which A_StopExecute then
    // frees.
    if (Mode() == RunMode::Single && SingleIsComplete()) {
        A_StopExecute();
        return;
    }
    StartNextRecord();
}

void RunControl::StartNextRecord() {
    // The status timer went quiet after the previous record's trigger, so each successful start
    // has to wake it for the next one.
    if (!drv_.StartUnit())
        ReportDeviceError(QStringLiteral("サンプリング開始"));
    else
        timerStatus_.start();
}

// Single takes one record in Sample mode, the records of one average or envelope (512 for an
// endless one), and 200 records of equivalent time.
bool RunControl::SingleIsComplete() const {
    const SettingsValues &v = Values();
    const int count = state_.RecordCount;
    // Tested first, so equivalent time takes 200 records even when an average or envelope is
    // chosen.
    if (v.equActive)
        return count == 200;
    if (v.waveFormMode == kWaveFormSample)
        return true;
    // With acqCount 16 the sixteenth record ends the run; with -1 the 512th does. Equality is
    // enough because the count grows by one and is checked after each record.
    return count == v.acqCount || (v.acqCount == -1 && count == 512);
}

void RunControl::TakeAcquisitionSnapshot() {
    state_.NewRecord = true;
    // Opens the one chance RepaintDisplay has to fold this record into the average.
    averagedThisRecord_ = false;
    scaling_.ResetForRecord();
    for (int ch = 0; ch < 2; ++ch) {
        state_.PosAcq[ch] = Values().position[ch];
        state_.VdivAcq[ch] = Values().voltPerDivMv[ch];
    }
}

void RunControl::AfterRecord() {
    const SettingsValues &v = Values();
    // Equivalent time can be switched on while an untriggered real-time record is shown; scaling
    // and readouts follow what is shown, not the switch.
    const bool equShown = v.equActive && !v.equShowsRealTime;
    const int before = scaling_.ScreenPoints();
    if (!equShown) {
        scaling_.SetScreenPoints(settings_.RealScreenPoints());
        view_.ShowSamplingTime(kFourBlanks + QString::fromStdString(v.sampleIntervalText));
        if (Mode() != RunMode::Stopped)
            view_.ShowExecState(QStringLiteral("Real"));
    } else {
        scaling_.SetScreenPoints(settings_.EquScreenPoints());
        view_.ShowSamplingTime(kFourBlanks + QStringLiteral("100ps"));
        if (Mode() != RunMode::Stopped)
            view_.ShowExecState(QStringLiteral("Equiv"));
    }
    // The span list is rebuilt only when the display changes between real-time and equivalent-time
    // records, so it is left alone during a steady run.
    const bool spanListStale = equShown != lastEquShown_;
    lastEquShown_ = equShown;
    TakeAcquisitionSnapshot();
    if (!state_.FftTopLayer)
        view_.UpdateScrollPage();
    if (spanListStale)
        view_.ChooseFftSpanList();
    // A different number of points per screen moves the record under the view, so the alignment is
    // worked out again.
    if (scaling_.ScreenPoints() != before)
        view_.RealignView();
    // In equivalent time an averager should exist just while a real-time record is shown. If one
    // is missing then, or still there once a merged record is shown, PrepareAveraging runs again.
    // A memory shortage stops the run, which TakeRecord notices from the mode.
    if (v.equActive && v.waveFormMode == kWaveFormAverage &&
        (!equShown ? !averager_.Exists() : averager_.Exists())) {
        Flags().aveResetPending = true;
        PrepareAveraging();
    }
}

void RunControl::RepaintDisplay() {
    if (state_.FileLoading)
        return;
    const SettingsValues &v = Values();
    // Merged equivalent-time records and roll data are left out: both grow the view piece by
    // piece, so a redraw there does not show one complete new record to average.
    if (Mode() != RunMode::Stopped && state_.NewRecord && !averagedThisRecord_ &&
        v.waveFormMode == kWaveFormAverage && !v.rollActive && (!v.equActive || v.equShowsRealTime) &&
        averager_.Exists()) {
        // Each record is folded into the average once, however often the screen is redrawn.
        averager_.Step(records_.View(), v.recordLength);
        averagedThisRecord_ = true;
    }
    view_.RepaintDisplay();
}

bool RunControl::PrepareAveraging() {
    const SettingsValues &v = Values();
    AveragingConditions conditions;
    conditions.sampling = Mode() != RunMode::Stopped;
    conditions.average = v.waveFormMode == kWaveFormAverage;
    conditions.equShowingEquRecord = v.equActive && !v.equShowsRealTime;
    conditions.roll = v.rollActive;
    conditions.recordLength = v.recordLength;
    conditions.acqCount = v.acqCount;
    // The busy cursor needs both a slow creation and a requested reset, so routine calls on each
    // upload do not flash it.
    const bool busy = averager_.CreationIsSlow(conditions) && Flags().aveResetPending;
    if (busy)
        view_.SetBusyCursor(true);
    const PrepareResult result = averager_.Prepare(conditions, Flags().aveResetPending);
    if (busy)
        view_.SetBusyCursor(false);
    if (result == PrepareResult::MemoryShort) {
        // Sampling ends before the message appears, so no further record arrives while the user
        // reads it.
        A_StopExecute();
        view_.ShowMessage(kCaption, QString::fromUtf8(kAveragingErrorText), MessageIcon::Error);
        return false;
    }
    return true;
}

void RunControl::FreeAveraging() {
    if (!averager_.Exists())
        return;
    const SettingsValues &v = Values();
    // Freeing counts as slow for large averages: 100000 points times 512 records is 51.2 million
    // points, and 1000000 times 64 is 64 million. An endless average, with acqCount -1, shows no
    // busy cursor.
    const bool busy =
        (v.recordLength == 100000 && v.acqCount == 512) || (v.recordLength == 1000000 && v.acqCount >= 64);
    if (busy)
        view_.SetBusyCursor(true);
    averager_.Free();
    if (busy)
        view_.SetBusyCursor(false);
}

void RunControl::ReportDeviceError(const QString &operation) {
    A_StopExecute();
    // Only marks the unit; closing and opening wait for the next ApplySettings, for example when
    // the user starts a run again.
    reopenPending_ = true;
    view_.BringToFront();
    view_.ShowErrorText(drv_.ErrorText());
    view_.ShowMessage(kCaption,
                      QStringLiteral("[ ") + operation + QStringLiteral("エラー ]\r\n") +
                          QStringLiteral("サンプリングを停止します。"),
                      MessageIcon::Error);
}

// ---- Settings handlers ----------------------------------------------------------------------------

void RunControl::Apply(const SettingsEffect &effect) {
    // The steps run in this fixed order whatever the handler combined: records and timers first,
    // then averaging and scaling, then readouts.
    if (effect.dropRecord)
        state_.HasRecord = false;
    if (effect.clearViewRecord && !state_.FileLoading)
        FillEmpty(records_.View(), kRecordBufferWords);
    if (effect.clearFftBuffers && Values().showFft)
        view_.ClearFftBuffers();
    if (effect.stopStatusTimer)
        timerStatus_.stop();
    if (effect.stopRollTimer)
        timerRoll_.stop();
    if (effect.rollCaptions)
        RefreshRollCaptions();
    if (effect.fftSpanList)
        view_.ChooseFftSpanList();
    if (effect.prepareAveraging)
        PrepareAveraging();
    if (effect.updateScreenPoints)
        UpdateScreenPoints();
    if (effect.trigLevelReadout)
        view_.ShowTrigLevel();
    if (effect.trigPositionReadout)
        view_.ShowTrigPosition();
    // Last on purpose: it may restart the unit, and it redraws, so everything above must already
    // match the new settings.
    if (effect.settingsChanged)
        SettingsChanged();
}

void RunControl::ChangeTimebase(int index) {
    // Cleared before Apply, whose redraw would otherwise keep the old shift.
    state_.KeepShift = false;
    Apply(settings_.ChangeTimebase(index));
    view_.ShowSamplingTime(QString::fromStdString(settings_.SamplingTimeLabel()));
    view_.ShowTimeReadouts();
    // Stored after Apply, because the screen-points update inside it still has to work from the
    // time base before the change.
    scaling_.SetPrevious(Values().timebaseIndex, Values().timePerDivNs);
}

void RunControl::ChangeMemSize(int index) {
    state_.KeepShift = false; // the change runs the time/div change
    SettingsEffect effect = settings_.ChangeMemSize(index);
    // The largest memory size is polled ten times a second instead of a hundred, so each tick has
    // more points to move in.
    timerRoll_.setInterval(Values().memSizeIndex == kMemSize1M ? 100 : 10);
    // A failed resize stops the run but does not abandon the change: the new memory size is still
    // applied below.
    if (effect.fftResize && !view_.ResizeFft()) {
        A_StopExecute();
        view_.ShowMessage(kCaption, QStringLiteral("FFT演算初期化処理エラー\r\nFFT演算をOFFにしてください。"),
                          MessageIcon::Error);
    }
    // The held record is re-scaled in a single step to the new size.
    const bool settingsChanged = effect.settingsChanged;
    // Both steps are taken out of the effect and done below in a set order: first the single-step
    // rescale, then the new record length for the view, and finally the upload and redraw.
    effect.settingsChanged = false;
    effect.updateScreenPoints = false;
    Apply(effect);
    UpdateScreenPoints(true);
    view_.ShowSamplingTime(QString::fromStdString(settings_.SamplingTimeLabel()));
    view_.ShowTimeReadouts();
    scaling_.SetPrevious(Values().timebaseIndex, Values().timePerDivNs);
    view_.RecordLengthChanged();
    if (settingsChanged)
        SettingsChanged();
}

void RunControl::ChangeEquivalence(bool checked) {
    // Ignored during start-up, so setting the control from code does not act as a user's choice.
    if (!state_.StartupDone)
        return;
    const SettingsEffect effect = settings_.ChangeEquivalence(checked);
    view_.ShowEquState(checked ? QStringLiteral("    ON") : QStringLiteral("    OFF"));
    // Shown before Apply, since an upload during a run writes its own sampling time and must have
    // the last word.
    view_.ShowSamplingTime(QString::fromStdString(settings_.SamplingTimeLabel()));
    Apply(effect);
}

void RunControl::ChangeRoll(bool checked) {
    if (!state_.StartupDone)
        return;
    const SettingsEffect effect = settings_.ChangeRoll(checked);
    view_.ShowRollState(checked ? QStringLiteral("    ON") : QStringLiteral("    OFF"));
    Apply(effect);
}

void RunControl::ChangeWaveForm(int mode) {
    // Works during start-up as well, unlike the equivalent-time and roll handlers; the upload it
    // leads to waits for FormReady.
    Apply(settings_.ChangeWaveForm(mode));
    view_.ShowWaveForm(QString::fromStdString(settings_.WaveFormLabel()));
}

void RunControl::ChangeNumber(int index) {
    Apply(settings_.ChangeNumber(index));
    view_.ShowWaveForm(QString::fromStdString(settings_.WaveFormLabel()));
}

void RunControl::SetMemoryProbe(Averager::MemoryProbe probe) {
    // Replaces the whole averager, so an average in progress is lost along with the old one.
    averager_ = Averager(std::move(probe));
}

void RunControl::SetUnitMemoryType(uint32_t memoryType) {
    // Types 0 and 1 pass through; a larger value, such as 2, becomes -1.
    settings_.SetUnitMemoryType(memoryType > 1 ? -1 : static_cast<int>(memoryType));
}

// ---- Time base ------------------------------------------------------------------------------------

void RunControl::UpdateScreenPoints(bool singleStep) {
    const SettingsValues &v = Values();
    scaling_.Update(v.timebaseIndex, v.timePerDivNs, v.recordLength, v.equActive, state_.LayoutReady,
                    singleStep);
    // The scroll page is left alone while a file loads or the spectrum is on top, as AfterRecord
    // also does for the spectrum.
    if (!state_.FileLoading && !state_.FftTopLayer)
        view_.UpdateScrollPage();
}

// ---- Timers ---------------------------------------------------------------------------------------

void RunControl::TimerStatusTimer() {
    // Roll has no trigger to wait for, so the timer blanks the panel and ends itself on its first
    // tick.
    if (Mode() == RunMode::Stopped || Values().trigMode == kTrigModeRoll) {
        view_.ShowTrigState(QString());
        timerStatus_.stop();
        return;
    }
    // Read before the status, so the time the device call takes is not counted as waiting for a
    // trigger.
    const int64_t tick = TickCount();
    if (!drv_.ReadStatus()) {
        ReportDeviceError(QStringLiteral("ステータス取得"));
        return;
    }
    switch (StateOfStatus(drv_.UnitStatus)) {
    case UnitState::PreTrigger:
        view_.ShowTrigState(QStringLiteral("PreTrig"));
        break;
    case UnitState::WaitingForTrigger:
        // Short waits leave the panel alone, so fast repetitive triggers don't flicker.
        if (tick - drv_.ArmTick > 50)
            view_.ShowTrigState(QStringLiteral("Wait for Trig"));
        break;
    case UnitState::Triggered:
        view_.ShowTrigState(QStringLiteral("Trig'd"));
        // The outcome is settled for this record, so polling ends here; StartNextRecord resumes
        // it.
        timerStatus_.stop();
        if (Values().trigMode == kTrigModeAuto)
            drv_.StartArg = 1;
        break;
    case UnitState::TakenWithoutTrigger:
        view_.ShowTrigState(QStringLiteral("Auto"));
        timerStatus_.stop();
        drv_.StartArg = 0;
        break;
    default:
        break;
    }
}

void RunControl::TimerRollTimer() {
    const SettingsValues &v = Values();
    if (Mode() == RunMode::Stopped || !v.rollActive) {
        timerRoll_.stop();
        return;
    }
    const int width = view_.WaveAreaWidth();
    if (!drv_.ReadStatus()) {
        ReportDeviceError(QStringLiteral("ステータス取得"));
        return;
    }
    const uint32_t n = RollTakeCount(drv_.BufferedCount, v.recordLength, scaling_.ScreenPoints(), width);
    // Too few points to move the picture yet; they stay with the unit until a later tick.
    if (n == 0)
        return;
    // ReadData takes no count, so the limited number is handed over through BufferedCount
    // beforehand.
    drv_.BufferedCount = n;
    records_.RawDelivered(drv_.ReadData(records_.Raw()) ? n : 0);
    state_.HasRecord = true;
    if (Values().showFft)
        view_.SpectrumPending();
    // The spectrum worker may be copying the view record meanwhile.
    std::unique_lock viewLock(records_.ViewLock());
    // A clear requested during the roll is done here under the lock, before the new points enter,
    // so they survive it.
    if (Flags().clearPending) {
        FillEmpty(records_.View(), kRecordBufferWords);
        FillEmpty(records_.Scratch(), kRecordBufferWords);
        if (Values().showFft)
            view_.ClearFftBuffers();
        Flags().clearPending = false;
    }
    const bool ground1 = v.couplingSel[0] == kCouplingGnd;
    const bool ground2 = v.couplingSel[1] == kCouplingGnd;
    // Grounding is written into the raw points before they roll in, so only the new points change
    // and the older trace keeps what it showed.
    if (ground1 || ground2)
        ApplyGround(records_.Raw(), n, ground1, GroundCode(v.position[0]), ground2,
                    GroundCode(v.position[1]));
    // The carry holds the part of a pixel this move could not show and goes into the next tick, so
    // rounding does not add up to drift.
    state_.RollPixelCarry = RollIn(records_.Raw(), records_.View(), n, v.recordLength,
                                   scaling_.ScreenPoints(), width, state_.RollPixelCarry);
    // Released before drawing, so the spectrum worker does not wait for the whole redraw.
    viewLock.unlock();
    // Only the snapshot is taken, not all of AfterRecord: ApplySettings ran that when the roll
    // started.
    TakeAcquisitionSnapshot();
    RepaintDisplay();
}

} // namespace lumetrace
