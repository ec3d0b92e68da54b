// The spectrum's scales, its transform through the real FFT library, the value-to-pixel rule and
// the placement of the view.
#include "analysis/Spectrum.h"

#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string_view>

namespace lumetrace::analysis {
namespace {

using namespace test;

// ---- Span lists and spans --------------------------------------------------------------------

TEST(SpectrumScales, SpanListFollowsIntervalAndMemorySize) {
    // One acquisition setting with the index of the span list it must select and the widest span,
    // which heads that list.
    struct Case {
        int intervalNs;
        bool equivalentTime;
        int list;
        std::string_view first;
    };
    // An interval outside the series, such as 12345 ns, falls back to list 1. Equivalent time
    // overrides the interval: 10 ns and 10 ms both give list 0.
    const Case cases[] = {
        {10, false, 1, "5MHz"},        {20, false, 2, "2.5MHz"},     {50, false, 3, "1MHz"},
        {100, false, 4, "500KHz"},     {200, false, 5, "250KHz"},    {500, false, 6, "100KHz"},
        {1000, false, 7, "50KHz"},     {2000, false, 8, "25KHz"},    {5000, false, 9, "10KHz"},
        {10000, false, 10, "5KHz"},    {20000, false, 11, "2.5KHz"}, {50000, false, 12, "1KHz"},
        {100000, false, 13, "500Hz"},  {200000, false, 14, "250Hz"}, {500000, false, 15, "100Hz"},
        {1000000, false, 16, "50Hz"},  {2000000, false, 17, "25Hz"}, {5000000, false, 18, "10Hz"},
        {10000000, false, 19, "5Hz"},  {12345, false, 1, "5MHz"},    {10, true, 0, "500MHz"},
        {10000000, true, 0, "500MHz"},
    };
    // The outer index is the memory size, the inner one the list number.
    const std::array<const std::array<TextList, acquisition::kFftSpanListCount> *, 3> sets{
        &acquisition::FftHScaleListsA, &acquisition::FftHScaleListsB, &acquisition::FftHScaleListsC};
    Spectrum spectrum;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.intervalNs << " ns" << (c.equivalentTime ? " equivalent" : ""));
        EXPECT_EQ(Spectrum::SpanListIndex(c.intervalNs, c.equivalentTime), c.list);
        for (int mem = 0; mem < 3; ++mem) {
            // Besides returning the list, this call sets binHz, which is checked at the end of the
            // loop body.
            const TextList list = spectrum.SelectSpanList(c.intervalNs, c.equivalentTime, mem);
            const TextList expected =
                (*sets[static_cast<std::size_t>(mem)])[static_cast<std::size_t>(c.list)];
            // Comparing the data pointers demands the very table of this memory size; a list with
            // equal texts from another set would not pass.
            EXPECT_EQ(list.data(), expected.data()) << "memory size " << mem;
            EXPECT_EQ(list.size(), expected.size()) << "memory size " << mem;
            ASSERT_FALSE(list.empty());
            EXPECT_EQ(list.front(), c.first);
            // The first span puts the Nyquist frequency at the right edge: bins across = FftBins.
            const long double interval = c.equivalentTime ? 1e-10L : c.intervalNs / 1e9L;
            EXPECT_DOUBLE_EQ(static_cast<double>(spectrum.binHz),
                             static_cast<double>(1 / (interval * FftSizeFor(mem))));
        }
    }
}

