// The spectrum trace and its span strip, drawn for the renderer's spectrum hooks
// (DisplayExtras::DrawFftTrace and DrawFftSpanStrip).
//
// The trace walks the bins of the view as a time trace walks its samples: s = W / FftScreenBins
// pixels per bin, a running fraction advanced in 80-bit arithmetic, a new pixel column wherever
// it passes a whole pixel. Each column is drawn as a vertical bar from its largest to its
// smallest value (the envelope is always on) and joined from the previous column's end to the
// first value of the new one. Since the pixel row falls as the power rises (above the dBV floor),
// a column's extremes come from its largest and smallest power, so only a few values per column
// are turned into pixels. The columns are kept while the spectrum, the view and the scale stay
// the same, so a frame that only moved a cursor does not walk the bins again.
#pragma once

#include "analysis/PowerRange.h"
#include "analysis/Spectrum.h"
#include "display/ColumnWalk.h"
#include "display/DisplayExtras.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumetrace::analysis {

struct FftTraceOptions {
    bool sourceGrounded = false;            // the source channel is coupled to GND
    bool computeHere = true;                // compute a pending spectrum first (false while the worker does)
    std::array<int, 2> probeFactor{10, 10}; // ProbeFactor of CH1 and CH2
};

// BinToY for one scale. The row of a bin other than 0 is y = offset + slope x log10(power) in dBV
// and y = offset + slope x sqrt(power) in linear scale, taken here in double precision: that lies
// within 1e-8 of BinToY's extended-precision value, so wherever it is more than 1e-6 away from a
// whole number both truncate to the same row. Closer to a whole number, for a power of 0 (the
// dBV floor), far outside the area and for a grounded source BinToY itself decides. A logarithm
// or square root in double precision costs a fraction of BinToY's.
class BinRows {
public:
    BinRows() = default;
    explicit BinRows(const ValueScale &scale);
    int Row(int bin, double power) const;
    // Row(b, powers[i]) into rows[i] for i < n, for bins b other than 0 (whose rows depend on the
    // power alone), four at a time on processors with AVX2 and FMA.
    void Rows(const double *powers, int *rows, int n) const;

private:
    ValueScale scale_;
    double offset_ = 0;
    double slope_ = 0;
    bool fast_ = false;
    bool linear_ = false; // y = offset + slope x sqrt(power)
};

class SpectrumTrace {
public:
    SpectrumTrace();

    // DrawFftTrace: computes a pending spectrum when asked to, places the view (FftCentreBin,
    // FftOriginX), marks the centre of the view when the spectrum is on top and, with a record,
    // draws the bins of the view up to FftBinsAcq. False when the computation made here failed:
    // the window stops sampling and shows the message (the last spectrum is drawn all the same).
    bool DrawTrace(display::RenderContext &ctx, Spectrum &spectrum, const FftTraceOptions &options);
    // PlaceFftBars: the work of DrawTrace but for the drawing (and with the same result), the
    // trace kept in `bars` instead. DrawTrace then follows in the same repaint with ctx.fftBars
    // set: it draws the centre marker and the bars' other lines, from what was settled here.
    bool PlaceBars(display::RenderContext &ctx, Spectrum &spectrum, const FftTraceOptions &options,
                   display::ColumnBars &bars);

    // DrawFftSpanStrip: the whole spectrum across the top strip, brackets round the bins on screen,
    // the centre bin's triangle and the strip's line.
    static void DrawSpanStrip(display::RenderContext &ctx, const Spectrum &spectrum);

    // Tests: the last walk took the columns' ranges from the computation.
    bool TookColumnRanges() const { return tookRanges_; }

private:
    struct Column {
        int x;
        int yFirst;  // the column's first bin
        int yTop;    // its largest value
        int yBottom; // its smallest value
    };

    // The walk over the bins: which bins each column holds and at which x. It depends on the view
    // only, so a new spectrum in the same view (the live case) takes the values of the same
    // columns again without walking the bins.
    struct ViewInputs {
        int first = 0;
        int last = -1;
        int x0 = 0;
        long double step = 0;
        long double fraction = 0;
        bool holdLast = false;
        int heldX = 0;
        bool operator==(const ViewInputs &) const = default;
    };
    // What the columns were worked out from.
    struct WalkInputs {
        std::uint64_t generation = 0;
        ViewInputs view;
        ValueScale scale;
        bool operator==(const WalkInputs &o) const {
            return generation == o.generation && view == o.view &&
                   scale.waveAreaHeight == o.scale.waveAreaHeight &&
                   scale.voltPerDivMv == o.scale.voltPerDivMv && scale.position == o.scale.position &&
                   scale.posScaleY == o.scale.posScaleY && scale.windowCode == o.scale.windowCode &&
                   scale.dBV == o.scale.dBV && scale.sourceGrounded == o.scale.sourceGrounded;
        }
    };

    // What a frame draws once it is settled: computed (when asked), the view placed, the walk
    // done or kept.
    struct Settled {
        bool computed = true; // false: the computation made here failed
        bool marker = false;  // the centre of the view is marked
        bool lines = false;   // the columns are drawn
    };
    Settled Settle(display::RenderContext &ctx, Spectrum &spectrum, const FftTraceOptions &options);
    // The trace's lines from column to column into lines.Line(x0, y0, x1, y1).
    template <class Lines> void TraceLines(Lines &lines, int waveAreaHeight) const;
    void Walk(Spectrum &spectrum, const WalkInputs &in);
    void WalkView(Spectrum &spectrum, const ViewInputs &in);
    // With `taken`, the column's range and first power as the computation took them.
    void CloseColumn(int x, int begin, int end, const Spectrum::ColumnPowers *taken);
    void FinishColumns();
    void Reserve(int waveAreaWidth);

    std::vector<Column> columns_;
    std::size_t used_ = 0;
    // How a column's rows follow from the rows of its noted powers.
    struct ColumnPlan {
        enum Kind : std::uint8_t { Settled, OneBin, Bins };
        Kind kind = Settled;
        bool meanBin = false;    // it holds bin 0, whose row CloseColumn took
        bool noPositive = false; // no power above 0: its smallest value sits on the floor
        bool zero = false;       // a power of 0 among its bins
        std::uint8_t first = 0;  // its first bin's row: that of the largest (0), smallest (1), own (2)
    };
    std::vector<ColumnPlan> plans_;
    std::vector<double> rowPower_;
    std::vector<int> rowY_;
    // The columns of the last walk of the view: their bins and x.
    std::vector<Spectrum::BinSpan> spans_;
    std::vector<int> spanX_;
    std::size_t spansUsed_ = 0;
    ViewInputs lastView_;
    bool viewKept_ = false;
    std::uint64_t viewId_ = 0; // of the last walk of the view
    bool tookRanges_ = false;
    int reservedFor_ = -1;
    std::optional<display::PixelStepper> stepper_;
    WalkInputs last_;
    bool kept_ = false;
    Settled placed_; // by PlaceBars, for the DrawTrace of the same repaint

    // Per walk.
    const double *power_ = nullptr;      // the shown spectrum's bin powers
    const PowerRange *blocks_ = nullptr; // and the ranges of their blocks
    ValueScale scale_;
    BinRows rows_;
    int yZero_ = 0; // the row of a zero value
};

} // namespace lumetrace::analysis
