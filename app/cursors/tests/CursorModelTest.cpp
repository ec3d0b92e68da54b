/*
 * Tests CursorModel by writing its state through State(), running one operation and checking both
 * the returned mask and the state left behind. Each test, or each case of a table, starts from a
 * fresh model, and several rely on its starting values: delta-t at 150 and 350, delta-v at 100 and
 * 300, cursor 1 selected in both pairs and both pairs hidden. The limits expected throughout are 1
 * to 499 for delta-t and 1 to 399 for delta-v.
 */
#include "cursors/CursorModel.h"

#include "display/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <array>

namespace lumetrace::cursors {
namespace {

using Pair = std::array<int, 2>;

TEST(CursorModelTest, StepMovesTheSelectedCursorWithinItsLimits) {
    struct Case {
        bool deltaT;
        Arrow arrow;
        bool select; // cursor 1 selected
        Pair before;
        int step;
        Pair after;
        // Bit mask of the cursors whose value changed. A step shortened by a limit still counts,
        // as in 497 to 499; a cursor already at its limit gives 0.
        int moved;
    };
    const Case cases[] = {
        {true, Arrow::Next, true, {150, 350}, 3, {153, 350}, kCursor1Moved},
        {true, Arrow::Previous, true, {150, 350}, 3, {147, 350}, kCursor1Moved},
        {true, Arrow::Next, false, {150, 350}, 5, {150, 355}, kCursor2Moved},
        {true, Arrow::Next, false, {150, 497}, 5, {150, 499}, kCursor2Moved},
        {true, Arrow::Next, false, {150, 499}, 5, {150, 499}, 0},
        {true, Arrow::Previous, true, {3, 350}, 5, {1, 350}, kCursor1Moved},
        // Delta-v counts down from the top: the down arrow increases.
        {false, Arrow::Previous, true, {100, 300}, 2, {102, 300}, kCursor1Moved},
        {false, Arrow::Next, true, {100, 300}, 2, {98, 300}, kCursor1Moved},
        {false, Arrow::Previous, false, {100, 396}, 5, {100, 399}, kCursor2Moved},
        {false, Arrow::Next, false, {100, 1}, 5, {100, 1}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.deltaT ? "dt " : "dv ") << c.before[0] << "," << c.before[1]);
        CursorModel m;
        display::CursorState &s = m.State();
        (c.deltaT ? s.dt : s.dv) = c.before;
        (c.deltaT ? s.dtSelect : s.dvSelect) = c.select;
        // The other pair starts on top, so the last check proves that a step raises its own pair,
        // even when the cursor could not move.
        s.dtOnTop = !c.deltaT;
        const int moved = c.deltaT ? m.StepDt(c.arrow, c.step) : m.StepDv(c.arrow, c.step);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(c.deltaT ? s.dt : s.dv, c.after);
        // The case never wrote the other pair, so it must still hold the starting values of a
        // fresh model.
        const Pair otherPair = c.deltaT ? Pair{100, 300} : Pair{150, 350};
        EXPECT_EQ(c.deltaT ? s.dv : s.dt, otherPair); // the other pair stays
        EXPECT_EQ(s.dtOnTop, c.deltaT);
    }
}

TEST(CursorModelTest, PairLockMovesBothDtCursorsKeepingTheirDistanceUntilTheLeaderStops) {
    struct Case {
        Arrow arrow;
        Pair start;
        // From 480, 490 the first step gives 485, 495. The leader then has only 4 left to 499, so
        // the follower also moves by 4 and the distance stays 10. After that neither moves,
        // although the follower has room.
        std::array<Pair, 4> walk; // after each locked step of 5
    };
    const Case cases[] = {
        // Right: the larger one leads, whichever cursor it is.
        {Arrow::Next, {480, 490}, {{{485, 495}, {489, 499}, {489, 499}, {489, 499}}}},
        {Arrow::Next, {490, 480}, {{{495, 485}, {499, 489}, {499, 489}, {499, 489}}}},
        // Left: the smaller one leads.
        {Arrow::Previous, {20, 10}, {{{15, 5}, {11, 1}, {11, 1}, {11, 1}}}},
        {Arrow::Previous, {8, 30}, {{{3, 25}, {1, 23}, {1, 23}, {1, 23}}}},
        // Both on the same line move as one.
        {Arrow::Next, {200, 200}, {{{205, 205}, {210, 210}, {215, 215}, {220, 220}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start[0] << "," << c.start[1]);
        CursorModel m;
        m.State().dt = c.start;
        m.State().dtSelect = false; // the lock ignores the selection
        for (const Pair &expected : c.walk) {
            // A step uses up the lock, so it is set again before each one.
            m.pairLock = true;
            m.StepDt(c.arrow, 5);
            EXPECT_EQ(m.State().dt, expected);
        }
    }
}

TEST(CursorModelTest, PairLockOnDvAndTheLockLastsOneStep) {
    CursorModel m;
    m.State().dv = {390, 380};
    m.pairLock = true;
    // The mask has both bits here because one locked step changes both values.
    EXPECT_EQ(m.StepDv(Arrow::Previous, 4), kCursor1Moved | kCursor2Moved); // down: the larger leads
    EXPECT_EQ(m.State().dv, (Pair{394, 384}));
    EXPECT_FALSE(m.pairLock);
    EXPECT_EQ(m.StepDv(Arrow::Previous, 4), kCursor1Moved); // unlocked: the selected cursor 1 only
    EXPECT_EQ(m.State().dv, (Pair{398, 384}));
}

TEST(CursorModelTest, SwitchFlipsTheSelectionOfAShownPairOnly) {
    CursorModel m;
    display::CursorState &s = m.State();
    // The glyph number encodes pair and selection: 0 and 1 are delta-t with cursor 1 or 2
    // selected, 2 and 3 the same for delta-v.
    EXPECT_EQ(m.DtGlyph(), 0);
    EXPECT_EQ(m.DvGlyph(), 2);

    // Hidden: the selection and glyph stay, the pair still goes on top.
    m.SwitchDt();
    EXPECT_TRUE(s.dtSelect);
    EXPECT_EQ(m.DtGlyph(), 0);
    EXPECT_TRUE(s.dtOnTop);
    m.SwitchDv();
    EXPECT_TRUE(s.dvSelect);
    EXPECT_EQ(m.DvGlyph(), 2);
    // One flag orders both pairs, so raising delta-v is seen as dtOnTop turning false.
    EXPECT_FALSE(s.dtOnTop);

    s.showDt = true;
    s.showDv = true;
    m.SwitchDt();
    EXPECT_FALSE(s.dtSelect);
    EXPECT_EQ(m.DtGlyph(), 1);
    EXPECT_TRUE(s.dtOnTop);
    EXPECT_EQ(m.StepDt(Arrow::Next, 1), kCursor2Moved); // the keys now move cursor 2
    m.SwitchDv();
    EXPECT_FALSE(s.dvSelect);
    EXPECT_EQ(m.DvGlyph(), 3);
    EXPECT_FALSE(s.dtOnTop);
    m.SwitchDt();
    EXPECT_TRUE(s.dtSelect);
    EXPECT_EQ(m.DtGlyph(), 0);
}

TEST(CursorModelTest, PixelsRoundAsTheDrawingDoes) {
    CursorModel m;
    const display::ScreenGeometry g = display::DefaultGeometry();
    // The starting values 150 and 350, then 100 and 300, times 0.9 give 135, 315, 90 and 270.
    EXPECT_EQ(m.DtPixel(0, g.posScaleX), 135); // 150 x 0.9
    EXPECT_EQ(m.DtPixel(1, g.posScaleX), 315);
    EXPECT_EQ(m.DvPixel(0, g.posScaleY), 90);
    EXPECT_EQ(m.DvPixel(1, g.posScaleY), 270);
    // Halves go to the even pixel.
    m.State().dt = {5, 7};
    // 5 x 0.5 = 2.5 goes down to 2 and 7 x 0.5 = 3.5 goes up to 4. Rounding halves up would fail
    // the first check and truncation the second.
    EXPECT_EQ(m.DtPixel(0, 0.5L), 2);
    EXPECT_EQ(m.DtPixel(1, 0.5L), 4);
}

TEST(CursorModelTest, DraggedPixelGivesAClampedValue) {
    const display::ScreenGeometry g = display::DefaultGeometry(); // 450 x 360, 0.9 pixels per unit
    struct Case {
        int pixel;
        int dt;
        int dv;
    };
    const Case cases[] = {
        {-30, 1, 1},                      // off the left/top edge: pixel 1
        {0, 1, 1},                        //
        {1, 1, 1},                        // 1 / 0.9 = 1.1
        {135, 150, 150}, {100, 111, 111}, // 111.1
        {359, 399, 399},                  // the bottom edge H - 1 = 359: 398.9
        {400, 444, 399},                  // below the area: pixel 359
        {449, 499, 399},                  // W - 1: 498.9
        {900, 499, 399},
    };
    // The same pixel goes through both conversions, which differ only in the extent that limits
    // it. Pixel 400 lies inside the width and gives 400 / 0.9 = 444.4, so 444, but in height it is
    // first cut to 359 and gives 399.
    for (const Case &c : cases) {
        EXPECT_EQ(CursorModel::DtValueAt(c.pixel, g.waveAreaWidth, g.posScaleX), c.dt) << c.pixel;
        EXPECT_EQ(CursorModel::DvValueAt(c.pixel, g.waveAreaHeight, g.posScaleY), c.dv) << c.pixel;
    }
}

} // namespace
} // namespace lumetrace::cursors