TEST(SpectrumScales, SpanGivesEvenScreenBins) {
    struct Case {
        int memSize;
        int intervalNs;
        bool equivalentTime;
        std::string_view span;
        long double hzPerDiv;
        int screenBins;
    };
    // Ten divisions of the span divided by the bin width give the bins, cut to a whole number and
    // raised by one if odd. 20 kHz/div over 12207.03 Hz is 16.384, so 16; 163.84 is cut to 163 and
    // becomes 164. The texts are case-sensitive: 500mHz is half a hertz.
    const Case cases[] = {
        {0, 10, false, "5MHz", 5e6L, 4096},          // the whole spectrum up to 50 MHz
        {0, 10, false, "2.5MHz", 2.5e6L, 2048},      //
        {0, 10, false, "20KHz", 2e4L, 16},           // 16.384 bins
        {1, 10, false, "25KHz", 2.5e4L, 164},        // 163.84: odd, made even
        {2, 10, false, "5MHz", 5e6L, 262144},        //
        {0, 0, true, "500MHz", 5e8L, 4096},          // equivalent time: 100 ps
        {2, 10000000, false, "500mHz", 0.5L, 26214}, // 26214.4
        {2, 10000000, false, "200uHz", 2e-4L, 10},   // 10.48576
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.span);
        Spectrum spectrum;
        // The list has to be selected first, because ApplySpan divides by the bin width set here.
        spectrum.SelectSpanList(c.intervalNs, c.equivalentTime, c.memSize);
        spectrum.ApplySpan(c.span, 450, false);
        // The tolerance is relative, since the spans reach from 200 uHz to 500 MHz.
        EXPECT_NEAR(static_cast<double>(spectrum.hzPerDiv), static_cast<double>(c.hzPerDiv),
                    static_cast<double>(c.hzPerDiv) * 1e-15);
        EXPECT_EQ(spectrum.screenBins, c.screenBins);
        // An even count lets the centre bin have the same number of bins on both sides.
        EXPECT_EQ(spectrum.halfSpan, c.screenBins / 2);
    }
}

TEST(SpectrumScales, BinWidthAt10Ns10KPoint) {
    Spectrum spectrum;
    // 8192 samples at 10 ns last 81.92 us, and the bin width is the inverse of that time.
    spectrum.SelectSpanList(10, false, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(spectrum.binHz), 12207.03125);
    // In equivalent time the 10 ns are ignored and the samples count as 100 ps apart.
    spectrum.SelectSpanList(10, true, 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(spectrum.binHz), 1e10 / 524288);
}

TEST(SpectrumScales, SpanOnTopConfiguresTheScrollBar) {
    Spectrum spectrum;
    spectrum.SelectSpanList(10, false, 0); // 4096 bins
    // While the spectrum is not on top, the span is applied but the result says that the scroll
    // bar was left alone.
    EXPECT_FALSE(spectrum.ApplySpan("2.5MHz", 450, false).scrollBarConfigured);
    const Spectrum::SpanResult r = spectrum.ApplySpan("2.5MHz", 450, true);
    ASSERT_TRUE(r.scrollBarConfigured);
    // A million bar units cover all bins plus one screen, about 162.76 units per bin. The page
    // takes 333333 of them, which leaves room for the centre to travel over the 4096 bins.
    const long double unit = 1000000.0L / (4096 + 2048);
    EXPECT_EQ(spectrum.scrollUnit, unit);
    EXPECT_EQ(r.scrollBar.pageSize, static_cast<int>(2048 * unit));
    EXPECT_EQ(r.scrollBar.steps, display::SpectrumScrollSteps(2048, unit, 450));
    // The bar stands for the centre bin; with blank bins on the left, for the centre less them.
    EXPECT_EQ(r.scrollBar.position, static_cast<int>(1024 * unit));
    spectrum.leftPad = 100;
    EXPECT_EQ(spectrum.ConfigureScrollBar(450).position, static_cast<int>((1024 - 100) * unit));
    // Once the view starts beyond bin 0 the blank bins no longer count: leftPad is still 100, yet
    // the position is (500 + 1024) bins, 248046 units.
    spectrum.viewStart = 500;
    EXPECT_EQ(spectrum.ConfigureScrollBar(450).position, static_cast<int>((500 + 1024) * unit));
}

TEST(SpectrumScales, VerticalScaleTexts) {
    // Results are in thousandths of the unit, mV or mdB, so both kinds of scale fit one integer:
    // 20dB is 20000 and 1KdB is a million.
    const std::pair<std::string_view, int> cases[] = {
        {"500mV", 500},  {"1mV", 1},      {"1V", 1000},      {"200V", 200000},
        {"20dB", 20000}, {"100mdB", 100}, {"1KdB", 1000000}, {"5KdB", 5000000},
    };
    for (const auto &[text, mv] : cases)
        EXPECT_EQ(Spectrum::VScaleMv(text), mv) << text;
}

// ---- Value to pixel --------------------------------------------------------------------------

