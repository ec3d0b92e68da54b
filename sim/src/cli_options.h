// Command line of vrt4700-sim.
#pragma once

#include "fault_commands.h"
#include "vrt4700sim.h"

#include <string>
#include <vector>

namespace vrt4700::sim {

struct CliOptions {
    std::string dir; // empty: the driver interface directory of this user
    int units = 1;
    UnitOptions unit;
    FaultSchedule faults; // --fault-every
    bool help = false;
};

// SIGNAL = shape:frequencyHz:amplitudeMv[:offsetMv[:pulseWidthNs]],
// shape one of sine, square, triangle, pulse, noise, dc.
bool ParseSignal(const std::string &text, SignalSource &out, std::string &error);

// Arguments without the program name. False with a message on a bad option.
bool ParseCommandLine(const std::vector<std::string> &args, CliOptions &out, std::string &error);

std::string UsageText();

} // namespace vrt4700::sim
