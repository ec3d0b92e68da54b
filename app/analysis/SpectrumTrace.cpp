#include "analysis/SpectrumTrace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace lumetrace::analysis {

using display::RoundInt;

BinRows::BinRows(const ValueScale &scale) : scale_(scale) {
    if (scale.sourceGrounded || scale.voltPerDivMv == 0)
        return;
    if (!scale.dBV) {
        // BinToY: y = H/2 + k x 1000 x a - (250 - position) x PosScaleY with a = sqrt(power / 2)
        // x correction.
        const long double h = scale.waveAreaHeight;
        const long double k = h / -(8.0L * scale.voltPerDivMv);
        const long double slope = k * 1000 * WindowCorrection(scale.windowCode) / std::sqrt(2.0L);
        const long double offset = h / 2 - (250 - scale.position) * scale.posScaleY;
        if (std::abs(slope) >= 1e7L || std::abs(offset) >= 1e7L)
            return;
        slope_ = static_cast<double>(slope);
        offset_ = static_cast<double>(offset);
        fast_ = true;
        linear_ = true;
        return;
    }
    // BinToY: y = H/2 + k x 1000 x 10 log10(a^2) - (250 - position) x PosScaleY with
    // k = H / -(8 VoltPerDiv) and a^2 = power / 2 x correction^2.
    const long double h = scale.waveAreaHeight;
    const long double k = h / -(8.0L * scale.voltPerDivMv);
    const long double w = WindowCorrection(scale.windowCode);
    const long double slope = k * 10000;
    const long double offset =
        h / 2 + k * (10000 * std::log10(w * w / 2)) - (250 - scale.position) * scale.posScaleY;
    // Both terms small enough that their rounding to double stays far below the margin.
    if (std::abs(slope) >= 1e7L || std::abs(offset) >= 1e7L)
        return;
    slope_ = static_cast<double>(slope);
    offset_ = static_cast<double>(offset);
    fast_ = true;
}

int BinRows::Row(int bin, double power) const {
    if (fast_ && bin != 0 && power >= std::numeric_limits<double>::min() &&
        power <= std::numeric_limits<double>::max()) {
        const double y = offset_ + slope_ * (linear_ ? std::sqrt(power) : std::log10(power));
        if (std::abs(y) < 1e6 && std::abs(y - std::nearbyint(y)) > 1e-6)
            return static_cast<int>(y);
    }
    return BinToY(bin, power, scale_);
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

const bool kRowsAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

// ln 2 in two parts: the high part has 32 significant bits, so that e x high is exact for every
// exponent e of a double.
const double kLn2High = static_cast<double>(std::ldexp(std::floor(std::ldexp(std::log(2.0L), 32)), -32));
const double kLn2Low = static_cast<double>(std::log(2.0L) - kLn2High);
const double kInvLn10 = static_cast<double>(1 / std::log(10.0L));

// log10 of four normal, finite, positive doubles: x = 2^e m with m in [sqrt(1/2), sqrt(2)),
// ln x = e ln 2 + 2 atanh(s), s = (m - 1) / (m + 1) (|s| < 0.172), atanh(s) / s summed to its
// term in s^22, whose successors add less than 2^-60. A few units in the last place of log10 x at
// most; BinRows::Rows allows far more.
__attribute__((target("avx2,fma"), always_inline)) inline __m256d Log10x4(__m256d x) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i bits = _mm256_castpd_si256(x);
    __m256i e = _mm256_sub_epi64(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(1023));
    __m256d m = _mm256_castsi256_pd(_mm256_or_si256(
        _mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFF)), _mm256_castpd_si256(one)));
    const __m256d halve = _mm256_cmp_pd(m, _mm256_set1_pd(1.4142135623730951), _CMP_GT_OQ);
    m = _mm256_blendv_pd(m, _mm256_mul_pd(m, _mm256_set1_pd(0.5)), halve);
    e = _mm256_sub_epi64(e, _mm256_castpd_si256(halve)); // the mask is -1 where halved
    const __m256d exponent = _mm256_cvtepi32_pd(
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7))));
    const __m256d s = _mm256_div_pd(_mm256_sub_pd(m, one), _mm256_add_pd(m, one));
    const __m256d z = _mm256_mul_pd(s, s);
    __m256d series = _mm256_set1_pd(1.0 / 23);
    for (int k = 10; k >= 0; --k)
        series = _mm256_fmadd_pd(series, z, _mm256_set1_pd(1.0 / (2 * k + 1)));
    const __m256d lnM = _mm256_mul_pd(_mm256_add_pd(s, s), series);
    const __m256d ln = _mm256_fmadd_pd(exponent, _mm256_set1_pd(kLn2High),
                                       _mm256_fmadd_pd(exponent, _mm256_set1_pd(kLn2Low), lnM));
    return _mm256_mul_pd(ln, _mm256_set1_pd(kInvLn10));
}

