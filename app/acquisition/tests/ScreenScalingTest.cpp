/*
 * Checks how many record points fill the screen, and how far they are squeezed, when the time/div
 * changes while a record is held. Update works out the new scaling against the time/div last given
 * to SetPrevious, so the two run in that order, and AfterRecord drops the accumulated rescaling
 * once a new record arrives. HeldRecord wraps this sequence so that a test can step along the
 * time/div list. Other tests call ScreenScaling directly to set up states the helper does not
 * produce.
 */
#include "acquisition/ScreenScaling.h"

#include <gtest/gtest.h>

#include <span>

namespace lumetrace::acquisition {
namespace {

// The list runs 1-2-5 from 1 ns at index 0, three entries per decade, so 27 is 10^9 ns and 16 is 2
// x 10^5 ns.
constexpr int kIndex1s = 27;
constexpr int kIndex200us = 16;
constexpr int kIndex100us = 15;

long double Tdiv(int index) {
    return TimePerDivStepsNs()[static_cast<std::size_t>(index)];
}

// A held record (laid out, a record taken at `index`) and the time/div changes after it, as the
// time/div handler runs them: update, then remember the time/div for the next change.
class HeldRecord {
public:
    HeldRecord(int index, int recordLength) : index_(index), recordLength_(recordLength) {
        // The three flags stand for equivalent time, a record already laid out, and a memory-size
        // change.
        scaling_.Update(index, Tdiv(index), recordLength, false, true, false);
        scaling_.SetPrevious(index, Tdiv(index));
        scaling_.AfterRecord(false);
    }