ValueScale DefaultScale(bool dBV, int voltPerDivMv, int position) {
    // Window and grounding keep their defaults; tests that need others set them on the returned
    // copy.
    ValueScale s;
    s.waveAreaHeight = 360;
    s.posScaleY = 0.9L; // 10 x 45 / 500
    s.voltPerDivMv = voltPerDivMv;
    s.position = position;
    s.dBV = dBV;
    return s;
}

TEST(SpectrumValues, RowsOfKnownValues) {
    struct Case {
        const char *what;
        int bin;
        // The squared amplitude of the bin. A sine's RMS value is the root of half of it, while
        // bin 0 is a mean and is not halved.
        double power;
        ValueScale scale;
        int row;
    };
    ValueScale grounded = DefaultScale(false, 500, 400);
    // A grounded source discards the power of 4.0 given in the table, leaving the 0 V line or, in
    // dBV, the floor value.
    grounded.sourceGrounded = true;
    ValueScale groundedDb = DefaultScale(true, 50000, 100);
    groundedDb.sourceGrounded = true;
    ValueScale hann = DefaultScale(false, 500, 400);
    hann.windowCode = kFftWindowHann;
    // Position 400 moves the zero line down by 150 x 0.9 = 135 rows and position 100 moves it up
    // by as much. The value -200 dBV stands in for a power of zero; a tiny power such as 1e-30 is
    // still converted and lands lower, at -303 dBV.
    const Case cases[] = {
        // 180 - 0.09 x 707.1 + 135 = 251.36
        {"sine of 1 V: 0.707 V RMS", 5, 1.0, DefaultScale(false, 500, 400), 251},
        // bin 0 is the mean: 1.05 V, 180 - 94.5 + 135
        {"mean of 1.05 V", 0, 1.05 * 1.05, DefaultScale(false, 500, 400), 220},
        // Hann doubles the amplitude: 0.5 V peak shows 0.707 V
        {"Hann corrected", 5, 0.25, hann, 251},
        // 180 + 0.00225 x 3010.3 - 135 = 51.77
        {"sine of 1 V: -3.01 dBV", 5, 1.0, DefaultScale(true, 20000, 100), 51},
        {"zero on the dBV floor: -200 dBV", 5, 0.0, DefaultScale(true, 50000, 100), 225},
        {"below the floor", 5, 1e-30, DefaultScale(true, 50000, 100), 317}, // -303 dBV
        {"GND, linear: the 0 V line", 5, 4.0, grounded, 315},
        {"GND, dBV: -200 dBV", 5, 4.0, groundedDb, 225},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BinToY(c.bin, c.power, c.scale), c.row) << c.what;
}

TEST(SpectrumValues, WindowCorrections) {
    // A sine of amplitude 1 V seen through window w has the window's coherent gain g: the
    // correction brings it back to 0.707 V.
    const std::pair<int, long double> gains[] = {{kFftWindowRectangular, 1.0L},
                                                 {kFftWindowHamming, 0.54L},
                                                 {kFftWindowHann, 0.5L},
                                                 {kFftWindowBlackmanHarris, 0.35875L},
                                                 {7, 1.0L}};
    // An unknown window code, here 7, is treated like the rectangular window and gets no
    // correction.
    for (const auto &[window, gain] : gains) {
        // The fine scale magnifies errors: one row is 1/45 mV, so even a small mistake in a
        // coefficient moves the row. The row lies far outside the area, which BinToY returns
        // unclamped.
        ValueScale s = DefaultScale(false, 1, 250); // 1 mV per division: 45 rows per mV
        s.windowCode = window;
        const long double peak = gain;
        const int row = BinToY(3, static_cast<double>(peak * peak), s);
        // 180 - 45 x 707.1068 = -31639.8
        EXPECT_EQ(row, -31639) << "window " << window;
    }
}

// ---- Transform -------------------------------------------------------------------------------

class SpectrumTransform : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running. This call also loads the
        // library when needed, which the failure test uses to get it back after freeing it.
        ASSERT_TRUE(FftLibraryLoaded());
        // Memory size 0 gives 8192 samples and 4096 bins, the sizes the tests below count on.
        ASSERT_TRUE(spectrum.InitFft(0, true));
    }
    Spectrum spectrum;
};

