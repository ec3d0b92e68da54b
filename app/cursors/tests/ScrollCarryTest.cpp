#include "cursors/ScrollCarry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace lumetrace::cursors {
namespace {

using Kind = TimeScrollResult::Kind;

// A view on a record that the scroll bar moves, as the window keeps it between scrolls.
struct TimeView {
    int scrollUnit;
    int recordLength;
    int screenPoints;
    int waveAreaWidth;
    int viewStart = 0;
    long double carry = 0;

    TimeScrollResult Scroll(int bar) {
        const TimeScrollResult r =
            TimeScroll({bar, scrollUnit, recordLength, screenPoints, waveAreaWidth, viewStart, carry});
        if (r.kind == Kind::Moved) {
            // The picture moves by whole pixels: the movement less the carry taken on is integral.
            const long double g = static_cast<long double>(waveAreaWidth) / screenPoints;
            const long double pixels = g * (r.viewStart - viewStart) + carry - r.carry;
            EXPECT_NEAR(static_cast<double>(pixels - std::nearbyint(pixels)), 0.0, 1e-9) << "bar " << bar;
            EXPECT_GE(r.carry, 0);
            EXPECT_LT(r.carry, 1);
            viewStart = r.viewStart;
            carry = r.carry;
        }
        return r;
    }
};

struct Row {
    int bar;
    Kind kind;
    int viewStart; // after the scroll (unchanged unless moved)
    long double carry;
    int pixel; // whole pixels of the view from the record start: g x ViewStart - carry
};

void Walk(TimeView &view, std::initializer_list<Row> rows) {
    const long double g = static_cast<long double>(view.waveAreaWidth) / view.screenPoints;
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "bar " << row.bar);
        const TimeScrollResult r = view.Scroll(row.bar);
        EXPECT_EQ(r.kind, row.kind);
        EXPECT_EQ(view.viewStart, row.viewStart);
        EXPECT_NEAR(static_cast<double>(view.carry), static_cast<double>(row.carry), 1e-12);
        EXPECT_NEAR(static_cast<double>(g * view.viewStart - view.carry), row.pixel, 1e-9);
    }
}

TEST(ScrollCarryTest, MegapointRecordScrollsByWholePixelsAndCarriesTheRest) {
    // 100,000 points on 450 pixels: 0.0045 pixels per sample (2,000 samples in 9 pixels), one bar
    // unit per sample. A move first aims at the bar's sample, then backs off (forward) or goes on
    // (back) to the last whole pixel. A landing on a multiple of 9 pixels (2,000 samples) puts the
    // sample count to back off exactly on an integer, where the last bit of the 80-bit quotient
    // decides between two starts one sample apart; the rows keep clear of those.
    TimeView view{1, 1000000, 100000, 450};
    Walk(view, {
                   {0, Kind::Ignored, 0, 0, 0},           // at the start already
                   {100, Kind::Ignored, 0, 0, 0},         // 0.45 pixels
                   {300, Kind::Moved, 223, 0.0035L, 1},   // 1.35 pixels: 77 samples back to one pixel
                   {400, Kind::Ignored, 223, 0.0035L, 1}, // 0.8 pixels with the carry
                   {500, Kind::Moved, 445, 0.0025L, 2},   // 1.25 pixels with the carry
                   {400, Kind::Moved, 223, 0.0035L, 1},   // -0.2 pixels: on to the pixel before
                   {1500, Kind::Moved, 1334, 0.003L, 6},
                   {1000, Kind::Moved, 889, 0.0005L, 4},
                   {1200, Kind::Moved, 1112, 0.004L, 5},
                   {7000, Kind::Moved, 6889, 0.0005L, 31},
                   {6990, Kind::Ignored, 6889, 0.0005L, 31}, // forward 0.455 pixels
                   {6800, Kind::Moved, 6667, 0.0015L, 30},   // back 0.4 pixels: a whole one
                   {3000, Kind::Moved, 2889, 0.0005L, 13},
                   {899999, Kind::Moved, 899778, 0.001L, 4049}, // the last start the bar takes
               });
}

TEST(ScrollCarryTest, TheEndOfTheRecordPutsTheBarBack) {
    TimeView view{1, 1000000, 100000, 450};
    const TimeScrollResult past = view.Scroll(900000);
    EXPECT_EQ(past.kind, Kind::PutBack);
    EXPECT_EQ(past.putBackPosition, 899999);
    EXPECT_EQ(view.viewStart, 0);
    // Bar units of 100 samples at 10 kPoint.
    TimeView small{100, 10000, 1000, 450};
    const TimeScrollResult r = small.Scroll(900000);
    EXPECT_EQ(r.kind, Kind::PutBack);
    EXPECT_EQ(r.putBackPosition, 8999 * 100);
}

