/*
 * Converts mode settings and signal sources into scale, offset, filter and noise values in A/D
 * codes, which InputPath combines into one NoisyShape.
 */
#include "front_end.h"

#include <cmath>

namespace vrt4700::sim {

FrontEnd ChannelFrontEnd(const ModeFields &mode, int channel) {
    const int c = channel == 0 ? 0 : 1;
    FrontEnd fe;
    // The second channel's fields directly follow the first's. An index beyond the table falls
    // back to 2, 50 mV/div, which gives 1024 / 500 = 2.048 codes per mV.
    const uint32_t index =
        mode[VRT4700_MODE_VOLT_DIV1 + c] < kVoltPerDivMv.size() ? mode[VRT4700_MODE_VOLT_DIV1 + c] : 2;
    fe.codesPerMv = 1024.0 / (kVoltPerDivMv[index] * 10.0);
    fe.offsetCodes = mode[VRT4700_MODE_OFFSET1 + c] * kCodesPerPosition;
    fe.acCoupled = mode[VRT4700_MODE_COUPLING1 + c] == 1;
    fe.limit20MHz = mode[VRT4700_MODE_BANDWIDTH1 + c] == 1;
    return fe;
}

FrontEnd ExtFrontEnd() {
    FrontEnd fe;
    fe.codesPerMv = 1024.0 / (kExtVoltPerDivMv * 10.0);
    fe.offsetCodes = 512.0;
    return fe;
}

uint64_t NoiseKey(uint64_t seed, int input) {
    return MixBits(seed * 0x2545F4914F6CDD1Dull + 0x51ED27u + input);
}

NoisyShape InputPath(const SignalSource &source, const FrontEnd &fe, double addedNoiseMv, uint64_t key) {
    NoisyShape path;
    path.shape = ShapeModel(source, fe.acCoupled, fe.limit20MHz ? PathFilter::LowPass : PathFilter::None,
                            kBandwidthLimitHz, fe.codesPerMv, fe.offsetCodes);
    const double added = addedNoiseMv * fe.codesPerMv;
    // Independent noise adds by variance: 3 and 4 codes give 5, so one random draw per sample is
    // enough.
    path.sigma = std::sqrt(path.shape.RandomSigma() * path.shape.RandomSigma() + added * added);
    path.key = key;
    return path;
}

} // namespace vrt4700::sim
