/*
 * Injects faults into the simulated units in two ways: by typed command lines and by a repeating
 * schedule. A line goes through ParseFaultCommand into a FaultCommand, and ApplyFaultCommand
 * carries that out on SimulatedUnits and returns the text to print. ParseFaultSchedule fills the
 * FaultSchedule that FaultScheduler::Poll works through, given the current time by its caller.
 * Both ways share one table of kind names. Nothing here takes a lock; the program calls
 * ApplyFaultCommand and Poll while holding the mutex that guards the units.
 */
#include "fault_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace vrt4700::sim {
namespace {

// The one place that ties names to kinds: parsing, printing, error messages and the help all read
// it. A Fault value without a row cannot be typed and prints as "none".
constexpr std::pair<const char *, Fault> kKinds[] = {
    {"noreply", Fault::NoReply},
    {"wrongtag", Fault::WrongTag},
    {"wrongsignature", Fault::WrongSignature},
    {"errorstatus", Fault::ErrorStatus},
    {"dropconnection", Fault::DropConnection},
    {"refuseopen", Fault::RefuseOpen},
    {"latereply", Fault::LateReply},
};

// Decimal, or hexadecimal after "0x".
bool ToNumber(const std::string &text, uint64_t max, uint64_t &out) {
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    // A bare "0x" is too short to count as hexadecimal; it is then read as decimal and fails at
    // the 'x'. A leading zero does not mean octal: "010" is 10.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    // The digit test refuses decimal texts with leading blanks, which strtoull would skip.
    if (errno != 0 || *end != '\0' || v > max ||
        (!hex && text.find_first_not_of("0123456789") != std::string::npos))
        return false;
    out = v;
    return true;
}

// Pads to two digits, so unit 3 is "unit03". The buffer holds "unit", the 11 characters of the
// longest 32-bit int and the terminator.
std::string UnitName(int unit) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "unit%02d", unit);
    return buf;
}

std::string KindList() {
    std::string list;
    for (const auto &[name, kind] : kKinds)
        list += std::string(list.empty() ? "" : ", ") + name;
    return list;
}

// Describes a plan for the "ok:" line, naming a setting where it matters to the kind. "fault
// errorstatus command 0x1B skip 2 status 5 sticky" reads back as "errorstatus on command 0x1B
// after 2 answered, error status 5, until cleared".
std::string PlanText(const FaultPlan &p) {
    std::string text = FaultKindName(p.fault);
    if (p.anyCommand) {
        text += " on any command";
    } else {
        char buf[32];
        std::snprintf(buf, sizeof(buf), " on command 0x%02X", p.command);
        text += buf;
    }
    if (p.skip > 0)
        text += " after " + std::to_string(p.skip) + " answered";
    if (p.fault == Fault::ErrorStatus)
        text += ", error status " + std::to_string(p.errorStatus);
    if (p.fault == Fault::LateReply)
        text += ", answer stops after " + std::to_string(p.lateFromByte) + " bytes";
    if (p.whileStopped)
        text += ", only while stopped";
    if (p.fault != Fault::RefuseOpen)
        text += p.once ? ", once" : ", until cleared";
    return text;
}

} // namespace

const char *FaultKindName(Fault fault) {
    for (const auto &[name, kind] : kKinds)
        if (kind == fault)
            return name;
    return "none";
}

// Matches the exact lower-case name. "none" is not in the table, so it fails like an unknown word,
// and out is then unchanged.
bool ParseFaultKind(const std::string &name, Fault &out) {
    for (const auto &[n, kind] : kKinds) {
        if (name == n) {
            out = kind;
            return true;
        }
    }
    return false;
}

