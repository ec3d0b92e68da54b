/*
 * Checks the settings model behind the controls. Each Change, Apply or Step call updates the
 * stored values, marks in Flags what the unit needs next, and returns a SettingsEffect that tells
 * the window what to refresh. Much of the state is coupled: the trigger level follows the trace of
 * its source through an offset, and the delay is kept as a count of sample intervals. Memory size
 * and time/div decide the interval, the lists offered, equivalent time and roll. Most tests start
 * from the defaults and call OnFirstLayout where the trigger offset must exist.
 */
#include "acquisition/ScopeSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace lumetrace::acquisition {
namespace {

// Looks up texts so that the tests do not depend on bare indexes. A missing text marks the test as
// failed but does not stop it, and the caller goes on with -1.
int IndexOf(TextList list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == text)
            return static_cast<int>(i);
    ADD_FAILURE() << text << " is not in the list";
    return -1;
}

// A model whose waveform area has been laid out, with the trigger on CH1 at level 150: the
// level sits 100 position units (two divisions) above the CH1 trace at 250.
ScopeSettings LaidOutWithLevel150() {
    // The level has to be stored before the first layout, which derives the unset offset from it:
    // 250 - 150 = 100.
    ScopeSettings s;
    s.Stored().trigLevel = 150;
    s.OnFirstLayout();
    return s;
}

// ---- Defaults -----------------------------------------------------------------------------------

TEST(ScopeSettingsDefaults, FirstStartSettings) {
    const ScopeSettings s;
    const SettingsValues &v = s.Values();
    // "500mV" is the scale at the tip of the x10 probe; the unit input sees 50 mV/div, as the next
    // check shows.
    EXPECT_EQ(s.VdivList(0)[static_cast<std::size_t>(v.vdivIndex[0])], "500mV");
    EXPECT_EQ(s.VoltPerDivMv(TraceCh1), 50);
    EXPECT_EQ(s.ProbeFactor(TraceCh2), 10);
    EXPECT_EQ(s.VoltPerDivMv(TraceExt), 500);
    EXPECT_EQ(s.Position(TraceFft), 100);
    EXPECT_EQ(v.trigLevelOffset, kTrigLevelOffsetUnset);
    EXPECT_EQ(s.TdivList()[static_cast<std::size_t>(v.timebaseIndex)], "200us");
    EXPECT_EQ(v.sampleIntervalNs, 200);
    EXPECT_EQ(s.SamplingTimeLabel(), "    200ns");
    EXPECT_EQ(s.MemSizeList().size(), 3u);
    EXPECT_FALSE(v.equActive);
    EXPECT_FALSE(v.rollActive);
    EXPECT_EQ(v.acqCount, 2);
    // Ten divisions of 200 us at 200 ns per sample give 10000 points.
    EXPECT_EQ(s.RealScreenPoints(), 10000);
}

TEST(ScopeSettingsDefaults, AreWhatTheStartUpReplayDerivesFromTheFactoryControls) {
    // Before the stored parameters arrive the window holds its own initial values; replaying
    // the handlers over the factory control states must give exactly the defaults.
    ScopeSettings s;
    // A reference to the live values, so each argument below is read when its call is made, after
    // the earlier handlers have run.
    SettingsValues &v = s.Stored();
    // Puts the derived fields into a state that differs from the defaults in several places, such
    // as 10 instead of 50 mV/div and 10 instead of 200 ns. A handler that returned early because
    // its control value is unchanged would leave them wrong.
    v.voltPerDivMv = {10, 10, 500, 10, 10};
    v.probeFactor = {1, 1, 1, 1, 1};
    v.timePerDivNs = 1;
    v.sampleIntervalNs = 10;
    v.sampleIntervalText.clear();
    v.delayUnit.clear();
    v.acqCount = 0;
    v.trigMode = kTrigModeAuto;

    s.ChangeProbe(0, v.probeIndex[0]);
    s.ChangeProbe(1, v.probeIndex[1]);
    s.ChangeCoupling(0, v.couplingSel[0]);
    s.ChangeCoupling(1, v.couplingSel[1]);
    s.ChangeTrigCoupling(v.trigCupIndex);
    s.ChangeTrigSource(v.trigSource);
    s.ChangeTrigSlope(v.trigSlope);
    s.ChangeMemSize(v.memSizeIndex);
    s.ChangeDelayOn(v.delayOn);
    s.ChangePulseOn(v.pulseOn);
    s.ChangePulseCondition(v.pulseCond, v.pulseText);
    s.ChangeBandwidth(0, v.bandwidth[0]);
    s.ChangeBandwidth(1, v.bandwidth[1]);
    s.ChangeEquivalence(v.equChecked);
    s.ChangeRoll(v.rollChecked);

    // Compares the values only; the flags raised during the replay are not part of it.
    EXPECT_TRUE(s.Values() == ScopeSettings().Values());
}

