// The spectrum trace and span strip: the walk over the bins against the drawing rule written out
// bin by bin, where a known peak lands, the view quantities the readouts use, and what is drawn
// without a record, at the end of the spectrum, beyond FftBinsAcq and for a grounded source.
#include "analysis/SpectrumTrace.h"

#include "analysis/AnalysisExtras.h"
#include "display/TraceRenderer.h"

#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

namespace lumetrace::analysis {
namespace {

using namespace test;
using display::Raster;

const display::DisplayPalette kPalette;
const QRgb kFft = kPalette.Rgb(display::SlotFft);
const QRgb kGrid = kPalette.Rgb(display::SlotGrid);
const QRgb kBackground = kPalette.Rgb(display::SlotBackground);

display::ScreenGeometry GeometryFor(int w, int h, int fftBins) {
    using namespace display;
    return ComputeGeometry(LayOutWavePanel({w + kBevelAllowance, h + kBevelAllowance}), 10000, fftBins);
}

int Round(long double v) {
    return static_cast<int>(std::nearbyint(v));
}

// DrawFftTrace as the rule states it: bin by bin, the running fraction advanced per bin, MoveTo
// and LineTo, the envelope of every column taken over the pixel rows of its bins.
void LiteralTrace(QImage &image, const Spectrum &sp, const display::DisplayState &s,
                  const display::ScreenGeometry &g, const ValueScale &scale) {
    Raster wave(image);
    const int W = g.waveAreaWidth;
    const long double step = static_cast<long double>(W) / sp.screenBins;
    const int first = sp.viewStart;
    const int last = std::min(sp.viewStart + sp.screenBins, sp.bins - 1);
    const int v = sp.leftPad == 0 ? 0 : std::min(Round(sp.leftPad * step), W / 2 - 1);
    if (s.SpectrumOnTop())
        display::DrawTrigPosMarker(wave, Round(W / 2.0L), kFft, false, g.waveAreaHeight);
    if (!s.hasRecord)
        return;
    auto y = [&](int bin) {
        const double re = sp.ShownRe()[bin], im = sp.ShownIm()[bin];
        return BinToY(bin, re * re + im * im, scale);
    };
    const bool hold = last - sp.leftPad == sp.bins - 1;
    const int heldX = static_cast<int>(std::trunc((last - sp.viewStart) * step + sp.carry));
    long double f = sp.carry;
    int x = 1 + v + static_cast<int>(std::trunc(f));
    if (x != 1)
        f = 0;
    int penX = x, penY = y(first), top = penY, bottom = penY;
    for (int i = first + 1; i <= std::min(last, sp.binsAcq); ++i) {
        const long double t = step + f;
        const auto n = static_cast<long long>(t);
        f = t - static_cast<long double>(n);
        const int yi = y(i);
        if (n != 0) {
            wave.Line(x, top, x, bottom, kFft);
            penX = x;
            penY = bottom;
            int next = x + static_cast<int>(n);
            if (hold && i == last)
                next = std::min(next, heldX);
            wave.Line(penX, penY, next, yi, kFft);
            penX = x = next;
            penY = top = bottom = yi;
        } else {
            top = std::min(top, yi);
            bottom = std::max(bottom, yi);
        }
    }
    wave.Line(x, top, x, bottom, kFft);
}

// The rows of a scale against BinToY: random powers over the whole range a spectrum holds, the
// powers next to every row boundary of the area (where the double-precision value comes closest
// to a whole row), 0, the smallest powers and bin 0, for every window and a few dBV and linear
// scales; one at a time and four at a time.
TEST(SpectrumRows, EqualBinToY) {
    struct Case {
        const char *what;
        bool dBV;
        int height;
        int voltPerDivMv;
        int position;
        long double posScaleY;
    };
    const Case cases[] = {
        {"dBV, 20 dB per division", true, 1000, 20000, 100, 2.5L},
        {"dBV, 1 dB per division", true, 360, 1000, 400, 0.9L},
        {"dBV, 1 mdB per division", true, 800, 1, 250, 2.0L},
        {"dBV, 100 dB per division, position far below", true, 450, 100000, -3000, 1.125L},
        {"linear, 10 mV per division", false, 1000, 10, 400, 2.5L},
    };
    const int windows[] = {kFftWindowRectangular, kFftWindowHamming, kFftWindowHann, kFftWindowBlackmanHarris,
                           7};
    std::uint32_t noise = 2024;
    auto uniform = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return (noise >> 8) / 16777216.0;
    };
    for (const Case &c : cases) {
        for (const int window : windows) {
            SCOPED_TRACE(testing::Message() << c.what << ", window " << window);
            ValueScale s;
            s.waveAreaHeight = c.height;
            s.voltPerDivMv = c.voltPerDivMv;
            s.position = c.position;
            s.posScaleY = c.posScaleY;
            s.windowCode = window;
            s.dBV = c.dBV;
            const BinRows rows(s);
            std::vector<double> powers{
                0.0,   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(), 1e-300,
                1e300, std::numeric_limits<double>::max()};
            for (int i = 0; i < 3000; ++i)
                powers.push_back(std::pow(10.0, -40 + 52 * uniform()));
            // Around the power of every row boundary of the area (and a little beyond it): a few
            // ulps either way of the power BinToY turns from one row to the next at.
            for (int y = -c.height; y <= 2 * c.height; ++y) {
                double lo = 1e-300;
                double hi = 1e300;
                if (BinToY(1, lo, s) < y || BinToY(1, hi, s) > y)
                    continue; // not a row of this scale
                for (int k = 0; k < 2000 && lo < hi; ++k) {
                    const double mid = c.dBV ? std::sqrt(lo) * std::sqrt(hi) : lo / 2 + hi / 2;
                    const double next = mid <= lo || mid >= hi ? std::nextafter(lo, hi) : mid;
                    (BinToY(1, next, s) <= y ? hi : lo) = next;
                    if (next == hi && std::nextafter(lo, hi) == hi)
                        break;
                }
                double p = hi;
                for (int k = 0; k < 4; ++k)
                    p = std::nextafter(p, 0.0);
                for (int k = 0; k < 8; ++k, p = std::nextafter(p, 1e308))
                    powers.push_back(p);
            }
            for (const double p : powers) {
                for (const int bin : {0, 1, 4097}) {
                    ASSERT_EQ(rows.Row(bin, p), BinToY(bin, p, s)) << "bin " << bin << " power " << p;
                }
            }
            // The same powers four at a time.
            std::vector<int> batch(powers.size());
            rows.Rows(powers.data(), batch.data(), static_cast<int>(powers.size()));
            for (std::size_t i = 0; i < powers.size(); ++i)
                ASSERT_EQ(batch[i], BinToY(1, powers[i], s)) << "power " << powers[i];
        }
    }
}

// The range of a run of bins against the three values taken bin by bin, scanned and from the
// ranges of whole blocks: runs of every length around the pieces the search takes at once and
// around the blocks, at every offset, with powers of 0 (alone, among others, everywhere), the
// smallest powers and an infinite one.
TEST(SpectrumRows, RangeOfBinsIsTheBinByBinRange) {
    struct Case {
        const char *what;
        int zeroEvery; // every n-th power is 0 (0: none)
        double smallest;
    };
    const Case cases[] = {
        {"no zeros", 0, 1e-30},
        {"a zero now and then", 7, 1e-30},
        {"every other power 0", 2, std::numeric_limits<double>::denorm_min()},
        {"all 0", 1, 1.0},
    };
    auto binByBin = [](const std::vector<double> &power, int begin, int end) {
        PowerRange r;
        for (int i = begin; i < end; ++i) {
            const double p = power[static_cast<std::size_t>(i)];
            r.highest = std::max(r.highest, p);
            r.lowest = std::min(r.lowest, p);
            if (p > 0)
                r.lowestPositive = std::min(r.lowestPositive, p);
        }
        return r;
    };
    constexpr int kBins = 5 * kPowerBlockBins;
    std::uint32_t noise = 99;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> power(kBins);
        for (std::size_t i = 0; i < power.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            power[i] = c.zeroEvery != 0 && (i * 5 + 3) % static_cast<std::size_t>(c.zeroEvery) == 0
                           ? 0.0
                           : c.smallest * (1 + (noise >> 8));
        }
        power[40] = c.zeroEvery == 1 ? 0.0 : std::numeric_limits<double>::infinity();
        // Either side of every block boundary a power that is the largest or smallest of most
        // runs, so that a block taken whole where it is not (or not where it is) shows.
        for (int k = 1; k < kBins / kPowerBlockBins && c.zeroEvery != 1; ++k) {
            power[static_cast<std::size_t>(k * kPowerBlockBins - 1)] = c.smallest * (1e12 + k);
            power[static_cast<std::size_t>(k * kPowerBlockBins)] = c.smallest * (k % 2 == 0 ? 0.5 / k : 0.0);
        }
        std::vector<PowerRange> blocks;
        for (int b = 0; b < kBins; b += kPowerBlockBins)
            blocks.push_back(binByBin(power, b, b + kPowerBlockBins));
        for (int begin = 0; begin < kPowerBlockBins + 12; ++begin) {
            for (int end = begin; end <= kBins; ++end) {
                const PowerRange expected = binByBin(power, begin, end);
                for (const bool fromBlocks : {false, true}) {
                    const PowerRange r = fromBlocks ? RangeOfBins(power.data(), blocks.data(), begin, end)
                                                    : RangeOfBins(power.data(), begin, end);
                    ASSERT_EQ(r.highest, expected.highest) << begin << ".." << end << " " << fromBlocks;
                    ASSERT_EQ(r.lowest, expected.lowest) << begin << ".." << end << " " << fromBlocks;
                    ASSERT_EQ(r.lowestPositive, expected.lowestPositive)
                        << begin << ".." << end << " " << fromBlocks;
                }
            }
        }
    }
}

class SpectrumDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FftLibraryLoaded());
        Prepare(0, 450, 360);
    }

    void Prepare(int memSize, int w, int h) {
        ASSERT_TRUE(spectrum.InitFft(memSize, true));
        spectrum.SelectSpanList(10, false, memSize);
        spectrum.NoteRecordTaken();
        geometry = GeometryFor(w, h, spectrum.bins);
        wave = QImage(w + 1, h + 1, QImage::Format_RGB32);
        strip = QImage(geometry.trigPosStrip.width, geometry.trigPosStrip.height, QImage::Format_RGB32);
        state.showFft = true;
        state.traceLayer = {2, 3, 0, 3, 1};
        state.hasRecord = true;
        state.voltPerDivMv[display::TraceFft] = 500;
        state.position[display::TraceFft] = 400;
        state.vdivAcq = {1024, 1024};
        state.posAcq = {250, 250};
        options.probeFactor = {1, 1};
    }

    // The record whose spectrum the next frame computes.
    void Record(const std::vector<std::uint32_t> &words) {
        record = words;
        state.record = record;
        spectrum.pending = true;
    }

    // A span with the view centred on a bin, as the span change re-aligns it.
    void View(std::string_view span, int centre) {
        spectrum.ApplySpan(span, geometry.waveAreaWidth, true);
        spectrum.centreBin = centre;
        spectrum.RealignCentre(false, false, geometry.waveAreaWidth);
    }

    bool Draw() {
        wave.fill(kBackground);
        strip.fill(kBackground);
        Raster w(wave);
        Raster s(strip);
        display::RenderContext ctx{w, s, state, geometry, kPalette, view};
        const bool ok = trace.DrawTrace(ctx, spectrum, options);
        if (state.SpectrumOnTop())
            SpectrumTrace::DrawSpanStrip(ctx, spectrum);
        return ok;
    }

    // The top-most trace pixel below the centre marker, and the right-most one.
    QPoint Peak() const {
        for (int y = 6; y < wave.height(); ++y)
            for (int x = 0; x < wave.width(); ++x)
                if (wave.pixel(x, y) == kFft)
                    return {x, y};
        return {-1, -1};
    }
    int RightMost() const {
        for (int x = wave.width() - 1; x >= 0; --x)
            for (int y = 6; y < wave.height(); ++y)
                if (wave.pixel(x, y) == kFft)
                    return x;
        return -1;
    }
    int TraceRows() const {
        std::set<int> rows;
        for (int y = 6; y < wave.height(); ++y)
            for (int x = 0; x < wave.width(); ++x)
                if (wave.pixel(x, y) == kFft)
                    rows.insert(y);
        return static_cast<int>(rows.size());
    }

    Spectrum spectrum;
    SpectrumTrace trace;
    FftTraceOptions options;
    display::DisplayState state;
    display::ScreenGeometry geometry;
    display::HorzViewState view;
    std::vector<std::uint32_t> record;
    QImage wave;
    QImage strip;
};

