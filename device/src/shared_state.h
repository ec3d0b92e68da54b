// The two values that every process using the library shares: the attach count and
// the cached driver version (0 = not read yet). They live in POSIX shared memory named
// after the user and the driver interface directory, so all processes that talk to
// the same driver see one copy.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrt4700 {

struct SharedValues {
    std::atomic<uint32_t> attachCount;
    std::atomic<uint32_t> driverVersion;
};

// Maps the shared block (falling back to a block of this process alone when shared
// memory is unavailable) and counts this process in. Returns the new attach count.
uint32_t AttachShared();
// Counts this process out and unmaps; the last process removes the block.
void DetachShared();
SharedValues &Shared();

} // namespace vrt4700
