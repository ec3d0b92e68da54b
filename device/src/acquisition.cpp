#include "acquisition.h"

#include "errors.h"
#include "transport.h"
#include "vrt4700.h"
#include "vrt4700_protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vrt4700 {
namespace {

using namespace proto;

constexpr std::size_t kTransferBufferBytes = 80000;
constexpr uint32_t kRingWordsSmall = 1000000;  // memory type 0: ten records of 100,000
constexpr uint32_t kRingWordsLarge = 10000000; // memory type 1: ten records of 1,000,000
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Copies n words between the ring and a flat buffer, starting at ring position `index`
// and wrapping at the end of the ring; returns the index after the last word, which
// becomes 0 when the copy ends exactly at the end of the ring.
std::size_t CopyWrapped(uint32_t *ring, std::size_t capacity, std::size_t index, uint32_t *flat,
                        std::size_t n, bool intoRing) {
    const std::size_t first = std::min(n, capacity - index);
    if (intoRing) {
        std::memcpy(ring + index, flat, first * 4);
        std::memcpy(ring, flat + first, (n - first) * 4);
    } else {
        std::memcpy(flat, ring + index, first * 4);
        std::memcpy(flat + first, ring, (n - first) * 4);
    }
    return first < n || index + n == capacity ? n - first : index + n;
}

void PrepareRead(CommandRequest &request, uint32_t blocks, uint8_t *buffer) {
    request.block[0] = CMD_READ;
    request.block[2] = uint8_t(blocks >> 16);
    request.block[3] = uint8_t(blocks >> 8);
    request.block[4] = uint8_t(blocks);
    request.blockLength = 6;
    request.data = buffer;
    request.dataLength = blocks * kBlockBytes;
    request.direction = 1;
}

} // namespace

uint32_t AcquisitionChannel::SetUp(uint32_t unit, TransportChannel &transport,
                                   const std::atomic<uint32_t> &recordLength, intptr_t window,
                                   uint32_t messageBase, uint32_t memoryType) {
    Release();
    unit_ = unit;
    transport_ = &transport;
    recordLength_ = &recordLength;
    window_ = window;
    messageBase_ = messageBase;
    if (memoryType > 1)
        return VRT4700_ERR_SYSTEM;
    capacity_ = memoryType == 0 ? kRingWordsSmall : kRingWordsLarge;
    // Zeroed at once, so that no page of the ring is first touched while sampling runs.
    ring_.reset(new (std::nothrow) uint32_t[capacity_]());
    transfer_.reset(new (std::nothrow) uint8_t[kTransferBufferBytes]);
    if (!ring_ || !transfer_) {
        ring_.reset();
        transfer_.reset();
        return VRT4700_ERR_SYSTEM;
    }
    writeIndex_ = readIndex_ = 0;
    count_ = 0;
    running_ = false;
    ready_ = false;
    closing_ = false;
    try {
        worker_ = std::thread(&AcquisitionChannel::PollWorker, this);
    } catch (...) {
        ring_.reset();
        transfer_.reset();
        return VRT4700_ERR_SYSTEM;
    }
    return 0;
}

void AcquisitionChannel::StartPolling() {
    {
        std::lock_guard lock(ringLock_);
        writeIndex_ = readIndex_ = 0;
        count_ = 0;
        ++generation_;
    }
    ready_ = false;
    running_ = true;
    wake_.Set();
}

void AcquisitionChannel::StopPolling() {
    running_ = false;
    wake_.Set();
}

uint32_t AcquisitionChannel::Take(uint32_t n, uint32_t *destination) {
    if (!ring_)
        return VRT4700_ERR_SYSTEM;
    if (n > capacity_ || n > count_)
        return VRT4700_ERR_INVALID_ARGUMENT;
    {
        std::lock_guard lock(ringLock_);
        count_ -= n;
        readIndex_ = CopyWrapped(ring_.get(), capacity_, readIndex_, destination, n, false);
    }
    ready_ = false;
    return 0;
}

void AcquisitionChannel::Release() {
    if (worker_.joinable()) {
        closing_ = true;
        running_ = false;
        wake_.Set();
        worker_.join();
    }
    ring_.reset();
    transfer_.reset();
    capacity_ = 0;
    count_ = 0;
    closing_ = false;
}

