#include "window/UnitMain.h"

#include "window/HelpManual.h"
#include "window/UnitMainParameters.h"

#include "acquisition/RecordBuffers.h"
#include "binding/mld6600fftw.h"
#include "driver/DrvLog.h"
#include "window/ActionList.h"
#include "window/FrontPanel.h"
#include "window/InfoColumn.h"
#include "window/MainMenu.h"
#include "window/Splash.h"
#include "window/WavePanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace lumetrace {

using namespace acquisition;

namespace {

const QString kCaption = QStringLiteral("Lumetrace");
constexpr int kSplashMs = 2000;

} // namespace

TFormMain::TFormMain(QWidget *parent)
    : TFormSub(parent), manualFolder_(QCoreApplication::applicationDirPath()),
      manualOpener_([](const QUrl &url) { return QDesktopServices::openUrl(url); }) {
    setWindowTitle(kCaption);
    setAcceptDrops(true); // a dropped waveform file is opened while sampling is stopped
    renderer_.Layout(display::DefaultGeometry(settings_.Values().recordLength));
    renderer_.SetExtras(&extras_);
    wavePanel_ = new WavePanel(renderer_, centralWidget());
    PlaceWavePanel(wavePanel_);
    Actions().A_Scale->setChecked(state_.showScale);
    Actions().A_Grid->setChecked(state_.showGrid);
    Actions().A_XY->setChecked(state_.xy);
    prmHost_ = std::make_unique<ParameterAccess>(*this);
    prm_ = std::make_unique<TFormPrm>(*prmHost_);
    connect(wavePanel_, &WavePanel::Resized, this, &TFormMain::LayoutWaveArea);
    connect(wavePanel_, &WavePanel::Pointer, this, &TFormMain::OnPointer);
    // The driver window's device log, hidden; Shift+F12 switches between it and this window.
    FormDrv = new FormDrvLog(this);
    connect(FormDrv, &FormDrvLog::ShowMainRequested, this, &TFormMain::BringToFront);
    auto *logKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12), this);
    connect(logKey, &QShortcut::activated, FormDrv, &FormDrvLog::ToggleShown);
    ConnectViewOptions();
    qApp->installEventFilter(this);
    MirrorSettings();
    ShowTraceColors();
}

TFormMain::~TFormMain() {
    qApp->removeEventFilter(this);
}

bool TFormMain::Create() {
    if (!drv_.Initialize()) {
        ShowMessage(kCaption, QStringLiteral("libvrt4700.so のロードに失敗しました。"), MessageIcon::Error);
        return false;
    }
    if (!mld6600fftw::Vrt4700FftLoadLibrary()) {
        ShowMessage(kCaption, QStringLiteral("libvrt4700fft.so のロードに失敗しました。"),
                    MessageIcon::Error);
        drv_.Unload();
        return false;
    }
    TFormSplash splash;
    splash.ShowAndPaint();

    run_ = std::make_unique<RunControl>(settings_, drv_, *this);
    connect(Actions().A_Auto, &QAction::triggered, this, [this] { run_->A_AutoExecute(); });
    connect(Actions().A_Stop, &QAction::triggered, this, [this] { run_->A_StopExecute(); });
    connect(Actions().A_Single, &QAction::triggered, this, [this] { run_->A_SingleExecute(); });
    connect(Actions().A_Normal, &QAction::triggered, this, [this] { run_->A_NormalExecute(); });
    run_->BeginStartup();

    // The splash stays up while the unit settles.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < kSplashMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }

    unitFailure_ = run_->OpenUnit();
    run_->SetDeviceOk(unitFailure_.isEmpty());
    formVer_ = new TFormVer(ReadUnitVersions(drv_, DeviceOk()), this);
    const ParameterLoad stored = prm_->LoadParameters();
    run_->FinishStartup();
    ReplaySettingsHandlers();
    QApplication::processEvents();
    run_->SetFormReady(true);
    splash.close();
    if (!stored.ok)
        ShowMessage(kCaption, stored.message, MessageIcon::Error);
    if (!run_->State().DeviceOk) {
        ShowMessage(kCaption, unitFailure_, MessageIcon::Error);
        run_->WatchForUnit();
    }
    return true;
}

