// A console look at a unit through the device library: opens the first unit, runs a
// few acquisitions at the program's default settings and prints what arrives.
#include "vrt4700.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kMessageBase = 0x464;
constexpr uint32_t kRecordLength = 10000;

const char *StatusText(uint32_t status) {
    switch (status) {
    case 1:
        return "PreTrig";
    case 2:
    case 3:
        return "Wait for Trig";
    case 6:
    case 7:
        return "Trig'd";
    case 10:
    case 11:
        return "Auto";
    default:
        return "-";
    }
}

// Millivolts at the unit input for a 10-bit code at 50 mV/div, position 250.
double CodeToMv(uint32_t code) {
    return code * 500.0 / 1024 - 250.0;
}

void Describe(const char *name, const std::vector<uint32_t> &record, int shift, double intervalNs) {
    uint32_t low = 1023, high = 0;
    for (uint32_t word : record) {
        const uint32_t code = (word >> shift) & 0x3FF;
        low = std::min(low, code);
        high = std::max(high, code);
    }
    // Frequency from the crossings of the middle code in both directions (half periods),
    // with a band around it so that noise does not count as crossings.
    const uint32_t middle = (low + high) / 2;
    const uint32_t band = (high - low) / 10;
    std::size_t first = 0, last = 0, crossings = 0;
    int side = 0; // -1 below the band, +1 above it
    for (std::size_t i = 0; i < record.size(); ++i) {
        const uint32_t code = (record[i] >> shift) & 0x3FF;
        const int now = code + band < middle ? -1 : code > middle + band ? 1 : side;
        if (side != 0 && now != side) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
        side = now;
    }
    double hz = 0;
    if (crossings > 1)
        hz = (crossings - 1) / (2 * (last - first) * intervalNs * 1e-9);
    std::printf("  %s: codes %4u..%4u (%+7.1f mV .. %+7.1f mV), %.1f Hz\n", name, low, high, CodeToMv(low),
                CodeToMv(high), hz);
}

} // namespace

int main(int argc, char **argv) {
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    uint32_t driver = 0, library = 0;
    Vrt4700GetVersion(&driver, &library);
    // A packed version reads as 10 x byte 3 + byte 2, then byte 1 tenths and byte 0 hundredths.
    auto version = [](uint32_t v) {
        return std::to_string(10 * (v >> 24) + (v >> 16 & 0xFF)) + "." + std::to_string(v >> 8 & 0xFF) +
               std::to_string(v & 0xFF);
    };
    std::printf("library %s, driver %s\n", version(library).c_str(), version(driver).c_str());

    int window[2];
    if (pipe2(window, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    uint16_t unit = VRT4700_ANY_UNIT;
    if (!Vrt4700Create(&unit, window[1], kMessageBase)) {
        std::printf("no unit: error %u\n", Vrt4700GetLastError(VRT4700_ANY_UNIT));
        // Why each entry of the driver interface directory was passed over.
        char refusals[4096];
        Vrt4700GetSearchLog(refusals, sizeof refusals); // as many whole lines as fit
        std::fputs(refusals, stderr);
        return 1;
    }
    uint8_t info[VRT4700_DEVINFO_SIZE];
    uint32_t memoryType = 0;
    Vrt4700GetDevInfo(unit, info);
    Vrt4700GetMemSize(unit, &memoryType);
    std::printf("unit %u: '%.24s', firmware %u.%02u, FPGA %u.%02u, memory %s\n", unit, info, info[24] / 100,
                info[24] % 100, info[25] / 100, info[25] % 100, memoryType ? "1 MPoint" : "100 kPoint");

    // 50 mV/div on both channels, 10 kPoint at 200 ns (200 us/div), auto trigger on
    // CH1 rising through the centre, trigger point in the middle of the record; the
    // fields left at 0 are DC coupling, full bandwidth, no delay and no pulse trigger.
    uint32_t mode[VRT4700_MODE_FIELDS] = {};
    mode[VRT4700_MODE_VOLT_DIV1] = mode[VRT4700_MODE_VOLT_DIV2] = 2;
    mode[VRT4700_MODE_OFFSET1] = mode[VRT4700_MODE_OFFSET2] = 250;
    mode[VRT4700_MODE_SAMPLE_INTERVAL] = 200;
    mode[VRT4700_MODE_TRIG_LEVEL] = 250;
    mode[VRT4700_MODE_TRIG_POSITION] = kRecordLength / 2;
    if (!Vrt4700SetMode(unit, mode)) {
        std::printf("mode refused: error %u\n", Vrt4700GetLastError(unit));
        return 1;
    }
    std::vector<uint32_t> record(kRecordLength);
    int failures = 0;
    for (int n = 1; n <= records; ++n) {
        if (!Vrt4700StartSampling(unit, 0)) {
            std::printf("start failed: error %u\n", Vrt4700GetLastError(unit));
            return 1;
        }
        uint32_t message[3] = {};
        pollfd fd{window[0], POLLIN, 0};
        if (poll(&fd, 1, 5000) != 1 || read(window[0], message, sizeof message) != sizeof message ||
            message[2] != VRT4700_NOTIFY_TAG) {
            std::printf("record %d: no notification\n", n);
            ++failures;
            continue;
        }
        if (message[0] == kMessageBase + 2) {
            std::printf("record %d: acquisition failed, error %u\n", n, Vrt4700GetLastError(unit));
            ++failures;
            continue;
        }
        uint32_t status = 0, buffered = 0, unitWords = 0;
        Vrt4700GetStatus(unit, &status, &buffered, &unitWords);
        Vrt4700StopSampling(unit);
        if (!Vrt4700GetData(unit, kRecordLength, record.data())) {
            std::printf("record %d: no data, error %u\n", n, Vrt4700GetLastError(unit));
            ++failures;
            continue;
        }
        const uint32_t atTrigger = record[kRecordLength / 2];
        std::printf("record %d: %u words, status %u (%s), CH1 at the trigger point %u\n", n, buffered, status,
                    StatusText(status), atTrigger & 0x3FF);
        Describe("CH1", record, 0, 200);
        Describe("CH2", record, 16, 200);
    }
    Vrt4700Close(unit);
    close(window[0]);
    close(window[1]);
    return failures == 0 ? 0 : 1;
}