// What RowsAvx2 leaves where the double-precision value does not settle the row (no row of
// BinToY comes near it: rows are within 1e6 of the area).
constexpr int kUnsettledRow = std::numeric_limits<int>::min();

// The rows of powers[0 .. n - 1] (n a multiple of 4), four at a time, where the double-precision
// value settles them, as BinRows::Row does with a margin that also covers Log10x4's error; the
// others get kUnsettledRow.
template <bool Linear>
__attribute__((target("avx2,fma"))) void RowsAvx2(const double *powers, int *rows, int n, double offset,
                                                  double slope) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d lowest = _mm256_set1_pd(std::numeric_limits<double>::min());
    const __m256d highest = _mm256_set1_pd(std::numeric_limits<double>::max());
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d offsets = _mm256_set1_pd(offset);
    const __m256d slopes = _mm256_set1_pd(slope);
    const __m256d logSlope = _mm256_set1_pd(std::fabs(slope) * 0x1p-48);
    const __m256d unsettled = _mm256_set1_pd(static_cast<double>(kUnsettledRow));
    for (int i = 0; i < n; i += 4) {
        const __m256d p = _mm256_loadu_pd(powers + i);
        const __m256d inRange =
            _mm256_and_pd(_mm256_cmp_pd(p, lowest, _CMP_GE_OQ), _mm256_cmp_pd(p, highest, _CMP_LE_OQ));
        // Out-of-range lanes are worked on as 1 and left to Row.
        const __m256d safe = _mm256_blendv_pd(one, p, inRange);
        const __m256d v = Linear ? _mm256_sqrt_pd(safe) : Log10x4(safe);
        const __m256d y = _mm256_fmadd_pd(slopes, v, offsets);
        // Row's margin of 1e-6, widened by 2^-48 of |slope| x (|log10 p| + 1) for the logarithm.
        __m256d margin = _mm256_set1_pd(1e-6);
        if (!Linear)
            margin = _mm256_fmadd_pd(logSlope, _mm256_add_pd(_mm256_andnot_pd(sign, v), one), margin);
        const __m256d nearest = _mm256_round_pd(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d settled = _mm256_and_pd(
            inRange, _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, y), _mm256_set1_pd(1e6), _CMP_LT_OQ),
                                   _mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(y, nearest)), margin,
                                                 _CMP_GT_OQ)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rows + i),
                         _mm256_cvttpd_epi32(_mm256_blendv_pd(unsettled, y, settled)));
    }
}

} // namespace
#endif

void BinRows::Rows(const double *powers, int *rows, int n) const {
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (fast_ && kRowsAvx2) {
        i = n / 4 * 4;
        if (linear_)
            RowsAvx2<true>(powers, rows, i, offset_, slope_);
        else
            RowsAvx2<false>(powers, rows, i, offset_, slope_);
        for (int k = 0; k < i; ++k)
            if (rows[k] == kUnsettledRow)
                rows[k] = Row(1, powers[k]);
    }
#endif
    for (; i < n; ++i)
        rows[i] = Row(1, powers[i]);
}

SpectrumTrace::SpectrumTrace() {
    Reserve(display::kDefaultWaveAreaWidth);
}