TEST_F(SpectrumTransform, SineOnABinShowsItsRmsValue) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    ASSERT_TRUE(ComputeAndShow(spectrum, words));
    // The sine repeats after four samples, so 8192 samples hold exactly 2048 periods and its
    // energy falls into that single bin. The neighbours and the mean must therefore be zero up to
    // rounding.
    const int bin = 8192 / 4;
    const double power = ShownPower(spectrum, bin);
    EXPECT_NEAR(std::sqrt(power / 2), 0.70710678, 1e-8);
    EXPECT_NEAR(10 * std::log10(power / 2), -3.0103, 1e-4);
    EXPECT_NEAR(ShownPower(spectrum, bin - 1), 0.0, 1e-20);
    EXPECT_NEAR(ShownPower(spectrum, 0), 0.0, 1e-20);
    // The transform must reach the same rows as the value table above gets from a power typed in
    // by hand.
    EXPECT_EQ(BinToY(bin, power, DefaultScale(false, 500, 400)), 251);
    EXPECT_EQ(BinToY(bin, power, DefaultScale(true, 20000, 100)), 51);
}

TEST_F(SpectrumTransform, WindowedSineShowsItsRmsValue) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    for (int window : {kFftWindowHamming, kFftWindowHann, kFftWindowBlackmanHarris}) {
        ASSERT_TRUE(ComputeAndShow(spectrum, words, window));
        ValueScale s = DefaultScale(false, 1, 250);
        // The code must name the window the transform was computed with, since the correction
        // depends on it.
        s.windowCode = window;
        // 707.1 mV at 45 rows per mV above row 180; the window, symmetric over N - 1 samples,
        // passes a sine on a bin with a gain about 1/N off its mean coefficient: 4 rows here.
        EXPECT_NEAR(BinToY(2048, ShownPower(spectrum, 2048), s), -31639, 8) << "window " << window;
    }
}

TEST_F(SpectrumTransform, SourceAndScaleOfTheRecord) {
    // CH2 carries the sine; the record was taken at 2 V/div with a x10 probe and position 300.
    auto words = QuarterRateSine(8192, 0);
    // CH1 is held at the zero code, so what appears in the spectrum can come from CH2 alone. One
    // step of the pattern is a quarter period of the sine.
    const int pattern[4] = {0, 1, 0, -1};
    for (int i = 0; i < 8192; ++i)
        words[static_cast<std::size_t>(i)] =
            acquisition::MakeSampleWord(kZeroCode, 612 + 51 * pattern[i % 4]);
    Spectrum::ComputeInput in = InputFor(words);
    in.source = 1;
    in.vdivAcq = 2000;
    in.probeFactor = 10;
    in.posAcq = 300; // one division below the centre: 0 V was code 409.6
    // ComputeSpectrum writes to a pending output; TakeOutput below makes it the one that the Shown
    // functions read.
    spectrum.pending = true;
    ASSERT_TRUE(spectrum.ComputeSpectrum(in));
    spectrum.TakeOutput();
    // Full scale 200 V: 51 codes are 9.9609 V; code 612 lies 202.4 codes above 0 V.
    EXPECT_NEAR(std::sqrt(ShownPower(spectrum, 2048)), 51 * 200.0 / 1024, 1e-9);
    // Bin 0 keeps its sign in the real part. The mean of 39.53 V shows that the record's position
    // was undone, not merely its scale.
    EXPECT_NEAR(spectrum.ShownRe()[0], 202.4 * 200.0 / 1024, 1e-9);
}

TEST_F(SpectrumTransform, OnlyTheFirstFftSizeSamplesCount) {
    for (int mem : {0, 1}) {
        ASSERT_TRUE(spectrum.InitFft(mem, true));
        const int n = FftSizeFor(mem);
        const auto shortRecord = QuarterRateSine(n, kCodesPerVolt);
        auto longRecord = NoiseRecord(1000000, 7);
        // The long record starts with the same samples and continues with noise, so any use of the
        // later samples would change the result.
        std::copy_n(shortRecord.begin(), n, longRecord.begin());
        ASSERT_TRUE(ComputeAndShow(spectrum, longRecord));
        // Copied because the next transform replaces the shown output.
        const std::vector<double> re(spectrum.ShownRe(), spectrum.ShownRe() + n);
        const std::vector<double> im(spectrum.ShownIm(), spectrum.ShownIm() + n);
        ASSERT_TRUE(ComputeAndShow(spectrum, shortRecord));
        // The comparison is bit for bit; equal input samples must give identical output, with no
        // tolerance for rounding.
        EXPECT_EQ(std::memcmp(re.data(), spectrum.ShownRe(), n * sizeof(double)), 0) << n;
        EXPECT_EQ(std::memcmp(im.data(), spectrum.ShownIm(), n * sizeof(double)), 0) << n;
    }
}