// There are five traces, so 5 is the first bad trace index. Trigger coupling and bandwidth exist
// for the two channels only, so there 2 is already out of range.
TEST(ScopeSettingsAccessors, RejectIndexesOutsideTheirArrays) {
    ScopeSettings s;
    EXPECT_THROW(s.VoltPerDivMv(5), std::out_of_range);
    EXPECT_THROW(s.SetPosition(-1, 250), std::out_of_range);
    EXPECT_THROW(s.TrigCouplingSel(2), std::out_of_range);
    EXPECT_THROW(s.Bandwidth(2), std::out_of_range);
    s.SetVoltPerDivMv(TraceMath, 200);
    EXPECT_EQ(s.VoltPerDivMv(TraceMath), 200);
}

// ---- Vertical -----------------------------------------------------------------------------------

TEST(ScopeSettingsVertical, ProbeChangeKeepsIndexAndUnitScaleAndDoesNotReprogram) {
    // "500mV" / 10 and "5V" / 100 are both 50 mV at the input, so the unit has nothing new to
    // learn. No layout has been made here, so the trigger level is not converted either; the next
    // test shows that case.
    ScopeSettings s;
    const SettingsEffect e = s.ChangeProbe(0, 2); // x10 -> x100 on "500mV"
    EXPECT_EQ(s.VdivList(0)[static_cast<std::size_t>(s.Values().vdivIndex[0])], "5V");
    EXPECT_EQ(s.VoltPerDivMv(TraceCh1), 50);
    EXPECT_EQ(s.ProbeFactor(TraceCh1), 100);
    EXPECT_FALSE(s.Flags().modeDirty);
    EXPECT_FALSE(s.Flags().restartPending);
    EXPECT_TRUE(e.settingsChanged);
}

TEST(ScopeSettingsVertical, ProbeChangeOnTheSourceKeepsTheTriggerVoltage) {
    ScopeSettings s = LaidOutWithLevel150();
    const long double before = s.TrigLevelMv(); // 2 div x 500 mV
    ASSERT_EQ(before, 1000.0L);
    const SettingsEffect e = s.ChangeProbe(0, 2);
    EXPECT_EQ(s.TrigLevelMv(), before);
    // 1 V at 5 V/div is 0.2 divisions or 10 position units above the trace at 250, hence 240.
    EXPECT_EQ(s.Values().trigLevel, 240); // 2 div x 500 mV = 0.2 div x 5 V
    EXPECT_TRUE(e.trigLevelReadout);
    // The unit must trigger at the new level: the mode goes out again, without a restart.
    EXPECT_TRUE(s.Flags().modeDirty);
    EXPECT_FALSE(s.Flags().restartPending);
    EXPECT_TRUE(e.settingsChanged);
}

// The offset and the level are the values expected after the change; toIndex selects the new
// volts/div.
struct VoltDivCase {
    const char *name;
    int source;
    int channel;
    bool laidOut;
    int toIndex;
    long double offset;
    int level;
};

// The offset scales with old / new volts/div, and the level is the position minus the offset. From
// 50 to 20 mV/div, 100 becomes 250, and 250 - 250 = 0 is held at 1. From 50 to 2000, it becomes
// 2.5, and 247.5 is rounded to 248.
TEST(ScopeSettingsVertical, VoltDivChangeRescalesTheTriggerOffsetOfTheSource) {
    const VoltDivCase cases[] = {
        {"source, 50 -> 100 mV/div halves the offset", 0, 0, true, 3, 50.0L, 200},
        {"source, 50 -> 20 mV/div beyond the top is held at 1", 0, 0, true, 1, 250.0L, 1},
        {"source, 50 -> 2000 mV/div", 0, 0, true, 7, 2.5L, 248},
        {"CH2 is not the source", 0, 1, true, 3, 100.0L, 150},
        {"not laid out yet", 0, 0, false, 3, 100.0L, 150},
    };
    for (const VoltDivCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopeSettings s;
        s.Stored().trigLevel = 150;
        // A stored offset survives the first layout, so the laid-out cases and the other one start
        // from the same numbers.
        s.Stored().trigLevelOffset = 100.0L;
        if (c.laidOut)
            s.OnFirstLayout();
        s.ChangeVoltDiv(c.channel, c.toIndex);
        // The offset keeps its full value even when the level is held at the edge, so the voltage
        // is not lost.
        EXPECT_EQ(s.Values().trigLevelOffset, c.offset);
        EXPECT_EQ(s.Values().trigLevel, c.level);
        EXPECT_EQ(s.VoltPerDivMv(c.channel), kVoltPerDivMvByIndex[static_cast<std::size_t>(c.toIndex)]);
        EXPECT_TRUE(s.Flags().modeDirty);
        EXPECT_TRUE(s.Flags().restartPending);
    }
}

