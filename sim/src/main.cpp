// vrt4700-sim: serves simulated VR-T4700 units in the driver interface directory until
// SIGINT or SIGTERM, printing each mode record a unit accepts. Faults come from command
// lines on standard input and from the --fault-every schedule.
#include "cli_options.h"
#include "fault_commands.h"
#include "vrt4700_protocol.h"
#include "vrt4700sim.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

void RunCommand(Shared *shared, const std::string &line) {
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

// Reads command lines from standard input until it ends (the units keep running) or `stopFd`
// becomes readable at the end of the program. poll() on both keeps the thread joinable: a
// blocking read of standard input could not be interrupted.
void ReadCommands(Shared *shared, int stopFd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string_view line(pending.data() + start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            RunCommand(shared, std::string(line));
        }
        pending.erase(0, start);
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

    Shared shared;
    shared.units = std::make_unique<SimulatedUnits>(options.dir, options.units, options.unit);
    SimulatedUnits &units = *shared.units;
    if (!units.Ok()) {
        std::fprintf(stderr, "vrt4700-sim: %s\n", units.Error().c_str());
        return 1;
    }
    units.SetModeListener([](int unit, const std::array<uint32_t, VRT4700_MODE_FIELDS> &mode) {
        // One write per line, so that the lines of several units never mix.
        char line[16 + VRT4700_MODE_FIELDS * 11];
        int used = std::snprintf(line, sizeof line, "unit%02d mode:", unit);
        for (uint32_t f : mode)
            used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), " %u", f);
        std::printf("%s\n", line);
        std::fflush(stdout);
    });
    std::printf("vrt4700-sim: %d unit(s) at %s\n", units.Units(), options.dir.c_str());
    std::fflush(stdout);

    const int stopFd = eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("vrt4700-sim: eventfd");
        return 1;
    }
    std::thread reader(ReadCommands, &shared, stopFd);
    std::thread schedule;
    if (options.faults.everySeconds > 0)
        schedule = std::thread(RunSchedule, &shared, options.faults);

    int received = 0;
    sigwait(&signals, &received);
    {
        std::lock_guard lock(shared.mu);
        shared.units.reset(); // removes the entries
    }
    shared.stopCv.notify_all();
    const std::uint64_t one = 1;
    if (write(stopFd, &one, sizeof one) != sizeof one)
        std::perror("vrt4700-sim: eventfd");
    reader.join();
    if (schedule.joinable())
        schedule.join();
    close(stopFd);
    return 0;
}