// Every settings handler once, in a fixed order, so that controls, menus, info panels and the
// model agree. Nothing is drawn or sent while the window is not yet ready. The trace buttons'
// states, the math operands and operator, the spectrum's source and window and the time/div index
// are fields of the model itself, so they need no copying first,
// and the help-hint state is M_Hint's, which the hint filter reads whenever a hint is asked for.
// The memory-size handler runs the waveform mode, number and time/div handlers.
void TFormMain::ReplaySettingsHandlers() {
    const SettingsValues &v = settings_.Values();
    for (int ch = 0; ch < 2; ++ch)
        run_->Apply(settings_.ChangeProbe(ch, v.probeIndex[static_cast<std::size_t>(ch)]));
    for (int ch = 0; ch < 2; ++ch)
        run_->Apply(settings_.ChangeCoupling(ch, v.couplingSel[static_cast<std::size_t>(ch)]));
    run_->Apply(settings_.ChangeTrigCoupling(v.trigCupIndex));
    run_->Apply(settings_.ChangeTrigSource(v.trigSource));
    run_->Apply(settings_.ChangeTrigSlope(v.trigSlope));
    run_->ChangeMemSize(v.memSizeIndex);
    run_->Apply(settings_.ChangeDelayOn(v.delayOn));
    run_->Apply(settings_.ChangePulseOn(v.pulseOn));
    run_->Apply(settings_.ChangePulseCondition(v.pulseCond, v.pulseText));
    for (int ch = 0; ch < 2; ++ch)
        run_->Apply(settings_.ChangeBandwidth(ch, v.bandwidth[static_cast<std::size_t>(ch)]));
    ShowCursorPair(true, cursors_.State().showDt);
    ShowCursorPair(false, cursors_.State().showDv);
    run_->ChangeEquivalence(v.equChecked);
    run_->ChangeRoll(v.rollChecked);
    ChangeMathScale(v.mathScaleIndex);
    ChangeMathShown(v.showMath);
    ChangeMathOperation(Handler::MathOperand1, v.mathOperand1);
    ChangeMathOperation(Handler::MathOperand2, v.mathOperand2);
    ChangeMathOperation(Handler::MathOperator, v.mathOperator);
    ChangeFftVScale(v.fftVScaleByType[static_cast<std::size_t>(v.fftVsType)]);
    ChangeFftHScale(v.fftHScaleIndex);
    ChangeFftSetting(Handler::FftSource, v.fftSource);
    ChangeFftSetting(Handler::FftVsType, v.fftVsType);
    ChangeFftSetting(Handler::FftWindow, v.fftWindow);
    ChangeChannelShown(1, v.showCh[1]);
    ChangeChannelShown(0, v.showCh[0]);
    // The spectrum button last: a restored spectrum disables the math controls again.
    ChangeFftShown(v.showFft);
    MirrorSettings();
}

// ---- Settings handlers of the front panel and the menus ---------------------------------------

// View options of the tool bar and the menu: they change the picture, not the settings.
void TFormMain::ConnectViewOptions() {
    connect(Actions().A_Scale, &QAction::triggered, this, [this](bool checked) {
        state_.showScale = checked;
        renderer_.MarkGridDirty();
        RepaintDisplay();
    });
    connect(Actions().A_Grid, &QAction::triggered, this, [this](bool checked) {
        state_.showGrid = checked;
        renderer_.MarkGridDirty();
        RepaintDisplay();
    });
    connect(Actions().A_XY, &QAction::triggered, this, [this](bool checked) {
        state_.xy = checked;
        RepaintDisplay();
    });
    // A_Cur presses or releases both cursor toggles and runs their handlers.
    connect(Actions().A_Cur, &QAction::triggered, this, [this](bool checked) {
        UserChanged({Handler::DtShown, 0, checked ? 1 : 0});
        UserChanged({Handler::DvShown, 0, checked ? 1 : 0});
    });
    // A_Fft sets SpeedButtonFft to its checked state and runs the button's handler.
    connect(Actions().A_Fft, &QAction::triggered, this, [this](bool checked) {
        UserChanged({Handler::FftShown, 0, checked ? 1 : 0});
    });
    formSetup_ =
        new TFormSetup({[this](int kind) { return GetDisplayColor(kind); },
                        [this](int kind, display::ColorRef colour) { SetDisplayColor(kind, colour); }},
                       this);
    connect(Actions().A_Setup, &QAction::triggered, this, [this] { formSetup_->Execute(); });
    connect(Menu().HelpItem(), &QAction::triggered, this, [this] {
        OpenUserManual(manualFolder_, manualOpener_, [this](const QString &caption, const QString &text) {
            ShowMessage(caption, text, MessageIcon::Error);
        });
    });
    connect(Menu().VersionItem(), &QAction::triggered, this, [this] {
        if (formVer_)
            formVer_->Execute();
    });
    connect(Actions().A_Open, &QAction::triggered, this, &TFormMain::A_OpenExecute);
    connect(Actions().A_Save, &QAction::triggered, this, &TFormMain::A_SaveExecute);
    connect(Actions().A_Dtc, &QAction::triggered, this, [this] { SwitchCursor(true); });
    connect(Actions().A_Dvc, &QAction::triggered, this, [this] { SwitchCursor(false); });

    connect(wavePanel_->ScrollBar1(), &QScrollBar::actionTriggered, this,
            [this](int) { ScrollBarScrolled(wavePanel_->ScrollBar1()->sliderPosition()); });
}