void SpectrumTrace::Reserve(int waveAreaWidth) {
    if (waveAreaWidth == reservedFor_)
        return;
    // Every column moves the pen on by at least a pixel and the walk spans about W pixels.
    columns_.resize(static_cast<std::size_t>(std::max(waveAreaWidth, 0)) + 4);
    spans_.resize(columns_.size());
    spanX_.resize(columns_.size());
    plans_.resize(columns_.size());
    rowPower_.resize(3 * columns_.size());
    rowY_.resize(3 * columns_.size());
    reservedFor_ = waveAreaWidth;
    kept_ = false;
    viewKept_ = false;
}

SpectrumTrace::Settled SpectrumTrace::Settle(display::RenderContext &ctx, Spectrum &sp,
                                             const FftTraceOptions &options) {
    const display::DisplayState &state = ctx.state;
    const display::ScreenGeometry &g = ctx.geometry;
    Settled out;
    if (options.computeHere)
        out.computed = sp.ComputeSpectrum(sp.InputFor(state, options.probeFactor));

    const int w = g.waveAreaWidth;
    if (!state.layoutReady || w <= 0 || sp.screenBins <= 0)
        return out;
    Reserve(w);

    // The bins of the view and where the first one lies.
    const long double step = static_cast<long double>(w) / sp.screenBins;
    const int first = sp.viewStart;
    const int last = std::min(sp.viewStart + sp.screenBins, sp.bins - 1);
    const int pad = sp.leftPad == 0 ? 0 : std::min(RoundInt(sp.leftPad * step), w / 2 - 1);
    const int x0 = 1 + pad;
    if (static_cast<long double>(sp.screenBins) / w + sp.viewStart + sp.halfSpan > sp.bins - 1)
        sp.centreBin = sp.bins - 1;
    else
        sp.centreBin = sp.viewStart + sp.halfSpan - sp.leftPad;
    if (sp.hzPerDiv > 0 && sp.binHz > 0)
        sp.originX = -static_cast<long double>(sp.viewStart) * w / (sp.hzPerDiv * 10 / sp.binHz) + pad + 1;
    else
        sp.originX = pad + 1;

    out.marker = state.SpectrumOnTop();
    if (!state.hasRecord)
        return out;

    sp.TakeOutput();
    const int lastDrawn = std::min(last, sp.binsAcq);
    if (lastDrawn < first || first < 0)
        return out;

    WalkInputs in;
    in.generation = sp.ShownGeneration();
    ViewInputs &view = in.view;
    view.first = first;
    view.last = lastDrawn;
    view.fraction = sp.carry;
    view.x0 = x0 + static_cast<int>(std::trunc(view.fraction));
    if (view.x0 != 1)
        view.fraction = 0;
    view.step = step;
    // The last bin of the spectrum does not reach past the area.
    view.holdLast = lastDrawn == last && last - sp.leftPad == sp.bins - 1;
    view.heldX = static_cast<int>(std::trunc((last - sp.viewStart) * step + sp.carry));
    in.scale = sp.ScaleFor(state, g, options.sourceGrounded);
    if (!kept_ || !(in == last_)) {
        Walk(sp, in);
        last_ = in;
        kept_ = true;
    }
    out.lines = true;
    return out;
}

template <class Lines> void SpectrumTrace::TraceLines(Lines &lines, int h) const {
    // Rows far outside the area are pulled in so that no line runs through millions of rows
    // outside the bitmap; the visible rows of a join change only for a steep join between
    // columns more than a pixel apart.
    auto row = [lo = -16 * h, hi = 17 * h](int y) { return std::clamp(y, lo, hi); };
    int penX = 0;
    int penY = 0;
    for (std::size_t k = 0; k < used_; ++k) {
        const Column &c = columns_[k];
        const int yFirst = row(c.yFirst);
        if (k > 0)
            lines.Line(penX, penY, c.x, yFirst);
        const int yBottom = row(c.yBottom);
        lines.Line(c.x, row(c.yTop), c.x, yBottom);
        penX = c.x;
        penY = yBottom;
    }
}

bool SpectrumTrace::PlaceBars(display::RenderContext &ctx, Spectrum &sp, const FftTraceOptions &options,
                              display::ColumnBars &bars) {
    placed_ = Settle(ctx, sp, options);
    bars.Begin(ctx.wave.Width(), ctx.palette.Rgb(display::SlotFft));
    if (placed_.lines)
        TraceLines(bars, ctx.geometry.waveAreaHeight);
    return placed_.computed;
}