    // The reference is to the live object, so a test that keeps it sees the effect of later steps
    // too.
    const ScreenScaling &StepTo(int index) {
        scaling_.Update(index, Tdiv(index), recordLength_, false, true, false);
        scaling_.SetPrevious(index, Tdiv(index));
        index_ = index;
        return scaling_;
    }
    const ScreenScaling &Step(int by) { return StepTo(index_ + by); }
    ScreenScaling &Scaling() { return scaling_; }

private:
    ScreenScaling scaling_;
    int index_;
    int recordLength_;
};

TEST(ScreenScaling, TimeDivStepsFollowTheLists) {
    ASSERT_EQ(TimePerDivStepsNs().size(), 37u);
    EXPECT_EQ(Tdiv(0), 1.0L);
    EXPECT_EQ(Tdiv(kIndex200us), 200000.0L);
    EXPECT_EQ(Tdiv(36), 1e12L);
}

TEST(ScreenScaling, BeforeTheFirstLayoutEverythingTakesTheRealPoints) {
    ScreenScaling s;
    // With no record laid out there is nothing to rescale: ten divisions of 200 us at 20 ns per
    // sample give 100000 points.
    s.Update(kIndex200us, Tdiv(kIndex200us), 100000, false, false, false);
    EXPECT_EQ(s.RealScreenPoints(), 100000);
    EXPECT_EQ(s.ScreenPoints(), 100000);
    EXPECT_EQ(s.ZoomPoints(), 100000);
    EXPECT_EQ(s.ZoomPointsPrev(), 100000);
    s.Update(3, Tdiv(3), 100000, false, false, false); // "10ns": 10 samples of 10 ns
    EXPECT_EQ(s.ScreenPoints(), 10);
}

TEST(ScreenScaling, StretchingAHeldRecordAndBack) {
    HeldRecord held(kIndex200us, 10000); // 10 kPoint at "200us": 10000 points
    ASSERT_EQ(held.Scaling().ScreenPoints(), 10000);
    const ScreenScaling &s = held.Step(+1); // "500us"
    EXPECT_EQ(s.ScreenPoints(), 10000);
    // The point count is already at the record length, so the change goes into the zoom instead:
    // 200 us / 500 us = 0.4.
    EXPECT_NEAR(static_cast<double>(s.HorzZoom()), 0.4, 1e-15);
    held.Step(-1);
    EXPECT_EQ(s.ScreenPoints(), 10000);
    EXPECT_EQ(s.HorzZoom(), 1.0L);
}

TEST(ScreenScaling, StretchStopsAtItsLimitAndSteppingBackRetracesIt) {
    HeldRecord held(kIndex200us, 10000);
    std::vector<long double> zooms;
    for (int i = 0; i < 12; ++i)
        zooms.push_back(held.Step(+1).HorzZoom());
    const ScreenScaling &s = held.Scaling();
    EXPECT_GE(s.HorzZoom(), ScreenScaling::kHorzZoomLimit * 0.999L);
    EXPECT_GT(s.ZoomOutSteps(), 0);
    // zooms[i] was taken after i + 1 steps, so the first step back, from twelve to eleven, has to
    // match zooms[10].
    for (int i = 10; i >= 0; --i) {
        const auto expected = static_cast<double>(zooms[static_cast<std::size_t>(i)]);
        // The tolerance scales with the expected zoom, because a fixed one would be too loose for
        // the small values near the limit.
        EXPECT_NEAR(static_cast<double>(held.Step(-1).HorzZoom()), expected, expected * 1e-15) << i;
    }
    held.Step(-1);
    EXPECT_EQ(s.HorzZoom(), 1.0L);
    EXPECT_EQ(s.ZoomOutSteps(), 0);
    EXPECT_EQ(s.ScreenPoints(), 10000);
}

TEST(ScreenScaling, ShrinkingAHeldRecordToOnePointAndBack) {
    HeldRecord held(kIndex1s, 10000); // "1s", 10000 points
    struct Expect {
        int points;
        int zoomInSteps;
    };
    // "500ms" .. "200us", "100us", then "50us" and "20us".
    const Expect down[] = {{5000, 0}, {2000, 0}, {1000, 0}, {500, 0}, {200, 0}, {100, 0}, {50, 0},
                           {20, 0},   {10, 0},   {5, 0},    {2, 0},   {1, 0},   {1, 1},   {1, 2}};
    // Ten divisions of 1 s over 10000 points make 1 ms per point, so "100us" shows a single point.
    // Smaller settings would need a fraction of a point: the count stays at 1 and ZoomInSteps
    // records the excess steps.
    for (const Expect &e : down) {
        const ScreenScaling &s = held.Step(-1);
        EXPECT_EQ(s.ScreenPoints(), e.points);
        EXPECT_EQ(s.ZoomInSteps(), e.zoomInSteps);
    }
    // Back up: the first two steps only use up the count, then "200us" shows 2 points again.
    const Expect up[] = {{1, 1}, {1, 0}, {2, 0}, {5, 0}, {10, 0}};
    for (const Expect &e : up) {
        const ScreenScaling &s = held.Step(+1);
        EXPECT_EQ(s.ScreenPoints(), e.points);
        EXPECT_EQ(s.ZoomInSteps(), e.zoomInSteps);
    }
    held.StepTo(kIndex1s);
    EXPECT_EQ(held.Scaling().ScreenPoints(), 10000);
}

TEST(ScreenScaling, SeveralStepsAtOnceEqualSingleSteps) {
    HeldRecord jumped(kIndex1s, 10000);
    HeldRecord stepped(kIndex1s, 10000);
    // "50us" lies one step past the single-point floor, so the jump must also count the step that
    // could not shrink anything.
    jumped.StepTo(kIndex100us - 1);
    for (int i = kIndex1s - 1; i >= kIndex100us - 1; --i)
        stepped.StepTo(i);
    EXPECT_EQ(jumped.Scaling().ScreenPoints(), stepped.Scaling().ScreenPoints());
    EXPECT_EQ(jumped.Scaling().ZoomPoints(), stepped.Scaling().ZoomPoints());
    EXPECT_EQ(jumped.Scaling().ZoomInSteps(), stepped.Scaling().ZoomInSteps());
}

TEST(ScreenScaling, MemorySizeChangeTakesOneStepAndClampsToTheNewLength) {
    HeldRecord held(kIndex200us, 100000); // 100 kPoint at "200us": 100000 points
    ScreenScaling &s = held.Scaling();
    s.Update(kIndex200us, Tdiv(kIndex200us), 10000, false, true, true); // now 10 kPoint
    EXPECT_EQ(s.ScreenPoints(), 10000);
    EXPECT_EQ(s.ZoomPoints(), 10000);
    EXPECT_EQ(s.HorzZoom(), 1.0L);

    // From the last item of the 1 MPoint list ("1000s") to the last of the 10 kPoint list ("10s").
    HeldRecord longest(36, 1000000);
    // Six list places are crossed in one update: 1000000 x 10 s / 1000 s = 10000, which is also
    // the new record length.
    longest.Scaling().Update(30, Tdiv(30), 10000, false, true, true);
    EXPECT_EQ(longest.Scaling().ScreenPoints(), 10000);
    EXPECT_EQ(longest.Scaling().ZoomPoints(), 10000);
}

TEST(ScreenScaling, AStepFromTwoPointsToNoneKeepsOnePointAndRemembersIt) {
    ScreenScaling s;
    s.Update(1, Tdiv(1), 10000, false, false, false); // "2ns": 2 points
    ASSERT_EQ(s.ScreenPoints(), 2);
    // A memory-size change that moves the time/div from "1000s" to "10s" in one step.
    s.SetPrevious(36, Tdiv(36));
    // 2 x 10 s / 1000 s is 0.02 points, which would truncate to none. ZoomPoints keeps the 2 so
    // that the earlier count is not lost.
    s.Update(30, Tdiv(30), 10000, false, true, true);
    EXPECT_TRUE(s.ZoomFromZero());
    EXPECT_EQ(s.ScreenPoints(), 1);
    EXPECT_EQ(s.ZoomPoints(), 2);
}

TEST(ScreenScaling, NewRecordResetsTheRescaling) {
    HeldRecord held(kIndex1s, 10000);
    for (int i = 0; i < 14; ++i)
        held.Step(-1);
    ScreenScaling &s = held.Scaling();
    ASSERT_GT(s.ZoomInSteps(), 0);
    // At "20us" the held record was down to one point; a fresh record fills the screen with 10000
    // again.
    s.AfterRecord(false);
    EXPECT_EQ(s.ScreenPoints(), s.RealScreenPoints());
    EXPECT_EQ(s.ZoomPoints(), s.ScreenPoints());
    EXPECT_EQ(s.ZoomInSteps(), 0);
    EXPECT_EQ(s.ZoomOutSteps(), 0);
    EXPECT_FALSE(s.ZoomFromZero());
    EXPECT_EQ(s.HorzZoom(), 1.0L);
}

TEST(ScreenScaling, EquivalentTimePointsOnTheFinerGrid) {
    ScreenScaling s;
    s.Update(6, Tdiv(6), 10000, true, true, false); // "100ns" in equivalent time
    // A 1000 ns screen holds 100 samples of 10 ns, but 10000 points on the 0.1 ns grid of
    // equivalent time.
    EXPECT_EQ(s.RealScreenPoints(), 100);
    EXPECT_EQ(s.EquScreenPoints(), 10000);
    s.AfterRecord(true);
    EXPECT_EQ(s.ScreenPoints(), 10000);
    s.Update(7, Tdiv(7), 10000, false, true, false); // "200ns": real time; the grid count stays
    EXPECT_EQ(s.EquScreenPoints(), 10000);
    s.AfterRecord(false);
    EXPECT_EQ(s.ScreenPoints(), 200);
}

} // namespace
} // namespace lumetrace::acquisition
