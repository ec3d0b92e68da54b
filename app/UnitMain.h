// TFormMain: the main window. It brings the program up in its fixed order, shows what
// the acquisition core reports (it is the core's AcquisitionView), and shows the
// rendered waveform panel.
#pragma once

#include "AcquisitionView.h"
#include "RunControl.h"
#include "ScopeSettings.h"
#include "TraceRenderer.h"
#include "UnitDrv.h"
#include "UnitSub.h"

#include <QLabel>

#include <memory>

namespace lumetrace {

class WavePanel;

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
    const display::TraceRenderer &Renderer() const { return renderer_; }
    bool DeviceOk() const { return run_ && run_->DeviceOk; }

    // AcquisitionView.
    void ShowExecState(const QString &text) override;
    void ShowTrigState(const QString &text) override;
    void ShowErrorText(const QString &text) override;
    void ShowSamplingTime(const QString &text) override;
    void SetActionEnabled(RunAction action, bool enabled) override;
    void SetAutoCaption(const QString &caption, const QString &hint, const QString &menuCaption) override;
    void SetStoppedOnlyControls(bool enabled, bool oneMegOffered) override;
    void SetTriggerControlsEnabled(bool enabled) override { triggerControls_ = enabled; }
    void SetPulseControlsEnabled(bool enabled) override { pulseControls_ = enabled; }
    bool TriggerControlsEnabled() const override { return triggerControls_; }
    bool PulseControlsEnabled() const override { return pulseControls_; }
    void SetWindowCaption(const QString &caption) override { setWindowTitle(caption); }
    void SetBusyCursor(bool busy) override;
    void ShowMessage(const QString &caption, const QString &text, MessageIcon icon) override;
    void BringToFront() override;
    void RepaintDisplay() override;
    int WaveAreaWidth() const override { return renderer_.Geometry().waveAreaWidth; }

    // Message boxes are modal; tests record them instead.
    void SetQuietMessages(bool quiet) { quietMessages_ = quiet; }
    const QStringList &ShownMessages() const { return shownMessages_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FirstLayout();
    QAction *ActionOf(RunAction action) const;

    TFormDrv drv_;
    acquisition::ScopeSettings settings_;
    std::unique_ptr<RunControl> run_;
    display::TraceRenderer renderer_;
    display::DisplayState state_;
    WavePanel *wavePanel_ = nullptr;
    QLabel *PnlStsExec = nullptr;
    QLabel *PnlStsError = nullptr;
    QLabel *PnlStsTrig = nullptr;
    QLabel *LabelSISmpTm = nullptr;
    QString unitFailure_;
    bool triggerControls_ = true;
    bool pulseControls_ = true;
    bool quietMessages_ = false;
    QStringList shownMessages_;
};

} // namespace lumetrace
