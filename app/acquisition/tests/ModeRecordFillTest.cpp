#include "acquisition/ModeRecordFill.h"

#include <gtest/gtest.h>

#include <string>

#include "acquisition/ScopeSettings.h"

namespace lumetrace::acquisition {
namespace {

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

    const ModeRecordFields expected{5, 0, 400, 20,  0,     1,  1, 200, 0, 1, 0, 0, kTrigModeNormal,
                                    1, 2, 1,   200, 20000, 15, 2, 500};
    EXPECT_EQ(FillModeRecord(s), expected);
}

struct ConditionalCase {
    const char *name;
    void (*setup)(SettingsValues &);
    ModeField field;
    std::uint32_t value;
};

TEST(ModeRecordFill, FieldsThatDependOnOtherSettings) {
    const ConditionalCase cases[] = {
        {"delay off sends no delay", [](SettingsValues &v) { v.delayCount = 77; }, ModeDelay, 0},
        {"delay on",
         [](SettingsValues &v) {
             v.delayOn = true;
             v.delayCount = 77;
         },
         ModeDelay, 77},
        {"pulse off sends no condition", [](SettingsValues &v) { v.pulseCond = 2; }, ModePulseCond, 0},
        {"pulse on",
         [](SettingsValues &v) {
             v.pulseOn = true;
             v.pulseCond = 2;
         },
         ModePulseCond, 2},
        {"no pulse trigger in equivalent time",
         [](SettingsValues &v) {
             v.pulseOn = true;
             v.equActive = true;
         },
         ModePulseCond, 0},
        {"the width goes out in any case", [](SettingsValues &v) { v.pulseWidthNs = 1230; }, ModePulseWidth,
         1230},
        {"EXT has DC trigger coupling only",
         [](SettingsValues &v) {
             v.trigSource = kTrigSourceExt;
             v.trigCupIndex = 2;
         },
         ModeTrigCoupling, 0},
        {"trigger mode keeps its low seven bits", [](SettingsValues &v) { v.trigMode = 0x82; }, ModeTrigMode,
         2},
        {"GND keeps the unit's coupling",
         [](SettingsValues &v) {
             v.couplingSel[0] = kCouplingGnd;
             v.devCoupling[0] = kCouplingAc;
         },
         ModeCoupling1, 1},
        {"offset counts from the bottom", [](SettingsValues &v) { v.position[TraceCh2] = 1; }, ModeOffset2,
         499},
        {"level counts from the bottom", [](SettingsValues &v) { v.trigLevel = 500; }, ModeTrigLevel, 0},
        {"roll", [](SettingsValues &v) { v.rollActive = true; }, ModeRoll, 1},
    };
    for (const ConditionalCase &c : cases) {
        SettingsValues v;
        c.setup(v);
        EXPECT_EQ(FillModeRecord(v)[c.field], c.value) << c.name;
    }
}

// What the unit accepts in a mode record (unit with large memory).
std::string RefusedField(const ModeRecordFields &r) {
    const std::uint32_t recordLength = r[ModeMemSize] == 0 ? 10000 : r[ModeMemSize] == 1 ? 100000 : 1000000;
    if (r[ModeVoltDiv1] > 7 || r[ModeVoltDiv2] > 7)
        return "volts/div";
    if (r[ModeOffset1] > 499 || r[ModeOffset2] > 499)
        return "offset";
    if (r[ModeCoupling1] > 1 || r[ModeCoupling2] > 1)
        return "coupling";
    if (r[ModeMemSize] > 2)
        return "memory size";
    if (r[ModeSampleInterval] == 0 || r[ModeSampleInterval] % 10 != 0 || r[ModeSampleInterval] > 10'000'000)
        return "sample interval";
    if (r[ModeTrigMode] > 2 || r[ModeTrigSource] > 2 || r[ModeTrigCoupling] > 2 ||
        (r[ModeTrigSource] == 2 && r[ModeTrigCoupling] != 0))
        return "trigger";
    if (r[ModeTrigLevel] > 499)
        return "trigger level";
    if (r[ModeTrigPosition] < 10 || r[ModeTrigPosition] > recordLength - 2)
        return "trigger position";
    if (r[ModeDelay] > 3'999'999)
        return "delay";
    const std::uint32_t width = r[ModePulseWidth];
    if (width % 10 != 0 || (r[ModePulseCond] == 1 && (width < 10 || width > 655'350)) ||
        (r[ModePulseCond] == 2 && width > 655'340))
        return "pulse";
    return {};
}

TEST(ModeRecordFill, SettingsAtTheirLimitsGiveRecordsTheUnitAccepts) {
    for (int mem = 0; mem < 3; ++mem) {
        ScopeSettings base;
        base.OnFirstLayout();
        base.ChangeMemSize(mem);
        for (int td = 0; td < static_cast<int>(base.TdivList().size()); ++td) {
            for (const bool high : {false, true}) {
                ScopeSettings s = base;
                s.ChangeTimebase(td);
                s.SetTrigMode(s.Values().rollActive ? kTrigModeRoll : kTrigModeAuto);
                s.ChangePosition(TraceCh1, high ? 1 : 900);
                s.ChangeTrigLevel(high ? -5 : 999);
                s.ChangeTrigPosition(high ? 2'000'000 : -1);
                s.ChangeDelayOn(true);
                s.ApplyDelayText(high ? "999s" : "");
                s.ChangePulseOn(true);
                s.ChangePulseCondition(high ? kPulseAbove : kPulseUnder, high ? "999u" : "");
                s.ChangeTrigSource(high ? kTrigSourceExt : 1);
                s.ChangeTrigCoupling(2);
                EXPECT_EQ(RefusedField(FillModeRecord(s)), "")
                    << "memory size " << mem << ", time/div " << s.TdivList()[static_cast<std::size_t>(td)]
                    << (high ? ", upper limits" : ", lower limits");
            }
        }
    }
}

} // namespace
} // namespace lumetrace::acquisition
