// What the acquisition core shows to the user. The main window implements this one
// interface; the core never touches a widget. Texts are the system's own. Calls that
// belong to the display, the readouts and the spectrum are plain notifications here:
// the window acts on them once it has those parts.
#pragma once

#include <QString>

namespace lumetrace {

enum class RunAction { Auto, Stop, Single, Normal };

enum class MessageIcon { Error, Warning, Information };

class AcquisitionView {
public:
    virtual ~AcquisitionView() = default;

    // Status bar panels and info labels.
    virtual void ShowExecState(const QString &text) = 0;    // PnlStsExec
    virtual void ShowTrigState(const QString &text) = 0;    // PnlStsTrig
    virtual void ShowErrorText(const QString &text) = 0;    // PnlStsError
    virtual void ShowSamplingTime(const QString &text) = 0; // LabelSISmpTm
    virtual void ShowWaveForm(const QString &) {}           // LabelSIWf
    virtual void ShowEquState(const QString &) {}           // LabelSIEqu
    virtual void ShowRollState(const QString &) {}          // LabelSIRoll

    // Run actions (with their menu items and tool buttons).
    virtual void SetActionEnabled(RunAction action, bool enabled) = 0;
    // A_Auto's caption, hint and menu caption ("Auto"/"Auto Run"/"&Auto" or "Run"/"Run"/"&Run").
    virtual void SetAutoCaption(const QString &caption, const QString &hint, const QString &menuCaption) = 0;
    // A_Open, A_Save, A_Setup and the memory-size controls are usable only while stopped;
    // the 1 MPoint menu item only when the unit holds records of 1 MPoint.
    virtual void SetStoppedOnlyControls(bool enabled, bool oneMegOffered) = 0;
    virtual void SetTriggerControlsEnabled(bool enabled) = 0;
    virtual void SetPulseControlsEnabled(bool enabled) = 0;
    virtual bool TriggerControlsEnabled() const = 0;
    virtual bool PulseControlsEnabled() const = 0;
    virtual void SetWindowCaption(const QString &) {}
    // The model changed outside a settings handler (another unit was taken into use): every
    // control shows it again.
    virtual void ShowSettings() {}
    // A line for the device log.
    virtual void LogDevice(const QString &) {}
    virtual void SetBusyCursor(bool) {}

    // A modal message box with the given caption.
    virtual void ShowMessage(const QString &caption, const QString &text, MessageIcon icon) = 0;
    // Brings the program to the front before an error is shown.
    virtual void BringToFront() {}

    // Display, readouts and pointer interaction.
    virtual void RepaintDisplay() {}
    virtual void ShowTrigLevel() {}
    virtual void ShowTrigPosition() {}
    virtual void ShowTimeReadouts() {}
    virtual void UpdateScrollPage() {}                // the scroll bar's page after points per screen changed
    virtual void RealignView() {}                     // keep the visible part around the trigger position
    virtual void RecordLengthChanged() {}             // the memory size changed: scroll unit and strip scales
    virtual void EndTriggerDrags() {}                 // release a drag of the trigger-level or -position bar
    virtual int WaveAreaWidth() const { return 500; } // pixels across the ten divisions

    // Spectrum.
    virtual void ClearFftBuffers() {}
    // A record arrived or the roll display moved while the spectrum is shown: it is computed anew
    // before it is next drawn.
    virtual void SpectrumPending() {}
    // Sampling (re)started: in roll mode at 1 MPoint with the spectrum shown the worker computes
    // it. Before the view record is started anew or sampling stops the worker ends; true when one
    // was running.
    virtual void StartFftWorker() {}
    virtual bool StopFftWorker() { return false; }
    virtual void ChooseFftSpanList() {}
    virtual bool ResizeFft() { return true; } // false when the FFT cannot be initialised
};

} // namespace lumetrace
