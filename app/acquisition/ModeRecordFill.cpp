#include "acquisition/ModeRecordFill.h"

#include "acquisition/ScopeSettings.h"

namespace lumetrace::acquisition {

namespace {

// The trigger mode is a byte of the settings; the unit receives its low seven bits.
constexpr std::uint32_t kTrigModeBits = 0x7FU;
// Values the record carries when a setting is not in force.
constexpr std::uint32_t kTrigCouplingDc = 0;
constexpr std::uint32_t kNoDelay = 0;
constexpr std::uint32_t kPulseOff = 0;

std::uint32_t U32(int value) {
    return static_cast<std::uint32_t>(value);
}

std::uint32_t OnOff(bool on) {
    return on ? 1U : 0U;
}

} // namespace

ModeRecordFields FillModeRecord(const SettingsValues &v) {
    ModeRecordFields r{};
    r[VRT4700_MODE_VOLT_DIV1] = U32(v.vdivIndex[0]);
    r[VRT4700_MODE_VOLT_DIV2] = U32(v.vdivIndex[1]);
    // Offsets and the trigger level count from the bottom of the span; positions from the top.
    r[VRT4700_MODE_OFFSET1] = U32(kPositionMax - v.position[TraceCh1]);
    r[VRT4700_MODE_OFFSET2] = U32(kPositionMax - v.position[TraceCh2]);
    r[VRT4700_MODE_COUPLING1] = U32(v.devCoupling[0]);
    r[VRT4700_MODE_COUPLING2] = U32(v.devCoupling[1]);
    r[VRT4700_MODE_MEM_SIZE] = U32(v.memSizeIndex);
    r[VRT4700_MODE_SAMPLE_INTERVAL] = U32(v.sampleIntervalNs);
    r[VRT4700_MODE_BANDWIDTH1] = U32(v.bandwidth[0]);
    r[VRT4700_MODE_BANDWIDTH2] = U32(v.bandwidth[1]);
    r[VRT4700_MODE_EQUIVALENT] = OnOff(v.equActive);
    r[VRT4700_MODE_ROLL] = OnOff(v.rollActive);
    r[VRT4700_MODE_TRIG_MODE] = U32(v.trigMode) & kTrigModeBits;
    r[VRT4700_MODE_TRIG_SOURCE] = U32(v.trigSource);
    // The external input has DC trigger coupling only.
    r[VRT4700_MODE_TRIG_COUPLING] = v.trigSource == kTrigSourceExt ? kTrigCouplingDc : U32(v.trigCupIndex);
    r[VRT4700_MODE_TRIG_SLOPE] = U32(v.trigSlope);
    r[VRT4700_MODE_TRIG_LEVEL] = U32(kPositionMax - v.trigLevel);
    r[VRT4700_MODE_TRIG_POSITION] = U32(v.trigPosition);
    r[VRT4700_MODE_TRIG_DELAY] = v.delayOn ? U32(v.delayCount) : kNoDelay;
    // Equivalent-time sampling has no pulse-width trigger; the width is sent in any case.
    r[VRT4700_MODE_PULSE_COND] = v.pulseOn && !v.equActive ? U32(v.pulseCond) : kPulseOff;
    r[VRT4700_MODE_PULSE_WIDTH] = U32(v.pulseWidthNs);
    return r;
}

ModeRecordFields FillModeRecord(const ScopeSettings &settings) {
    return FillModeRecord(settings.Values());
}

} // namespace lumetrace::acquisition