TEST_F(SpectrumDrawing, PeakLandsInItsColumn) {
    struct Case {
        const char *what;
        std::vector<std::uint32_t> words;
        std::string_view span;
        int centre; // -1: the view from bin 0
        QPoint peak;
        int centreBin;
        long double originX;
    };
    const auto sine = QuarterRateSine(8192, kCodesPerVolt); // 0.707 V RMS on bin 2048: row 251
    const auto dc = ConstantRecord(8192, 617);              // 1.05 V on bin 0: row 220
    const Case cases[] = {
        // 4096 bins on 450 px: bin 2048 at x = 1 + 225.
        {"whole spectrum", sine, "5MHz", -1, {226, 251}, 2048, 1.0L},
        {"half, centred", sine, "2.5MHz", 2048, {226, 251}, 2048, -224.0L},
        // 16 of 16.384 bins, 28.125 px each.
        {"16 bins, centred", sine, "20KHz", 2048, {226, 251}, 2048, -2040 * 450 / 16.384L + 1},
        // Centred on bin 4: four blank bins (112.5 px, to even) before bin 0.
        {"blank bins on the left", dc, "20KHz", 4, {113, 220}, 4, 113.0L},
        // Eight blank bins would be 225 px: no more than W div 2 - 1.
        {"blank half screen", dc, "20KHz", 0, {225, 220}, 0, 225.0L},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Record(c.words);
        if (c.centre >= 0)
            View(c.span, c.centre);
        else
            spectrum.ApplySpan(c.span, 450, true);
        EXPECT_TRUE(Draw());
        EXPECT_FALSE(spectrum.pending);
        EXPECT_EQ(Peak(), c.peak);
        EXPECT_EQ(spectrum.centreBin, c.centreBin);
        EXPECT_NEAR(static_cast<double>(spectrum.originX), static_cast<double>(c.originX), 1e-9);
        // The centre of the view is marked at the top edge: the triangle's tip at (225, 5).
        EXPECT_EQ(wave.pixel(225, 5), kFft);
        EXPECT_EQ(wave.pixel(224, 5), kBackground);
        EXPECT_EQ(wave.pixel(226, 5), kBackground);
    }
}