void TFormMain::UserChanged(const UserChange &change) {
    // Settings handlers return at once until the stored settings are in place.
    if (!run_ || !run_->State().StartupDone)
        return;
    RunHandler(change);
    // The readouts in volts follow the scale of the trace they measure.
    switch (change.handler) {
    case Handler::VoltDiv:
    case Handler::Probe:
    case Handler::TrigSource:
        ShowTrigLevel();
        ShowVoltCursors();
        break;
    default:
        break;
    }
    MirrorSettings();
    Panel().TakeFocusWhenNone();
}

void TFormMain::RunHandler(const UserChange &change) {
    const int ch = change.channel;
    const int value = change.value;
    const auto arrow = value == kArrowNext ? cursors::Arrow::Next : cursors::Arrow::Previous;
    switch (change.handler) {
    case Handler::VoltDiv:
        return Handle(settings_.ChangeVoltDiv(ch, value));
    case Handler::Probe:
        return Handle(settings_.ChangeProbe(ch, value));
    case Handler::Coupling:
        return Handle(settings_.ChangeCoupling(ch, value));
    case Handler::Bandwidth:
        return Handle(settings_.ChangeBandwidth(ch, value));
    case Handler::ChannelShown:
        return ChangeChannelShown(ch, value != 0);
    case Handler::PositionArrow:
        return StepPosition(ch, arrow);
    case Handler::TrigSource:
        return Handle(settings_.ChangeTrigSource(value));
    case Handler::TrigCoupling:
        return Handle(settings_.ChangeTrigCoupling(value));
    case Handler::TrigSlope:
        return Handle(settings_.ChangeTrigSlope(value));
    case Handler::TrigLevelArrow:
        return StepTrigLevel(arrow);
    case Handler::TrigPositionArrow:
        return StepTrigPosition(arrow);
    case Handler::DelayOn:
        return Handle(settings_.ChangeDelayOn(value != 0));
    case Handler::PulseOn:
        return Handle(settings_.ChangePulseOn(value != 0));
    case Handler::PulseCondition:
        return Handle(settings_.ChangePulseCondition(value, change.text));
    case Handler::DelayEntry:
        return Handle(settings_.ApplyDelayText(change.text));
    case Handler::DelayStep:
        return Handle(settings_.StepDelay(value));
    case Handler::PulseEntry:
        return Handle(settings_.ApplyPulseText(change.text));
    case Handler::PulseStep:
        return Handle(settings_.StepPulse(value));
    case Handler::Timebase:
        return run_->ChangeTimebase(value);
    case Handler::MemSize:
        return run_->ChangeMemSize(value);
    case Handler::Equivalence:
        return run_->ChangeEquivalence(value != 0);
    case Handler::Roll:
        return run_->ChangeRoll(value != 0);
    case Handler::WaveForm:
        return run_->ChangeWaveForm(value);
    case Handler::Number:
        return run_->ChangeNumber(value);
    case Handler::DtShown:
        return ShowCursorPair(true, value != 0);
    case Handler::DvShown:
        return ShowCursorPair(false, value != 0);
    case Handler::DtArrow:
        return StepCursors(true, arrow);
    case Handler::DvArrow:
        return StepCursors(false, arrow);
    case Handler::MathShown:
        return ChangeMathShown(value != 0);
    case Handler::MathScale:
        return ChangeMathScale(value);
    case Handler::MathOperand1:
    case Handler::MathOperand2:
    case Handler::MathOperator:
        return ChangeMathOperation(change.handler, value);
    case Handler::FftShown:
        return ChangeFftShown(value != 0);
    case Handler::FftVScale:
        return ChangeFftVScale(value);
    case Handler::FftHScale:
        return ChangeFftHScale(value);
    case Handler::FftSource:
    case Handler::FftVsType:
    case Handler::FftWindow:
        return ChangeFftSetting(change.handler, value);
    }
}

