// The unit's view of the 84-byte mode record: the record it powers up with and the ranges
// it accepts. The field positions are those of the device interface (Vrt4700ModeField).
#pragma once

#include "vrt4700.h"

#include <array>
#include <cstdint>

namespace vrt4700::sim {

using ModeFields = std::array<uint32_t, VRT4700_MODE_FIELDS>;

inline constexpr std::array<uint32_t, 8> kVoltPerDivMv = {10, 20, 50, 100, 200, 500, 1000, 2000};
inline constexpr double kCodesPerPosition = 2.048;

inline uint32_t RecordLengthOf(uint32_t memorySizeCode) {
    return memorySizeCode == 0 ? 10000u : memorySizeCode == 1 ? 100000u : 1000000u;
}

// 50 mV/div on both channels at the centre, DC, 10,000 samples of 200 ns, auto trigger
// on CH1 rising at the centre with 5,000 pre-trigger samples; every other field is 0.
inline ModeFields DefaultModeFields() {
    ModeFields f{};
    f[VRT4700_MODE_VOLT_DIV1] = 2;
    f[VRT4700_MODE_VOLT_DIV2] = 2;
    f[VRT4700_MODE_OFFSET1] = 250;
    f[VRT4700_MODE_OFFSET2] = 250;
    f[VRT4700_MODE_SAMPLE_INTERVAL] = 200;
    f[VRT4700_MODE_TRIG_LEVEL] = 250;
    f[VRT4700_MODE_TRIG_POSITION] = 5000;
    f[VRT4700_MODE_PULSE_WIDTH] = 10;
    return f;
}

// The record as the unit accepts it; memoryType 0 allows memory sizes 0..1, 1 allows 0..2.
// The unit checks on its own, apart from the library's check before sending.
inline bool ModeFieldsValid(const ModeFields &f, uint8_t memoryType) {
    for (int i : {VRT4700_MODE_VOLT_DIV1, VRT4700_MODE_VOLT_DIV2})
        if (f[i] > 7)
            return false;
    for (int i : {VRT4700_MODE_OFFSET1, VRT4700_MODE_OFFSET2, VRT4700_MODE_TRIG_LEVEL})
        if (f[i] > 499)
            return false;
    for (int i :
         {VRT4700_MODE_COUPLING1, VRT4700_MODE_COUPLING2, VRT4700_MODE_BANDWIDTH1, VRT4700_MODE_BANDWIDTH2,
          VRT4700_MODE_EQUIVALENT, VRT4700_MODE_ROLL, VRT4700_MODE_TRIG_SLOPE})
        if (f[i] > 1)
            return false;
    if (f[VRT4700_MODE_MEM_SIZE] > (memoryType == 1 ? 2u : 1u))
        return false;
    const uint32_t interval = f[VRT4700_MODE_SAMPLE_INTERVAL];
    if (interval == 0 || interval % 10 != 0 || interval > 10000000)
        return false;
    const uint32_t source = f[VRT4700_MODE_TRIG_SOURCE], coupling = f[VRT4700_MODE_TRIG_COUPLING];
    if (f[VRT4700_MODE_TRIG_MODE] > 2 || source > 2 || coupling > 2)
        return false;
    if (source == 2 && coupling != 0)
        return false;
    const uint32_t length = RecordLengthOf(f[VRT4700_MODE_MEM_SIZE]);
    const uint32_t position = f[VRT4700_MODE_TRIG_POSITION];
    if (position < 10 || position > length - 2)
        return false;
    const uint32_t condition = f[VRT4700_MODE_PULSE_COND], width = f[VRT4700_MODE_PULSE_WIDTH];
    if (f[VRT4700_MODE_TRIG_DELAY] > 3999999 || condition > 2)
        return false;
    if (width % 10 != 0)
        return false;
    if (condition == 1 && (width < 10 || width > 655350))
        return false;
    if (condition == 2 && width > 655340)
        return false;
    return true;
}

} // namespace vrt4700::sim
