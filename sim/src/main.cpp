// vrt4700-sim: serves simulated VR-T4700 units in the driver interface directory until
// SIGINT or SIGTERM, printing each mode record a unit accepts. Faults come from command
// lines on standard input and from the --fault-every schedule.
#include "cli_options.h"
#include "fault_commands.h"
#include "vrt4700_protocol.h"
#include "vrt4700sim.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The units as the command reader and the schedule see them: gone once `units` is reset,
// which happens under `mu` at the end.
struct Shared {
    std::mutex mu;
    std::condition_variable stopCv;
    std::unique_ptr<vrt4700::sim::SimulatedUnits> units;
};

void Print(const std::string &text, FILE *to = stdout) {
    if (text.empty())
        return;
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

// Reads command lines until standard input ends; the end leaves the units running. The
// thread is left behind at exit, blocked in its read.
void ReadCommands(Shared *shared) {
    for (std::string line; std::getline(std::cin, line);) {
        std::lock_guard lock(shared->mu);
        if (!shared->units)
            return;
        vrt4700::sim::FaultCommand command;
        std::string error;
        if (!vrt4700::sim::ParseFaultCommand(line, shared->units->Units(), command, error))
            Print("vrt4700-sim: " + error + "\n", stderr);
        else
            Print(vrt4700::sim::ApplyFaultCommand(*shared->units, command));
    }
}

void RunSchedule(Shared *shared, vrt4700::sim::FaultSchedule schedule) {
    vrt4700::sim::FaultScheduler scheduler(std::move(schedule));
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(shared->mu);
    while (shared->units) {
        const std::chrono::duration<double> now = std::chrono::steady_clock::now() - start;
        Print(scheduler.Poll(*shared->units, now.count()));
        shared->stopCv.wait_for(lock, std::chrono::milliseconds(200));
    }
}

} // namespace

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

    auto *shared = new Shared; // outlives the command reader, which is never joined
    shared->units = std::make_unique<SimulatedUnits>(options.dir, options.units, options.unit);
    SimulatedUnits &units = *shared->units;
    if (!units.Ok()) {
        std::fprintf(stderr, "vrt4700-sim: %s\n", units.Error().c_str());
        shared->units.reset();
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

    std::thread(ReadCommands, shared).detach();
    std::thread schedule;
    if (options.faults.everySeconds > 0)
        schedule = std::thread(RunSchedule, shared, options.faults);

    int received = 0;
    sigwait(&signals, &received);
    {
        std::lock_guard lock(shared->mu);
        shared->units.reset(); // removes the entries
    }
    shared->stopCv.notify_all();
    if (schedule.joinable())
        schedule.join();
    // The command reader may sit in a read of standard input, holding its stream: end
    // without the exit handlers that would wait for that stream.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
