// Spectrum view benchmark at 1 MPoint (a 524,288-point transform, 262,144 bins).
//
// Computing: ComputeSpectrum (the copy of the view record handed to the library, the library's
// transform, the hand-over of the result) against the library's transform alone
// (Vrt4700CalcFft on the same words) in the same run.
//
// Drawing: RepaintDisplay with only the spectrum shown and on top (through a DisplayExtras that
// draws the spectrum trace and span strip: the program's own) on a 1250 x 1000 area, the whole
// spectrum on screen, against one sequential read of the record (a sum over 1,000,000 words).
// "held" repaints the same spectrum with a delta-t cursor dragged a little every frame, which keeps
// the columns; "new walk" moves the view by half a pixel every frame (a scroll), so all 262,144
// bins are walked again; "new spectrum" takes a freshly computed spectrum in the same view before
// every frame (roll mode, the worker computing), of a record whose noise differs from the last
// one's: the columns take new values, the bars move, and the transform that ran just before has
// pushed the bitmaps out of the caches. The cursors lie still in the last two. The computation is
// not part of the frame's time; it also takes the power range of every column the trace's view
// asked for, which the frame reads instead of the bins' powers. Allocations are counted over all
// frames (malloc is interposed for the whole process).
//
// The FFT library is loaded by file name from the benchmark's own folder, as the program does.
// FFT_VIEW_BENCH_ROW="dBV, new walk" (a row's name) draws that row only, for a profiler, and then
// gives no verdict on the target.

#include "RenderBench.h"
#include "acquisition/RecordBuffers.h"
#include "analysis/AnalysisExtras.h"
#include "analysis/Spectrum.h"
#include "binding/mld6600fftw.h"
#include "display/TraceRenderer.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using namespace bench;
using namespace lumetrace::analysis;

constexpr double kTargetComputeRatio = 1.3;
constexpr double kTargetReads = 1.0;

// CH1: a few tones and a little noise, which the seed varies; CH2 at rest.
std::vector<std::uint32_t> TonesRecord(std::uint32_t seed) {
    std::vector<std::uint32_t> words(kRecordBufferWords, lumetrace::acquisition::kEmptyWord);
    std::uint32_t noise = seed;
    const double turn = 6.283185307179586;
    for (int i = 0; i < kRecordLength; ++i) {
        noise = noise * 1103515245u + 12345u;
        const int jitter = static_cast<int>((noise >> 16) % 9) - 4;
        const double v =
            200 * std::sin(turn * i / 400.0) + 60 * std::sin(turn * i / 37.0) + 20 * std::sin(turn * i / 5.3);
        words[static_cast<std::size_t>(i)] =
            MakeSampleWord(512 + static_cast<int>(std::lround(v)) + jitter, 512);
    }
    return words;
}

