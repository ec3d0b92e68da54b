/*
 * Brings the main window up and down and passes data between the acquisition core and the
 * renderer. Create loads two libraries, builds run_ and opens the unit; the first resize that
 * finds FormReady set runs FirstLayout, which sets LayoutReady. From then on RepaintDisplay
 * gathers settings and run state into state_ for the renderer, while the Show and Set methods
 * bring the core's reports back to labels and actions. run_ is null before Create has loaded both
 * libraries and again after closeEvent, so the event handlers and RepaintDisplay test it first.
 */
#include "UnitMain.h"

#include "RecordBuffers.h"
#include "ScreenGeometry.h"
#include "mld6600fftw.h"
#include "window/WavePanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>

namespace lumetrace {

using namespace acquisition;

namespace {

const QString kCaption = QStringLiteral("Lumetrace");
constexpr int kSplashMs = 2000;

QLabel *StatusPanel(QStatusBar *bar, int width) {
    auto *panel = new QLabel(bar);
    panel->setMinimumWidth(width);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(panel);
    return panel;
}

} // namespace

TFormMain::TFormMain(QWidget *parent) : TFormSub(parent) {
    setWindowTitle(kCaption);
    // Gives the renderer a geometry before the panel is built on it, so WaveAreaWidth has a value
    // from the start. FirstLayout repeats this with the record length then in force.
    renderer_.Layout(display::DefaultGeometry(settings_.Values().recordLength));
    wavePanel_ = new WavePanel(renderer_, this);
    setCentralWidget(wavePanel_);
    PnlStsExec = StatusPanel(statusBar(), 60);
    PnlStsError = StatusPanel(statusBar(), 240);
    PnlStsTrig = StatusPanel(statusBar(), 100);
    LabelSISmpTm = StatusPanel(statusBar(), 80);
    PnlStsExec->setText(QStringLiteral("Stop"));
}

TFormMain::~TFormMain() = default;

// Only a library that fails to load gives false. A unit that cannot be opened or read clears
// DeviceOk, and the window still comes up with its run actions disabled.
bool TFormMain::Create() {
    if (!drv_.Initialize()) {
        ShowMessage(kCaption, QStringLiteral("libvrt4700.so のロードに失敗しました。"), MessageIcon::Error);
        return false;
    }
    if (!mld6600fftw::Vrt4700FftLoadLibrary()) {
        ShowMessage(kCaption, QStringLiteral("libvrt4700fft.so のロードに失敗しました。"),
                    MessageIcon::Error);
        // Undoes Initialize here because closeEvent unloads only when run_ exists, and it has not
        // been created yet.
        drv_.Unload();
        return false;
    }
    QLabel splash(QStringLiteral("Lumetrace\nVR-T4700"), nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.setAlignment(Qt::AlignCenter);
    splash.setMinimumSize(320, 160);
    splash.show();
    QApplication::processEvents();

    run_ = std::make_unique<RunControl>(settings_, drv_, *this);
    connect(A_Auto, &QAction::triggered, this, [this] { run_->A_AutoExecute(); });
    connect(A_Stop, &QAction::triggered, this, [this] { run_->A_StopExecute(); });
    connect(A_Single, &QAction::triggered, this, [this] { run_->A_SingleExecute(); });
    connect(A_Normal, &QAction::triggered, this, [this] { run_->A_NormalExecute(); });
    // While this is false, resizeEvent ignores the resizes delivered by the processEvents calls
    // below, so FirstLayout cannot run on a half-built state.
    run_->FormReady = false;
    run_->DeviceOk = true;
    run_->HasRecord = false;
    run_->StartupDone = false;

    // The splash stays up while the unit settles.
    QElapsedTimer wait;
    wait.start();
    // Pumping events keeps the splash painted although Create blocks, and the short sleep keeps
    // the loop from spinning.
    while (wait.elapsed() < kSplashMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }

    // The failure text is kept until the splash has closed. The memory size is read only if this
    // succeeds, so the second failure cannot overwrite the first.
    if (!drv_.OpenUnit()) {
        unitFailure_ = QStringLiteral("使用可能なデバイスがありません。\r\n[ ") + drv_.ErrorText() +
                       QStringLiteral(" ]");
        run_->DeviceOk = false;
    }
    run_->StartupDone = true;
    if (run_->DeviceOk && !drv_.ReadMemSize()) {
        unitFailure_ = QStringLiteral("実装メモリサイズが不正です。");
        run_->DeviceOk = false;
    }
    run_->SetUnitMemoryType(drv_.MemoryType);
    // Replay the handlers so that the model, the panels and the unit's state agree.
    run_->ChangeMemSize(settings_.Values().memSizeIndex);
    run_->ChangeEquivalence(settings_.Values().equChecked);
    run_->ChangeRoll(settings_.Values().rollChecked);
    QApplication::processEvents();
    // Set only after the queued events have been handled: resizes up to here are ignored, and the
    // next one triggers FirstLayout.
    run_->FormReady = true;
    splash.close();
    if (!run_->DeviceOk)
        ShowMessage(kCaption, unitFailure_, MessageIcon::Error);
    return true;
}

void TFormMain::resizeEvent(QResizeEvent *event) {
    TFormSub::resizeEvent(event);
    if (run_ && run_->FormReady && !run_->LayoutReady)
        FirstLayout();
}

void TFormMain::FirstLayout() {
    const SettingsValues &v = settings_.Values();
    renderer_.Layout(display::DefaultGeometry(v.recordLength));
    display::ResetViewInput input;
    input.recordLength = v.recordLength;
    input.screenPoints = run_->Scaling().ScreenPoints();
    input.trigPosition = v.trigPosition;
    // Integer division: a record length of 1000 gives 1000 and 100000 gives 10. The length must
    // not be zero, and above 1000000 the unit would become 0.
    input.scrollUnit = 1000000 / v.recordLength;
    input.waveAreaWidth = renderer_.Geometry().waveAreaWidth;
    const display::ResetViewResult view = display::ResetView(input);
    state_.viewStart = view.viewStart;
    FillEmpty(ViewRecord(), kRecordBufferWords);
    settings_.OnFirstLayout();
    // Set before the run calls below, because RepaintDisplay returns early without it. It also
    // stops a further resize from laying out again.
    run_->LayoutReady = true;
    run_->TakeAcquisitionSnapshot();
    // The run controls show the stopped state and the first mode record goes out.
    run_->A_StopExecute();
    run_->ApplySettings();
    // Comes after A_StopExecute and ApplySettings, since run_ can switch the same actions through
    // SetActionEnabled.
    if (!run_->DeviceOk)
        for (RunAction action : {RunAction::Auto, RunAction::Stop, RunAction::Single, RunAction::Normal})
            SetActionEnabled(action, false);
}

// Shuts down in order: the run stops while the unit is open, the unit closes while its library is
// loaded, and run_ goes last. A second close finds run_ null and is simply accepted.
void TFormMain::closeEvent(QCloseEvent *event) {
    if (run_) {
        if (run_->Mode() != RunMode::Stopped)
            run_->A_StopExecute();
        run_->FormReady = false;
        drv_.CloseUnit();
        mld6600fftw::Vrt4700FftFreeLibrary();
        drv_.Unload();
        run_.reset();
    }
    event->accept();
}

void TFormMain::RepaintDisplay() {
    if (!run_ || !run_->LayoutReady)
        return;
    const SettingsValues &v = settings_.Values();
    state_.formReady = run_->FormReady;
    state_.layoutReady = run_->LayoutReady;
    state_.hasRecord = run_->HasRecord;
    // The span refers to the view record without copying it and covers the whole buffer;
    // recordLength is passed beside it.
    state_.record = std::span<const uint32_t>(ViewRecord(), kRecordBufferWords);
    state_.recordLength = v.recordLength;
    state_.running = run_->Mode() != RunMode::Stopped;
    state_.rollActive = v.rollActive;
    state_.newRecord = run_->NewRecord;
    // True only when equivalent time is active and the real-time record is not being shown; with
    // both flags set it is false.
    state_.equivalentTimeRecord = v.equActive && !v.equShowsRealTime;
    state_.waveFormMode = v.waveFormMode;
    for (int ch = 0; ch < 2; ++ch) {
        state_.posAcq[ch] = run_->PosAcq[ch];
        state_.vdivAcq[ch] = run_->VdivAcq[ch];
    }
    state_.position = v.position;
    state_.voltPerDivMv = v.voltPerDivMv;
    state_.trigLevel = v.trigLevel;
    state_.screenPoints = run_->Scaling().ScreenPoints();
    state_.horzZoom = run_->Scaling().HorzZoom();
    state_.rollPixelCarry = run_->RollPixelCarry;
    state_.trigPosition = v.trigPosition;
    state_.showCh1 = v.showCh[0];
    state_.showCh2 = v.showCh[1];
    // The panel is repainted only when the renderer returns true, and update merely schedules the
    // paint, so requests close together are merged.
    if (renderer_.RepaintDisplay(state_))
        wavePanel_->update();
}

void TFormMain::ShowExecState(const QString &text) {
    PnlStsExec->setText(text);
}
void TFormMain::ShowTrigState(const QString &text) {
    PnlStsTrig->setText(text);
}
void TFormMain::ShowErrorText(const QString &text) {
    PnlStsError->setText(text);
}
void TFormMain::ShowSamplingTime(const QString &text) {
    LabelSISmpTm->setText(text);
}

QAction *TFormMain::ActionOf(RunAction action) const {
    switch (action) {
    case RunAction::Auto:
        return A_Auto;
    case RunAction::Stop:
        return A_Stop;
    case RunAction::Single:
        return A_Single;
    case RunAction::Normal:
        break;
    }
    return A_Normal;
}

void TFormMain::SetActionEnabled(RunAction action, bool enabled) {
    ActionOf(action)->setEnabled(enabled);
}

void TFormMain::SetAutoCaption(const QString &caption, const QString &hint, const QString &menuCaption) {
    A_Auto->setText(menuCaption);
    // The menu item shows the action's text and the tool button its icon text, so one action can
    // carry two captions.
    A_Auto->setIconText(caption);
    A_Auto->setToolTip(hint);
}

void TFormMain::SetStoppedOnlyControls(bool, bool) {}

void TFormMain::SetBusyCursor(bool busy) {
    // Qt stacks override cursors, so each call with true needs a matching call with false.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormMain::ShowMessage(const QString &caption, const QString &text, MessageIcon icon) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Recorded before the quiet test, so the list also holds messages that were shown in a box.
    shownMessages_.append(shown);
    if (quietMessages_)
        return;
    const auto boxIcon = icon == MessageIcon::Error     ? QMessageBox::Critical
                         : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                        : QMessageBox::Information;
    // A window not yet visible, as may be the case during Create, is not used as the parent. exec
    // blocks until the box is dismissed.
    QMessageBox box(boxIcon, caption, shown, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

void TFormMain::BringToFront() {
    // Raising a minimized window does not restore it, so that is done first.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

} // namespace lumetrace
