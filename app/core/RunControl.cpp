#include "core/RunControl.h"

#include "acquisition/RecordBuffers.h"
#include "acquisition/RecordProcessing.h"
#include "acquisition/RollMovement.h"
#include "acquisition/SettingsRules.h"
#include "acquisition/UnitStatus.h"
#include "driver/UnitDrv.h"

#include <chrono>

namespace lumetrace {

using namespace acquisition;

namespace {

const QString kCaption = QStringLiteral("Lumetrace");
const QString kFourBlanks = QStringLiteral("    ");

} // namespace

int64_t TickCount() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RunControl::RunControl(ScopeSettings &settings, TFormDrv &drv, AcquisitionView &view, QObject *parent)
    : QObject(parent), settings_(settings), drv_(drv), view_(view) {
    drv_.SetRunControl(this);
    timerStatus_.setInterval(10);
    timerRoll_.setInterval(10);
    connect(&timerStatus_, &QTimer::timeout, this, &RunControl::TimerStatusTimer);
    connect(&timerRoll_, &QTimer::timeout, this, &RunControl::TimerRollTimer);
}

RunControl::~RunControl() {
    drv_.SetRunControl(nullptr);
}

// ---- Run actions ------------------------------------------------------------------------------

void RunControl::Run(RunMode mode) {
    if (Mode() != RunMode::Stopped)
        drv_.StopUnit();
    settings_.SetRunMode(mode);
    if (mode == RunMode::Auto) {
        drv_.StartArg = 1;
        settings_.SetTrigMode(Values().rollActive ? kTrigModeRoll : kTrigModeAuto);
    } else {
        settings_.SetTrigMode(kTrigModeNormal);
    }
    Flags().modeDirty = Flags().restartPending = Flags().aveResetPending = true;
    SetRunControls(true);
    ApplySettings();
}

void RunControl::A_AutoExecute() {
    Run(RunMode::Auto);
}

void RunControl::A_SingleExecute() {
    HasRecord = false;
    Run(RunMode::Single);
    // The screen stays blank until the trigger.
    FillEmpty(records_.View(), kRecordBufferWords);
    RepaintDisplay();
}

void RunControl::A_NormalExecute() {
    Run(RunMode::Normal);
}

void RunControl::A_StopExecute() {
    FftPending = false;
    settings_.SetRunMode(RunMode::Stopped);
    if (DeviceOk)
        drv_.StopUnit();
    SetRunControls(false);
    drv_.StartArg = 0;
    Flags().modeDirty = Flags().restartPending = true;
    FreeAveraging();
    RepaintDisplay();
    keepAwake_.Release();
}

// ---- Upload and restart -------------------------------------------------------------------------

void RunControl::FillModeRecord() {
    const SettingsValues &v = Values();
    drv_.SetVoltDiv(v.vdivIndex[0], v.vdivIndex[1]);
    drv_.SetPositions(v.position[TraceCh1], v.position[TraceCh2]);
    drv_.SetCouplings(v.devCoupling[0], v.devCoupling[1]);
    drv_.SetMemory(v.memSizeIndex, v.sampleIntervalNs);
    drv_.SetBandwidths(v.bandwidth[0], v.bandwidth[1]);
    drv_.SetEquMode(v.equActive);
    drv_.SetRollMode(v.rollActive);
    drv_.SetTrigMode(static_cast<uint32_t>(v.trigMode));
    drv_.SetTrigSource(v.trigSource);
    // The external input has DC trigger coupling only.
    drv_.SetTrigCoupling(v.trigSource == kTrigSourceExt ? 0 : v.trigCupIndex);
    drv_.SetTrigSlope(v.trigSlope);
    drv_.SetTrigLevel(v.trigLevel);
    drv_.SetTrigPosition(v.trigPosition);
    drv_.SetTrigDelay(v.delayOn, v.delayCount);
    // Equivalent time has no pulse-width trigger.
    drv_.SetPulse(v.pulseOn && !v.equActive, v.pulseCond, v.pulseWidthNs);
    if (v.equActive)
        Flags().clearPending = true;
}

void RunControl::ApplySettings() {
    if (!FormReady || !DeviceOk)
        return;
    if (Values().waveFormMode == kWaveFormAverage && !PrepareAveraging())
        return;
    if (Flags().modeDirty) {
        Flags().modeDirty = false;
        FillModeRecord();
        if (!drv_.SendMode()) {
            ReportDeviceError(QStringLiteral("サンプリング動作モード設定"));
            return;
        }
    }
    if (Mode() == RunMode::Stopped)
        return;
    const SettingsValues &v = Values();
    if (Flags().restartPending) {
        Flags().restartPending = false;
        Flags().clearPending = true;
        settings_.Stored().equShowsRealTime = false;
        if (v.equActive)
            EnablePulseControls(false);
        if (v.rollActive) {
            view_.EndTriggerDrags();
            RollPixelCarry = 0;
            FillEmpty(records_.View(), kRecordBufferWords);
            FillEmpty(records_.Scratch(), kRecordBufferWords);
            if (ShowFft)
                view_.ClearFftBuffers();
            Flags().clearPending = false;
            AfterRecord();
            EnableTriggerControls(false);
            EnablePulseControls(false);
            timerRoll_.start();
        } else {
            EnableTriggerControls(true);
        }
        if (!v.equActive && !v.rollActive)
            EnablePulseControls(true);
        if (!drv_.StartUnit()) {
            ReportDeviceError(QStringLiteral("サンプリング開始"));
            return;
        }
    }
    if (v.equActive) {
        view_.ShowExecState(QStringLiteral("Equiv"));
        view_.ShowSamplingTime(kFourBlanks + QStringLiteral("100ps"));
    } else {
        view_.ShowExecState(v.rollActive ? QStringLiteral("Roll") : QStringLiteral("Real"));
    }
    view_.ShowErrorText(QString());
    NewRecord = false;
    keepAwake_.Acquire();
}

void RunControl::SettingsChanged() {
    if (FileLoading)
        return;
    view_.RepositionView();
    if (Mode() != RunMode::Stopped && Flags().restartPending) {
        drv_.StopUnit();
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
        for (RunAction action : {RunAction::Auto, RunAction::Single, RunAction::Normal})
            view_.SetActionEnabled(action, DeviceOk);
        timerRoll_.stop();
        EnableTriggerControls(true);
        EnablePulseControls(true);
    } else {
        view_.SetActionEnabled(RunAction::Stop, true);
        view_.SetActionEnabled(RunAction::Auto, mode != RunMode::Auto);
        view_.SetActionEnabled(RunAction::Single, mode != RunMode::Single);
        view_.SetActionEnabled(RunAction::Normal, mode != RunMode::Normal);
        view_.SetWindowCaption(kCaption);
        UpdateScreenPoints();
    }
    if (Values().rollActive)
        RefreshRollCaptions();
    view_.SetStoppedOnlyControls(!running, drv_.MemoryType == 1);
    if (running)
        timerStatus_.start();
    else
        timerStatus_.stop();
    if (!Values().rollActive)
        RollPixelCarry = 0;
}

void RunControl::RefreshRollCaptions() {
    const RunMode mode = Mode();
    if (Values().rollActive) {
        view_.SetAutoCaption(QStringLiteral("Run"), QStringLiteral("Run"), QStringLiteral("&Run"));
        view_.SetActionEnabled(RunAction::Single, false);
        view_.SetActionEnabled(RunAction::Normal, false);
        view_.SetActionEnabled(RunAction::Auto, DeviceOk && mode == RunMode::Stopped);
    } else {
        view_.SetAutoCaption(QStringLiteral("Auto"), QStringLiteral("Auto Run"), QStringLiteral("&Auto"));
        view_.SetActionEnabled(RunAction::Auto, DeviceOk && mode != RunMode::Auto);
        view_.SetActionEnabled(RunAction::Single, DeviceOk && mode != RunMode::Single);
        view_.SetActionEnabled(RunAction::Normal, DeviceOk && mode != RunMode::Normal);
    }
}

void RunControl::EnableTriggerControls(bool on) {
    if (view_.TriggerControlsEnabled() != on)
        view_.SetTriggerControlsEnabled(on);
}

void RunControl::EnablePulseControls(bool on) {
    if (view_.PulseControlsEnabled() != on)
        view_.SetPulseControlsEnabled(on);
}

// ---- Records ------------------------------------------------------------------------------------

void RunControl::TakeAcquisitionSnapshot() {
    NewRecord = true;
    averagedThisRecord_ = false;
    scaling_.ResetForRecord();
    for (int ch = 0; ch < 2; ++ch) {
        PosAcq[ch] = Values().position[ch];
        VdivAcq[ch] = Values().voltPerDivMv[ch];
    }
}

void RunControl::AfterRecord() {
    const SettingsValues &v = Values();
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
    const bool spanListStale = equShown != lastEquShown_;
    lastEquShown_ = equShown;
    TakeAcquisitionSnapshot();
    if (!FftTopLayer)
        view_.UpdateScrollPage();
    if (spanListStale)
        view_.ChooseFftSpanList();
    if (scaling_.ScreenPoints() != before)
        view_.RepositionView();
    if (v.equActive && v.waveFormMode == kWaveFormAverage &&
        (!equShown ? !averager_.Exists() : averager_.Exists())) {
        Flags().aveResetPending = true;
        PrepareAveraging();
    }
}

void RunControl::RepaintDisplay() {
    if (FileLoading)
        return;
    const SettingsValues &v = Values();
    if (Mode() != RunMode::Stopped && NewRecord && !averagedThisRecord_ &&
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
    const bool busy = averager_.CreationIsSlow(conditions) && Flags().aveResetPending;
    if (busy)
        view_.SetBusyCursor(true);
    const PrepareResult result = averager_.Prepare(conditions, Flags().aveResetPending);
    if (busy)
        view_.SetBusyCursor(false);
    if (result == PrepareResult::MemoryShort) {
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
    view_.BringToFront();
    view_.ShowErrorText(drv_.ErrorText());
    view_.ShowMessage(kCaption,
                      QStringLiteral("[ ") + operation + QStringLiteral("エラー ]\r\n") +
                          QStringLiteral("サンプリングを停止します。"),
                      MessageIcon::Error);
}

// ---- Settings handlers ----------------------------------------------------------------------------

void RunControl::Apply(const SettingsEffect &effect) {
    if (effect.dropRecord)
        HasRecord = false;
    if (effect.clearViewRecord && !FileLoading)
        FillEmpty(records_.View(), kRecordBufferWords);
    if (effect.clearFftBuffers && ShowFft)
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
    if (effect.settingsChanged)
        SettingsChanged();
}

void RunControl::ChangeTimebase(int index) {
    Apply(settings_.ChangeTimebase(index));
    view_.ShowTimeReadouts();
    scaling_.SetPrevious(Values().timebaseIndex, Values().timePerDivNs);
}

void RunControl::ChangeMemSize(int index) {
    SettingsEffect effect = settings_.ChangeMemSize(index);
    timerRoll_.setInterval(Values().memSizeIndex == kMemSize1M ? 100 : 10);
    if (effect.fftResize && !view_.ResizeFft()) {
        A_StopExecute();
        view_.ShowMessage(kCaption, QStringLiteral("FFT演算初期化処理エラー\r\nFFT演算をOFFにしてください。"),
                          MessageIcon::Error);
    }
    // The held record is re-scaled in a single step to the new size.
    const bool settingsChanged = effect.settingsChanged;
    effect.settingsChanged = false;
    effect.updateScreenPoints = false;
    Apply(effect);
    UpdateScreenPoints(true);
    view_.ShowTimeReadouts();
    scaling_.SetPrevious(Values().timebaseIndex, Values().timePerDivNs);
    if (settingsChanged)
        SettingsChanged();
}

void RunControl::ChangeEquivalence(bool checked) {
    if (!StartupDone)
        return;
    const SettingsEffect effect = settings_.ChangeEquivalence(checked);
    view_.ShowEquState(checked ? QStringLiteral("    ON") : QStringLiteral("    OFF"));
    view_.ShowSamplingTime(QString::fromStdString(settings_.SamplingTimeLabel()));
    Apply(effect);
}

void RunControl::ChangeRoll(bool checked) {
    if (!StartupDone)
        return;
    const SettingsEffect effect = settings_.ChangeRoll(checked);
    view_.ShowRollState(checked ? QStringLiteral("    ON") : QStringLiteral("    OFF"));
    Apply(effect);
}

void RunControl::ChangeWaveForm(int mode) {
    Apply(settings_.ChangeWaveForm(mode));
    view_.ShowWaveForm(QString::fromStdString(settings_.WaveFormLabel()));
}

void RunControl::ChangeNumber(int index) {
    Apply(settings_.ChangeNumber(index));
    view_.ShowWaveForm(QString::fromStdString(settings_.WaveFormLabel()));
}

void RunControl::SetUnitMemoryType(uint32_t memoryType) {
    settings_.SetUnitMemoryType(memoryType > 1 ? -1 : static_cast<int>(memoryType));
}

// ---- Time base ------------------------------------------------------------------------------------

void RunControl::UpdateScreenPoints(bool singleStep) {
    const SettingsValues &v = Values();
    scaling_.Update(v.timebaseIndex, v.timePerDivNs, v.recordLength, v.equActive, LayoutReady, singleStep);
    if (!FileLoading && !FftTopLayer)
        view_.UpdateScrollPage();
}

// ---- Timers ---------------------------------------------------------------------------------------

void RunControl::TimerStatusTimer() {
    if (Mode() == RunMode::Stopped || Values().trigMode == kTrigModeRoll) {
        view_.ShowTrigState(QString());
        timerStatus_.stop();
        return;
    }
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
        if (tick - ArmTick > 50)
            view_.ShowTrigState(QStringLiteral("Wait for Trig"));
        break;
    case UnitState::Triggered:
        view_.ShowTrigState(QStringLiteral("Trig'd"));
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
    if (n == 0)
        return;
    drv_.BufferedCount = n;
    records_.RawDelivered(drv_.ReadData(records_.Raw()) ? n : 0);
    HasRecord = true;
    if (ShowFft)
        FftPending = true;
    if (Flags().clearPending) {
        FillEmpty(records_.View(), kRecordBufferWords);
        FillEmpty(records_.Scratch(), kRecordBufferWords);
        if (ShowFft)
            view_.ClearFftBuffers();
        Flags().clearPending = false;
    }
    const bool ground1 = v.couplingSel[0] == kCouplingGnd;
    const bool ground2 = v.couplingSel[1] == kCouplingGnd;
    if (ground1 || ground2)
        ApplyGround(records_.Raw(), n, ground1, GroundCode(v.position[0]), ground2,
                    GroundCode(v.position[1]));
    RollPixelCarry = RollIn(records_.Raw(), records_.View(), n, v.recordLength, scaling_.ScreenPoints(),
                            width, RollPixelCarry);
    TakeAcquisitionSnapshot();
    RepaintDisplay();
}

} // namespace lumetrace