TEST(ScopeSettingsVertical, GroundKeepsTheLastCouplingOfTheUnit) {
    ScopeSettings s;
    s.ChangeCoupling(0, kCouplingAc);
    // Clears what the change to AC marked, so the checks below see the change to GND alone.
    s.Flags() = {};
    const SettingsEffect e = s.ChangeCoupling(0, kCouplingGnd);
    EXPECT_EQ(s.Values().couplingSel[0], kCouplingGnd);
    // GND is a choice of the display. The mode record goes on sending the coupling kept here,
    // which is why the mode is not dirty and only the record is cleared.
    EXPECT_EQ(s.Values().devCoupling[0], kCouplingAc);
    EXPECT_TRUE(s.Flags().clearPending);
    EXPECT_FALSE(s.Flags().modeDirty);
    EXPECT_FALSE(e.settingsChanged);
}

// ---- Trigger ------------------------------------------------------------------------------------

TEST(ScopeSettingsTrigger, PositionAndLevelStayCoupledThroughTheOffset) {
    // The level is always the position of the source trace minus the offset, held within the
    // screen.
    ScopeSettings s = LaidOutWithLevel150();
    ASSERT_EQ(s.Values().trigLevelOffset, 100.0L);

    SettingsEffect e = s.ChangePosition(TraceCh1, 300);
    EXPECT_EQ(s.Values().trigLevel, 200);
    EXPECT_TRUE(e.trigLevelReadout);

    // A level pushed against the top is held there without losing its offset.
    e = s.ChangePosition(TraceCh1, 60);
    EXPECT_EQ(s.Values().trigLevel, 1);
    EXPECT_TRUE(e.trigLevelReadout);
    s.ChangePosition(TraceCh1, 300);
    EXPECT_EQ(s.Values().trigLevel, 200);

    // Another channel does not move the level.
    e = s.ChangePosition(TraceCh2, 400);
    EXPECT_EQ(s.Values().trigLevel, 200);
    EXPECT_FALSE(e.trigLevelReadout);

    // Moving the level itself sets a new offset: 300 - 180 = 120.
    s.ChangeTrigLevel(180);
    EXPECT_EQ(s.Values().trigLevelOffset, 120.0L);

    // Positions are held within 1..500; an unchanged position does nothing.
    s.ChangePosition(TraceCh1, 900);
    EXPECT_EQ(s.Position(TraceCh1), 500);
    s.Flags() = {};
    // The trace is already at 500, so this call must leave both the effect and the flags
    // untouched.
    e = s.ChangePosition(TraceCh1, 500);
    EXPECT_FALSE(e.settingsChanged);
    EXPECT_FALSE(s.Flags().modeDirty);
}

// EXT has no movable trace, and its reference stays at 250. Level 100 is 150 units or 3 divisions
// above it.
TEST(ScopeSettingsTrigger, ExternalLevelIsMeasuredFromTheFixedReference) {
    ScopeSettings s = LaidOutWithLevel150();
    s.ChangeTrigSource(kTrigSourceExt);
    s.ChangeTrigLevel(100);
    EXPECT_EQ(s.Values().trigLevelOffset, 150.0L);
    EXPECT_EQ(s.TrigLevelMv(), 1500.0L); // 3 div x 500 mV
    s.ChangePosition(TraceExt, 100);     // no control moves it
    EXPECT_EQ(s.Position(TraceExt), 250);
}

TEST(ScopeSettingsTrigger, SourceChangeKeepsTheTriggerVoltage) {
    ScopeSettings s = LaidOutWithLevel150(); // CH1: 500 mV/div at the tip, level 1 V
    s.ChangeVoltDiv(1, 4);                   // CH2: 2 V/div at the tip
    s.ChangePosition(TraceCh2, 300);
    const long double volts = s.TrigLevelMv();

    // 1 V at 2 V/div is half a division or 25 units, so with the CH2 trace at 300 the level lands
    // on 275. Going back to CH1 restores 150 without a drift from the conversion.
    SettingsEffect e = s.ChangeTrigSource(1);
    EXPECT_EQ(s.Values().trigLevelOffset, 25.0L);
    EXPECT_EQ(s.Values().trigLevel, 275);
    EXPECT_EQ(s.TrigLevelMv(), volts);
    EXPECT_TRUE(e.trigLevelReadout);

    s.ChangeTrigSource(0);
    EXPECT_EQ(s.Values().trigLevel, 150);
    e = s.ChangeTrigSource(kTrigSourceExt); // EXT: 500 mV/div, like CH1
    EXPECT_EQ(s.Values().trigLevel, 150);
    EXPECT_EQ(s.TrigLevelMv(), volts);
}

