/*
 * Checks the integer layout arithmetic of the waveform window, without creating one. The area is
 * always ten by eight square divisions, so it grows in steps of 50 x 40 pixels, and the sizing
 * tests check how window sizes are brought to such a step and where leftover height goes. The
 * remaining tests cover scroll steps, the clamping of the first visible sample and the view used
 * for an empty record. Sizes are compared exactly, since one pixel more would break the
 * whole-pixel divisions.
 */
#include "display/ScreenGeometry.h"

#include <gtest/gtest.h>

namespace lumetrace::display {
namespace {

// The result is what must be added to a to reach a multiple of b: 383 + 17 = 400. A negative a
// that is not a multiple skips zero, so -5 gets 55 and lands on 50, while -50 is a multiple
// already and gets 0.
TEST(ScreenGeometry, RoundUpGapLiftsToTheNextMultiple) {
    struct Case {
        int a, b, gap;
    };
    const Case cases[] = {{400, 40, 0}, {383, 40, 17}, {401, 50, 49}, {1, 50, 49},
                          {0, 50, 0},   {-5, 50, 55},  {-50, 50, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(RoundUpGap(c.a, c.b), c.gap) << c.a << " " << c.b;
}

TEST(ScreenGeometry, DefaultAreaHas45PixelDivisionsAnd9PixelTicks) {
    const ScreenGeometry g = DefaultGeometry(10000);
    EXPECT_EQ(g.waveAreaWidth, 450);
    EXPECT_EQ(g.waveAreaHeight, 360);
    // Both ends are included: ten divisions have eleven lines, the last at x = 450. That closing
    // line is why WaveArea is 451 x 361, one pixel more than the area each way.
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(g.gridX[static_cast<std::size_t>(i)], 45 * i);
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(g.gridY[static_cast<std::size_t>(i)], 45 * i);
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(g.tickX[static_cast<std::size_t>(j)], 9 * j);
        EXPECT_EQ(g.tickY[static_cast<std::size_t>(j)], 9 * j);
    }
    EXPECT_EQ(g.divY, 45);
    // Trace positions span ten divisions, although the graticule is eight high: one division lies
    // above it and one below. The graticule therefore starts at pixel 45 and ends at 405 of the
    // 450, and 500 position units over 450 pixels give 0.9.
    EXPECT_EQ(g.posSpanPx, 450);
    EXPECT_EQ(g.gridTopPos, 45);
    EXPECT_EQ(g.gridBottomPos, 405);
    EXPECT_EQ(g.posScaleY, 450.0L / 500);
    EXPECT_EQ(g.posScaleX, 450.0L / 500);
    EXPECT_EQ(g.stripOffsetY, 40);
    EXPECT_EQ(g.trigStripLeft, 4);
    EXPECT_EQ(g.trigStripSpan, 448);
    EXPECT_EQ(g.trigStripScale, 448.0L / 10000);
    EXPECT_EQ(g.WaveArea(), (Size{451, 361}));
    EXPECT_EQ(g.voltStrip, (Size{20, 372}));
    EXPECT_EQ(g.trigLevelStrip, (Size{20, 372}));
    EXPECT_EQ(g.trigPosStrip, (Size{458, 28}));
}

// A window laid out with some fixed frame around PanelWave; the snapping must not depend on it.
constexpr int kExtraW = 431;
constexpr int kExtraH = 163;

Size WindowFor(int areaW, int areaH) {
    // The 12 is PanelWave's allowance around the area, the same in both directions. The default
    // area thus needs a window of 431 + 450 + 12 = 893 by 163 + 360 + 12 = 535.
    return {kExtraW + areaW + 12, kExtraH + areaH + 12};
}

// What counts is the remainder over a whole step, not the direction of the pull: a width up to 8
// over drops back and from 9 over goes up, for heights the border is between 7 and 8. So 450 + 9 =
// 459 becomes 500, and 550 - 41 = 509 goes back up to 550. The other dimension follows at 4/5 of
// the width: the corner pull gives width 510, hence 550, and height 440, though 380 alone would
// round to 400.
TEST(ScreenGeometry, SnappingKeepsWholeDivisionsAndFollowsTheDimensionChangedMore) {
    struct Case {
        const char *what;
        Size start; // area at the start of the sizing
        int dw, dh; // how far the user pulled the window
        Size area;  // area after snapping
    };
    const Case cases[] = {
        {"bottom edge +30", {450, 360}, 0, 30, {500, 400}},
        {"wider by 8 snaps back", {450, 360}, 8, 0, {450, 360}},
        {"wider by 9 jumps", {450, 360}, 9, 0, {500, 400}},
        {"taller by 7 snaps back", {450, 360}, 0, 7, {450, 360}},
        {"taller by 8 jumps", {450, 360}, 0, 8, {500, 400}},
        {"narrower by 41 snaps back", {550, 440}, -41, 0, {550, 440}},
        {"narrower by 42 drops a step", {550, 440}, -42, 0, {500, 400}},
        {"lower by 32 snaps back", {550, 440}, 0, -32, {550, 440}},
        {"lower by 33 drops a step", {550, 440}, 0, -33, {500, 400}},
        {"corner, width more", {450, 360}, 60, 20, {550, 440}},
        {"pure move keeps the size", {550, 440}, 0, 0, {550, 440}},
    };
    for (const Case &c : cases) {
        const Size start = WindowFor(c.start.width, c.start.height);
        SnapRequest r{{start.width + c.dw, start.height + c.dh}, start, kExtraW, kExtraH};
        const SnapResult s = SnapWindowSize(r);
        EXPECT_EQ(s.panelWave, (Size{c.area.width + 12, c.area.height + 12})) << c.what;
        EXPECT_EQ(s.window, WindowFor(c.area.width, c.area.height)) << c.what;
    }
}

TEST(ScreenGeometry, HeightThatCannotBeSnappedGoesToTheBands) {
    struct Case {
        int roomHeight, top, bottom, areaHeight;
    };
    // Room for PanelWave with the bands at 38 and 18; the remainder modulo 40 is split with the
    // larger half on top.
    const Case cases[] = {
        {372, 38, 18, 360}, {397, 38 + 13, 18 + 12, 360}, {411, 38 + 20, 18 + 19, 360}, {412, 38, 18, 400}};
    // Room for 397 leaves 397 - 12 = 385 for the area, which is 360 and a remainder of 25, split
    // 13 and 12.
    for (const Case &c : cases) {
        const WavePanelLayout l = LayOutWavePanel({462, c.roomHeight});
        EXPECT_EQ(l.trigPosBandHeight, c.top) << c.roomHeight;
        EXPECT_EQ(l.scrollBandHeight, c.bottom) << c.roomHeight;
        EXPECT_EQ(l.paintBoxWave.height - 1, c.areaHeight) << c.roomHeight;
        // No pixel may be lost or gained: what the bands take is exactly what the panel gives up.
        EXPECT_EQ(l.trigPosBandHeight + l.scrollBandHeight + l.panelWave.height, 38 + 18 + c.roomHeight);
        EXPECT_EQ(l.voltStrip.height, l.panelWave.height);
        // The panel hangs from the lower edge of its band, so it moves down with the band and
        // keeps its distance from the waveform.
        EXPECT_EQ(l.trigPosPanelTop, l.trigPosBandHeight - 33);
    }
}

// The tighter dimension decides. For 1366 x 728 the height leaves 553, so 520 and a width of 650;
// for 1024 x 700 the width leaves 581, so 550 and a height of 440. The minimum does not depend on
// the work area.
TEST(ScreenGeometry, TrackingSizesAllowTheDefaultAreaAndTheLargestSnappedAreaThatFits) {
    struct Case {
        Size work;
        int left;
        bool maximised;
        Size area; // largest area expected
    };
    const Case cases[] = {
        {{1920, 1040}, 0, false, {1050, 840}},
        {{1366, 728}, 0, false, {650, 520}},
        {{1024, 700}, 0, false, {550, 440}},
        // A maximised window hangs over by its frame on both sides and may use that overhang.
        {{1366, 728}, -8, true, {650, 520}},
        {{1030, 650}, -8, true, {600, 480}},
        {{1030, 650}, 0, false, {550, 440}},
    };
    for (const Case &c : cases) {
        const TrackingSizes t = LimitWindowSize({kExtraW, kExtraH, c.work, c.left, c.maximised});
        EXPECT_EQ(t.minimum, WindowFor(450, 360));
        EXPECT_EQ(t.maximum, WindowFor(c.area.width, c.area.height)) << c.work.width << "x" << c.work.height;
        const int o = c.maximised && c.left < 0 ? -2 * c.left : 0;
        EXPECT_LE(t.maximum.width, c.work.width + o);
        EXPECT_LE(t.maximum.height, c.work.height + o);
        const Size next = WindowFor(c.area.width + 50, c.area.height + 40);
        EXPECT_TRUE(next.width > c.work.width || next.height > c.work.height);
    }
}

// The small step is the points per pixel column in whole points, at least one, times the scroll
// unit: 10000 / 450 gives 22, hence 2200. The large step is half the points on screen times the
// unit. Both are held between 1 and 32767.
TEST(ScreenGeometry, ScrollStepsStayWithinLimits) {
    struct Case {
        int points, width, unit;
        ScrollSteps steps;
    };
    const Case cases[] = {
        {100000, 450, 1, {222, 32767}}, // one pixel column; half a screen clamped
        {10000, 450, 100, {2200, 32767}},
        {1000, 450, 100, {200, 32767}},
        {200, 450, 100, {100, 10000}}, // wider than the points: one ScrollUnit
        {1, 450, 1, {1, 1}},           // large never below small, never below 1
        {2, 450, 1000, {1000, 1000}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeScrollSteps(c.points, c.width, c.unit), c.steps) << c.points << " " << c.unit;

    // Here the points per pixel keep their fraction and the product is truncated: 4096 / 450 x
    // 217.58 gives 1980, where a whole 9 would give 1958. Fewer bins than pixels still move by one
    // bin, 15.2 cut to 15.
    EXPECT_EQ(SpectrumScrollSteps(4096, 1000000.0L / (4096 + 500), 450), (ScrollSteps{1980, 32767}));
    EXPECT_EQ(SpectrumScrollSteps(100, 1000000.0L / (65536 + 100), 450), (ScrollSteps{15, 761}));
    EXPECT_EQ(SpectrumScrollSteps(10, 0.25L, 450), (ScrollSteps{1, 1}));
}

// The screen includes the sample at start + points, so the last valid start is length - points -
// 1: 8999 + 1000 = 9999. With the whole record on screen the start is 0.
TEST(ScreenGeometry, ViewStartKeepsTheScreenInsideTheRecord) {
    struct Case {
        int index, points, length, start;
    };
    const Case cases[] = {{-5, 1000, 10000, 0},      {0, 1000, 10000, 0},       {4500, 1000, 10000, 4500},
                          {8999, 1000, 10000, 8999}, {9000, 1000, 10000, 8999}, {50, 10000, 10000, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(SetViewStart(c.index, c.points, c.length), c.start) << c.index;
}

TEST(ScreenGeometry, EmptyViewCentresTheTriggerPoint) {
    // The same input is changed from step to step, so later calls keep the earlier settings. The
    // clamped trigger comes back in the result and leaves the input as it was.
    ResetViewInput in;
    in.recordLength = 10000;
    in.screenPoints = 1000;
    in.trigPosition = 5000;
    in.scrollUnit = 100;
    ResetViewResult r = ResetView(in);
    EXPECT_EQ(r.trigPosition, 5000);
    EXPECT_EQ(r.viewStart, 4500);
    EXPECT_EQ(r.scrollPosition, 450000);
    EXPECT_TRUE(r.scrollEnabled);
    EXPECT_EQ(r.trigX, 225);

    in.trigPosition = 9950; // too close to the end: clamped, view at the end
    r = ResetView(in);
    EXPECT_EQ(r.trigPosition, 9900);
    EXPECT_EQ(r.viewStart, 8999);
    EXPECT_EQ(r.trigX, 405); // 0.45 x 901 = 405.45

    in.trigPosition = 3;
    in.screenPoints = 10000; // the whole record on screen: no scrolling
    r = ResetView(in);
    EXPECT_EQ(r.trigPosition, 10);
    EXPECT_EQ(r.viewStart, 0);
    EXPECT_FALSE(r.scrollEnabled);

    // The spectrum's scroll position is (view start + half span - left pad) x scroll unit: (0 +
    // 250 - 100) x 2.5 = 375, then (40 + 250 - 0) x 2.5 = 725.
    in.spectrumView = true;
    in.fftViewStart = 0;
    in.fftHalfSpan = 250;
    in.fftLeftPad = 100;
    in.fftScrollUnit = 2.5L;
    EXPECT_EQ(ResetView(in).scrollPosition, 375);
    in.fftLeftPad = 0;
    in.fftViewStart = 40;
    EXPECT_EQ(ResetView(in).scrollPosition, 725);
}

} // namespace
} // namespace lumetrace::display
