// Filling of the unit's mode record from the settings model: the record the program sends with
// Vrt4700SetMode, field by field at the positions the device interface names (Vrt4700ModeField).
#pragma once

#include "vrt4700.h"

#include <array>
#include <cstdint>

namespace lumetrace::acquisition {

struct SettingsValues;
class ScopeSettings;

using ModeRecordFields = std::array<std::uint32_t, VRT4700_MODE_FIELDS>;

ModeRecordFields FillModeRecord(const SettingsValues &values);
ModeRecordFields FillModeRecord(const ScopeSettings &settings);

} // namespace lumetrace::acquisition
