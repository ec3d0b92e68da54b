/*
 * Runs a loop on its own thread that copies the shared input under a lock, computes from the copy
 * and reports through the callbacks.
 */
#include "analysis/FftWorker.h"

#include <chrono>

namespace lumetrace::analysis {

namespace {
constexpr std::chrono::milliseconds kPause{10};
}

void FftWorker::Start(const Spectrum::ComputeInput &input, Callbacks callbacks) {
    // The old thread must be joined first, as it reads callbacks_ without a lock.
    Stop();
    input_ = input;
    callbacks_ = std::move(callbacks);
    thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void FftWorker::UpdateInput(const Spectrum::ComputeInput &input) {
    std::lock_guard lock(inputMutex_);
    input_ = input;
}

void FftWorker::Stop() {
    if (!thread_.joinable())
        return;
    thread_.request_stop(); // also wakes the sleep through its stop token
    thread_.join();
}

void FftWorker::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        Spectrum::ComputeInput input;
        {
            std::lock_guard lock(inputMutex_);
            input = input_;
        }
        const Spectrum::ComputeResult result = spectrum_.Compute(input);
        if (result == Spectrum::ComputeResult::Failed) {
            if (callbacks_.failed)
                callbacks_.failed();
            // The ended thread stays joinable, so Started() remains true until Stop() joins it.
            return;
        }
        if (result == Spectrum::ComputeResult::Computed && callbacks_.computed)
            callbacks_.computed();
        std::unique_lock lock(sleepMutex_);
        // The predicate is never true, so only the time-out or a stop request ends the wait.
        sleep_.wait_for(lock, stop, kPause, [] { return false; });
    }
}

} // namespace lumetrace::analysis