// Each channel remembers its own trigger coupling, and the index shown follows the source. EXT
// offers a single item and has no memory of its own, so choices made there must not overwrite
// those of the channels.
TEST(ScopeSettingsTrigger, ExternalSourceOffersDcOnlyAndChannelsGetTheirCouplingBack) {
    ScopeSettings s;
    s.ChangeTrigSource(1);
    s.ChangeTrigCoupling(IndexOf(s.TrigCupList(), "HFrej"));
    s.ChangeTrigSource(0);
    // Nothing was chosen for CH1 so far, so it shows DC although CH2 holds HFrej.
    EXPECT_EQ(s.Values().trigCupIndex, 0);
    s.ChangeTrigCoupling(IndexOf(s.TrigCupList(), "LFrej"));

    s.ChangeTrigSource(kTrigSourceExt);
    ASSERT_EQ(s.TrigCupList().size(), 1u);
    EXPECT_EQ(s.TrigCupList()[0], "DC");
    EXPECT_EQ(s.Values().trigCupIndex, 0);
    s.ChangeTrigCoupling(2); // not offered for EXT; remembers nothing
    EXPECT_EQ(s.Values().trigCupIndex, 0);
    // CH1 still holds LFrej and CH2 HFrej after the rejected choice for EXT.
    EXPECT_EQ(s.TrigCouplingSel(0), 1);
    EXPECT_EQ(s.TrigCouplingSel(1), 2);

    s.ChangeTrigSource(1);
    EXPECT_EQ(s.TrigCupList().size(), 3u);
    EXPECT_EQ(s.Values().trigCupIndex, 2);
    s.ChangeTrigSource(0);
    EXPECT_EQ(s.Values().trigCupIndex, 1);
}

// For a record of 10000 points the trigger position is held within 10 to 9900.
TEST(ScopeSettingsTrigger, TriggerPositionStaysInsideTheRecord) {
    ScopeSettings s;
    s.ChangeTrigPosition(0);
    EXPECT_EQ(s.Values().trigPosition, 10);
    s.ChangeTrigPosition(20000);
    EXPECT_EQ(s.Values().trigPosition, 9900);
}

TEST(ScopeSettingsTrigger, FirstLayoutTakesTheOffsetFromTheSourceOnlyWhenUnset) {
    ScopeSettings s;
    s.Stored().trigSource = 1;
    s.Stored().position[TraceCh2] = 320;
    s.Stored().trigLevel = 300;
    s.Stored().trigPosition = 20000;
    // The offset is measured from the trace of the stored source, here CH2: 320 - 300 = 20. The
    // same call also brings a stored trigger position back inside the record.
    s.OnFirstLayout();
    EXPECT_EQ(s.Values().trigLevelOffset, 20.0L);
    EXPECT_EQ(s.Values().trigPosition, 9900);

    ScopeSettings stored;
    stored.Stored().trigLevelOffset = 37.25L; // from the parameter file
    stored.OnFirstLayout();
    // A fraction in the stored offset must survive unrounded.
    EXPECT_EQ(stored.Values().trigLevelOffset, 37.25L);
}

// ---- Delay and pulse ----------------------------------------------------------------------------

TEST(ScopeSettingsDelay, TypedDelayIsShownInTheUnitItsMagnitudeCallsFor) {
    ScopeSettings s;
    s.ChangeTimebase(IndexOf(s.TdivList(), "10us")); // 10 ns interval
    // The number ends at the second dot, so this is 2.5 ms, or 250000 intervals of 10 ns.
    SettingsEffect e = s.ApplyDelayText("2.5.7m");
    EXPECT_EQ(s.Values().delayCount, 250000);
    EXPECT_EQ(s.Values().delayText, "2.500000");
    EXPECT_EQ(s.Values().delayUnit, "ms");
    // The unit label flashes only when the unit changes; the next entry stays in ms and gives no
    // flash.
    EXPECT_TRUE(e.delayUnitFlash);

    // Without a letter the shown unit applies.
    e = s.ApplyDelayText("1.5");
    EXPECT_EQ(s.Values().delayCount, 150000);
    EXPECT_FALSE(e.delayUnitFlash);

    // 1 s would be 100 million intervals. The count is held at 3999999, which is 39.99999 ms, and
    // the text shows the held value instead of the typed one.
    e = s.ApplyDelayText("1s");
    EXPECT_EQ(s.Values().delayCount, 3999999);
    EXPECT_EQ(s.Values().delayText, "39.999990");
}

// The count is what is stored, and the text and unit are worked out from it and the interval. The
// limit depends on the interval, so a slower time base can lower the count, and a return to the
// faster one does not bring the old value back.
TEST(ScopeSettingsDelay, SlowerTimeBaseKeepsTheCountWithinItsLimit) {
    ScopeSettings s;
    s.ChangeTimebase(IndexOf(s.TdivList(), "10us"));
    s.ApplyDelayText("1s");
    ASSERT_EQ(s.Values().delayCount, 3999999);

    const SettingsEffect e = s.ChangeTimebase(IndexOf(s.TdivList(), "10s")); // 10 ms interval
    // At a 10 ms interval the count is limited to 10000, which is 100 s.
    EXPECT_EQ(s.Values().delayCount, 10000);
    EXPECT_EQ(s.Values().delayText, "100.000");
    EXPECT_EQ(s.Values().delayUnit, "s");
    EXPECT_TRUE(e.delayUnitFlash);

    // Back to 10 ns: the count stays, so the delay is now 100 us.
    s.ChangeTimebase(IndexOf(s.TdivList(), "10us"));
    EXPECT_EQ(s.Values().delayCount, 10000);
    EXPECT_EQ(s.Values().delayText, "100.000");
    EXPECT_EQ(s.Values().delayUnit, "us");
}