TEST_F(SpectrumTransform, ComputesOnlyWhenPendingWithARecord) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    // Preparing the transform in SetUp leaves a cleared output waiting. It is taken here, so that
    // the later FALSE really means that nothing new was computed.
    spectrum.TakeOutput();
    const std::uint64_t shown = spectrum.ShownGeneration();

    spectrum.pending = false;
    EXPECT_EQ(spectrum.Compute(InputFor(words)), Spectrum::ComputeResult::NotPending);
    spectrum.pending = true;
    Spectrum::ComputeInput noRecord = InputFor(words);
    // Two conditions hold back a transform, a missing request and a missing record; the second
    // must not use up the request.
    noRecord.hasRecord = false;
    EXPECT_EQ(spectrum.Compute(noRecord), Spectrum::ComputeResult::NotPending);
    EXPECT_TRUE(spectrum.pending) << "kept for when a record arrives";
    EXPECT_FALSE(spectrum.TakeOutput());
    EXPECT_EQ(spectrum.ShownGeneration(), shown);

    // A finished transform clears the request but does not replace the shown spectrum until
    // TakeOutput is called.
    EXPECT_EQ(spectrum.Compute(InputFor(words)), Spectrum::ComputeResult::Computed);
    EXPECT_FALSE(spectrum.pending);
    EXPECT_TRUE(spectrum.TakeOutput());
    EXPECT_GT(ShownPower(spectrum, 2048), 0.9);

    // Cleared output: the next frame shows zeros.
    spectrum.ClearOutput();
    // Clearing counts as new output, so it has to be taken like a computed one before the zeros
    // appear.
    EXPECT_TRUE(spectrum.TakeOutput());
    EXPECT_EQ(ShownPower(spectrum, 2048), 0.0);
}

TEST_F(SpectrumTransform, LibraryFailures) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    ASSERT_TRUE(ComputeAndShow(spectrum, words));

    // The library refuses a size it cannot run: no transform until it is prepared again, and the
    // last spectrum stays.
    ASSERT_EQ(mld6600fftw::Vrt4700InitFft(3, 1, 1), 0);
    spectrum.pending = true;
    // The input is a flat line. Had a transform run, bin 2048 would be zero, so the power above
    // 0.9 further down shows that the earlier sine is still there.
    EXPECT_FALSE(spectrum.ComputeSpectrum(InputFor(QuarterRateSine(8192, 0))));
    EXPECT_FALSE(spectrum.pending) << "cleared in both cases";
    EXPECT_FALSE(spectrum.TakeOutput());
    EXPECT_GT(ShownPower(spectrum, 2048), 0.9);

    // Without the library the preparation fails.
    ASSERT_TRUE(mld6600fftw::Vrt4700FftFreeLibrary());
    EXPECT_FALSE(spectrum.InitFft(0, false));
    // The library is loaded again, after which the same preparation succeeds.
    ASSERT_TRUE(FftLibraryLoaded());
    EXPECT_TRUE(spectrum.InitFft(0, false));
}

TEST_F(SpectrumTransform, PreparationSizesAndClears) {
    const auto words = QuarterRateSine(8192, kCodesPerVolt);
    ASSERT_TRUE(ComputeAndShow(spectrum, words));
    // Reset before the loop and again inside it, so that the flag checked is the one InitFft sets.
    spectrum.pending = false;
    for (int mem : {2, 1, 0}) {
        // The second argument says whether the spectrum is shown; size 1 plays the hidden case, in
        // which no transform may be requested.
        ASSERT_TRUE(spectrum.InitFft(mem, mem != 1));
        EXPECT_EQ(spectrum.size, FftSizeFor(mem));
        EXPECT_EQ(spectrum.bins, FftSizeFor(mem) / 2);
        EXPECT_EQ(spectrum.pending, mem != 1) << "set only while the spectrum is shown";
        spectrum.pending = false;
        EXPECT_TRUE(spectrum.TakeOutput());
        // Bin 2048 held the sine and exists at all three sizes, the smallest having 4096 bins, so
        // a zero there shows that the old spectrum is gone.
        EXPECT_EQ(ShownPower(spectrum, 2048), 0.0);
    }
}