void TFormMain::Handle(const SettingsEffect &effect) {
    run_->Apply(effect);
    Panel().ShowEffect(effect, settings_.Values());
}

// A trace switched on goes to the top of the stack, one switched off to the bottom; with neither
// channel shown the math trace comes up.
void TFormMain::ChangeChannelShown(int channel, bool shown) {
    settings_.ChangeChannelShown(channel, shown);
    const int other = channel == TraceCh1 ? TraceCh2 : TraceCh1;
    SetTraceLayer(channel, other, shown, cursors::ThirdTrace(state_.showFft));
    const SettingsValues &v = settings_.Values();
    if (!v.showCh[0] && !v.showCh[1])
        SetTraceLayer(TraceMath, TraceCh1, true, TraceCh2);
    RepaintDisplay();
    ShowVoltCursors();
}

void TFormMain::MirrorSettings() {
    Mirror(settings_, enables_);
    MirrorCursors(cursors_.State().showDt, cursors_.State().showDv);
}

void TFormMain::MirrorEnables() {
    TFormSub::MirrorEnables(settings_, enables_);
}

bool TFormMain::HintsShown() const {
    return Menu().HintsOn() && settings_.Values().runMode == RunMode::Stopped;
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // A key goes first to the focused control and, when that ignores it, on to its parents:
        // it is looked at once, on its way to the focused control (or to the window without one).
        QWidget *focus = QApplication::focusWidget();
        const QObject *first = focus ? static_cast<QObject *>(focus) : this;
        if (watched == first && (!focus || focus->window() == this)) {
            auto *widget = static_cast<QWidget *>(watched);
            auto *key = static_cast<QKeyEvent *>(event);
            return event->type() == QEvent::KeyPress ? KeyPressed(widget, key) : KeyReleased(key);
        }
    }
    if (event->type() == QEvent::ToolTip) {
        // Pop-up hints of this window appear only while help hints are on and sampling is stopped.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this && !HintsShown())
            return true;
    }
    return TFormSub::eventFilter(watched, event);
}

// ---- Layout -------------------------------------------------------------------------------------

void TFormMain::LayoutWaveArea() {
    if (run_ && run_->State().FormReady && !snapping_ && !isMaximized() && !isFullScreen()) {
        // The waveform area stays in whole divisions of 10:8: the dimension the user changed
        // more decides the size the window takes.
        const display::Size window{width(), height()};
        const display::Size room = wavePanel_->PanelWaveRoom();
        if (sizeStart_.width == 0)
            sizeStart_ = window;
        const int extraWidth = window.width - room.width;
        const int extraHeight = window.height - room.height;
        LimitWindowSize(extraWidth, extraHeight);
        const display::SnapResult snap =
            display::SnapWindowSize({window, sizeStart_, extraWidth, extraHeight});
        sizeStart_ = snap.window;
        if (snap.window != window) {
            snapping_ = true;
            resize(snap.window.width, snap.window.height);
            snapping_ = false;
        }
    }
    ApplyWavePanelLayout();
    if (run_ && run_->State().FormReady && !run_->State().LayoutReady)
        FirstLayout();
}