bool AcquisitionChannel::Append(std::size_t n, bool inPlace, bool &complete) {
    complete = false;
    if (capacity_ - count_ < n)
        return false;
    {
        std::lock_guard lock(ringLock_);
        count_ += n;
        if (inPlace)
            writeIndex_ = writeIndex_ + n == capacity_ ? 0 : writeIndex_ + n;
        else
            writeIndex_ = CopyWrapped(ring_.get(), capacity_, writeIndex_,
                                      reinterpret_cast<uint32_t *>(transfer_.get()), n, true);
    }
    complete = count_ >= *recordLength_ && !ready_;
    return true;
}

void AcquisitionChannel::Post(uint32_t offset) {
    if (window_ == 0 || messageBase_ == 0)
        return;
    const uint32_t message[3] = {messageBase_ + offset, unit_, VRT4700_NOTIFY_TAG};
    // Posted, never sent: a full pipe drops the message rather than hold the worker.
    pollfd fd{static_cast<int>(window_), POLLOUT, 0};
    if (poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT)) [[maybe_unused]]
        ssize_t n = write(static_cast<int>(window_), message, sizeof message);
}

bool AcquisitionChannel::RunForWorker(CommandRequest &request) {
    const uint32_t code = transport_->Run(request);
    if (code == 0)
        return true;
    // A transfer abandoned because the slot closes is no failure of the unit.
    if (!closing_) {
        StoreError(unit_, code);
        Post(VRT4700_NOTIFY_FAILURE);
    }
    return false;
}

void AcquisitionChannel::PollWorker() {
    pthread_setname_np(pthread_self(), "vrt4700-poll");
    prctl(PR_SET_TIMERSLACK, 1UL); // the 10 ms between polls, as exact as the kernel gives it
    // The worker empties the unit's memory ahead of the window thread's work.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)),
                getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))) - 1);
    // A window pipe whose reader went away must not end the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    auto *words = transfer_.get();
    for (;;) {
        wake_.Wait();
        if (closing_)
            return;
        while (running_) {
            CommandRequest status;
            status.block[0] = CMD_STATUS;
            if (!RunForWorker(status) || !running_)
                break;
            const uint32_t available = status.unitWords;
            if (available >= 2 * kBlockWords) {
                const uint32_t n = std::min(available - uint32_t(kBlockWords), recordLength_->load());
                const uint32_t blocks = n / kBlockWords;
                const uint32_t full = blocks / kMaxReadBlocks;
                const uint32_t rest = blocks % kMaxReadBlocks;
                bool stopPolling = false;
                for (uint32_t i = 0; i <= full && !stopPolling; ++i) {
                    const bool last = i == full;
                    const uint32_t count = last ? rest : uint32_t(kMaxReadBlocks);
                    if (!running_) {
                        stopPolling = true;
                        break;
                    }
                    if (count == 0)
                        break;
                    // A read that fits before the end of the ring's free space goes
                    // straight into the ring; others pass through the transfer buffer.
                    const std::size_t n = std::size_t(count) * kBlockWords;
                    uint64_t generation;
                    uint32_t *inPlace = nullptr;
                    {
                        std::lock_guard lock(ringLock_);
                        generation = generation_;
                        if (capacity_ - count_ >= n && writeIndex_ + n <= capacity_)
                            inPlace = ring_.get() + writeIndex_;
                    }
                    CommandRequest read;
                    PrepareRead(read, count, inPlace ? reinterpret_cast<uint8_t *>(inPlace) : words);
                    if (!RunForWorker(read)) {
                        // A failed full chunk gives up the other full chunks but still
                        // reads the remainder; a failed remainder stops polling.
                        if (last)
                            stopPolling = true;
                        else
                            i = full - 1;
                        continue;
                    }
                    {
                        std::lock_guard lock(ringLock_);
                        if (generation != generation_)
                            continue; // read for an acquisition that a start discarded
                    }
                    bool complete = false;
                    if (!Append(n, inPlace != nullptr, complete)) {
                        StoreError(unit_, VRT4700_ERR_BUFF_OVERFLOW);
                        Post(VRT4700_NOTIFY_FAILURE);
                        if (last)
                            stopPolling = true;
                        else
                            i = full - 1;
                        continue;
                    }
                    if (complete) {
                        ready_ = true;
                        Post(VRT4700_NOTIFY_DATA_READY);
                    }
                }
                if (stopPolling)
                    break;
            }
            if (!running_)
                break;
            std::this_thread::sleep_for(kPollInterval);
        }
    }
}

} // namespace vrt4700