TEST_F(SpectrumDrawing, WalkFollowsTheRuleBinByBin) {
    struct Case {
        const char *what;
        int memSize;
        int width;
        std::string_view span;
        int centre;     // re-aligned on this bin, unless scrolled
        int scrollTo;   // >= 0: the scroll bar moved to this centre bin afterwards
        bool keepShift; // the re-alignment keeps the left pad
        bool dBV;
        int window;
        int binsAcq; // 0: the transform's bins
    };
    const Case cases[] = {
        {"whole spectrum", 0, 450, "5MHz", 2048, -1, false, false, 0, 0},
        {"same, dBV", 0, 450, "5MHz", 2048, -1, false, true, 0, 0},
        {"same, Hann", 0, 450, "5MHz", 2048, -1, false, true, kFftWindowHann, 0},
        {"scrolled, carried fraction", 0, 450, "2.5MHz", 2048, 3001, false, false, 0, 0},
        {"scrolled back", 0, 450, "2.5MHz", 2048, 1377, false, true, 0, 0},
        {"about a pixel per bin", 0, 450, "500KHz", 1000, 2222, false, false, 0, 0},
        {"28 px per bin, at the end", 0, 450, "20KHz", 4095, -1, false, false, 0, 0},
        {"28 px per bin, blank bins", 0, 450, "20KHz", 3, -1, false, false, 0, 0},
        {"carry below 0, no pad", 0, 450, "2.5MHz", 1000, -1, true, false, 0, 0},
        {"bins beyond FftBinsAcq", 0, 450, "5MHz", 2048, -1, false, false, 0, 1500},
        {"100 kPoint on 1250 px", 1, 1250, "5MHz", 16384, -1, false, true, kFftWindowBlackmanHarris, 0},
        {"100 kPoint, scrolled", 1, 1250, "250KHz", 16384, 9000, false, false, 0, 0},
        // Hundreds of bins per column: the ranges of whole blocks of powers are taken.
        {"1 MPoint", 2, 450, "5MHz", 131072, -1, false, true, 0, 0},
        {"1 MPoint, scrolled", 2, 1250, "2.5MHz", 131072, 70001, false, false, kFftWindowHann, 0},
        {"back to 10 kPoint", 0, 450, "5MHz", 2048, -1, false, true, 0, 0},
    };
    // One trace object for all frames: whatever changes between them must be noticed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(c.memSize, c.width, c.width * 8 / 10);
        Record(NoiseRecord(FftSizeFor(c.memSize), 11));
        spectrum.windowCode = c.window;
        spectrum.verticalType = c.dBV ? kFftDbv : kFftLinear;
        state.voltPerDivMv[display::TraceFft] = c.dBV ? 20000 : 10;
        state.position[display::TraceFft] = c.dBV ? 100 : 400;
        spectrum.ApplySpan(c.span, c.width, true);
        spectrum.centreBin = c.centre;
        spectrum.leftPad = 0;
        spectrum.RealignCentre(false, c.keepShift, c.width);
        if (c.scrollTo >= 0)
            spectrum.ScrollTo(static_cast<int>(c.scrollTo * spectrum.scrollUnit), c.width);
        if (c.binsAcq > 0)
            spectrum.binsAcq = c.binsAcq;
        Draw();

        QImage expected(wave.size(), QImage::Format_RGB32);
        expected.fill(kBackground);
        LiteralTrace(expected, spectrum, state, geometry, spectrum.ScaleFor(state, geometry, false));
        ASSERT_GT(TraceRows(), 10) << "a trace was drawn";
        ASSERT_EQ(wave, expected) << "view start " << spectrum.viewStart << " pad " << spectrum.leftPad
                                  << " carry " << static_cast<double>(spectrum.carry);

        // The same frame at another position, and again the first.
        state.position[display::TraceFft] -= 37;
        Draw();
        expected.fill(kBackground);
        LiteralTrace(expected, spectrum, state, geometry, spectrum.ScaleFor(state, geometry, false));
        ASSERT_EQ(wave, expected) << "after a position change";

        // A new spectrum in the same view: the computation took the columns' ranges.
        Record(NoiseRecord(FftSizeFor(c.memSize), 12));
        Draw();
        EXPECT_TRUE(trace.TookColumnRanges());
        expected.fill(kBackground);
        LiteralTrace(expected, spectrum, state, geometry, spectrum.ScaleFor(state, geometry, false));
        ASSERT_EQ(wave, expected) << "a new spectrum";
    }
}

