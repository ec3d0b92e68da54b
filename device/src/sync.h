// Small owners of the synchronisation objects and descriptors the workers use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace vrt4700 {

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// A counting semaphore with a maximum count: a release beyond it fails.
class Semaphore {
public:
    explicit Semaphore(uint32_t maximum) : maximum_(maximum) {}
    bool Release();
    void Acquire();
    void Reset();

private:
    std::mutex lock_;
    std::condition_variable cv_;
    uint32_t count_ = 0;
    const uint32_t maximum_;
};

// An auto-reset event: Set wakes one waiter, or the next one to wait.
class AutoResetEvent {
public:
    void Set();
    void Wait();

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

// An event that poll() can watch (an eventfd). Once set it stays set: it marks that
// pending transfers are to be abandoned, and nothing waits on it after that.
class PollEvent {
public:
    bool Create();
    void Close() { fd_.Reset(); }
    void Set();
    int Get() const { return fd_.Get(); }

private:
    Fd fd_;
};

} // namespace vrt4700
