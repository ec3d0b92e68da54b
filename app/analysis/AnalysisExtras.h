// The renderer's hooks for the math trace and the spectrum: the MATH trace drawn with the column
// walk of the channel traces, the spectrum trace (computed first when it is pending and no worker
// computes it) and its span strip in place of the record overview.
#pragma once

#include "analysis/MathChannel.h"
#include "analysis/Spectrum.h"
#include "analysis/SpectrumTrace.h"
#include "display/DisplayExtras.h"

#include <utility>

namespace lumetrace::analysis {

class AnalysisExtras : public display::DisplayExtras {
public:
    explicit AnalysisExtras(Spectrum &spectrum) : spectrum_(spectrum) {}

    // What the spectrum trace needs besides the display state; the window sets it before a
    // repaint.
    FftTraceOptions &Options() { return options_; }
    // A computation made while drawing failed since the last call (the window stops sampling and
    // says so).
    bool TakeFailure() { return std::exchange(failed_, false); }

    void DrawMathTrace(display::RenderContext &ctx, const display::ColumnWalk *walk) override {
        math_.Draw(ctx, walk);
    }
    std::uint32_t MathKeyWeights(const display::DisplayState &state,
                                 const display::ScreenGeometry &geometry) override {
        return MathTrace::KeyWeights(state, geometry);
    }
    void DrawFftTrace(display::RenderContext &ctx) override {
        if (!trace_.DrawTrace(ctx, spectrum_, options_))
            failed_ = true;
    }
    void PlaceFftBars(display::RenderContext &ctx, display::ColumnBars &bars) override {
        if (!trace_.PlaceBars(ctx, spectrum_, options_, bars))
            failed_ = true;
    }
    void DrawFftSpanStrip(display::RenderContext &ctx) override {
        SpectrumTrace::DrawSpanStrip(ctx, spectrum_);
    }

private:
    Spectrum &spectrum_;
    MathTrace math_;
    SpectrumTrace trace_;
    FftTraceOptions options_;
    bool failed_ = false;
};

} // namespace lumetrace::analysis