TEST_F(SpectrumDrawing, LastBinOfTheSpectrumStaysInTheArea) {
    Record(ConstantRecord(8192, kZeroCode)); // all bins 0: the 0 V line, row 315
    spectrum.ApplySpan("20KHz", 450, true);  // 16 bins of 28.125 px
    struct Case {
        int viewStart;
        int rightMost; // the join to the last bin ends (unset) one pixel further
        int centreBin;
    };
    const Case cases[] = {
        {4087, 224, 4095}, // bin 4095 would land at 1 + 8 x 28.125 = 226: held at 225
        {4086, 252, 4094}, // at 1 + 9 x 28.125 = 254.1: held at 253
        {4000, 450, 4008}, // bin 4016 is not the spectrum's last: at 451, outside
    };
    for (const Case &c : cases) {
        spectrum.viewStart = c.viewStart;
        Draw();
        EXPECT_EQ(RightMost(), c.rightMost) << c.viewStart;
        EXPECT_EQ(Peak().y(), 315);
        EXPECT_EQ(spectrum.centreBin, c.centreBin);
    }
}

TEST_F(SpectrumDrawing, BinsBeyondTheRecordsTransformAreNotDrawn) {
    Record(ConstantRecord(8192, kZeroCode));
    spectrum.ApplySpan("5MHz", 450, true);
    spectrum.binsAcq = 1000; // 1 + 1000 x 0.10986 = 110.9
    Draw();
    EXPECT_EQ(RightMost(), 109);
    EXPECT_EQ(TraceRows(), 1);
}

