// The acquisition side of a unit slot: the poll worker that empties the unit's memory
// into the sample ring while the unit samples, and the notifications to the window.
#pragma once

#include "sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vrt4700 {

class TransportChannel;

class AcquisitionChannel {
public:
    AcquisitionChannel() = default;
    ~AcquisitionChannel() { Release(); }
    AcquisitionChannel(const AcquisitionChannel &) = delete;
    AcquisitionChannel &operator=(const AcquisitionChannel &) = delete;

    // Allocates the ring by memory type and starts the poll worker: 0 or 1.
    uint32_t SetUp(uint32_t unit, TransportChannel &transport, const std::atomic<uint32_t> &recordLength,
                   intptr_t window, uint32_t messageBase, uint32_t memoryType);
    void StartPolling();
    void StopPolling();
    uint32_t WordsBuffered() const { return static_cast<uint32_t>(count_.load()); }
    // Takes the oldest n words: 0, 1 (no ring) or 5 (more than buffered).
    uint32_t Take(uint32_t n, uint32_t *destination);
    // Marks the channel as closing, so that the transfers the close abandons are not
    // reported as failures of the unit.
    void BeginClose() {
        closing_ = true;
        running_ = false;
    }
    // Ends the worker and frees the ring; a channel never set up is left alone.
    void Release();
    bool HasRing() const { return ring_ != nullptr; }

private:
    void PollWorker();
    // Appends n words of the transfer buffer, or books n words already read into the
    // ring at the write index (`inPlace`); false when the ring has no room.
    // `complete` tells that the ring now holds a whole record for the first time.
    bool Append(std::size_t n, bool inPlace, bool &complete);
    // Runs one command for the worker; false (after reporting) when it failed.
    bool RunForWorker(struct CommandRequest &request);
    void Post(uint32_t offset);

    uint32_t unit_ = 0;
    TransportChannel *transport_ = nullptr;
    const std::atomic<uint32_t> *recordLength_ = nullptr;
    intptr_t window_ = 0;
    uint32_t messageBase_ = 0;

    std::thread worker_;
    AutoResetEvent wake_;
    std::mutex ringLock_;
    std::unique_ptr<uint32_t[]> ring_;
    std::unique_ptr<uint8_t[]> transfer_;
    std::size_t capacity_ = 0;
    std::size_t writeIndex_ = 0;
    std::size_t readIndex_ = 0;
    std::atomic<std::size_t> count_{0};
    // Bumped by every start under the ring lock: words of a read that began before
    // the start belong to the discarded acquisition and are dropped.
    uint64_t generation_ = 0;

    std::atomic<bool> running_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> closing_{false};
};

} // namespace vrt4700
