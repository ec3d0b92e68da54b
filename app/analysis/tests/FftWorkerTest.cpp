// The spectrum worker: it computes while pending, ends cleanly when stopped, hands a library
// failure to its owner, and its results reach the drawing whole while the window takes them.
#include "analysis/FftWorker.h"

#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumetrace::analysis {
namespace {

using namespace test;

// Counts the worker's reports; the test thread waits for them on a condition.
class Reports {
public:
    FftWorker::Callbacks Callbacks() {
        return {[this] { Note(computed_); }, [this] { Note(failed_); }};
    }
    // Waits until the count reaches n (a generous bound keeps a broken worker from hanging the run).
    bool WaitComputed(int n) { return Wait(computed_, n); }
    bool WaitFailed() { return Wait(failed_, 1); }
    int Computed() {
        std::lock_guard lock(mutex_);
        return computed_;
    }

private:
    void Note(int &count) {
        {
            std::lock_guard lock(mutex_);
            ++count;
        }
        changed_.notify_all();
    }
    bool Wait(const int &count, int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return count >= n; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int computed_ = 0;
    int failed_ = 0;
};

class SpectrumWorker : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FftLibraryLoaded());
        ASSERT_TRUE(spectrum.InitFft(0, false));
        spectrum.TakeOutput();
    }
    Spectrum spectrum;
    Reports reports;
};

TEST_F(SpectrumWorker, ComputesWhilePendingAndStops) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    FftWorker worker(spectrum);
    spectrum.pending = true;
    worker.Start(InputFor(words), reports.Callbacks());
    ASSERT_TRUE(worker.Started());
    ASSERT_TRUE(reports.WaitComputed(1));
    ASSERT_TRUE(spectrum.TakeOutput());
    EXPECT_NEAR(ShownPower(spectrum, 2048), 1.0, 1e-12);

    // A roll update sets it again: computed again, with the settings given meanwhile.
    Spectrum::ComputeInput hann = InputFor(words, kFftWindowHann);
    worker.UpdateInput(hann);
    spectrum.pending = true;
    ASSERT_TRUE(reports.WaitComputed(2));
    ASSERT_TRUE(spectrum.TakeOutput());
    EXPECT_NEAR(ShownPower(spectrum, 2048), 0.25, 1e-3);

    worker.Stop();
    EXPECT_FALSE(worker.Started());
    const int computed = reports.Computed();
    spectrum.pending = true;
    EXPECT_EQ(reports.Computed(), computed);
    EXPECT_TRUE(spectrum.pending) << "nobody computes once it is stopped";
    worker.Stop(); // stopping again does nothing
}

TEST_F(SpectrumWorker, StopsWhileIdleAndRestarts) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    FftWorker worker(spectrum);
    worker.Start(InputFor(words), reports.Callbacks()); // nothing pending: it only sleeps
    worker.Stop();
    EXPECT_FALSE(worker.Started());
    EXPECT_EQ(reports.Computed(), 0);

    spectrum.pending = true;
    worker.Start(InputFor(words), reports.Callbacks());
    worker.Start(InputFor(words), reports.Callbacks()); // an earlier worker is stopped first
    ASSERT_TRUE(reports.WaitComputed(1));
} // the destructor stops and joins

TEST_F(SpectrumWorker, FailureReachesTheOwner) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    ASSERT_EQ(mld6600fftw::Vrt4700InitFft(3, 1, 1), 0); // the library can run no transform
    FftWorker worker(spectrum);
    spectrum.pending = true;
    worker.Start(InputFor(words), reports.Callbacks());
    ASSERT_TRUE(reports.WaitFailed());
    worker.Stop();
    EXPECT_EQ(reports.Computed(), 0);
    EXPECT_FALSE(spectrum.pending);
    EXPECT_FALSE(spectrum.TakeOutput()) << "the output keeps the last spectrum";
}

// The window thread keeps taking the output while the worker computes spectra of alternating
// windows: every spectrum taken is one whole spectrum of one window.
TEST_F(SpectrumWorker, DrawingTakesWholeSpectra) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    FftWorker worker(spectrum);
    worker.Start(InputFor(words), reports.Callbacks());
    int taken = 0;
    for (int round = 1; round <= 40; ++round) {
        worker.UpdateInput(InputFor(words, round % 2 == 0 ? kFftWindowHann : kFftWindowRectangular));
        spectrum.pending = true;
        // Take and read while the worker computes, until it has published this round's spectrum.
        bool published = false;
        while (!published) {
            published = reports.Computed() >= round;
            if (!spectrum.TakeOutput())
                continue;
            ++taken;
            // Rectangular: 1 on bin 2048 and nothing beside it; Hann: about 0.25 and 0.0625 beside.
            const double peak = ShownPower(spectrum, 2048);
            const double beside = ShownPower(spectrum, 2049);
            const bool rectangular = std::abs(peak - 1.0) < 1e-9 && beside < 1e-20;
            const bool hann = std::abs(peak - 0.25) < 1e-3 && std::abs(beside - 0.0625) < 1e-3;
            ASSERT_TRUE(rectangular || hann) << peak << " " << beside;
        }
    }
    worker.Stop();
    EXPECT_GE(taken, 40);
}

} // namespace
} // namespace lumetrace::analysis
