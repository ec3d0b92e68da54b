// The library-wide error table: one code per unit slot plus one shared code.
#pragma once

#include <cstdint>

namespace vrt4700 {

inline constexpr uint32_t kSlots = 16;

// Only the low 16 bits of a unit-number argument count.
inline uint32_t UnitIndex(uint32_t unitNo) {
    return unitNo & 0xFFFFu;
}

// Stores a failure code: codes for unit numbers of 16 or more, and code 2 (no device)
// for any unit number, go to the shared slot; every other code to the unit's entry.
void StoreError(uint32_t unitNo, uint32_t code);
uint32_t ReadError(uint32_t unitNo);
void ResetErrors();

} // namespace vrt4700
