// Cursor-drag benchmark: a held 1 MPoint record with CH1 and CH2 on, the whole record on screen
// (ScreenPoints = RecordLength = 1,000,000, ViewStart 0) on a 1250 x 1000 waveform area, the
// delta-t cursors shown. One move steps DtCursor[0] by one unit (wrapping within 1..499) and
// repaints. The time per move is printed with its ratio to one sequential read of the record (a
// sum over 1,000,000 words) measured in the same run, and the allocations per move (malloc is
// interposed for the whole process).
//
// With the record's generation tracked a move keeps the column walk and does not read the record;
// the "not tracked" row repaints the same moves with generation 0, which reads it every time.

#include "RenderBench.h"
#include "acquisition/RecordBuffers.h"
#include "display/Readouts.h"
#include "display/TraceRenderer.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace bench;

constexpr double kTargetReads = 1.5;
volatile std::int64_t gReadoutLength = 0;

DisplayState HeldState(const std::vector<std::uint32_t> &words, int mode, std::uint64_t generation) {
    DisplayState s = HeldWholeRecord(words, mode, generation);
    s.cursors.showDt = true;
    return s;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const std::vector<std::uint32_t> words = TwoSineRecord();
    TraceRenderer renderer;
    renderer.Layout(GeometryFor(1250, 1000));

    std::printf("cursor drag: 1 MPoint record, all on screen, 1250 x 1000 area, delta-t cursors shown\n\n");
    std::printf("%-9s %-22s | %-8s | %-8s | %-14s | %s\n", "mode", "record generation", "read ms", "move ms",
                "reads per move", "allocations per move");

    struct Row {
        int mode;
        bool tracked;
        bool readout = false; // the delta-t readout's text is formatted after the repaint
    };
    double worst = 0;
    double worstAllocations = 0;
    for (const Row row :
         {Row{kWaveFormSample, true}, Row{kWaveFormEnvelope, true}, Row{kWaveFormSample, true, true},
          Row{kWaveFormSample, false}, Row{kWaveFormEnvelope, false}}) {
        DisplayState s = HeldState(words, row.mode, row.tracked ? 1 : 0);
        renderer.RepaintDisplay(s);
        const double readBefore = ReadTime(words);
        const long before = gAllocations.load();
        long moves = 0;
        const double move = TimePerCall([&](int) {
            s.cursors.dt[0] = s.cursors.dt[0] % 499 + 1;
            renderer.RepaintDisplay(s);
            if (row.readout)
                gReadoutLength =
                    gReadoutLength + DeltaTimeText({200000.0L, s.cursors.dt, true, renderer.ViewState().trigX,
                                                    renderer.Geometry().posScaleX, kRecordLength})
                                         .size();
            ++moves;
        });
        const double perMove = static_cast<double>(gAllocations.load() - before) / static_cast<double>(moves);
        const double read = std::min(readBefore, ReadTime(words));
        // The readout's text is a new string per move (the label shows it); only the repaint
        // itself is held to no allocation.
        if (row.tracked && !row.readout)
            worstAllocations = std::max(worstAllocations, perMove);
        if (row.tracked) {
            worst = std::max(worst, move / read);
        }
        std::printf("%-9s %-22s | %8.3f | %8.3f | %8.2f       | %.2f (%ld moves)\n",
                    row.mode == kWaveFormSample ? "sample" : "envelope",
                    row.readout   ? "tracked + readout"
                    : row.tracked ? "tracked (kept walk)"
                                  : "not tracked (0)",
                    read * 1e3, move * 1e3, move / read, perMove, moves);
    }
    std::printf(
        "\ntracked: largest ratio %.2f reads per move (target at most %.1f), %.2f allocations per move "
        "(target 0): %s\n",
        worst, kTargetReads, worstAllocations,
        worst <= kTargetReads && worstAllocations == 0 ? "met" : "NOT met");
    return 0;
}
