// Faults of vrt4700-sim given at run time: the command lines read from standard input
// and the --fault-every schedule.
//
// Command lines (one per line, words separated by blanks; empty lines and lines that
// start with '#' are ignored):
//   fault KIND [unit N|all] [command CODE] [skip K] [sticky] [status S] [from BYTES] [stopped]
//   clear [unit N|all]     the planned fault is dropped; an answer already held stays held
//   release [unit N|all]   the answer that a latereply fault holds back goes out
//   stats [unit N|all]     one line of counters per unit
//   help
// KIND is one of noreply, wrongtag, wrongsignature, errorstatus, dropconnection,
// refuseopen, latereply. Without "unit", fault, clear and release act on unit 0 and
// stats on every unit.
#pragma once

#include "vrt4700sim.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vrt4700::sim {

// The lower-case name of a fault kind, and back. None has no name.
const char *FaultKindName(Fault fault);
bool ParseFaultKind(const std::string &name, Fault &out);

enum class FaultCommandKind { None, Fault, Clear, Release, Stats, Help };

struct FaultCommand {
    FaultCommandKind kind = FaultCommandKind::None; // None: a blank or comment line
    bool allUnits = false;
    int unit = 0;
    FaultPlan plan; // Fault only
};

// One line of standard input, for a simulator serving `units` units. False with a message
// when the line cannot be read.
bool ParseFaultCommand(const std::string &line, int units, FaultCommand &out, std::string &error);

// Carries out a parsed command and returns what to print on standard output: one line,
// or for stats and help one line per unit or help line.
std::string ApplyFaultCommand(SimulatedUnits &units, const FaultCommand &command);

std::string FaultCommandHelp();

// One line of counters: "stats unitNN: commands=... records=... held=yes heldback=no ...".
std::string StatsLine(SimulatedUnits &units, int unit);

// --fault-every SECONDS:KIND[,KIND...]
struct FaultSchedule {
    double everySeconds = 0; // 0: no schedule
    std::vector<Fault> kinds;
};
bool ParseFaultSchedule(const std::string &text, FaultSchedule &out, std::string &error);

// Runs a schedule. Every `everySeconds` it drops whatever the previous round left on each
// unit (a held-back answer goes out, a planned or refusing fault is cleared) and gives
// every unit a one-time fault of the next kind, on any command. A fault that holds the
// unit back ends on its own after `holdSeconds`, which is longer than the host's 10 s
// transfer limit, so the host sees its time-out first:
// - latereply: the rest of the held answer goes out `holdSeconds` after the unit started
//   holding it back (the host counts it as owed and drops it before its next command);
// - refuseopen: new connections are taken again `holdSeconds` after the fault began.
// noreply needs nothing: the unit keeps reading, so the host's next command is answered.
// A host that lets go of the pipes and opens the unit again is served afresh at any time.
class FaultScheduler {
public:
    explicit FaultScheduler(FaultSchedule schedule, double holdSeconds = 12.0);

    // Does what is due at `nowSeconds` (counted from the simulator's start; calls come
    // with non-decreasing times) and returns the lines to print for it.
    std::string Poll(SimulatedUnits &units, double nowSeconds);

private:
    struct UnitState {
        Fault active = Fault::None;
        double injectedAt = 0;
        double heldSince = -1;
        bool finished = false; // the hold of this round is over
    };

    FaultSchedule schedule_;
    double holdSeconds_;
    double nextAt_;
    std::size_t next_ = 0;
    std::vector<UnitState> states_;
};

} // namespace vrt4700::sim
