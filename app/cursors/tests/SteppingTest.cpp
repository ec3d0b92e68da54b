/*
 * Plays held arrow buttons against Stepping and compares the values and step sizes that come back
 * press by press. Hold feeds a returned value into the next press, so a sequence such as 201, 203,
 * 206 shows the step growing by one per press. The button still counts as held when Hold returns:
 * a test calls Release where it wants to start from step 1 again and leaves it out where the
 * growth must carry on. Channel, MATH and FFT positions, trigger level and trigger position differ
 * in what a limit does to the step.
 */
#include "cursors/Stepping.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumetrace::cursors {
namespace {

// The values a held button gives, one per press (the first press and its auto-repeats).
std::vector<int> Hold(Stepping &s, Stepped item, Arrow arrow, int value, int presses,
                      int recordLength = 10000) {
    std::vector<int> values;
    for (int k = 0; k < presses; ++k) {
        if (item == Stepped::TrigLevel)
            value = s.StepTrigLevel(arrow, value);
        else if (item == Stepped::TrigPosition)
            value = s.StepTrigPosition(arrow, value, recordLength);
        else
            value = s.StepPosition(item, arrow, value);
        values.push_back(value);
    }
    return values;
}

// Seven presses move by 1, 2, 3, 4, 5, 5 and 5, from 200 to 225. After Release the other arrow
// starts again with 1, 2, 3.
TEST(SteppingTest, HeldPositionAcceleratesToFiveAndReleaseReturnsToOne) {
    Stepping s;
    // The down arrow moves the trace down: a larger position.
    EXPECT_EQ(Hold(s, Stepped::Ch1, Arrow::Previous, 200, 7),
              (std::vector<int>{201, 203, 206, 210, 215, 220, 225}));
    EXPECT_TRUE(s.IsStepping(Stepped::Ch1));
    EXPECT_FALSE(s.IsStepping(Stepped::Ch2));
    EXPECT_EQ(s.StepSize(), 5);
    s.Release(Stepped::Ch1);
    EXPECT_FALSE(s.AnyStepping());
    EXPECT_EQ(s.StepSize(), 1);
    EXPECT_EQ(Hold(s, Stepped::Ch1, Arrow::Next, 225, 3), (std::vector<int>{224, 222, 219}));
}

TEST(SteppingTest, ChannelPositionAtItsLimitDropsTheStepToZeroAndGrowsAgain) {
    Stepping s;
    EXPECT_EQ(Hold(s, Stepped::Ch2, Arrow::Previous, 496, 2), (std::vector<int>{497, 499}));
    EXPECT_EQ(s.StepPosition(Stepped::Ch2, Arrow::Previous, 499), 500); // step 3 clamped
    // The clamped press has thrown the step back to 0. The next one grows it to 1, overshoots 500
    // again and leaves 0 once more.
    EXPECT_EQ(s.StepSize(), 0);
    EXPECT_EQ(s.StepPosition(Stepped::Ch2, Arrow::Previous, 500), 500);
    EXPECT_EQ(s.StepSize(), 0);
    // Still held, now the other arrow: the step grows from 0 again.
    EXPECT_EQ(Hold(s, Stepped::Ch2, Arrow::Next, 500, 3), (std::vector<int>{499, 497, 494}));

    // The top limit of CH1 the same way.
    Stepping t;
    // 3 - 1 gives 2, 2 - 2 is clamped to 1, and the third press overshoots with step 1.
    EXPECT_EQ(Hold(t, Stepped::Ch1, Arrow::Next, 3, 3), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(t.StepSize(), 0);
}

TEST(SteppingTest, MathAndFftPositionsKeepTheirStepAtALimit) {
    for (const Stepped trace : {Stepped::Math, Stepped::Fft}) {
        Stepping s;
        // Steps 1, 2, 3: 499 + 2 is clamped to 500, yet the third press still grows the step to 3.
        EXPECT_EQ(Hold(s, trace, Arrow::Previous, 498, 3), (std::vector<int>{499, 500, 500}));
        EXPECT_EQ(s.StepSize(), 3);
    }
}

TEST(SteppingTest, TrigLevelClampsAtOneAndFiveHundred) {
    Stepping s;
    EXPECT_EQ(Hold(s, Stepped::TrigLevel, Arrow::Previous, 495, 4), (std::vector<int>{496, 498, 500, 500}));
    s.Release(Stepped::TrigLevel);
    EXPECT_EQ(Hold(s, Stepped::TrigLevel, Arrow::Next, 4, 3), (std::vector<int>{3, 1, 1}));
    EXPECT_EQ(s.StepSize(), 3);
}

TEST(SteppingTest, TrigPositionAtOneMegapointGrowsToStepsOfTenThousandOnMultiplesOfHundred) {
    Stepping s;
    const std::vector<int> v = Hold(s, Stepped::TrigPosition, Arrow::Next, 100050, 120, 1000000);
    // Steps of StepSize x 100 samples from the first multiple of 100: 1, 2, ... 100, 100, ...
    EXPECT_EQ(v[0], 100100);
    EXPECT_EQ(v[1], 100300);
    EXPECT_EQ(v[2], 100600);
    for (std::size_t k = 0; k < v.size(); ++k)
        EXPECT_EQ(v[k] % 100, 0) << k;
    // The 100th press is the first with step 100, from 595000 to 605000; the later ones keep that
    // stride.
    EXPECT_EQ(v[99] - v[98], 10000);
    EXPECT_EQ(v[119] - v[118], 10000);
    EXPECT_EQ(s.StepSize(), 100);
    // The end of the record: RecordLength - 100.
    EXPECT_EQ(s.StepTrigPosition(Arrow::Next, 995000, 1000000), 999900);
    s.Release(Stepped::TrigPosition);
    EXPECT_EQ(Hold(s, Stepped::TrigPosition, Arrow::Previous, 999900, 3, 1000000),
              (std::vector<int>{999800, 999600, 999300}));
}

TEST(SteppingTest, TrigPositionStepLimitFollowsTheRecordLength) {
    struct Case {
        int recordLength;
        int maxStep;
    };
    for (const Case c : {Case{10000, 1}, Case{100000, 10}, Case{1000000, 100}}) {
        SCOPED_TRACE(c.recordLength);
        EXPECT_EQ(MaxStepSize(Stepped::TrigPosition, c.recordLength), c.maxStep);
        Stepping s;
        // 150 presses from 1000 reach the end of the record at each of the three lengths, so the
        // check also shows that the clamp there leaves the step size alone.
        Hold(s, Stepped::TrigPosition, Arrow::Next, 1000, 150, c.recordLength);
        EXPECT_EQ(s.StepSize(), c.maxStep);
    }
    for (const Stepped item :
         {Stepped::Ch1, Stepped::Ch2, Stepped::Math, Stepped::Fft, Stepped::TrigLevel, Stepped::Cursor})
        EXPECT_EQ(MaxStepSize(item, 1000000), 5);
}

TEST(SteppingTest, TrigPositionAtTenKilopointMovesHundredPerRepeatAndStopsAtTen) {
    Stepping s;
    EXPECT_EQ(Hold(s, Stepped::TrigPosition, Arrow::Next, 5000, 4),
              (std::vector<int>{5100, 5200, 5300, 5400}));
    // No Release comes before this, but at 10,000 points the step cannot exceed 1, so the earlier
    // hold changes nothing. 9850 lands on 9900, which is also the upper limit.
    EXPECT_EQ(Hold(s, Stepped::TrigPosition, Arrow::Next, 9850, 2), (std::vector<int>{9900, 9900}));
    s.Release(Stepped::TrigPosition);
    // Below the first multiple of 100 the start of the record is 10.
    EXPECT_EQ(Hold(s, Stepped::TrigPosition, Arrow::Previous, 250, 3), (std::vector<int>{100, 10, 10}));
}

TEST(SteppingTest, TrigPositionStepsSinglySamplesWhileNotHeld) {
    // Only a held trigger-position button steps in hundreds.
    const Stepping s;
    EXPECT_EQ(s.Up(Stepped::TrigPosition, 5050, 9900), 5051);
    EXPECT_EQ(s.Down(Stepped::TrigPosition, 5050, 10), 5049);
}

TEST(SteppingTest, ReleaseClearsOnlyItsOwnFlag) {
    Stepping s;
    s.Press(Stepped::Cursor, 5);
    s.Press(Stepped::TrigLevel, 5);
    // Two items are held at once here; releasing one must leave the other stepping.
    s.Release(Stepped::TrigLevel);
    EXPECT_TRUE(s.IsStepping(Stepped::Cursor));
    EXPECT_TRUE(s.AnyStepping());
    s.Release(Stepped::Cursor);
    EXPECT_FALSE(s.AnyStepping());
}

} // namespace
} // namespace lumetrace::cursors