// Reads the verb first, because it decides which option words are allowed, then the options in any
// order; a repeated option overrides the earlier one. The command is built in c and copied to out
// on success, so a bad line leaves out alone.
bool ParseFaultCommand(const std::string &line, int units, FaultCommand &out, std::string &error) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    FaultCommand c;
    // Extraction with >> never yields an empty word, so words[0][0] exists. The default command
    // has kind None, for which ApplyFaultCommand prints nothing.
    if (words.empty() || words[0][0] == '#') {
        out = c;
        return true;
    }
    const std::string &verb = words[0];
    std::size_t i = 1;
    if (verb == "fault") {
        c.kind = FaultCommandKind::Fault;
        if (words.size() < 2) {
            error = "fault needs a kind: " + KindList();
            return false;
        }
        if (!ParseFaultKind(words[1], c.plan.fault)) {
            error = "unknown fault \"" + words[1] + "\"; kinds: " + KindList();
            return false;
        }
        i = 2;
    } else if (verb == "clear") {
        c.kind = FaultCommandKind::Clear;
    } else if (verb == "release") {
        c.kind = FaultCommandKind::Release;
    } else if (verb == "stats") {
        c.kind = FaultCommandKind::Stats;
        // Set before the options are read, so that "unit 2" can narrow it to one unit again.
        c.allUnits = true;
    } else if (verb == "help") {
        c.kind = FaultCommandKind::Help;
    } else {
        error = "unknown command \"" + verb + "\" (help lists the commands)";
        return false;
    }
    const bool isFault = c.kind == FaultCommandKind::Fault;
    for (; i < words.size(); ++i) {
        const std::string &word = words[i];
        const bool flag = word == "sticky" || word == "stopped";
        // "unit" is accepted after every verb but help, which the test below refuses; the other
        // value words belong to fault alone.
        const bool takesValue =
            word == "unit" ||
            (isFault && (word == "command" || word == "skip" || word == "status" || word == "from"));
        if (c.kind == FaultCommandKind::Help || (!takesValue && !(isFault && flag))) {
            error = verb + ": unexpected \"" + word + "\"";
            return false;
        }
        // The test above let flags through for fault only. One assignment serves both words:
        // "sticky" stores false in once, "stopped" stores true in whileStopped.
        if (flag) {
            (word == "sticky" ? c.plan.once : c.plan.whileStopped) = word != "sticky";
            continue;
        }
        if (i + 1 >= words.size()) {
            error = verb + ": " + word + " needs a value";
            return false;
        }
        const std::string &value = words[++i];
        uint64_t n = 0;
        if (word == "unit") {
            if (value == "all") {
                c.allUnits = true;
            } else if (ToNumber(value, 99, n) && static_cast<int>(n) < units) {
                // Undoes an earlier "unit all" or the default of stats. The limit of 99 is checked
                // first, so the cast to int is in range; with 4 units, 3 passes and 4 is refused.
                c.allUnits = false;
                c.unit = static_cast<int>(n);
            } else {
                error =
                    verb + ": no unit \"" + value + "\" (units 0.." + std::to_string(units - 1) + ", or all)";
                return false;
            }
        } else if (word == "command") {
            if (!ToNumber(value, 0xFF, n)) {
                error = "fault: command must be a byte such as 0x1B, not \"" + value + "\"";
                return false;
            }
            c.plan.anyCommand = false;
            c.plan.command = static_cast<uint8_t>(n);
        } else if (word == "skip" || word == "from") {
            if (!ToNumber(value, 0xFFFFFFFFu, n)) {
                error = "fault: " + word + " must be a whole number, not \"" + value + "\"";
                return false;
            }
            (word == "skip" ? c.plan.skip : c.plan.lateFromByte) = static_cast<uint32_t>(n);
        } else {
            // Only "status" is left at this point. A new value word added to takesValue needs its
            // own branch before this one, or it would be read as a status.
            if (!ToNumber(value, 0xFF, n) || n == 0) {
                error = "fault: status must be 1..255, not \"" + value + "\"";
                return false;
            }
            c.plan.errorStatus = static_cast<uint8_t>(n);
        }
    }
    out = c;
    return true;
}

// The counters come from one call and the three flags from later ones, so the flags need not
// describe the same moment as the counts.
std::string StatsLine(SimulatedUnits &units, int unit) {
    const UnitCounters k = units.Counters(unit);
    std::string line = "stats " + UnitName(unit) + ":";
    const std::pair<const char *, uint64_t> values[] = {
        {"commands", k.commands}, {"status", k.statusCommands}, {"reads", k.readCommands},
        {"modes", k.modeSelects}, {"starts", k.starts},         {"stops", k.stops},
        {"records", k.records},
    };
    for (const auto &[name, v] : values)
        line += std::string(" ") + name + "=" + std::to_string(v);
    line += std::string(" sampling=") + (units.Sampling(unit) ? "yes" : "no");
    line += std::string(" held=") + (units.PipesHeld(unit) ? "yes" : "no");
    line += std::string(" heldback=") + (units.ReplyHeldBack(unit) ? "yes" : "no");
    return line + "\n";
}