bool SpectrumTrace::DrawTrace(display::RenderContext &ctx, Spectrum &sp, const FftTraceOptions &options) {
    // With the bars placed, the frame was settled before the restore and is not settled again:
    // a spectrum handed over since then waits for the next frame.
    const Settled s = ctx.fftBars ? placed_ : Settle(ctx, sp, options);
    const QRgb colour = ctx.palette.Rgb(display::SlotFft);
    if (s.marker)
        display::DrawTrigPosMarker(ctx.wave, RoundInt(ctx.geometry.waveAreaWidth / 2.0L), colour,
                                   ctx.state.trigPositionMoving, ctx.geometry.waveAreaHeight);
    if (!s.lines)
        return s.computed;
    if (ctx.fftBars) {
        ctx.fftBars->DrawLines(ctx.wave);
        return s.computed;
    }
    // A column's bar and the ends of its joins are drawn as one run.
    display::ColumnRuns lines(ctx.wave, colour);
    TraceLines(lines, ctx.geometry.waveAreaHeight);
    lines.Flush();
    return s.computed;
}

void SpectrumTrace::Walk(Spectrum &sp, const WalkInputs &in) {
    if (!viewKept_ || !(in.view == lastView_)) {
        WalkView(sp, in.view);
        lastView_ = in.view;
        viewKept_ = true;
    }
    power_ = sp.ShownPower();
    blocks_ = sp.ShownPowerBlocks();
    scale_ = in.scale;
    rows_ = BinRows(scale_);
    yZero_ = BinToY(1, 0.0, scale_);
    used_ = 0;
    const Spectrum::ColumnPowers *ranges = sp.ShownColumnRanges(viewId_);
    tookRanges_ = ranges != nullptr;
    constexpr std::size_t ahead = 2; // columns
    for (std::size_t k = 0; k < spansUsed_; ++k) {
        if (!ranges && k + ahead < spansUsed_)
            PrefetchRangeEnds(power_, spans_[k + ahead].begin, spans_[k + ahead].end);
        CloseColumn(spanX_[k], spans_[k].begin, spans_[k].end, ranges ? ranges + k : nullptr);
    }
    FinishColumns();
}

// The walk of a view, whose columns' ranges the next computation is asked to take.
void SpectrumTrace::WalkView(Spectrum &sp, const ViewInputs &in) {
    // Every walk of a view in the process gets an id of its own.
    static std::atomic<std::uint64_t> lastId{0};
    viewId_ = ++lastId;
    spansUsed_ = 0;
    if (!stepper_ || stepper_->Step() != in.step)
        stepper_.emplace(in.step);

    int x = in.x0;
    int columnStart = in.first;
    auto close = [&](int end) {
        if (spansUsed_ < spans_.size()) {
            spans_[spansUsed_] = {columnStart, end};
            spanX_[spansUsed_++] = x;
        }
    };
    // Bin `bin` opens a new column n pixels on.
    auto open = [&](int bin, long long n) {
        close(bin);
        columnStart = bin;
        long long next = x + n;
        if (in.holdLast && bin == in.last)
            next = std::min<long long>(next, in.heldX);
        x = static_cast<int>(next);
    };
    const long long count = in.last - in.first; // the bins after the first
    long long k = 0;
    long double f = in.fraction;
    // A carry left below 0 by a backward scroll is stepped one bin at a time until it is not.
    for (; k < count && f < 0; ++k) {
        const long double t = in.step + f;
        const auto n = static_cast<long long>(t);
        f = t - static_cast<long double>(n);
        if (n != 0)
            open(in.first + 1 + static_cast<int>(k), n);
    }
    if (k < count) {
        const long long done = k;
        stepper_->Walk(f, count - done,
                       [&](long long i, long long n) { open(in.first + 1 + static_cast<int>(done + i), n); });
    }
    close(in.last + 1);
    sp.RequestColumnRanges(spans_.data(), static_cast<int>(spansUsed_), viewId_);
}