// The window never makes the waveform area smaller than 450 x 360 and never grows beyond the largest
// snapped area that fits the screen's work area (less the frame the window manager adds).
void TFormMain::LimitWindowSize(int extraWidth, int extraHeight) {
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QSize frame = frameGeometry().size() - size();
    const QRect work = screen->availableGeometry();
    const display::TrackingSizes limits =
        display::LimitWindowSize({extraWidth,
                                  extraHeight,
                                  {work.width() - frame.width(), work.height() - frame.height()},
                                  x(),
                                  isMaximized()});
    const QSize minimum(limits.minimum.width, limits.minimum.height);
    QSize maximum(limits.maximum.width, limits.maximum.height);
    // A screen too small for the smallest area leaves the window unlimited rather than unusable.
    if (maximum.width() < minimum.width() || maximum.height() < minimum.height())
        maximum = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
    if (maximumSize() != maximum)
        setMaximumSize(maximum);
}

// Lays the waveform panel out in the room it has: the largest area of whole 10:8 divisions that
// fits; height the window could not snap to goes to the two bands.
void TFormMain::ApplyWavePanelLayout() {
    using namespace display;
    const Size room = wavePanel_->PanelWaveRoom();
    const int steps =
        std::max(kDefaultWaveAreaWidth / kWidthStep, std::min((room.width - kBevelAllowance) / kWidthStep,
                                                              (room.height - kBevelAllowance) / kHeightStep));
    const int panelHeight = kBevelAllowance + steps * kHeightStep;
    const Size panelRoom{kBevelAllowance + steps * kWidthStep,
                         std::clamp(room.height, panelHeight, panelHeight + kHeightStep - 1)};
    const WavePanelLayout layout = LayOutWavePanel(panelRoom);
    wavePanel_->SetLayout(layout);
    const ScreenGeometry geometry = ComputeGeometry(layout, settings_.Values().recordLength, 0);
    if (geometry.WaveArea() != renderer_.Geometry().WaveArea() ||
        geometry.trigPosStrip != renderer_.Geometry().trigPosStrip) {
        renderer_.Layout(geometry);
        renderer_.MarkGridDirty();
        UpdateScrollPage();
        RepaintDisplay();
    }
}

void TFormMain::FirstLayout() {
    const SettingsValues &v = settings_.Values();
    scrollUnit_ = 1000000 / v.recordLength;
    display::ResetViewInput input;
    input.recordLength = v.recordLength;
    input.screenPoints = run_->Scaling().ScreenPoints();
    input.trigPosition = v.trigPosition;
    input.scrollUnit = scrollUnit_;
    input.waveAreaWidth = renderer_.Geometry().waveAreaWidth;
    const display::ResetViewResult view = display::ResetView(input);
    state_.viewStart = view.viewStart;
    FillEmpty(run_->Records().View(), kRecordBufferWords);
    settings_.OnFirstLayout();
    run_->SetLayoutReady();
    run_->TakeAcquisitionSnapshot();
    UpdateScrollPage();
    ShowTrigLevel();
    ShowTrigPosition();
    // The readouts of the cursor pairs that start-up restored.
    ShowTimeCursors();
    ShowVoltCursors();
    // The run controls show the stopped state and the first mode record goes out.
    run_->A_StopExecute();
    run_->ApplySettings();
    if (!run_->State().DeviceOk)
        for (RunAction action : {RunAction::Auto, RunAction::Stop, RunAction::Single, RunAction::Normal})
            SetActionEnabled(action, false);
    // The file named on the command line, once the window can show it.
    if (!commandLinePath_.isEmpty())
        QTimer::singleShot(0, this, [this] { OpenPassedFile(std::exchange(commandLinePath_, QString())); });
}

// ---- Scroll bar (time view) ---------------------------------------------------------------------

void TFormMain::UpdateScrollPage() {
    QScrollBar *bar = wavePanel_->ScrollBar1();
    if (state_.SpectrumOnTop()) {
        // The spectrum view: the bar's position stands for the bin at the centre of the view.
        const analysis::SpectrumScrollBar spectrumBar =
            spectrum_.ConfigureScrollBar(renderer_.Geometry().waveAreaWidth);
        const QSignalBlocker block(bar);
        bar->setPageStep(0);
        bar->setSingleStep(spectrumBar.steps.smallChange);
        bar->setPageStep(spectrumBar.pageSize);
        bar->setValue(spectrumBar.position);
        bar->setEnabled(true);
        return;
    }
    const int recordLength = settings_.Values().recordLength;
    const int screenPoints = run_ ? run_->Scaling().ScreenPoints() : recordLength;
    const display::ScrollSteps steps =
        display::TimeScrollSteps(screenPoints, renderer_.Geometry().waveAreaWidth, scrollUnit_);
    const QSignalBlocker block(bar);
    bar->setPageStep(0);
    bar->setSingleStep(steps.smallChange);
    bar->setPageStep(steps.largeChange);
    bar->setValue(state_.viewStart * scrollUnit_);
    bar->setEnabled(recordLength != screenPoints);
}