// Does not check command.unit; that is done by ParseFaultCommand, which must have been given the
// unit count of these same units.
std::string ApplyFaultCommand(SimulatedUnits &units, const FaultCommand &command) {
    if (command.kind == FaultCommandKind::None)
        return {};
    if (command.kind == FaultCommandKind::Help)
        return FaultCommandHelp();
    std::vector<int> targets;
    if (command.allUnits) {
        for (int u = 0; u < units.Units(); ++u)
            targets.push_back(u);
    } else {
        targets.push_back(command.unit);
    }
    std::string names;
    for (int u : targets) {
        if (!names.empty())
            names += ',';
        names += UnitName(u);
    }
    switch (command.kind) {
    case FaultCommandKind::Fault:
        for (int u : targets)
            units.InjectFault(u, command.plan);
        return "ok: " + names + ": fault " + PlanText(command.plan) + "\n";
    case FaultCommandKind::Clear:
        for (int u : targets)
            units.ClearFault(u);
        return "ok: " + names + ": fault cleared\n";
    case FaultCommandKind::Release: {
        // Only an answer already held back is let go: a release given ahead would carry
        // over to whatever latereply fault comes next and make it a plain answer.
        std::string line = "ok:";
        for (int u : targets) {
            const bool held = units.ReplyHeldBack(u);
            if (held)
                units.SendLateReply(u);
            line += ' ';
            line += UnitName(u);
            line += held ? ": held answer sent;" : ": no answer held back;";
        }
        // Replaces the last ';' with the line end. For two units this gives "ok: unit00: held
        // answer sent; unit01: no answer held back".
        line.back() = '\n';
        return line;
    }
    case FaultCommandKind::Stats: {
        std::string lines;
        for (int u : targets)
            lines += StatsLine(units, u);
        return lines;
    }
    // None and Help have returned above, so no named kind gets here.
    default:
        return {};
    }
}

// The kinds come from the table, but the defaults (status 3, from 0, unit 0) are plain text and
// have to follow FaultPlan and FaultCommand by hand.
std::string FaultCommandHelp() {
    return "commands (one per line on standard input):\n"
           "  fault KIND [unit N|all] [command CODE] [skip K] [sticky] [status S] [from BYTES] [stopped]\n"
           "      KIND: " +
           KindList() +
           "\n"
           "      hits the first command (with code CODE, e.g. 0x1B) after K answered ones, once\n"
           "      unless sticky; status: error status of errorstatus (default 3); from: bytes of\n"
           "      the answer latereply sends before it holds back (default 0); stopped: only\n"
           "      commands that arrive while the unit is not sampling count\n"
           "  clear [unit N|all]    drop the planned fault (an answer already held stays held)\n"
           "  release [unit N|all]  send the answer latereply holds back (none held: nothing)\n"
           "  stats [unit N|all]    counters of the units\n"
           "  help                  this text\n"
           "without unit, fault, clear and release act on unit 0, stats on all units\n";
}

// "30:noreply,latereply" becomes everySeconds 30 and two kinds. Repeats are kept, so naming a kind
// twice gives it two turns in each cycle.
bool ParseFaultSchedule(const std::string &text, FaultSchedule &out, std::string &error) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        error = "--fault-every \"" + text + "\": expected SECONDS:KIND[,KIND...]";
        return false;
    }
    FaultSchedule s;
    const std::string seconds = text.substr(0, colon);
    char *end = nullptr;
    errno = 0;
    s.everySeconds = std::strtod(seconds.c_str(), &end);
    // The empty test is needed because strtod reads nothing from "" and still ends at the
    // terminator. A NaN would pass both range comparisons, so isfinite has to refuse it.
    if (seconds.empty() || errno != 0 || *end != '\0' || !std::isfinite(s.everySeconds) ||
        s.everySeconds < 0.1 || s.everySeconds > 86400) {
        error = "--fault-every: SECONDS must be 0.1..86400, not \"" + seconds + "\"";
        return false;
    }
    std::string rest = text.substr(colon + 1);
    for (std::string::size_type start = 0;;) {
        const auto comma = rest.find(',', start);
        const std::string name = rest.substr(start, comma - start);
        Fault kind = Fault::None;
        // An empty name fails here as well, which covers "30:" and a trailing comma. A schedule
        // that parses therefore has at least one kind. Blanks after a comma are not trimmed and
        // make the name unknown.
        if (!ParseFaultKind(name, kind)) {
            error = "--fault-every: unknown fault \"" + name + "\"; kinds: " + KindList();
            return false;
        }
        s.kinds.push_back(kind);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    out = s;
    return true;
}