// ---- View placement --------------------------------------------------------------------------

TEST(SpectrumView, RealignKeepsTheCentreBin) {
    struct Case {
        const char *what;
        int centre;
        bool fileLoading;
        bool keepShift;
        int viewStart;
        int leftPad;
        long double carry;
    };
    // The view starts half a span left of the centre: 1001 - 200 = 801. A negative start becomes 0
    // and the missing bins turn into blank ones on the left. The carry is the fraction of start x
    // 450 / 400 and keeps its sign: -50 x 1.125 = -56.25 leaves -0.25. At the far end the view may
    // run past the last bin.
    const Case cases[] = {
        {"inside", 1001, false, false, 801, 0, 0.125L},       // 400 bins on 450 px: 801 x 1.125
        {"near the start", 150, false, false, 0, 50, -0.25L}, // a = -50
        {"near the start, pad kept", 150, false, true, 0, 7, -0.25L},
        {"at the end", 4095, false, false, 3895, 0, 0.875L}, // 3895 x 1.125 = 4381.875
        {"file being opened", 1001, true, false, 0, 0, 0.0L},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Spectrum spectrum;
        spectrum.bins = 4096;
        spectrum.screenBins = 400;
        spectrum.halfSpan = 200;
        spectrum.centreBin = c.centre;
        // A value other than the expected 0 or 50 shows whether the padding was replaced or, with
        // keepShift, left as it was.
        spectrum.leftPad = 7;
        spectrum.RealignCentre(c.fileLoading, c.keepShift, 450);
        EXPECT_EQ(spectrum.viewStart, c.viewStart);
        EXPECT_EQ(spectrum.leftPad, c.leftPad);
        EXPECT_EQ(spectrum.carry, c.carry);
    }
}

TEST(SpectrumView, ScrollMovesTheView) {
    Spectrum spectrum;
    spectrum.bins = 4096;
    spectrum.screenBins = 2048;
    spectrum.halfSpan = 1024;
    // This sets scrollUnit, which the positions below are built from.
    spectrum.ConfigureScrollBar(450);
    using Kind = cursors::SpectrumScrollResult::Kind;

    const int centre3000 = static_cast<int>(3000 * spectrum.scrollUnit);
    auto r = spectrum.ScrollTo(centre3000, 450);
    ASSERT_EQ(r.kind, Kind::Moved);
    EXPECT_EQ(spectrum.viewStart, r.fftViewStart);
    // A bar position is a whole number of units, so the centre bin comes back rounded; the
    // tolerance allows for a few bins.
    EXPECT_NEAR(spectrum.viewStart, 3000 - 1024, 5);
    EXPECT_EQ(spectrum.carry, r.fftCarry);

    // The centre may not pass the 4096 bins. The request is answered with PutBack and the view
    // keeps its place.
    r = spectrum.ScrollTo(static_cast<int>(4500 * spectrum.scrollUnit), 450); // past the last bin
    EXPECT_EQ(r.kind, Kind::PutBack);
    EXPECT_NEAR(spectrum.viewStart, 3000 - 1024, 5) << "nothing else changes";

    r = spectrum.ScrollTo(static_cast<int>(500 * spectrum.scrollUnit), 450);
    ASSERT_EQ(r.kind, Kind::Moved);
    EXPECT_EQ(spectrum.viewStart, 0);
    // Centre bin 500 has fewer than 1024 bins to its left, so the view starts at bin 0 and the
    // missing 524 are shown blank.
    EXPECT_EQ(spectrum.leftPad, 1024 - 500);

    r = spectrum.ScrollTo(0, 450);
    EXPECT_EQ(r.kind, Kind::AtStart);
    // At the very start bin 0 itself is the centre, and the left half of the screen is blank.
    EXPECT_EQ(spectrum.leftPad, 1024);
}

} // namespace
} // namespace lumetrace::analysis