// The top strip shows the whole record, and the scroll bar moves by whole samples of it.
void TFormMain::RecordLengthChanged() {
    const int recordLength = settings_.Values().recordLength;
    scrollUnit_ = 1000000 / recordLength;
    renderer_.SetStripScales(recordLength, spectrum_.bins);
    UpdateScrollPage();
}

// ---- Close --------------------------------------------------------------------------------------

void TFormMain::closeEvent(QCloseEvent *event) {
    // The device log goes with the main window, so the program ends with it.
    FormDrv->hide();
    if (run_) {
        if (run_->Mode() != RunMode::Stopped)
            run_->A_StopExecute();
        StopFftWorker();
        prm_->SaveParameters();
        run_->SetFormReady(false);
        drv_.CloseUnit();
        mld6600fftw::Vrt4700FftFreeLibrary();
        drv_.Unload();
        run_.reset();
    }
    event->accept();
}

// ---- Drawing ------------------------------------------------------------------------------------

void TFormMain::RepaintDisplay() {
    if (!run_ || !run_->State().LayoutReady)
        return;
    const SettingsValues &v = settings_.Values();
    state_.formReady = run_->State().FormReady;
    state_.layoutReady = run_->State().LayoutReady;
    state_.hasRecord = run_->State().HasRecord;
    // Read through the store's reading side: reading does not count as a change of the record.
    state_.record = std::as_const(*run_).Records().ViewWords();
    state_.recordLength = v.recordLength;
    state_.running = run_->Mode() != RunMode::Stopped;
    state_.rollActive = v.rollActive;
    state_.newRecord = run_->State().NewRecord;
    state_.equivalentTimeRecord = v.equActive && !v.equShowsRealTime;
    state_.waveFormMode = v.waveFormMode;
    for (int ch = 0; ch < 2; ++ch) {
        state_.posAcq[ch] = run_->State().PosAcq[ch];
        state_.vdivAcq[ch] = run_->State().VdivAcq[ch];
    }
    state_.position = v.position;
    state_.voltPerDivMv = v.voltPerDivMv;
    state_.trigLevel = v.trigLevel;
    state_.screenPoints = run_->Scaling().ScreenPoints();
    state_.horzZoom = run_->Scaling().HorzZoom();
    state_.rollPixelCarry = run_->State().RollPixelCarry;
    state_.keepShift = run_->State().KeepShift;
    // While a time/div change is applied to a held record, a trace shift is scaled with the points
    // the record had on screen before.
    state_.heldTimebaseChange = run_->Scaling().TimebaseChanging(v.timePerDivNs);
    state_.prevScreenPoints = run_->Scaling().ScreenPointsBefore();
    state_.trigPosition = v.trigPosition;
    state_.showCh1 = v.showCh[0];
    state_.showCh2 = v.showCh[1];
    state_.showMath = v.showMath;
    state_.showFft = v.showFft;
    state_.math = MathSettings();
    state_.recordGeneration = std::as_const(*run_).Records().ViewGeneration();
    state_.cursors = cursors_.State();
    // Guide lines of the markers being stepped or dragged.
    for (int trace : {TraceCh1, TraceCh2, TraceMath, TraceFft})
        state_.positionMoving[static_cast<std::size_t>(trace)] =
            stepping_.IsStepping(static_cast<cursors::Stepped>(trace)) ||
            pointer_.PosDragging()[static_cast<std::size_t>(trace)];
    state_.trigLevelMoving =
        stepping_.IsStepping(cursors::Stepped::TrigLevel) || pointer_.TrigLevelDragging();
    state_.trigPositionMoving =
        stepping_.IsStepping(cursors::Stepped::TrigPosition) || pointer_.TrigPosDragging();
    // The spectrum is computed while it is drawn, unless the worker computes it.
    SyncSpectrum();
    analysis::FftTraceOptions &fft = extras_.Options();
    fft.sourceGrounded = v.couplingSel[static_cast<std::size_t>(v.fftSource == 1 ? 1 : 0)] == kCouplingGnd;
    fft.computeHere = !(RollAtOneMeg() && state_.running);
    fft.probeFactor = {v.probeFactor[0], v.probeFactor[1]};
    if (renderer_.RepaintDisplay(state_))
        wavePanel_->update();
    if (extras_.TakeFailure())
        QMetaObject::invokeMethod(
            this, [this] { SpectrumFailed(); }, Qt::QueuedConnection);
}

