#include "acquisition/ModeRecordFill.h"

#include "acquisition/ScopeSettings.h"

namespace lumetrace::acquisition {

namespace {
std::uint32_t U32(int value) {
    return static_cast<std::uint32_t>(value);
}
} // namespace

ModeRecordFields FillModeRecord(const SettingsValues &v) {
    ModeRecordFields r{};
    r[ModeVoltDiv1] = U32(v.vdivIndex[0]);
    r[ModeVoltDiv2] = U32(v.vdivIndex[1]);
    // Offsets and the trigger level count from the bottom of the span; positions from the top.
    r[ModeOffset1] = U32(kPositionMax - v.position[TraceCh1]);
    r[ModeOffset2] = U32(kPositionMax - v.position[TraceCh2]);
    r[ModeCoupling1] = U32(v.devCoupling[0]);
    r[ModeCoupling2] = U32(v.devCoupling[1]);
    r[ModeMemSize] = U32(v.memSizeIndex);
    r[ModeSampleInterval] = U32(v.sampleIntervalNs);
    r[ModeBandwidth1] = U32(v.bandwidth[0]);
    r[ModeBandwidth2] = U32(v.bandwidth[1]);
    r[ModeEquivalent] = v.equActive ? 1U : 0U;
    r[ModeRoll] = v.rollActive ? 1U : 0U;
    r[ModeTrigMode] = U32(v.trigMode) & 0x7FU;
    r[ModeTrigSource] = U32(v.trigSource);
    // The external input has DC trigger coupling only.
    r[ModeTrigCoupling] = v.trigSource == kTrigSourceExt ? 0U : U32(v.trigCupIndex);
    r[ModeTrigSlope] = U32(v.trigSlope);
    r[ModeTrigLevel] = U32(kPositionMax - v.trigLevel);
    r[ModeTrigPosition] = U32(v.trigPosition);
    r[ModeDelay] = v.delayOn ? U32(v.delayCount) : 0U;
    // Equivalent-time sampling has no pulse-width trigger; the width is sent in any case.
    r[ModePulseCond] = v.pulseOn && !v.equActive ? U32(v.pulseCond) : 0U;
    r[ModePulseWidth] = U32(v.pulseWidthNs);
    return r;
}

ModeRecordFields FillModeRecord(const ScopeSettings &settings) {
    return FillModeRecord(settings.Values());
}

} // namespace lumetrace::acquisition
