// MATH trace benchmark: a held 1 MPoint record with CH1 and CH2 on, the whole record on screen
// (ScreenPoints = RecordLength = 1,000,000, ViewStart 0) on a 1250 x 1000 waveform area. Each row
// repaints the same frame with the MATH trace on (CH1 + CH2, the default) and without it, and
// prints what MATH adds per frame as a multiple of one sequential read of the record (a sum over
// 1,000,000 words) measured in the same run, with the allocations per frame (malloc is
// interposed for the whole process).
//
// Generation 0 repaints read the record every time (the column walk and, in Envelope mode, the
// math keys are taken anew); with the generation tracked the walk and the keys are kept and only
// the pixel rule runs. The times and divided-by rows are for information.
// MATH_BENCH_ROW="envelope plus, not tracked (0)" (mode, operator, generation) runs that row only,
// for a profiler, and then gives no verdict on the target.

#include "RenderBench.h"
#include "acquisition/RecordBuffers.h"
#include "analysis/MathChannel.h"
#include "display/TraceRenderer.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace bench;
using lumetrace::analysis::kMathOpAdd;
using lumetrace::analysis::kMathOpDiv;
using lumetrace::analysis::kMathOpMul;
using lumetrace::analysis::MathTrace;

constexpr double kTargetExtraReads = 1.5;

class MathExtras : public DisplayExtras {
public:
    void DrawMathTrace(RenderContext &ctx, const ColumnWalk *walk) override { trace_.Draw(ctx, walk); }
    std::uint32_t MathKeyWeights(const DisplayState &state, const ScreenGeometry &geometry) override {
        return MathTrace::KeyWeights(state, geometry);
    }

private:
    MathTrace trace_;
};

DisplayState HeldState(const std::vector<std::uint32_t> &words, int mode, std::uint64_t generation, bool math,
                       int op) {
    DisplayState s = HeldWholeRecord(words, mode, generation);
    s.vdivAcq = {500, 200};
    s.voltPerDivMv = {500, 200, 500, 1000, 10};
    s.math.probeFactor = {10, 10};
    s.math.op = op;
    s.voltPerDivMv[TraceMath] = op == kMathOpAdd ? 5000 : 1000;
    s.showMath = math;
    return s;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const std::vector<std::uint32_t> words = TwoSineRecord();
    MathExtras extras;
    TraceRenderer renderer;
    renderer.SetExtras(&extras);
    renderer.Layout(GeometryFor(1250, 1000));

    std::printf("MATH trace: 1 MPoint record, all on screen, 1250 x 1000 area, CH1 and CH2 on\n\n");
    std::printf("%-9s %-6s %-20s | %-7s | %-9s | %-9s | %-11s | %s\n", "mode", "op", "record generation",
                "read ms", "frame ms", "+MATH ms", "extra reads", "allocations per frame (MATH)");

    struct Row {
        int mode;
        bool tracked;
        int op = kMathOpAdd;
    };
    const char *opNames[] = {"plus", "minus", "times", "div"};
    double worst = 0;
    double worstAllocations = 0;
    for (const Row row :
         {Row{kWaveFormSample, false}, Row{kWaveFormEnvelope, false}, Row{kWaveFormSample, true},
          Row{kWaveFormEnvelope, true}, Row{kWaveFormEnvelope, false, kMathOpMul},
          Row{kWaveFormEnvelope, false, kMathOpDiv}}) {
        const char *rowName = row.mode == kWaveFormSample ? "sample" : "envelope";
        const char *generationName = row.tracked ? "tracked (kept)" : "not tracked (0)";
        if (const char *only = std::getenv("MATH_BENCH_ROW");
            only &&
            std::string_view(only) != std::string(rowName) + " " + opNames[row.op] + ", " + generationName)
            continue;
        const std::uint64_t generation = row.tracked ? 1 : 0;
        DisplayState plain = HeldState(words, row.mode, generation, false, row.op);
        DisplayState withMath = HeldState(words, row.mode, generation, true, row.op);
        renderer.RepaintDisplay(plain);
        renderer.RepaintDisplay(withMath);
        const double readBefore = ReadTime(words);
        const double frame = TimePerCall([&](int) { renderer.RepaintDisplay(plain); });
        renderer.RepaintDisplay(withMath);
        const long before = gAllocations.load();
        long frames = 0;
        const double mathFrame = TimePerCall([&](int) {
            renderer.RepaintDisplay(withMath);
            ++frames;
        });
        const double perFrame =
            static_cast<double>(gAllocations.load() - before) / static_cast<double>(frames);
        const double read = std::min(readBefore, ReadTime(words));
        const double extra = (mathFrame - frame) / read;
        if (row.op == kMathOpAdd) {
            worst = std::max(worst, extra);
            worstAllocations = std::max(worstAllocations, perFrame);
        }
        std::printf("%-9s %-6s %-20s | %7.3f | %9.3f | %9.3f | %8.2f    | %.2f (%ld frames)\n", rowName,
                    opNames[row.op], generationName, read * 1e3, frame * 1e3, mathFrame * 1e3, extra,
                    perFrame, frames);
    }
    if (std::getenv("MATH_BENCH_ROW")) {
        std::printf("\none row only: no verdict\n");
        return 0;
    }
    std::printf(
        "\nplus: largest cost of MATH %.2f reads per frame (target at most %.1f), %.2f allocations per "
        "frame (target 0): %s\n",
        worst, kTargetExtraReads, worstAllocations,
        worst <= kTargetExtraReads && worstAllocations == 0 ? "met" : "NOT met");
    return 0;
}