// ---- Display colours ---------------------------------------------------------------------------

void TFormMain::SetDisplayColor(int kind, display::ColorRef colour) {
    renderer_.SetDisplayColor(kind, colour);
    ShowTraceColors();
    RepaintDisplay();
}

void TFormMain::ShowTraceColors() {
    const display::DisplayPalette &palette = renderer_.Palette();
    Panel().SetTraceColor(TraceCh1, QColor::fromRgb(palette.Rgb(display::SlotCh1)));
    Panel().SetTraceColor(TraceCh2, QColor::fromRgb(palette.Rgb(display::SlotCh2)));
    Panel().SetTraceColor(TraceMath, QColor::fromRgb(palette.Rgb(display::SlotMath)));
    Panel().SetTraceColor(TraceFft, QColor::fromRgb(palette.Rgb(display::SlotFft)));
}

display::MathState TFormMain::MathSettings() const {
    const SettingsValues &v = settings_.Values();
    display::MathState math;
    math.operand1 = v.mathOperand1;
    math.operand2 = v.mathOperand2;
    math.op = v.mathOperator;
    for (std::size_t c = 0; c < 2; ++c) {
        math.probeFactor[c] = v.probeFactor[c];
        math.ground[c] = v.couplingSel[c] == kCouplingGnd;
    }
    return math;
}

// ---- What the acquisition core shows -----------------------------------------------------------

void TFormMain::ShowExecState(const QString &text) {
    SetExecText(text);
}
void TFormMain::ShowTrigState(const QString &text) {
    SetTrigText(text);
}
void TFormMain::ShowErrorText(const QString &text) {
    SetErrorText(text);
}
void TFormMain::ShowSamplingTime(const QString &text) {
    Panel().Info().SetSamplingTime(text);
}
void TFormMain::ShowWaveForm(const QString &text) {
    Panel().Info().SetWaveForm(text);
}
void TFormMain::ShowEquState(const QString &text) {
    Panel().Info().SetEquState(text);
}
void TFormMain::ShowRollState(const QString &text) {
    Panel().Info().SetRollState(text);
}
void TFormMain::ShowSettings() {
    MirrorSettings();
}
void TFormMain::LogDevice(const QString &line) {
    FormDrv->AppendLine(line);
}

void TFormMain::SetActionEnabled(RunAction action, bool enabled) {
    Actions().Of(action)->setEnabled(enabled);
}

void TFormMain::SetAutoCaption(const QString &caption, const QString &hint, const QString &menuCaption) {
    Actions().A_Auto->setText(menuCaption);
    Actions().A_Auto->setIconText(caption);
    Actions().A_Auto->setToolTip(hint);
}

void TFormMain::SetStoppedOnlyControls(bool enabled, bool oneMegOffered) {
    enables_.stopped = enabled;
    enables_.oneMegOffered = oneMegOffered;
    MirrorEnables();
    Panel().TakeFocusWhenNone();
}

void TFormMain::SetTriggerControlsEnabled(bool enabled) {
    enables_.trigger = enabled;
    MirrorEnables();
    RepaintDisplay();
}

void TFormMain::SetPulseControlsEnabled(bool enabled) {
    enables_.pulse = enabled;
    MirrorEnables();
}

void TFormMain::SetBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormMain::ShowMessage(const QString &caption, const QString &text, MessageIcon icon) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shownMessages_.append(shown);
    if (quietMessages_)
        return;
    const auto boxIcon = icon == MessageIcon::Error     ? QMessageBox::Critical
                         : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                        : QMessageBox::Information;
    QMessageBox box(boxIcon, caption, shown, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

void TFormMain::BringToFront() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

} // namespace lumetrace