TEST(ScopeSettingsDelay, UpDownStepsStayWithinTheLimits) {
    ScopeSettings s; // 200 ns interval
    // A step down from 0 stays at 0.
    s.StepDelay(-EntryStepUnits(true, true));
    EXPECT_EQ(s.Values().delayCount, 0);
    s.StepDelay(EntryStepUnits(false, true));
    // Ten intervals of 200 ns are 2 us.
    EXPECT_EQ(s.Values().delayCount, 10);
    EXPECT_EQ(s.Values().delayText, "2.000");
    EXPECT_EQ(s.Values().delayUnit, "us");
    // Starts exactly at the limit, so that even a large step must leave the count unchanged.
    s.Stored().delayCount = DelayCountLimit(200);
    s.StepDelay(1000);
    EXPECT_EQ(s.Values().delayCount, DelayCountLimit(200));
}

TEST(ScopeSettingsPulse, WidthFollowsTheCondition) {
    ScopeSettings s;
    s.ApplyPulseText("15");
    // Widths go in steps of 10 ns, and 15 is rounded up to 20.
    EXPECT_EQ(s.Values().pulseWidthNs, 20);

    // The smallest width depends on the condition: above accepts 0, while under needs at least 10
    // ns. Going back to under therefore raises the stored 0 to 10.
    s.ChangePulseCondition(kPulseAbove, "0");
    EXPECT_EQ(s.Values().pulseWidthNs, 0);
    s.ChangePulseCondition(kPulseUnder, s.Values().pulseText);
    EXPECT_EQ(s.Values().pulseWidthNs, 10);

    SettingsEffect e = s.ApplyPulseText("2u");
    EXPECT_EQ(s.Values().pulseText, "2.000");
    EXPECT_EQ(s.Values().pulseUnit, "us");
    EXPECT_TRUE(e.pulseUnitFlash);
    s.ChangePulseCondition(kPulseAbove, "655.35"); // read in us, as the label shows
    // The typed 655350 ns is held at the largest width, 655340 ns, and the step up below cannot
    // pass it.
    EXPECT_EQ(s.Values().pulseWidthNs, 655340);

    s.StepPulse(EntryStepUnits(false, false));
    EXPECT_EQ(s.Values().pulseWidthNs, 655340);
    // The unit shown is still us, so 0.01 means 10 ns, the smallest width for this condition.
    s.ChangePulseCondition(kPulseUnder, "0.01");
    s.StepPulse(-EntryStepUnits(true, true));
    EXPECT_EQ(s.Values().pulseWidthNs, 10);
}

// ---- Which changes need the unit reprogrammed or restarted --------------------------------------

enum class Flag { Set, Cleared, Kept };

// One row describes one change: setup prepares the model, apply makes the change, and the rest is
// expected afterwards. std::function is needed because some of the apply lambdas capture the
// time/div text.
struct FlagRow {
    const char *change;
    std::function<void(ScopeSettings &)> setup;
    std::function<SettingsEffect(ScopeSettings &)> apply;
    Flag modeDirty;
    Flag restartPending;
    Flag clearPending;
    Flag aveResetPending;
    bool settingsChanged;
};

// Kept compares with the state before the change, whereas Set and Cleared look only at the state
// after it.
void ExpectFlag(Flag expected, bool before, bool after, const char *name) {
    switch (expected) {
    case Flag::Set:
        EXPECT_TRUE(after) << name;
        break;
    case Flag::Cleared:
        EXPECT_FALSE(after) << name;
        break;
    case Flag::Kept:
        EXPECT_EQ(after, before) << name;
        break;
    }
}

