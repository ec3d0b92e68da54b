/*
 * Keeps the latest failure code per unit and one shared code under a mutex; reading clears
 * nothing.
 */
#include "errors.h"

#include "vrt4700.h"

#include <mutex>

namespace vrt4700 {
namespace {

std::mutex g_errorLock;
uint32_t g_codes[kSlots];
uint32_t g_sharedCode;

} // namespace

void StoreError(uint32_t unitNo, uint32_t code) {
    const uint32_t unit = UnitIndex(unitNo);
    std::lock_guard lock(g_errorLock);
    // A no-device failure for unit 3 lands in the shared slot, so ReadError(3) still returns its
    // previous code.
    if (unit >= kSlots || code == VRT4700_ERR_NO_DEVICE)
        g_sharedCode = code;
    else
        g_codes[unit] = code;
}

uint32_t ReadError(uint32_t unitNo) {
    const uint32_t unit = UnitIndex(unitNo);
    std::lock_guard lock(g_errorLock);
    return unit >= kSlots ? g_sharedCode : g_codes[unit];
}

void ResetErrors() {
    std::lock_guard lock(g_errorLock);
    for (auto &code : g_codes)
        code = 0;
    g_sharedCode = 0;
}

} // namespace vrt4700
