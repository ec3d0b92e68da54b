// A bare host for tests: private temporary folders and a client that speaks the unit
// protocol over the real sockets, frame by frame.
#pragma once

#include "mode_record.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vrt4700::sim::testing {

// A folder of mode 0700 under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return path_; }
    std::string Sub(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Connects to a Unix stream socket; -1 with errno set when refused.
int ConnectUnix(const std::string &path);
// Reads exactly n bytes unless the peer closes or nothing comes for timeoutMs; returns the
// count read.
std::size_t RecvFor(int fd, uint8_t *buf, std::size_t n, int timeoutMs);
bool SendAll(int fd, const uint8_t *buf, std::size_t n);
// True when the peer has closed the connection (within timeoutMs).
bool PeerClosed(int fd, int timeoutMs);

struct StatusReply {
    bool received = false; // all 21 bytes came
    bool signatureOk = false;
    uint32_t tag = 0;
    uint32_t unitWords = 0;
    uint16_t status = 0;
    uint8_t error = 0;
    uint16_t phase = 0;
};

class RawHost {
public:
    RawHost() = default;
    ~RawHost();
    RawHost(const RawHost &) = delete;
    RawHost &operator=(const RawHost &) = delete;

    // Connects control, then PIPE00 and PIPE01 of the interface.
    bool Open(const std::string &interfacePath);
    void Close();
    void ClosePipe1();
    int Pipe0() const { return pipe0_; }
    int Pipe1() const { return pipe1_; }
    int Control() const { return control_; }

    // One framed command. `dataIn` receives `dataLength` bytes from the unit when `in` is set,
    // else `out` goes to the unit. Returns the status wrapper (received = false if none).
    StatusReply Command(const std::vector<uint8_t> &block, uint32_t dataLength, bool in,
                        const std::vector<uint8_t> &out = {}, std::vector<uint8_t> *dataIn = nullptr,
                        int timeoutMs = 5000);
    // The wrapper alone, with any signature.
    bool SendWrapper(const char signature[4], uint32_t tag, uint32_t dataLength, uint8_t flags,
                     const std::vector<uint8_t> &block);
    StatusReply ReadStatus(int timeoutMs = 5000);

    StatusReply Status() { return Command({0x00, 0, 0, 0, 0, 0}, 0, false); }
    StatusReply Start(uint8_t arg = 0) { return Command({0x1B, 0, 0, arg, 3, 0}, 0, false); }
    StatusReply Stop() { return Command({0x1B, 0, 0, 0, 2, 0}, 0, false); }
    StatusReply Inquiry(std::vector<uint8_t> &data) {
        return Command({0x12, 0, 0, 0, 56, 0}, 56, true, {}, &data);
    }
    StatusReply SetMode(const ModeFields &mode);
    StatusReply ModeSelectPage(uint8_t page, const std::vector<uint8_t> &pageData);
    StatusReply VendorRead(uint8_t page, uint32_t address, std::vector<uint8_t> &data);
    StatusReply Read(uint32_t blocks, std::vector<uint32_t> &words);
    // Reads `count` words (a multiple of 16) in reads of at most 1,024 blocks.
    bool ReadWords(std::size_t count, std::vector<uint32_t> &words);
    // Polls the status until it equals `status` or `timeoutMs` passes.
    StatusReply WaitStatus(uint16_t status, int timeoutMs = 20000);

    uint32_t lastTag = 0;

private:
    int control_ = -1, pipe0_ = -1, pipe1_ = -1;
    uint32_t counter_ = 0x100;
};

uint32_t DriverVersionOver(int controlFd);

inline uint16_t Ch1(uint32_t w) {
    return w & 0x3FF;
}
inline uint16_t Ch2(uint32_t w) {
    return (w >> 16) & 0x3FF;
}

// Waits for a condition that the unit's thread brings about on its own.
template <class F> bool Eventually(F condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace vrt4700::sim::testing
