// The spectrum worker: computes the spectrum of the view record in the background while the
// unit runs in roll mode at 1 MPoint, where a transform of 524,288 points would hold up the
// window. It loops ComputeSpectrum (which does nothing until the spectrum is pending) and then
// sleeps 10 ms, until it is stopped. At most one runs; it is always stopped and joined before the
// record it reads can be replaced, and before the transform is prepared again.
//
// The window thread keeps setting `pending` on every roll update; the worker takes it. The
// spectrum's hand-over (Spectrum.h) keeps the worker's results apart from the drawing.
#pragma once

#include "analysis/Spectrum.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace lumetrace::analysis {

class FftWorker {
public:
    struct Callbacks {
        // A spectrum was computed (on the worker thread; e.g. to ask the window for a repaint).
        std::function<void()> computed;
        // The library failed (on the worker thread). The worker ends its loop; the owner hands
        // the failure to the window thread, which stops sampling (and so this worker) and shows
        // the message.
        std::function<void()> failed;
    };

    explicit FftWorker(Spectrum &spectrum) : spectrum_(spectrum) {}
    ~FftWorker() { Stop(); }
    FftWorker(const FftWorker &) = delete;
    FftWorker &operator=(const FftWorker &) = delete;

    // Starts the loop on the given record and settings, after stopping an earlier one.
    void Start(const Spectrum::ComputeInput &input, Callbacks callbacks);
    // New settings for the next computation (source, window, HasRecord); the record span must stay
    // the one given to Start.
    void UpdateInput(const Spectrum::ComputeInput &input);
    // Asks the loop to end, wakes it from its sleep and waits for it. Nothing when not started.
    void Stop();
    bool Started() const { return thread_.joinable(); }

private:
    void Run(std::stop_token stop);

    Spectrum &spectrum_;
    Callbacks callbacks_;
    std::mutex inputMutex_;
    Spectrum::ComputeInput input_;
    std::mutex sleepMutex_;
    std::condition_variable_any sleep_;
    std::jthread thread_;
};

} // namespace lumetrace::analysis