// Every row runs twice, with all flags clear and with all flags set. A single run could not tell a
// flag that was left alone from one that was set or cleared to the same value.
TEST(ScopeSettingsFlags, EachChangeMarksWhatTheUnitNeeds) {
    using S = ScopeSettings;
    const auto none = [](S &) {};
    const auto running = [](S &s) { s.SetRunMode(RunMode::Auto); };
    const auto delay = [](S &s) { s.Stored().delayCount = 5; };
    // Builds the change to a given time/div. The lambda keeps only a view of the text, which is
    // fine for the string literals passed here.
    const auto tdiv = [](std::string_view text) {
        return [text](S &s) { return s.ChangeTimebase(IndexOf(s.TdivList(), text)); };
    };
    // With equivalent time switched off, 1 ns/div runs at the 10 ns interval. The step to 2 ns/div
    // keeps that interval, so the unit needs no new mode.
    const auto fastUnchecked = [](S &s) {
        s.Stored().equChecked = false;
        s.ChangeTimebase(IndexOf(s.TdivList(), "1ns"));
    };
    // Stands on a time base where equivalent time is possible but switched off, so that checking
    // the control takes effect at once.
    const auto atEquTimeBase = [](S &s) {
        s.Stored().equChecked = false;
        s.ChangeTimebase(IndexOf(s.TdivList(), "50ns"));
    };
    // The same for roll: 1 s/div is slow enough, and only the check mark is missing.
    const auto atRollTimeBase = [](S &s) {
        s.Stored().rollChecked = false;
        s.ChangeTimebase(IndexOf(s.TdivList(), "1s"));
    };
    const auto K = Flag::Kept, Y = Flag::Set, N = Flag::Cleared;

    // The rows fall into groups. Most changes to the acquisition need a new mode and a restart.
    // Positions of the channels, trigger level and bandwidth send a new mode but withdraw a
    // pending restart. Changes that matter only to the display or the averaging leave both alone.
    // For equivalence and roll, settingsChanged depends on whether the model is running.
    const FlagRow rows[] = {
        {"volts/div", none, [](S &s) { return s.ChangeVoltDiv(0, 5); }, Y, Y, K, K, true},
        {"probe", none, [](S &s) { return s.ChangeProbe(1, 0); }, K, K, K, K, true},
        {"coupling AC", none, [](S &s) { return s.ChangeCoupling(0, kCouplingAc); }, Y, Y, Y, K, true},
        {"coupling GND", none, [](S &s) { return s.ChangeCoupling(1, kCouplingGnd); }, K, K, Y, K, false},
        {"position CH1", none, [](S &s) { return s.ChangePosition(TraceCh1, 200); }, Y, N, K, K, true},
        {"position MATH", none, [](S &s) { return s.ChangePosition(TraceMath, 200); }, K, K, K, K, false},
        {"trigger source", none, [](S &s) { return s.ChangeTrigSource(1); }, Y, Y, K, K, true},
        {"trigger coupling", none, [](S &s) { return s.ChangeTrigCoupling(1); }, Y, Y, K, K, true},
        {"trigger slope", none, [](S &s) { return s.ChangeTrigSlope(1); }, Y, Y, K, K, true},
        {"trigger level", none, [](S &s) { return s.ChangeTrigLevel(100); }, Y, N, K, K, true},
        {"trigger position", none, [](S &s) { return s.ChangeTrigPosition(3000); }, Y, Y, K, K, true},
        {"delay on, zero delay", none, [](S &s) { return s.ChangeDelayOn(true); }, K, K, K, K, false},
        {"delay on", delay, [](S &s) { return s.ChangeDelayOn(true); }, Y, Y, K, K, true},
        {"delay value", none, [](S &s) { return s.ApplyDelayText("1u"); }, Y, Y, K, K, true},
        {"delay value unchanged", none, [](S &s) { return s.ApplyDelayText("0"); }, K, K, K, K, true},
        {"delay step", none, [](S &s) { return s.StepDelay(1); }, Y, Y, K, K, true},
        {"pulse on", none, [](S &s) { return s.ChangePulseOn(true); }, Y, Y, K, K, true},
        {"pulse width", none, [](S &s) { return s.ApplyPulseText("500"); }, Y, Y, K, K, true},
        {"pulse width unchanged", none, [](S &s) { return s.ApplyPulseText("10"); }, K, K, K, K, true},
        {"pulse condition", none, [](S &s) { return s.ChangePulseCondition(kPulseAbove, "10"); }, Y, Y, K, K,
         true},
        {"bandwidth", none, [](S &s) { return s.ChangeBandwidth(1, kBandwidth20MHz); }, Y, N, K, K, true},
        {"time/div, new interval", none, tdiv("500us"), Y, Y, K, K, true},
        {"time/div, same 10 ns interval", fastUnchecked, tdiv("2ns"), K, K, K, K, true},
        {"equivalence in force, stopped", atEquTimeBase, [](S &s) { return s.ChangeEquivalence(true); }, Y, Y,
         K, K, false},
        {"equivalence in force, running",
         [](S &s) {
             s.Stored().equChecked = false;
             s.ChangeTimebase(IndexOf(s.TdivList(), "50ns"));
             s.SetRunMode(RunMode::Auto);
         },
         [](S &s) { return s.ChangeEquivalence(true); }, Y, Y, Y, K, true},
        {"equivalence checked, slow time base", running, [](S &s) { return s.ChangeEquivalence(false); }, K,
         K, K, K, false},
        {"roll in force, stopped", atRollTimeBase, [](S &s) { return s.ChangeRoll(true); }, Y, Y, K, Y,
         false},
        {"roll in force, running",
         [](S &s) {
             s.Stored().rollChecked = false;
             s.ChangeTimebase(IndexOf(s.TdivList(), "1s"));
             s.SetRunMode(RunMode::Auto);
         },
         [](S &s) { return s.ChangeRoll(true); }, Y, Y, K, Y, true},
        {"memory size", none, [](S &s) { return s.ChangeMemSize(1); }, Y, Y, Y, Y, true},
        {"waveform", none, [](S &s) { return s.ChangeWaveForm(kWaveFormAverage); }, K, K, Y, Y, false},
        {"number, new count", none, [](S &s) { return s.ChangeNumber(3); }, K, K, K, Y, false},
        {"number, same count", none, [](S &s) { return s.ChangeNumber(0); }, K, K, K, K, false},
    };

    for (const FlagRow &row : rows) {
        for (const bool before : {false, true}) {
            SCOPED_TRACE(std::string(row.change) + (before ? ", flags set before" : ", flags clear before"));
            ScopeSettings s;
            s.OnFirstLayout();
            row.setup(s);
            // Overwrites the flags after the setup, because the setup calls mark flags of their
            // own. All four get the same value, so their order does not matter here.
            s.Flags() = CouplingFlags{before, before, before, before};
            const SettingsEffect e = row.apply(s);
            ExpectFlag(row.modeDirty, before, s.Flags().modeDirty, "ModeDirty");
            ExpectFlag(row.restartPending, before, s.Flags().restartPending, "RestartPending");
            ExpectFlag(row.clearPending, before, s.Flags().clearPending, "ClearPending");
            ExpectFlag(row.aveResetPending, before, s.Flags().aveResetPending, "AveResetPending");
            EXPECT_EQ(e.settingsChanged, row.settingsChanged);
        }
    }
}

