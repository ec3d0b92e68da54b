#include "sync.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vrt4700 {

void Fd::Reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

bool Semaphore::Release() {
    {
        std::lock_guard lock(lock_);
        if (count_ >= maximum_)
            return false;
        ++count_;
    }
    cv_.notify_one();
    return true;
}

void Semaphore::Acquire() {
    std::unique_lock lock(lock_);
    cv_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

void Semaphore::Reset() {
    std::lock_guard lock(lock_);
    count_ = 0;
}

void AutoResetEvent::Set() {
    // Notified under the lock: a waiter may destroy the event as soon as it returns,
    // and it cannot return before this unlocks.
    std::lock_guard lock(lock_);
    signalled_ = true;
    cv_.notify_one();
}

void AutoResetEvent::Wait() {
    std::unique_lock lock(lock_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

bool PollEvent::Create() {
    fd_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return fd_.Valid();
}

void PollEvent::Set() {
    if (fd_.Valid()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd_.Get(), &one, sizeof one);
    }
}

} // namespace vrt4700