TEST_F(SpectrumDrawing, GroundedSourceIsAFlatLine) {
    Record(QuarterRateSine(8192, kCodesPerVolt));
    spectrum.ApplySpan("5MHz", 450, true);
    options.sourceGrounded = true;
    Draw();
    EXPECT_EQ(TraceRows(), 1);
    EXPECT_EQ(Peak(), QPoint(1, 315)); // 0 V on the position line

    spectrum.verticalType = kFftDbv;
    state.voltPerDivMv[display::TraceFft] = 50000;
    state.position[display::TraceFft] = 100;
    Draw();
    EXPECT_EQ(TraceRows(), 1);
    EXPECT_EQ(Peak(), QPoint(1, 225)); // -200 dBV: four divisions of 50 dB below the line
}

TEST_F(SpectrumDrawing, WithoutARecordOnlyTheMarker) {
    Record(QuarterRateSine(8192, kCodesPerVolt));
    View("2.5MHz", 2048);
    state.hasRecord = false;
    EXPECT_TRUE(Draw());
    EXPECT_TRUE(spectrum.pending) << "nothing to compute from";
    EXPECT_EQ(TraceRows(), 0);
    EXPECT_EQ(wave.pixel(225, 3), kFft);
    EXPECT_EQ(spectrum.centreBin, 2048);

    // Not on top: no centre marker either.
    state.hasRecord = true;
    state.traceLayer = {1, 3, 0, 3, 2};
    Draw();
    EXPECT_EQ(wave.pixel(225, 3), kBackground);
    EXPECT_EQ(Peak(), QPoint(226, 251));
}

TEST_F(SpectrumDrawing, ComputesOnlyWhenAsked) {
    Record(QuarterRateSine(8192, kCodesPerVolt));
    View("2.5MHz", 2048);
    Draw();
    ASSERT_EQ(Peak(), QPoint(226, 251));

    // The worker computes: the frame draws what the output holds.
    Record(ConstantRecord(8192, kZeroCode));
    options.computeHere = false;
    Draw();
    EXPECT_TRUE(spectrum.pending);
    EXPECT_EQ(Peak(), QPoint(226, 251));

    // A failed computation is reported; the last spectrum is drawn all the same.
    options.computeHere = true;
    ASSERT_EQ(mld6600fftw::Vrt4700InitFft(3, 1, 1), 0);
    EXPECT_FALSE(Draw());
    EXPECT_FALSE(spectrum.pending);
    EXPECT_EQ(Peak(), QPoint(226, 251));

    ASSERT_TRUE(spectrum.InitFft(0, true));
    Record(ConstantRecord(8192, kZeroCode));
    EXPECT_TRUE(Draw());
    EXPECT_EQ(TraceRows(), 1);
}