// ---- Time base, memory size, equivalent time, roll ----------------------------------------------

TEST(ScopeSettingsHorizontal, ShorterMemoryKeepsTheTimeBaseOrEndsOnItsLastItem) {
    ScopeSettings s;
    s.ChangeMemSize(2);
    s.ChangeTimebase(IndexOf(s.TdivList(), "1000s"));
    s.ChangeTrigPosition(500000);
    ASSERT_EQ(s.Values().trigPosition, 500000);

    // "1000s" is not in the list of the shortest memory, which ends at "10s". There 10 divisions
    // of 10 s over 10000 points give the 10 ms interval, and the trigger position is held at 9900
    // for the shorter record.
    const SettingsEffect e = s.ChangeMemSize(0);
    EXPECT_EQ(s.TdivList()[static_cast<std::size_t>(s.Values().timebaseIndex)], "10s");
    EXPECT_EQ(s.Values().sampleIntervalNs, 10000000);
    EXPECT_EQ(s.Values().sampleIntervalText, "10ms");
    EXPECT_EQ(s.Values().timePerDivNs, 1e10L);
    EXPECT_EQ(s.Values().trigPosition, 9900);
    EXPECT_EQ(s.Values().recordLength, 10000);
    EXPECT_TRUE(e.dropRecord && e.clearViewRecord && e.fftResize && e.fftSpanList);
    EXPECT_TRUE(e.settingsChanged);

    s.ChangeTimebase(IndexOf(s.TdivList(), "200us"));
    s.ChangeMemSize(2);
    EXPECT_EQ(s.TdivList()[static_cast<std::size_t>(s.Values().timebaseIndex)], "200us");
    // 200 us/div over 1,000,000 points would call for 2 ns, but the interval stays at 10 ns. The
    // screen then shows 2 ms / 10 ns = 200000 points, only a part of the record.
    EXPECT_EQ(s.Values().sampleIntervalNs, 10);
    EXPECT_EQ(s.RealScreenPoints(), 200000);
}

TEST(ScopeSettingsHorizontal, NumberListFollowsTheMemorySize) {
    ScopeSettings s;
    s.ChangeWaveForm(kWaveFormAverage);
    s.ChangeNumber(IndexOf(s.NumberList(), "512"));
    EXPECT_EQ(s.Values().acqCount, 512);
    EXPECT_TRUE(s.NumberEnabled());

    // The list for the largest memory ends at "128", so the choice of "512" moves to its last
    // item. Returning to the short memory keeps 128, because the earlier choice is not remembered.
    s.ChangeMemSize(2);
    EXPECT_EQ(s.NumberList().size(), 7u);
    EXPECT_EQ(s.NumberList()[static_cast<std::size_t>(s.Values().numberIndex)], "128");
    EXPECT_EQ(s.Values().acqCount, 128);

    s.ChangeMemSize(0);
    EXPECT_EQ(s.NumberList()[static_cast<std::size_t>(s.Values().numberIndex)], "128");

    s.ChangeWaveForm(kWaveFormEnvelope);
    // Envelope always works with a count of 1 and disables the number control, but the chosen
    // number stays. Returning to average brings back 128 and asks for a fresh average.
    EXPECT_EQ(s.Values().acqCount, 1);
    EXPECT_FALSE(s.NumberEnabled());
    s.Flags() = {};
    s.ChangeWaveForm(kWaveFormAverage);
    EXPECT_EQ(s.Values().acqCount, 128);
    EXPECT_TRUE(s.Flags().aveResetPending);
}

