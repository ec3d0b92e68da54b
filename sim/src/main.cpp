// vrt4700-sim: serves simulated VR-T4700 units in the driver interface directory until
// SIGINT or SIGTERM, printing each mode record a unit accepts.
#include "cli_options.h"
#include "vrt4700_protocol.h"
#include "vrt4700sim.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    using namespace vrt4700::sim;
    CliOptions options;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "vrt4700-sim: %s\n(vrt4700-sim --help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.dir.empty())
        options.dir = vrt4700::proto::DriverDirectory();

    // The unit threads inherit this mask, so the signals reach only sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    SimulatedUnits units(options.dir, options.units, options.unit);
    if (!units.Ok()) {
        std::fprintf(stderr, "vrt4700-sim: %s\n", units.Error().c_str());
        return 1;
    }
    units.SetModeListener([](int unit, const std::array<uint32_t, VRT4700_MODE_FIELDS> &mode) {
        std::string line = "unit";
        char buf[16];
        std::snprintf(buf, sizeof(buf), "%02d mode:", unit);
        line += buf;
        for (uint32_t f : mode)
            line += " " + std::to_string(f);
        line += "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    });
    std::printf("vrt4700-sim: %d unit(s) at %s\n", units.Units(), options.dir.c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
