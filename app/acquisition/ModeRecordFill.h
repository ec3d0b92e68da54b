// Filling of the unit's mode record from the settings model. The driver facade holds the record
// and stores the values through its setters in field order; this gives the 21 values those
// setters receive, so run control can hand them over and a test can read them directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumetrace::acquisition {

struct SettingsValues;
class ScopeSettings;

inline constexpr std::size_t kModeRecordFields = 21;
using ModeRecordFields = std::array<std::uint32_t, kModeRecordFields>;

// Field order of the mode record.
enum ModeField : std::size_t {
    ModeVoltDiv1 = 0,
    ModeVoltDiv2,
    ModeOffset1,
    ModeOffset2,
    ModeCoupling1,
    ModeCoupling2,
    ModeMemSize,
    ModeSampleInterval,
    ModeBandwidth1,
    ModeBandwidth2,
    ModeEquivalent,
    ModeRoll,
    ModeTrigMode,
    ModeTrigSource,
    ModeTrigCoupling,
    ModeTrigSlope,
    ModeTrigLevel,
    ModeTrigPosition,
    ModeDelay,
    ModePulseCond,
    ModePulseWidth,
};

ModeRecordFields FillModeRecord(const SettingsValues &values);
ModeRecordFields FillModeRecord(const ScopeSettings &settings);

} // namespace lumetrace::acquisition