TEST(ScopeSettingsHorizontal, UnitWithoutLargeMemoryOffersTwoSizes) {
    ScopeSettings s;
    s.Stored().memSizeIndex = 2; // as stored by a run with a larger unit
    // A stored size the unit does not have falls back to the first one. A choice made later
    // through ChangeMemSize is held at the last size offered instead, as the checks below show.
    EXPECT_TRUE(s.SetUnitMemoryType(0));
    EXPECT_EQ(s.Values().memSizeIndex, 0);
    EXPECT_EQ(s.MemSizeList().size(), 2u);
    s.ChangeMemSize(2);
    EXPECT_EQ(s.Values().memSizeIndex, 1);
    EXPECT_EQ(s.Values().recordLength, 100000);

    EXPECT_FALSE(s.SetUnitMemoryType(-1)); // no unit: every size offered
    EXPECT_EQ(s.MemSizeList().size(), 3u);
}

TEST(ScopeSettingsHorizontal, EquivalentTimeInTheFastestTimeBases) {
    ScopeSettings s;
    SettingsEffect e = s.ChangeTimebase(IndexOf(s.TdivList(), "100ns"));
    EXPECT_TRUE(s.Values().equActive);
    EXPECT_TRUE(e.equChanged && e.fftSpanList);
    EXPECT_EQ(s.SamplingTimeLabel(), "    100ps");
    // 1 us across the screen at 100 ps per point gives 10000 points, although the unit itself
    // still samples at 10 ns.
    EXPECT_EQ(s.EquScreenPoints(), 10000);
    s.Stored().equShowsRealTime = true; // an untriggered record is on screen
    EXPECT_EQ(s.SamplingTimeLabel(), "    10ns");
    s.Stored().equShowsRealTime = false;

    e = s.ChangeTimebase(IndexOf(s.TdivList(), "200ns"));
    EXPECT_FALSE(s.Values().equActive);
    EXPECT_EQ(s.Values().sampleIntervalNs, 10);
    // 2 us at the real interval of 10 ns gives 200 points.
    EXPECT_EQ(s.RealScreenPoints(), 200);
    EXPECT_EQ(s.SamplingTimeLabel(), "    10ns");

    // While sampling, every time/div change inside the range restarts the accumulation.
    s.ChangeTimebase(IndexOf(s.TdivList(), "50ns"));
    s.SetRunMode(RunMode::Normal);
    s.Flags() = {};
    s.ChangeTimebase(IndexOf(s.TdivList(), "20ns"));
    // 50 and 20 ns/div share the interval of the unit, so no new mode is needed. The points
    // gathered so far belong to the old scale, which is why they must be cleared.
    EXPECT_TRUE(s.Flags().clearPending);
    EXPECT_FALSE(s.Flags().modeDirty);
}

TEST(ScopeSettingsHorizontal, RollInTheSlowestTimeBasesSetsTheTriggerMode) {
    ScopeSettings s;
    // With the short memory, 100 ms/div is the last time base before roll and 200 ms/div the first
    // with it.
    SettingsEffect e = s.ChangeTimebase(IndexOf(s.TdivList(), "100ms"));
    EXPECT_FALSE(s.Values().rollActive);
    EXPECT_EQ(s.Values().trigMode, kTrigModeNormal);

    // The run mode is set first, because it is what the trigger mode returns to: leaving roll
    // below gives Auto.
    s.SetRunMode(RunMode::Auto);
    e = s.ChangeTimebase(IndexOf(s.TdivList(), "200ms"));
    EXPECT_TRUE(s.Values().rollActive);
    EXPECT_EQ(s.Values().trigMode, kTrigModeRoll);
    EXPECT_TRUE(e.rollChanged && e.rollCaptions && e.stopStatusTimer);
    EXPECT_TRUE(e.clearViewRecord && e.clearFftBuffers);

    e = s.ChangeRoll(false);
    EXPECT_FALSE(s.Values().rollActive);
    EXPECT_EQ(s.Values().trigMode, kTrigModeAuto);
    EXPECT_TRUE(e.stopRollTimer && e.settingsChanged);

    // With the largest memory roll starts later, between 500 ms/div and 1 s/div.
    ScopeSettings large;
    large.ChangeMemSize(2);
    large.ChangeTimebase(IndexOf(large.TdivList(), "500ms"));
    EXPECT_FALSE(large.Values().rollActive);
    large.ChangeTimebase(IndexOf(large.TdivList(), "1s"));
    EXPECT_TRUE(large.Values().rollActive);
}

} // namespace
} // namespace lumetrace::acquisition