// Seconds per frame: the fastest of five batches of the mean frame time, each batch at least
// 0.1 s of frames and 10 frames; before each frame `prepare` runs untimed.
template <class Prepare, class Frame> double TimeFrames(Prepare &&prepare, Frame &&frame, long &frames) {
    for (int i = 0; i < 3; ++i) {
        prepare();
        frame();
    }
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
        double inFrames = 0;
        int calls = 0;
        const auto start = Clock::now();
        do {
            prepare();
            const auto t0 = Clock::now();
            frame();
            inFrames += std::chrono::duration<double>(Clock::now() - t0).count();
            ++calls;
            ++frames;
        } while (std::chrono::duration<double>(Clock::now() - start).count() < 0.1 || calls < 10);
        best = std::min(best, inFrames / calls);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!mld6600fftw::Vrt4700FftLoadLibrary()) {
        std::fprintf(stderr, "cannot load %s\n", mld6600fftw::kLibraryFileName);
        return 1;
    }

    const std::vector<std::uint32_t> words = TonesRecord(12345);
    const std::vector<std::uint32_t> otherWords = TonesRecord(54321);
    Spectrum spectrum;
    if (!spectrum.InitFft(2, true)) {
        std::fprintf(stderr, "the FFT library refused 524,288 points\n");
        return 1;
    }
    spectrum.SelectSpanList(10, false, 2);
    spectrum.NoteRecordTaken();
    spectrum.ApplySpan("5MHz", 1250, true); // the whole spectrum: 262,144 bins on 1250 pixels

    // ---- Computing ---------------------------------------------------------------------------
    Spectrum::ComputeInput input;
    input.record = words;
    input.vdivAcq = 500;
    input.probeFactor = 10;
    input.posAcq = 250;
    const double compute = TimePerCall([&](int) {
        spectrum.pending = true;
        spectrum.ComputeSpectrum(input);
    });
    auto re = std::make_unique<double[]>(kFftMaxSize);
    auto im = std::make_unique<double[]>(kFftMaxSize);
    const Mld6600FftParams params{0, 0, 5000.0, 0.0};
    const double library =
        TimePerCall([&](int) { mld6600fftw::Vrt4700CalcFft(&params, words.data(), re.get(), im.get()); });
    std::printf("spectrum at 1 MPoint (524,288 points)\n\n");
    std::printf(
        "ComputeSpectrum %8.3f ms | library alone %8.3f ms | ratio %.3f (target at most %.1f): %s\n\n",
        compute * 1e3, library * 1e3, compute / library, kTargetComputeRatio,
        compute / library <= kTargetComputeRatio ? "met" : "NOT met");

    // ---- Drawing -----------------------------------------------------------------------------
    TraceRenderer renderer;
    ScreenGeometry geometry = GeometryFor(1250, 1000);
    SetStripScales(geometry, kRecordLength, spectrum.bins);
    renderer.Layout(geometry);
    AnalysisExtras extras(spectrum);
    FftTraceOptions &options = extras.Options();
    options.computeHere = false; // the worker computes at 1 MPoint in roll mode
    options.probeFactor = {10, 10};
    renderer.SetExtras(&extras);

    std::printf("%-28s | %-8s | %-8s | %-15s | %s\n", "frame, 1250 x 1000", "read ms", "frame ms",
                "reads per frame", "allocations per frame");
    struct Row {
        const char *what;
        bool dBV;
        bool newSpectrum;
        bool newWalk = false; // the view moves by a fraction of a pixel: the bins are walked again
    };
    double worst = 0;
    double worstAllocations = 0;
    for (const Row row : {Row{"linear, held", false, false}, Row{"linear, new walk", false, false, true},
                          Row{"linear, new spectrum", false, true}, Row{"dBV, held", true, false},
                          Row{"dBV, new walk", true, false, true}, Row{"dBV, new spectrum", true, true}}) {
        if (const char *only = std::getenv("FFT_VIEW_BENCH_ROW"); only && std::string_view(row.what) != only)
            continue;
        DisplayState s;
        s.record = words;
        s.recordLength = kRecordLength;
        s.hasRecord = true;
        s.running = true;
        s.rollActive = true;
        s.showCh1 = false;
        s.showCh2 = false;
        s.showFft = true;
        s.traceLayer = {2, 3, 0, 3, 1};
        s.vdivAcq = {500, 500};
        spectrum.verticalType = row.dBV ? kFftDbv : kFftLinear;
        s.voltPerDivMv[TraceFft] = row.dBV ? 20000 : 100;
        s.position[TraceFft] = row.dBV ? 100 : 400;
        s.cursors.showDt = true;
        renderer.RepaintDisplay(s);

        const double readBefore = ReadTime(words);
        const long before = gAllocations.load();
        long frames = 0;
        const double frame = TimeFrames(
            [&] {
                if (row.newSpectrum) {
                    input.record = input.record.data() == words.data() ? otherWords : words;
                    spectrum.pending = true;
                    spectrum.ComputeSpectrum(input);
                }
                if (row.newWalk)
                    spectrum.carry = spectrum.carry == 0 ? 0.5L : 0.0L;
            },
            [&] {
                if (!row.newSpectrum && !row.newWalk)
                    s.cursors.dt[0] = s.cursors.dt[0] % 499 + 1;
                renderer.RepaintDisplay(s);
            },
            frames);
        // The computations between the frames allocate nothing either.
        const double perFrame =
            static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames);
        const double read = std::min(readBefore, ReadTime(words));
        worst = std::max(worst, frame / read);
        worstAllocations = std::max(worstAllocations, perFrame);
        std::printf("%-28s | %8.3f | %8.3f | %8.2f        | %.2f (%ld frames)\n", row.what, read * 1e3,
                    frame * 1e3, frame / read, perFrame, frames);
    }
    if (std::getenv("FFT_VIEW_BENCH_ROW")) {
        std::printf("\none row only: no verdict\n");
        return 0;
    }
    std::printf("\nlargest ratio %.2f reads per frame (target at most %.1f), %.2f allocations per frame "
                "(target 0): %s\n",
                worst, kTargetReads, worstAllocations,
                worst <= kTargetReads && worstAllocations == 0 ? "met" : "NOT met");
    return 0;
}