TEST_F(SpectrumDrawing, SpanStrip) {
    Record(QuarterRateSine(8192, kCodesPerVolt));
    View("2.5MHz", 2048); // bins 1024 .. 3072 of 4096 on 448 strip pixels
    Draw();
    const int o = geometry.trigStripLeft;
    const int h = strip.height();
    const int a = 112 + o; // 1024 x 0.109375
    const int b = 336 + o; // 3072 x 0.109375
    const int xc = 224 + o;
    for (const QPoint p :
         {QPoint(a - 1, 2), QPoint(a, 2), QPoint(a - 1, 10), QPoint(a - 1, h - 4), QPoint(a + 1, h - 4),
          QPoint(b + 1, 2), QPoint(b, 2), QPoint(b + 1, 10), QPoint(b - 1, h - 4)})
        EXPECT_EQ(strip.pixel(p), kGrid) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(xc, h / 2 - 2), QPoint(xc - 4, h / 2 - 6), QPoint(xc + 4, h / 2 - 6),
                           QPoint(o, h / 2 - 1), QPoint(o + 448, h / 2 - 1)})
        EXPECT_EQ(strip.pixel(p), kFft) << p.x() << "," << p.y();
    EXPECT_EQ(strip.pixel(o + 449, h / 2 - 1), kBackground);
    EXPECT_EQ(strip.pixel(xc, h / 2 - 7), kBackground);

    // Blank bins on the left: the brackets enclose the bins the screen would hold.
    View("2.5MHz", 500); // bins -524 .. 1524
    Draw();
    EXPECT_EQ(strip.pixel(167 + o + 1, 10), kGrid);  // 1524 x 0.109375 = 166.7
    EXPECT_EQ(strip.pixel(55 + o, h / 2 - 2), kFft); // 500 x 0.109375 = 54.7
}

// The spectrum drawn by its own DrawFftTrace, bars and all, in its turn: what the renderer shows
// when the spectrum keeps no bars.
class TraceDrawnInItsTurn : public display::DisplayExtras {
public:
    TraceDrawnInItsTurn(Spectrum &spectrum, const FftTraceOptions &options)
        : spectrum_(spectrum), options_(options) {}
    void DrawFftTrace(display::RenderContext &ctx) override { trace_.DrawTrace(ctx, spectrum_, options_); }
    void DrawFftSpanStrip(display::RenderContext &ctx) override {
        SpectrumTrace::DrawSpanStrip(ctx, spectrum_);
    }

private:
    Spectrum &spectrum_;
    const FftTraceOptions &options_;
    SpectrumTrace trace_;
};

