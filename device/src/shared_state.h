// The two values that every process using the library shares: the attach count and
// the cached driver version (0 = not read yet). They live in POSIX shared memory named
// after the user and the driver interface directory, so all processes that talk to
// the same driver see one copy.
//
// A process may end without detaching (killed, crashed), so the count alone cannot tell
// whether anyone still uses the block. Every attached process therefore also holds a
// read lock on the block, which the kernel drops when the process ends however it ends.
// A process that finds no other lock holder is alone with the block: whatever the block
// holds was left by processes that are gone, and it starts afresh (count 1, version
// not read), so a driver updated in between is asked for its version again.
#pragma once

#include <atomic>
#include <cstdint>

namespace vrt4700 {

struct SharedValues {
    std::atomic<uint32_t> attachCount;
    std::atomic<uint32_t> driverVersion;
};

// Maps the shared block (falling back to a block of this process alone when shared
// memory is unavailable) and counts this process in. Returns the new attach count,
// which is 1 when no other living process holds the block.
uint32_t AttachShared();
// Counts this process out and unmaps; the last living holder removes the block.
void DetachShared();
SharedValues &Shared();

} // namespace vrt4700