// nextAt_ reads the member schedule_, since the parameter has been moved from; this relies on
// schedule_ being declared before nextAt_. The first round comes after one full period, not at
// time 0.
FaultScheduler::FaultScheduler(FaultSchedule schedule, double holdSeconds)
    : schedule_(std::move(schedule)), holdSeconds_(holdSeconds), nextAt_(schedule_.everySeconds) {}

std::string FaultScheduler::Poll(SimulatedUnits &units, double now) {
    // Besides ending an unused schedule early, this keeps the modulo by kinds.size() below from
    // dividing by zero.
    if (schedule_.everySeconds <= 0 || schedule_.kinds.empty())
        return {};
    states_.resize(static_cast<std::size_t>(units.Units()));
    std::string lines;
    // Decided once, before the loop, so that all units take part in the same round.
    const bool due = now >= nextAt_;
    for (int u = 0; u < units.Units(); ++u) {
        UnitState &s = states_[static_cast<std::size_t>(u)];
        const std::string prefix = "fault-every: " + UnitName(u) + ": ";
        const bool heldBack = units.ReplyHeldBack(u);
        // Keeps the time of the first poll that found the answer held, and goes back to -1 when
        // none is held. Once the hold has ended the value is frozen until the next round resets
        // it.
        if (!s.finished)
            s.heldSince = heldBack ? (s.heldSince < 0 ? now : s.heldSince) : -1;
        // refuseopen is timed from its injection, a held answer from when it was first seen held.
        // With a hold of 12 s, an injection at 30 and an answer seen held at 31, the answer goes
        // out at the first poll from 43 on.
        const bool holdOver = (s.active == Fault::RefuseOpen && now - s.injectedAt >= holdSeconds_) ||
                              (s.heldSince >= 0 && now - s.heldSince >= holdSeconds_);
        // Ends the hold when its time is up or when the next round is due, whichever is sooner. It
        // must come before the new fault is injected, so that the release reaches the old answer
        // and not a coming latereply. Before the first round active is None, and an answer held by
        // a typed command is left alone.
        if (!s.finished && s.active != Fault::None && (due || holdOver)) {
            s.finished = true;
            if (heldBack) {
                units.SendLateReply(u);
                lines += prefix + "held answer sent\n";
            }
            if (s.active == Fault::RefuseOpen) {
                units.ClearFault(u);
                lines += prefix + "connections taken again\n";
            }
        }
        if (due) {
            // next_ moves on after the loop, so every unit gets the same kind. With two kinds the
            // rounds give the first, the second, the first and so on.
            const Fault kind = schedule_.kinds[next_ % schedule_.kinds.size()];
            FaultPlan plan;
            plan.fault = kind;
            units.ClearFault(u); // a fault of the last round that nothing hit
            units.InjectFault(u, plan);
            s = UnitState{kind, now, -1, false};
            lines += prefix + FaultKindName(kind) + " (records so far " +
                     std::to_string(units.Counters(u).records) + ")\n";
        }
    }
    if (due) {
        ++next_;
        // Adds to the planned time, not to now, so that late polls do not build up a drift: a
        // period of 30 polled at 30.1 is next due at 60.
        nextAt_ += schedule_.everySeconds;
        // After a gap longer than a period the missed rounds are dropped instead of being run one
        // after another. If the round planned for 30 is polled at 95, then 60 has passed too, and
        // the next is due at 125.
        if (nextAt_ <= now)
            nextAt_ = now + schedule_.everySeconds;
    }
    return lines;
}

} // namespace vrt4700::sim
