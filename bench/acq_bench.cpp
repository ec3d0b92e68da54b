// Acquisition throughput: 1 MPoint records taken with Vrt4700GetData while the unit
// samples continuously, against the ceiling that the protocol's own pauses allow
// (65,536 bytes per read command, 2 ms after every command, 10 ms between polls),
// computed from the commands the unit saw in the same run.
#include "vrt4700.h"
#include "vrt4700sim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// CPU seconds of the library's own threads (named "vrt4700-cmd" and "vrt4700-poll")
// and of this main thread, which makes the library calls.
double LibraryCpuSeconds() {
    double ticks = 0;
    const std::string self = std::to_string(gettid());
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream commFile(task.path() / "comm");
        std::string comm;
        std::getline(commFile, comm);
        if (comm.rfind("vrt4700-cmd", 0) != 0 && comm.rfind("vrt4700-poll", 0) != 0 &&
            task.path().filename() != self)
            continue;
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        // Fields after the command name: state is field 3, utime 14, stime 15.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14)
                ticks += std::stod(field);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char **argv) {
    const int records = argc > 1 ? std::max(2, std::atoi(argv[1])) : 12;
    char pattern[] = "/tmp/vrt4700-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = std::string(pattern) + "/dev";
    setenv("VRT4700_DEVICE_DIR", dir.c_str(), 1);
    int exitCode = 0;
    {
        vrt4700::sim::UnitOptions options;
        options.memoryType = 1;
        vrt4700::sim::SimulatedUnits unit(dir, 1, options);
        if (!unit.Ok()) {
            std::fprintf(stderr, "simulated unit: %s\n", unit.Error().c_str());
            return 1;
        }
        int window[2];
        if (pipe2(window, O_CLOEXEC | O_NONBLOCK) != 0)
            return 1;
        uint16_t no = VRT4700_ANY_UNIT;
        // The library's debug texts go to standard output; keep the figures readable.
        std::fflush(stdout);
        const int savedOut = dup(1);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        const bool created = Vrt4700Create(&no, window[1], 0x464);
        std::fflush(stdout);
        dup2(savedOut, 1);
        if (!created) {
            std::fprintf(stderr, "no unit: error %u\n", Vrt4700GetLastError(0xFFFF));
            return 1;
        }
        constexpr uint32_t kLength = 1000000;
        // 1 MPoint at 10 ns, free-running so that records follow each other at once.
        uint32_t mode[VRT4700_MODE_FIELDS] = {};
        mode[VRT4700_MODE_VOLT_DIV1] = mode[VRT4700_MODE_VOLT_DIV2] = 2;
        mode[VRT4700_MODE_OFFSET1] = mode[VRT4700_MODE_OFFSET2] = 250;
        mode[VRT4700_MODE_MEM_SIZE] = 2;
        mode[VRT4700_MODE_SAMPLE_INTERVAL] = 10;
        mode[VRT4700_MODE_TRIG_LEVEL] = 250;
        mode[VRT4700_MODE_TRIG_POSITION] = kLength / 2;
        if (!Vrt4700SetMode(no, mode) || !Vrt4700StartSampling(no, 0)) {
            std::fprintf(stderr, "start failed: error %u\n", Vrt4700GetLastError(no));
            return 1;
        }
        std::vector<uint32_t> record(kLength);
        uint64_t ownStatusCalls = 0; // status commands of this program, not of the poll worker
        auto takeOne = [&]() {
            for (;;) {
                uint32_t status, buffered = 0, unitWords;
                ++ownStatusCalls;
                if (Vrt4700GetStatus(no, &status, &buffered, &unitWords) && buffered >= kLength)
                    return Vrt4700GetData(no, kLength, record.data()) == 1;
                uint32_t message[3];
                pollfd fd{window[0], POLLIN, 0};
                if (poll(&fd, 1, 10000) != 1)
                    return false;
                while (read(window[0], message, sizeof message) == sizeof message)
                    if (message[0] == 0x466)
                        return false;
            }
        };
        // The first record includes the start; measure from its arrival on.
        if (!takeOne()) {
            std::fprintf(stderr, "no first record: error %u\n", Vrt4700GetLastError(no));
            return 1;
        }
        const auto countersBefore = unit.Counters(0);
        const uint64_t ownBefore = ownStatusCalls;
        const double cpuBefore = LibraryCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        int taken = 0;
        for (; taken < records; ++taken)
            if (!takeOne())
                break;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto counters = unit.Counters(0);
        const double libraryCpu = LibraryCpuSeconds() - cpuBefore;
        Vrt4700StopSampling(no);
        Vrt4700Close(no);
        close(window[0]);
        close(window[1]);

        // Everything the unit did in the measured time: each command is followed by
        // 2 ms, each poll of the poll worker (one status command) by 10 ms.
        const double commands = double(counters.commands - countersBefore.commands);
        const double polls = double(counters.statusCommands - countersBefore.statusCommands) -
                             double(ownStatusCalls - ownBefore);
        const double bytes = 4.0 * taken * kLength;
        const double ceilingSeconds = commands * 0.002 + polls * 0.010;
        const double rate = bytes / elapsed / 1e6;
        const double ceilingRate = bytes / ceilingSeconds / 1e6;
        std::printf("records taken          %d of %d (1,000,000 words each)\n", taken, records);
        std::printf("throughput             %.2f MB/s\n", rate);
        std::printf("protocol ceiling       %.2f MB/s (%.0f commands, %.0f polls)\n", ceilingRate, commands,
                    polls);
        std::printf("ratio to ceiling       %.3f (target >= 0.9)\n", rate / ceilingRate);
        std::printf("library CPU            %.2f %% of one core (target < 5 %%)\n",
                    100 * libraryCpu / elapsed);
        exitCode = taken == records ? 0 : 1;
    }
    std::filesystem::remove_all(pattern);
    return exitCode;
}
