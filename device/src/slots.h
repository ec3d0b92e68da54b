// The 16 unit slots and the checks every export makes before it touches one.
#pragma once

#include "acquisition.h"
#include "errors.h"
#include "transport.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace vrt4700 {

struct UnitSlot {
    TransportChannel transport;
    AcquisitionChannel acquisition;
    uint8_t devInfo[26] = {};
    uint8_t memoryType = 0;
    int16_t equOffset = 0;
    uint32_t equScale = 0;
    // Samples per record from the last mode record; kept across close and reopen.
    std::atomic<uint32_t> recordLength{0};
    // Held shared by every export that uses the slot, exclusively by open and close,
    // so that a slot is never torn down under a call that is using it.
    std::shared_mutex lifecycle;
};

UnitSlot &Slot(uint32_t unit);

// The unit check of an export: a unit number of 16 or more stores code 5 in the shared
// slot, a missing pointer code 5 for the unit, a slot that is not open code 4. Holds
// the slot's lifecycle lock while the export runs.
class SlotAccess {
public:
    SlotAccess(uint32_t unitNo, bool pointersGiven = true);
    explicit operator bool() const { return slot_ != nullptr; }
    UnitSlot *operator->() const { return slot_; }
    UnitSlot &operator*() const { return *slot_; }
    uint32_t Unit() const { return unit_; }
    // Stores `code` for the unit when it is not 0; returns the export's result.
    int Result(uint32_t code) const;

private:
    uint32_t unit_;
    UnitSlot *slot_ = nullptr;
    std::shared_lock<std::shared_mutex> lock_;
};

// Runs a command with no data phase, or with one of `length` bytes.
uint32_t RunCommand(UnitSlot &slot, const uint8_t *block, uint8_t blockLength, void *data = nullptr,
                    uint32_t length = 0, bool fromUnit = false);

} // namespace vrt4700
