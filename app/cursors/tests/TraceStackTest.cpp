/*
 * Pins down the stacking order of traces as plain tables of ranks before and after a call. Rank 1
 * is the top and 3 the bottom of a triple made of CH1, CH2 and either MATH or FFT, so the trace
 * left out of the triple keeps its rank, and MATH and FFT may both hold 3. SetTraceLayer moves one
 * trace to an end of the triple, CycleTraceLayers reorders the hovered ones, and PickTrace tells
 * whether a given trace is the hovered one on top.
 */
#include "cursors/TraceStack.h"

#include <gtest/gtest.h>

namespace lumetrace::cursors {
namespace {

constexpr int Ch1 = 0;
constexpr int Ch2 = 1;
constexpr int Math = 3;
constexpr int Fft = 4;

// Ranks of CH1, CH2, MATH, FFT (EXT 0).
TraceLayers Ranks(int ch1, int ch2, int math, int fft) {
    // The third entry belongs to EXT, which takes no part in the stacking and stays 0.
    return {static_cast<std::uint8_t>(ch1), static_cast<std::uint8_t>(ch2), 0,
            static_cast<std::uint8_t>(math), static_cast<std::uint8_t>(fft)};
}

TraceFlags Hovered(bool ch1, bool ch2, bool math, bool fft) {
    return {ch1, ch2, false, math, fft};
}

TEST(TraceStackTest, SetTraceLayerRaisesOrLowersWithinTheTriple) {
    struct Case {
        const char *name;
        TraceLayers before;
        int trace;
        int other1;
        bool shown;
        int other2;
        TraceLayers after;
    };
    // Raising gives the trace rank 1 and moves down by one just those that were above it: MATH
    // from 3 to 1 turns CH1, CH2 from 1, 2 into 2, 3. Lowering mirrors this with rank 3. The order
    // of the two others must not matter, so some rows swap them.
    const Case cases[] = {
        {"raise bottom", Ranks(1, 2, 3, 3), Math, Ch1, true, Ch2, Ranks(2, 3, 1, 3)},
        {"raise middle", Ranks(1, 2, 3, 3), Ch2, Ch1, true, Math, Ranks(2, 1, 3, 3)},
        {"raise top", Ranks(1, 2, 3, 3), Ch1, Ch2, true, Math, Ranks(1, 2, 3, 3)},
        {"raise, top is other2", Ranks(3, 2, 1, 3), Ch1, Ch2, true, Math, Ranks(1, 3, 2, 3)},
        {"raise fft", Ranks(2, 1, 3, 3), Fft, Ch1, true, Ch2, Ranks(3, 2, 3, 1)},
        {"lower top", Ranks(1, 2, 3, 3), Ch1, Ch2, false, Math, Ranks(3, 1, 2, 3)},
        {"lower middle", Ranks(1, 2, 3, 3), Ch2, Ch1, false, Math, Ranks(1, 3, 2, 3)},
        {"lower bottom", Ranks(1, 2, 3, 3), Math, Ch1, false, Ch2, Ranks(1, 2, 3, 3)},
        {"lower, bottom is other1", Ranks(2, 3, 1, 3), Math, Ch2, false, Ch1, Ranks(1, 2, 3, 3)},
    };
    for (const Case &c : cases) {
        TraceLayers layer = c.before;
        SetTraceLayer(layer, c.trace, c.other1, c.shown, c.other2);
        EXPECT_EQ(layer, c.after) << c.name;
    }
}

TEST(TraceStackTest, CycleTraceLayersSwapsTwoAndRotatesThree) {
    struct Case {
        const char *name;
        TraceLayers before;
        TraceFlags hovered;
        int third;
        bool changed;
        TraceLayers after;
    };
    // With three hovered the top one goes to the bottom and the others rise by one. With two, the
    // lower one gets rank 1, the upper one 2 and the trace not hovered 3: CH2 and MATH at 2 and 3
    // become 2 and 1, and CH1 drops from 1 to 3. Fewer than two hovered in the triple change
    // nothing and return false.
    const Case cases[] = {
        {"three rotate", Ranks(1, 2, 3, 3), Hovered(true, true, true, false), Math, true, Ranks(3, 1, 2, 3)},
        {"three rotate again", Ranks(3, 1, 2, 3), Hovered(true, true, true, false), Math, true,
         Ranks(2, 3, 1, 3)},
        {"three with fft", Ranks(2, 3, 3, 1), Hovered(true, true, false, true), Fft, true, Ranks(1, 2, 3, 3)},
        {"two swap", Ranks(1, 2, 3, 3), Hovered(true, true, false, false), Math, true, Ranks(2, 1, 3, 3)},
        {"two below the third", Ranks(1, 2, 3, 3), Hovered(false, true, true, false), Math, true,
         Ranks(3, 2, 1, 3)},
        {"two, ch2 higher", Ranks(3, 1, 2, 3), Hovered(true, true, false, false), Math, true,
         Ranks(1, 2, 3, 3)},
        // MATH hovered while FFT is the third: only two of the triple count.
        {"not in the triple", Ranks(1, 2, 3, 3), Hovered(true, false, true, false), Fft, false,
         Ranks(1, 2, 3, 3)},
        {"one", Ranks(1, 2, 3, 3), Hovered(false, true, false, false), Math, false, Ranks(1, 2, 3, 3)},
        {"none", Ranks(1, 2, 3, 3), Hovered(false, false, false, false), Math, false, Ranks(1, 2, 3, 3)},
    };
    for (const Case &c : cases) {
        TraceLayers layer = c.before;
        EXPECT_EQ(CycleTraceLayers(layer, c.hovered, c.third), c.changed) << c.name;
        EXPECT_EQ(layer, c.after) << c.name;
    }
}

TEST(TraceStackTest, PickTraceTakesTheHoveredTraceOnTop) {
    struct Case {
        TraceLayers layer;
        TraceFlags hovered;
        int a, b, c;
        bool picked;
    };
    // CH2 lies above CH1, and MATH below both. A rank counts against the first trace only if its
    // owner is hovered as well, so CH1 wins alone but loses once CH2 is hovered too.
    const TraceLayers r = Ranks(2, 1, 3, 3);
    const Case cases[] = {
        {r, Hovered(false, false, false, false), Ch1, Ch2, Math, false}, // a not hovered
        {r, Hovered(false, true, false, false), Ch1, Ch2, Math, false},
        {r, Hovered(true, false, false, false), Ch1, Ch2, Math, true}, // alone
        {r, Hovered(true, true, false, false), Ch1, Ch2, Math, false}, // b above a
        {r, Hovered(true, true, false, false), Ch2, Ch1, Math, true},  // a above b
        {r, Hovered(true, false, true, false), Ch1, Ch2, Math, true},  // a above c
        {r, Hovered(true, false, true, false), Math, Ch1, Ch2, false}, // c above a
        {r, Hovered(true, true, true, false), Ch1, Ch2, Math, false},  // all: a must be on top
        {r, Hovered(true, true, true, false), Ch2, Ch1, Math, true},
        {r, Hovered(true, false, true, false), Math, Ch2, Ch1, false},                // c above a
        {Ranks(2, 3, 1, 3), Hovered(true, true, true, false), Ch1, Ch2, Math, false}, // above b, not on top
        {Ranks(2, 3, 3, 1), Hovered(true, true, false, true), Fft, Ch1, Ch2, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PickTrace(c.layer, c.hovered, c.a, c.b, c.c), c.picked)
            << c.a << " over " << c.b << "," << c.c << " hovered " << c.hovered[0] << c.hovered[1]
            << c.hovered[3] << c.hovered[4];
}

} // namespace
} // namespace lumetrace::cursors