// The column at x holding bins begin .. end - 1: its first value, and its extremes from the
// largest and smallest power (a power of 0 sits on the dBV floor, above the smallest powers). The
// powers whose rows are needed are noted (rowPower_: the largest, the smallest non-zero and the
// first bin's, in that order) and turned into rows for all columns at once by FinishColumns.
void SpectrumTrace::CloseColumn(int x, int begin, int end, const Spectrum::ColumnPowers *taken) {
    if (used_ >= columns_.size())
        return;
    const std::size_t k = used_++;
    Column &c = columns_[k];
    ColumnPlan &plan = plans_[k];
    double *powers = rowPower_.data() + 3 * k;
    powers[0] = powers[1] = powers[2] = 1.0; // rows not needed: any valid power
    c.x = x;
    plan = ColumnPlan{};
    if (scale_.sourceGrounded) {
        c.yFirst = c.yTop = c.yBottom = yZero_;
        return;
    }
    int b = begin;
    if (b == 0) {
        // Bin 0 is the mean: its own amplitude rule.
        c.yFirst = c.yTop = c.yBottom = BinToY(0, power_[0], scale_);
        plan.meanBin = true;
        ++b;
    }
    if (b == end)
        return;
    if (end - b == 1 && !plan.meanBin) {
        plan.kind = ColumnPlan::OneBin;
        powers[0] = taken ? taken->first : power_[b];
        return;
    }
    const PowerRange r = taken ? taken->range : RangeOfBins(power_, blocks_, b, end);
    plan.kind = ColumnPlan::Bins;
    powers[0] = r.highest;
    plan.noPositive = std::isinf(r.lowestPositive);
    if (!plan.noPositive)
        powers[1] = r.lowestPositive;
    plan.zero = r.lowest == 0;
    if (!plan.meanBin) {
        const double p = taken ? taken->first : power_[begin];
        plan.first = p == r.highest ? 0 : p == r.lowestPositive ? 1 : 2;
        if (plan.first == 2)
            powers[2] = p;
    }
}

void SpectrumTrace::FinishColumns() {
    rows_.Rows(rowPower_.data(), rowY_.data(), static_cast<int>(3 * used_));
    for (std::size_t k = 0; k < used_; ++k) {
        const ColumnPlan &plan = plans_[k];
        Column &c = columns_[k];
        const int *rows = rowY_.data() + 3 * k;
        if (plan.kind == ColumnPlan::OneBin) {
            c.yFirst = c.yTop = c.yBottom = rows[0];
            continue;
        }
        if (plan.kind != ColumnPlan::Bins)
            continue; // settled by CloseColumn
        const int top = rows[0];
        const int lowest = plan.noPositive ? yZero_ : rows[1];
        const int bottom = plan.zero ? std::max(lowest, yZero_) : lowest;
        if (plan.meanBin) {
            c.yTop = std::min(c.yTop, top);
            c.yBottom = std::max(c.yBottom, bottom);
            continue;
        }
        c.yFirst = plan.first == 0 ? top : plan.first == 1 ? lowest : rows[2];
        c.yTop = top;
        c.yBottom = bottom;
    }
}

void SpectrumTrace::DrawSpanStrip(display::RenderContext &ctx, const Spectrum &sp) {
    display::Raster &strip = ctx.trigPosStrip;
    const long double k = ctx.geometry.fftStripScale;
    const int o = ctx.geometry.trigStripLeft;
    const int h = strip.Height();
    const int w = ctx.geometry.waveAreaWidth;
    const QRgb grid = ctx.palette.Rgb(display::SlotGrid);
    const QRgb fft = ctx.palette.Rgb(display::SlotFft);

    const int a = RoundInt((sp.viewStart - sp.leftPad) * k) + o;
    const int b = RoundInt(static_cast<long double>(sp.viewStart + sp.screenBins - sp.leftPad) * k) + o;
    display::DrawStripBrackets(strip, a, b, grid);

    const int xc = RoundInt(sp.centreBin * k + o);
    const std::array<QPoint, 3> centre{QPoint(xc, h / 2 - 2), QPoint(xc - 4, h / 2 - 6),
                                       QPoint(xc + 4, h / 2 - 6)};
    strip.Polygon(centre, fft);
    strip.Line(o, h / 2 - 1, o + w - 1, h / 2 - 1, fft);
}

} // namespace lumetrace::analysis