// Frame after frame on the same two renderers, the bars laid down with the graticule (only where
// they moved, when nothing else drew there) give the frame the trace drawn in its turn gives:
// held, moved, re-walked and recomputed spectra, traces and cursors under and over it, the lines
// of moving markers, a hidden spectrum, bins spread over many pixels, rows beyond the area and a
// new colour.
TEST(SpectrumThroughTheRenderer, BarsLaidWithTheGraticuleShowTheTraceDrawnInItsTurn) {
    ASSERT_TRUE(FftLibraryLoaded());
    Spectrum spectrum;
    ASSERT_TRUE(spectrum.InitFft(0, true));
    spectrum.SelectSpanList(10, false, 0);
    spectrum.NoteRecordTaken();
    const int w = 450;
    const int h = 360;
    const display::ScreenGeometry geometry = GeometryFor(w, h, spectrum.bins);
    AnalysisExtras laid(spectrum);
    laid.Options().probeFactor = {1, 1};
    TraceDrawnInItsTurn inTurn(spectrum, laid.Options());
    display::TraceRenderer withBars;
    display::TraceRenderer reference;
    withBars.Layout(geometry);
    reference.Layout(geometry);
    withBars.SetExtras(&laid);
    reference.SetExtras(&inTurn);

    std::vector<std::uint32_t> record = NoiseRecord(8192, 5);
    display::DisplayState s;
    s.record = record;
    s.recordLength = 8192;
    s.screenPoints = 8192;
    s.trigPosition = 4096;
    s.hasRecord = true;
    s.showCh1 = false;
    s.showCh2 = false;
    s.showFft = true;
    s.traceLayer = {2, 3, 0, 3, 1};
    s.vdivAcq = {1024, 1024};
    s.posAcq = {250, 250};
    s.cursors.showDt = true;
    s.cursors.showDv = true;
    spectrum.verticalType = kFftDbv;
    s.voltPerDivMv[display::TraceFft] = 20000;
    s.position[display::TraceFft] = 100;
    spectrum.ApplySpan("5MHz", w, true);
    spectrum.pending = true;

    struct Step {
        const char *what;
        void (*change)(display::DisplayState &, Spectrum &, std::vector<std::uint32_t> &);
    };
    const Step steps[] = {
        {"first frame", [](auto &, auto &, auto &) {}},
        {"held, a cursor moved", [](auto &st, auto &, auto &) { st.cursors.dt[0] += 7; }},
        {"held again", [](auto &, auto &, auto &) {}},
        {"the position moved", [](auto &st, auto &, auto &) { st.position[display::TraceFft] -= 9; }},
        {"half a pixel on", [](auto &, auto &sp, auto &) { sp.carry = 0.5L; }},
        {"a new spectrum",
         [](auto &, auto &sp, auto &rec) {
             rec = NoiseRecord(8192, 6);
             sp.pending = true;
         }},
        {"CH1 under the spectrum", [](auto &st, auto &, auto &) { st.showCh1 = true; }},
        {"CH1 over it",
         [](auto &st, auto &, auto &) {
             st.traceLayer = {1, 3, 0, 3, 2};
         }},
        {"back under it, markers moving",
         [](auto &st, auto &, auto &) {
             st.traceLayer = {2, 3, 0, 3, 1};
             st.positionMoving[display::TraceFft] = true;
             st.trigPositionMoving = true;
         }},
        {"markers still",
         [](auto &st, auto &, auto &) {
             st.positionMoving[display::TraceFft] = false;
             st.trigPositionMoving = false;
             st.showCh1 = false;
         }},
        {"linear",
         [](auto &st, auto &sp, auto &) {
             sp.verticalType = kFftLinear;
             st.voltPerDivMv[display::TraceFft] = 10;
             st.position[display::TraceFft] = 400;
         }},
        {"the spectrum hidden", [](auto &st, auto &, auto &) { st.showFft = false; }},
        {"shown again, dBV",
         [](auto &st, auto &sp, auto &) {
             st.showFft = true;
             sp.verticalType = kFftDbv;
             st.voltPerDivMv[display::TraceFft] = 20000;
             st.position[display::TraceFft] = 100;
         }},
        {"rows beyond the area", [](auto &st, auto &, auto &) { st.position[display::TraceFft] = 300; }},
        {"16 bins on the area",
         [](auto &st, auto &sp, auto &) {
             st.position[display::TraceFft] = 100;
             sp.carry = 0;
             sp.ApplySpan("20KHz", 450, true);
             sp.centreBin = 2000;
             sp.RealignCentre(false, false, 450);
         }},
        {"a cursor over it", [](auto &st, auto &, auto &) { st.cursors.dv[0] += 40; }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change(s, spectrum, record);
        s.record = record;
        ASSERT_TRUE(withBars.RepaintDisplay(s));
        ASSERT_TRUE(reference.RepaintDisplay(s));
        if (s.showFft) {
            const QImage &frame = reference.WaveBitmap();
            int traced = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    traced += frame.pixel(x, y) == kFft;
            ASSERT_GT(traced, 100) << "a trace was drawn";
        }
        ASSERT_EQ(withBars.WaveBitmap(), reference.WaveBitmap());
    }

    // A new spectrum colour: every pixel of the last bars changes.
    for (display::TraceRenderer *r : {&withBars, &reference})
        r->SetDisplayColor(3, 0x00C0FF);
    ASSERT_TRUE(withBars.RepaintDisplay(s));
    ASSERT_TRUE(reference.RepaintDisplay(s));
    ASSERT_EQ(withBars.WaveBitmap(), reference.WaveBitmap());
}

} // namespace
} // namespace lumetrace::analysis
