// TFormMain: the math trace and the spectrum view. The handlers of the MATHEMATICS group and of
// tab "function 3" (and the menu items that repeat them), the spectrum's preparation for a memory
// size, its span list for the sample interval, and the worker that computes large spectra while
// roll sampling runs at 1 MPoint.
#include "window/UnitMain.h"

#include "analysis/MathChannel.h"
#include "window/ActionList.h"
#include "window/FrontPanel.h"
#include "window/Function3Sheet.h"
#include "window/InfoColumn.h"

#include <QAction>
#include <QMetaObject>

namespace lumetrace {

using namespace acquisition;

namespace {

const QString kCaption = QStringLiteral("Lumetrace");

} // namespace

// ---- Math trace ----------------------------------------------------------------------------------

void TFormMain::ChangeMathShown(bool shown) {
    settings_.Stored().showMath = shown;
    MirrorEnables();
    if (!run_->State().FileLoading)
        SetTraceLayer(TraceMath, TraceCh1, shown, TraceCh2);
    if (!shown && pointer_.MarkerHover()[TraceMath]) {
        const auto &hover = pointer_.MarkerHover();
        if (!hover[TraceCh1] && !hover[TraceCh2])
            ResetPointer(WavePanel::Box::Volt);
    }
    RepaintDisplay();
    ShowMathFftCursors();
}

void TFormMain::ChangeMathScale(int index) {
    SettingsValues &v = settings_.Stored();
    if (index < 0 || index >= static_cast<int>(MathScaleItems.size()))
        return;
    v.mathScaleIndex = index;
    v.voltPerDivMv[TraceMath] = analysis::MathScaleMv(MathScaleItems[static_cast<std::size_t>(index)]);
    RepaintDisplay();
    ShowMathFftCursors();
}

void TFormMain::ChangeMathOperation(Handler handler, int value) {
    SettingsValues &v = settings_.Stored();
    if (handler == Handler::MathOperand1)
        v.mathOperand1 = value;
    else if (handler == Handler::MathOperand2)
        v.mathOperand2 = value;
    else
        v.mathOperator = value;
    ShowMathFftCursors();
    RepaintDisplay();
}

// ---- Spectrum ------------------------------------------------------------------------------------

void TFormMain::ChangeFftShown(bool shown) {
    SettingsValues &v = settings_.Stored();
    v.showFft = shown;
    Actions().A_Fft->setChecked(shown);
    spectrum_.pending = shown;
    if (shown)
        spectrum_.NoteRecordTaken();
    if (!run_->State().FileLoading) {
        SetTraceLayer(TraceFft, TraceCh1, shown, TraceCh2);
        // MATH shares the spectrum's place in the stack.
        state_.traceLayer[TraceMath] = state_.traceLayer[TraceFft];
        if (!v.showCh[0] && !v.showCh[1] && v.showMath)
            SetTraceLayer(TraceMath, TraceCh1, true, TraceCh2);
    }
    const auto &hover = pointer_.MarkerHover();
    if (!shown && hover[TraceFft] && !hover[TraceCh1] && !hover[TraceCh2])
        ResetPointer(WavePanel::Box::Volt);
    if (shown && pointer_.TrigPosHovered())
        ResetPointer(WavePanel::Box::TrigP);
    MirrorEnables();
    RepaintDisplay();
    ShowTimeCursors();
    ShowMathFftCursors();
    if (RollAtOneMeg() && run_->Mode() != RunMode::Stopped) {
        if (shown)
            StartFftWorker();
        else if (StopFftWorker())
            spectrum_.ClearOutput();
    }
}

void TFormMain::ChangeFftVScale(int index) {
    SettingsValues &v = settings_.Stored();
    const TextList list = FftVScaleLists[static_cast<std::size_t>(v.fftVsType)];
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    v.fftVScaleByType[static_cast<std::size_t>(v.fftVsType)] = index;
    v.voltPerDivMv[TraceFft] = analysis::Spectrum::VScaleMv(list[static_cast<std::size_t>(index)]);
    SyncSpectrum();
    RepaintDisplay();
    ShowMathFftCursors();
    RollRefresh();
}

void TFormMain::ChangeFftHScale(int index) {
    SettingsValues &v = settings_.Stored();
    const TextList list = FftSpanItems(v);
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    v.fftHScaleIndex = index;
    spectrum_.ApplySpan(list[static_cast<std::size_t>(index)], renderer_.Geometry().waveAreaWidth,
                        state_.SpectrumOnTop());
    RealignView();
    RepaintDisplay();
    ShowTimeCursors();
    ShowMathFftCursors();
    RollRefresh();
}

void TFormMain::ChangeFftSetting(Handler handler, int value) {
    SettingsValues &v = settings_.Stored();
    switch (handler) {
    case Handler::FftSource:
        v.fftSource = value;
        break;
    case Handler::FftWindow:
        v.fftWindow = value;
        break;
    case Handler::FftVsType: {
        v.fftVsType = value;
        const auto type = static_cast<std::size_t>(value);
        v.position[TraceFft] = v.fftPositionByType[type];
        MirrorSettings();
        ChangeFftVScale(v.fftVScaleByType[type]);
        return;
    }
    default:
        return;
    }
    SyncSpectrum();
    if (v.showFft) {
        spectrum_.pending = true;
        if (fftWorker_.Started())
            fftWorker_.UpdateInput(SpectrumInput());
    }
    ShowMathFftCursors();
    RepaintDisplay();
}

// The span list for the sample interval and memory size; the selected index is kept when the list
// still holds it, else the list's last item is taken.
void TFormMain::ChooseFftSpanList() {
    SettingsValues &v = settings_.Stored();
    const bool equivalent = v.equActive && !v.equShowsRealTime;
    const TextList list = spectrum_.SelectSpanList(v.sampleIntervalNs, equivalent, v.memSizeIndex);
    v.fftHScaleIndex = analysis::Spectrum::SpanIndexInList(v.fftHScaleIndex, list);
    MirrorSettings();
    ChangeFftHScale(v.fftHScaleIndex);
}

bool TFormMain::ResizeFft() {
    StopFftWorker();
    return spectrum_.InitFft(settings_.Values().memSizeIndex, settings_.Values().showFft);
}

void TFormMain::ClearFftBuffers() {
    spectrum_.ClearOutput();
}

void TFormMain::SpectrumPending() {
    if (!settings_.Values().showFft)
        return;
    spectrum_.NoteRecordTaken();
    spectrum_.pending = true;
    // The worker computes from what the record now holds.
    if (fftWorker_.Started())
        fftWorker_.UpdateInput(SpectrumInput());
}

// The spectrum follows the settings of tab "function 3".
void TFormMain::SyncSpectrum() {
    const SettingsValues &v = settings_.Values();
    spectrum_.source = v.fftSource;
    spectrum_.windowCode = v.fftWindow;
    spectrum_.verticalType = v.fftVsType;
}

// What a transform reads: the view record (under its lock, as the roll display writes it), the
// source's snapshot and probe, and whether there is a record.
analysis::Spectrum::ComputeInput TFormMain::SpectrumInput() const {
    const SettingsValues &v = settings_.Values();
    const auto s = static_cast<std::size_t>(v.fftSource == 1 ? 1 : 0);
    analysis::Spectrum::ComputeInput input;
    input.record = std::as_const(*run_).Records().ViewWords();
    input.source = v.fftSource;
    input.window = v.fftWindow;
    input.vdivAcq = run_->State().VdivAcq[s];
    input.posAcq = run_->State().PosAcq[s];
    input.probeFactor = v.probeFactor[s];
    input.hasRecord = run_->State().HasRecord;
    input.recordLock = &std::as_const(*run_).Records().ViewLock();
    return input;
}

bool TFormMain::RollAtOneMeg() const {
    const SettingsValues &v = settings_.Values();
    return v.rollActive && v.memSizeIndex == kMemSize1M;
}

void TFormMain::StartFftWorker() {
    StopFftWorker();
    if (!settings_.Values().showFft || !RollAtOneMeg())
        return;
    analysis::FftWorker::Callbacks callbacks;
    // Reported on the worker's thread: the window thread redraws, or stops sampling and says so.
    callbacks.computed = [this] {
        QMetaObject::invokeMethod(
            this, [this] { RepaintDisplay(); }, Qt::QueuedConnection);
    };
    callbacks.failed = [this] {
        QMetaObject::invokeMethod(
            this, [this] { SpectrumFailed(); }, Qt::QueuedConnection);
    };
    fftWorker_.Start(SpectrumInput(), std::move(callbacks));
}

bool TFormMain::StopFftWorker() {
    const bool existed = fftWorker_.Started();
    fftWorker_.Stop();
    if (existed)
        spectrum_.pending = false;
    return existed;
}

void TFormMain::SpectrumFailed() {
    StopFftWorker();
    run_->A_StopExecute();
    ShowMessage(kCaption, QStringLiteral("FFT演算エラー\r\nFFT演算をOFFにしてください。"),
                MessageIcon::Error);
}

} // namespace lumetrace
