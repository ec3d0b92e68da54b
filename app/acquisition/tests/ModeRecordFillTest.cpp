/*
 * Checks how scope settings turn into the numeric mode record for the unit. One test drives the
 * ScopeSettings handlers and compares a whole record, a second writes single values straight into
 * SettingsValues to isolate fields that depend on others, and a third pushes the settings past
 * their limits and asks the simulator whether it accepts the result. Positions and the trigger
 * level count from the top on screen but from the bottom in the record, so 500 minus the value is
 * expected.
 */
#include "acquisition/ModeRecordFill.h"

#include <gtest/gtest.h>

#include <string>

#include "acquisition/ScopeSettings.h"
#include "vrt4700sim.h"

namespace lumetrace::acquisition {
namespace {

// The order of calls matters. Memory size 1 comes before the trigger position, since a
// 10,000-point record would hold 20000 down to 9900. Time/div comes before the delay, because 3 us
// is stored as 3000 / 200 = 15 sample intervals. The trigger source comes before the level,
// because a source change converts the level.
TEST(ModeRecordFill, EveryFieldFromTheSettings) {
    ScopeSettings s;
    s.OnFirstLayout();
    s.ChangeVoltDiv(0, 5);
    s.ChangeVoltDiv(1, 0);
    s.ChangePosition(TraceCh1, 100);
    s.ChangePosition(TraceCh2, 480);
    s.ChangeCoupling(1, kCouplingAc);
    s.ChangeMemSize(1);
    s.ChangeTimebase(19); // "2ms" at 100 kPoint: 200 ns
    s.ChangeBandwidth(1, kBandwidth20MHz);
    s.ChangeTrigSource(1);
    s.ChangeTrigCoupling(2);
    s.ChangeTrigSlope(1);
    s.ChangeTrigLevel(300);
    s.ChangeTrigPosition(20000);
    s.ChangeDelayOn(true);
    s.ApplyDelayText("3u");
    s.ChangePulseOn(true);
    s.ChangePulseCondition(kPulseAbove, "495");

    // In record order, so that the field positions are checked as well.
    const ModeRecordFields expected{5, 0, 400, 20,  0,     1,  1, 200, 0, 1, 0, 0, kTrigModeNormal,
                                    1, 2, 1,   200, 20000, 15, 2, 500};
    // Positions 100 and 480 become 400 and 20, level 300 becomes 200, and the typed pulse width of
    // 495 is rounded to 500 ns.
    EXPECT_EQ(FillModeRecord(s), expected);
}

// The setup writes to the plain values and bypasses the handlers, so it can build combinations a
// handler would refuse, such as EXT with coupling index 2. It is a plain function pointer, so the
// lambdas must not capture anything.
struct ConditionalCase {
    const char *name;
    void (*setup)(SettingsValues &);
    Vrt4700ModeField field;
    std::uint32_t value;
};

TEST(ModeRecordFill, FieldsThatDependOnOtherSettings) {
    // Worked values: mode 0x82 without its top bit is 2, position 1 is sent as 500 - 1 = 499, and
    // level 500 as 0.
    const ConditionalCase cases[] = {
        {"delay off sends no delay", [](SettingsValues &v) { v.delayCount = 77; }, VRT4700_MODE_TRIG_DELAY,
         0},
        {"delay on",
         [](SettingsValues &v) {
             v.delayOn = true;
             v.delayCount = 77;
         },
         VRT4700_MODE_TRIG_DELAY, 77},
        {"pulse off sends no condition", [](SettingsValues &v) { v.pulseCond = 2; }, VRT4700_MODE_PULSE_COND,
         0},
        {"pulse on",
         [](SettingsValues &v) {
             v.pulseOn = true;
             v.pulseCond = 2;
         },
         VRT4700_MODE_PULSE_COND, 2},
        {"no pulse trigger in equivalent time",
         [](SettingsValues &v) {
             v.pulseOn = true;
             v.equActive = true;
         },
         VRT4700_MODE_PULSE_COND, 0},
        {"the width goes out in any case", [](SettingsValues &v) { v.pulseWidthNs = 1230; },
         VRT4700_MODE_PULSE_WIDTH, 1230},
        {"EXT has DC trigger coupling only",
         [](SettingsValues &v) {
             v.trigSource = kTrigSourceExt;
             v.trigCupIndex = 2;
         },
         VRT4700_MODE_TRIG_COUPLING, 0},
        {"trigger mode keeps its low seven bits", [](SettingsValues &v) { v.trigMode = 0x82; },
         VRT4700_MODE_TRIG_MODE, 2},
        {"GND keeps the unit's coupling",
         [](SettingsValues &v) {
             v.couplingSel[0] = kCouplingGnd;
             v.devCoupling[0] = kCouplingAc;
         },
         VRT4700_MODE_COUPLING1, 1},
        {"offset counts from the bottom", [](SettingsValues &v) { v.position[TraceCh2] = 1; },
         VRT4700_MODE_OFFSET2, 499},
        {"level counts from the bottom", [](SettingsValues &v) { v.trigLevel = 500; },
         VRT4700_MODE_TRIG_LEVEL, 0},
        {"roll", [](SettingsValues &v) { v.rollActive = true; }, VRT4700_MODE_ROLL, 1},
    };
    for (const ConditionalCase &c : cases) {
        // Fresh defaults for each case, so no setup leaks into the next one.
        SettingsValues v;
        c.setup(v);
        EXPECT_EQ(FillModeRecord(v)[c.field], c.value) << c.name;
    }
}

// A unit with the large memory, which holds records of every memory size of the settings.
constexpr std::uint8_t kLargeMemoryUnit = 1;

// Walks every time base of every memory size twice, once per limit.
TEST(ModeRecordFill, SettingsAtTheirLimitsGiveRecordsTheUnitAccepts) {
    for (int mem = 0; mem < 3; ++mem) {
        ScopeSettings base;
        base.OnFirstLayout();
        base.ChangeMemSize(mem);
        for (int td = 0; td < static_cast<int>(base.TdivList().size()); ++td) {
            for (const bool high : {false, true}) {
                ScopeSettings s = base;
                s.ChangeTimebase(td);
                // Roll is switched by the time base, so the trigger mode can only be chosen after
                // ChangeTimebase.
                s.SetTrigMode(s.Values().rollActive ? kTrigModeRoll : kTrigModeAuto);
                // "High" refers to the value in the record: screen position 1 gives offset 499,
                // while 900 is held at 500 and gives 0.
                s.ChangePosition(TraceCh1, high ? 1 : 900);
                s.ChangeTrigLevel(high ? -5 : 999);
                s.ChangeTrigPosition(high ? 2'000'000 : -1);
                s.ChangeDelayOn(true);
                s.ApplyDelayText(high ? "999s" : "");
                s.ChangePulseOn(true);
                s.ChangePulseCondition(high ? kPulseAbove : kPulseUnder, high ? "999u" : "");
                // Both choices leave the default source CH1, so the level just set also goes
                // through the conversion between sources.
                s.ChangeTrigSource(high ? kTrigSourceExt : 1);
                s.ChangeTrigCoupling(2);
                const ModeRecordFields record = FillModeRecord(s);
                EXPECT_TRUE(vrt4700::sim::ModeRecordAccepted(record, kLargeMemoryUnit))
                    << "memory size " << mem << ", time/div " << s.TdivList()[static_cast<std::size_t>(td)]
                    << (high ? ", upper limits" : ", lower limits") << ": " << testing::PrintToString(record);
            }
        }
    }
}

} // namespace
} // namespace lumetrace::acquisition
