// Shared pieces of the device tests: a private driver interface directory per test,
// the window pipe that receives notifications, and a valid mode record.
#pragma once

#include "vrt4700.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace vrt4700::test {

// The private folder (mode 0700) of this run of the tests, made before the library
// loaded; $XDG_RUNTIME_DIR and the run's first driver interface directory lie in it.
std::string TestRoot();

// Points the library at a fresh private directory (mode 0700) for the test's units.
class DeviceDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = TestRoot() + "/test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ + "/dev";
        std::filesystem::create_directory(dir_);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        setenv("VRT4700_DEVICE_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        for (uint32_t unit = 0; unit < VRT4700_MAX_UNITS; ++unit)
            Vrt4700Close(unit);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string Interface(int index) const {
        char name[16];
        std::snprintf(name, sizeof name, "/unit%02d", index);
        return dir_ + name;
    }

    std::string root_;
    std::string dir_;
};

struct Notification {
    uint32_t message, unit, tag;
};

// The receiving end of the window pipe.
class Window {
public:
    Window() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
    }
    ~Window() {
        close(read_);
        close(write_);
    }
    intptr_t Handle() const { return write_; }
    std::optional<Notification> Next(int timeoutMs = 5000) {
        pollfd fd{read_, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) != 1)
            return std::nullopt;
        Notification n{};
        if (read(read_, &n, sizeof n) != sizeof n)
            return std::nullopt;
        return n;
    }

private:
    int read_ = -1, write_ = -1;
};

inline constexpr uint32_t kMessageBase = 0x464;

// A mode record the library accepts: memory size code, interval, trigger mode; 50 mV/div at
// the centre, trigger on CH1 at the centre of the span and of the record, every other field 0.
inline std::array<uint32_t, VRT4700_MODE_FIELDS> ValidMode(uint32_t sizeCode = 0, uint32_t intervalNs = 200,
                                                           uint32_t trigMode = 0) {
    const uint32_t lengths[3] = {10000, 100000, 1000000};
    std::array<uint32_t, VRT4700_MODE_FIELDS> f{};
    f[VRT4700_MODE_VOLT_DIV1] = 2;
    f[VRT4700_MODE_VOLT_DIV2] = 2;
    f[VRT4700_MODE_OFFSET1] = 250;
    f[VRT4700_MODE_OFFSET2] = 250;
    f[VRT4700_MODE_MEM_SIZE] = sizeCode;
    f[VRT4700_MODE_SAMPLE_INTERVAL] = intervalNs;
    f[VRT4700_MODE_TRIG_MODE] = trigMode;
    f[VRT4700_MODE_TRIG_LEVEL] = 250;
    f[VRT4700_MODE_TRIG_POSITION] = lengths[sizeCode] / 2;
    return f;
}

// Waits until `done` holds or the limit passes; for conditions that other threads make true.
template <class Predicate> bool WaitFor(Predicate done, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(1000);
    }
    return true;
}

} // namespace vrt4700::test