TEST(ScrollCarryTest, SeveralPixelsPerSampleCarryTheFractionOfAPixel) {
    // 100 points on 450 pixels: 4.5 pixels per sample.
    TimeView view{1, 1000000, 100, 450};
    Walk(view, {
                   {1, Kind::Moved, 1, 0.5L, 4},  // 4.5 pixels
                   {2, Kind::Moved, 2, 0, 9},     // 4.5 + 0.5
                   {5, Kind::Moved, 5, 0.5L, 22}, // 13.5
                   {4, Kind::Moved, 4, 0, 18},    // -4.5 + 0.5 = -4
                   {3, Kind::Moved, 3, 0.5L, 13}, // -4.5: 1 - 0.5
                   {0, Kind::Moved, 0, 0.0L, 0},  // -13.5 + 0.5 = -13
               });
    // 200 points: 2.25 pixels per sample; going back the carry is 1 - |fraction|.
    TimeView finer{1, 1000000, 200, 450};
    Walk(finer, {
                    {1, Kind::Moved, 1, 0.25L, 2}, // 2.25
                    {3, Kind::Moved, 3, 0.75L, 6}, // 4.5 + 0.25
                    {1, Kind::Moved, 1, 0.25L, 2}, // -4.5 + 0.75 = -3.75
                });
}

TEST(ScrollCarryTest, SmallStepsAddUpToWholePixelMoves) {
    // Steps of 100 samples are 0.45 pixels: the view moves one pixel at a time, every second or
    // third step, and stays within a pixel's samples behind the bar.
    TimeView view{1, 1000000, 100000, 450};
    const long double g = 0.0045L;
    long double pixel = 0;
    int moves = 0;
    for (int bar = 50; bar <= 20050; bar += 100) {
        if (view.Scroll(bar).kind == Kind::Moved) {
            ++moves;
            const long double now = g * view.viewStart - view.carry;
            EXPECT_NEAR(static_cast<double>(now - pixel), 1.0, 1e-9) << bar;
            pixel = now;
        }
        EXPECT_LE(view.viewStart, bar);
        EXPECT_GT(view.viewStart, bar - 223) << bar;
    }
    EXPECT_EQ(moves, 90); // 90.225 pixels in all
}

TEST(ScrollCarryTest, SpectrumBarAtZeroLeavesHalfASpanOfBlankBins) {
    const SpectrumScrollResult r = SpectrumScroll({0, 100.0L, 5000, 5000, 2500, 450, 300, 0, 0.25L});
    EXPECT_EQ(r.kind, SpectrumScrollResult::Kind::AtStart);
    EXPECT_EQ(r.fftViewStart, 0);
    EXPECT_EQ(r.fftLeftPad, 2500);
    EXPECT_EQ(r.fftCarry, 0.25L);
}

TEST(ScrollCarryTest, SpectrumPastTheLastBinPutsTheBarBack) {
    // Scroll unit 1,000,000 / (5000 + 5000) = 100; the last centre bin is 4999.
    const SpectrumScrollResult r = SpectrumScroll({500000, 100.0L, 5000, 5000, 2500, 450, 0, 0, 0});
    EXPECT_EQ(r.kind, SpectrumScrollResult::Kind::PutBack);
    EXPECT_EQ(r.putBackPosition, 499900);
}

TEST(ScrollCarryTest, SpectrumMovesByWholePixelsAndPadsTheLeft) {
    struct Case {
        int bar;
        int viewStart;
        int leftPad;
        long double carry;
        int expectedStart;
        int expectedPad;
        long double expectedCarry;
    };
    // 5000 bins on screen, 450 pixels: 0.09 pixels per bin; FftHalfSpan 2500, so the bar at
    // (b + 2500) x 100 asks for first bin b.
    const Case cases[] = {
        {300500, 0, 0, 0.5L, 495, 0, 0.05L}, // 505: 45.95 pixels, 10 bins back
        {261000, 100, 0, 0.3L, 108, 0, 0.02L},
        {250300, 0, 0, 0.5L, 0, 0,
         0.5L}, // 3: 0.77 pixels, no early stop: back to bin 0  // 110: 1.2 pixels, 2 bins back
        {250300, 100, 0, 0.5L, 0, 0, 0.5L},     // 3: -8.23 pixels, going on past bin 0 stops at 0
        {249000, 0, 100, 0.0L, 0, 10, 0.0L},    // -10: ten blank bins, no carry from the start
        {240000, 500, 0, 0.25L, 0, 100, 0.25L}, // -100 from 500: the view at 0, 100 blank bins
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bar);
        const SpectrumScrollResult r =
            SpectrumScroll({c.bar, 100.0L, 5000, 5000, 2500, 450, c.viewStart, c.leftPad, c.carry});
        EXPECT_EQ(r.kind, SpectrumScrollResult::Kind::Moved);
        EXPECT_EQ(r.fftViewStart, c.expectedStart);
        EXPECT_EQ(r.fftLeftPad, c.expectedPad);
        EXPECT_NEAR(static_cast<double>(r.fftCarry), static_cast<double>(c.expectedCarry), 1e-12);
    }
}

} // namespace
} // namespace lumetrace::cursors
