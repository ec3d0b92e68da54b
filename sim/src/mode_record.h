// The unit's view of the 84-byte mode record: field positions, the record it powers up
// with, and the ranges it accepts.
#pragma once

#include <array>
#include <cstdint>

namespace vrt4700::sim {

using ModeFields = std::array<uint32_t, 21>;

enum ModeField : int {
    kVoltDiv1 = 0,
    kVoltDiv2 = 1,
    kOffset1 = 2, // 500 − position
    kOffset2 = 3,
    kCoupling1 = 4, // 0 DC, 1 AC
    kCoupling2 = 5,
    kMemorySize = 6, // 0 10,000; 1 100,000; 2 1,000,000 samples
    kIntervalNs = 7,
    kBandwidth1 = 8, // 1: 20 MHz limit
    kBandwidth2 = 9,
    kEquivalent = 10,
    kRoll = 11,
    kTrigMode = 12,     // 0 auto, 1 normal, 2 roll
    kTrigSource = 13,   // 0 CH1, 1 CH2, 2 EXT
    kTrigCoupling = 14, // 0 DC, 1 LF reject, 2 HF reject
    kTrigSlope = 15,    // 0 rising, 1 falling
    kTrigLevel = 16,    // 500 − level
    kTrigPosition = 17, // pre-trigger samples
    kTrigDelay = 18,    // sample intervals
    kPulseCond = 19,    // 0 off, 1 shorter than, 2 at least
    kPulseWidthNs = 20,
};

inline constexpr std::array<uint32_t, 8> kVoltPerDivMv = {10, 20, 50, 100, 200, 500, 1000, 2000};
inline constexpr double kCodesPerPosition = 2.048;

inline uint32_t RecordLengthOf(uint32_t memorySizeCode) {
    return memorySizeCode == 0 ? 10000u : memorySizeCode == 1 ? 100000u : 1000000u;
}

// 50 mV/div on both channels at the centre, DC, 10,000 samples of 200 ns, auto trigger
// on CH1 rising at the centre with 5,000 pre-trigger samples.
inline ModeFields DefaultModeFields() {
    return {2, 2, 250, 250, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 250, 5000, 0, 0, 10};
}

// The record as the unit accepts it; memoryType 0 allows memory sizes 0..1, 1 allows 0..2.
inline bool ModeFieldsValid(const ModeFields &f, uint8_t memoryType) {
    for (int i : {kVoltDiv1, kVoltDiv2})
        if (f[i] > 7)
            return false;
    for (int i : {kOffset1, kOffset2, kTrigLevel})
        if (f[i] > 499)
            return false;
    for (int i : {kCoupling1, kCoupling2, kBandwidth1, kBandwidth2, kEquivalent, kRoll, kTrigSlope})
        if (f[i] > 1)
            return false;
    if (f[kMemorySize] > (memoryType == 1 ? 2u : 1u))
        return false;
    const uint32_t interval = f[kIntervalNs];
    if (interval == 0 || interval % 10 != 0 || interval > 10000000)
        return false;
    if (f[kTrigMode] > 2 || f[kTrigSource] > 2 || f[kTrigCoupling] > 2)
        return false;
    if (f[kTrigSource] == 2 && f[kTrigCoupling] != 0)
        return false;
    const uint32_t length = RecordLengthOf(f[kMemorySize]);
    if (f[kTrigPosition] < 10 || f[kTrigPosition] > length - 2)
        return false;
    if (f[kTrigDelay] > 3999999 || f[kPulseCond] > 2)
        return false;
    const uint32_t width = f[kPulseWidthNs];
    if (width % 10 != 0)
        return false;
    if (f[kPulseCond] == 1 && (width < 10 || width > 655350))
        return false;
    if (f[kPulseCond] == 2 && width > 655340)
        return false;
    return true;
}

} // namespace vrt4700::sim
