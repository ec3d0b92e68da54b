// The unit's analog front end: what a channel's A/D converter and the trigger comparator
// see of the input signals, for the settings of a mode record.
#pragma once

#include "mode_record.h"
#include "signal_model.h"
#include "vrt4700sim.h"

namespace vrt4700::sim {

// Input in mV to a continuous code: code = mV × codesPerMv + offsetCodes.
struct FrontEnd {
    double codesPerMv = 1024.0 / 500.0;
    double offsetCodes = 512.0;
    bool acCoupled = false;
    bool limit20MHz = false;
};

inline constexpr double kBandwidthLimitHz = 20e6;
inline constexpr double kTriggerRejectHz = 10e3; // corner of LF and HF reject on the trigger path
inline constexpr double kExtVoltPerDivMv = 500.0;

// Full scale is VoltPerDivMv × 10 mV over 1,024 codes; the offset field (500 − position)
// times 2.048 is the code of 0 V.
FrontEnd ChannelFrontEnd(const ModeFields &mode, int channel);
// EXT has a fixed 500 mV/div front end with 0 V at code 512.
FrontEnd ExtFrontEnd();

inline double InputToCode(double mv, const FrontEnd &fe) {
    return mv * fe.codesPerMv + fe.offsetCodes;
}

// The noise stream of an input; CH1, CH2 and EXT differ for one seed.
uint64_t NoiseKey(uint64_t seed, int input);

// Codes of a channel (or of EXT): the source through the front end plus the source's
// own randomness and `addedNoiseMv` of Gaussian noise.
NoisyShape InputPath(const SignalSource &source, const FrontEnd &fe, double addedNoiseMv, uint64_t key);

} // namespace vrt4700::sim
