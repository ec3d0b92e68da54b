/*
 * Turns the program arguments into one CliOptions and holds the help text that describes them.
 * ParseCommandLine walks the arguments once, brings "--name value" and "--name=value" to the same
 * name and value, then checks the value itself or through ParseSignal or ParseFaultSchedule.
 * Results are built in a local object and copied to the caller's after the last check, so a failed
 * parse leaves the output as it was and puts a message in error. UsageText is a separate literal:
 * a change to a range or a default has to be made there too.
 */
#include "cli_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vrt4700::sim {
namespace {

bool ToDouble(const std::string &text, double &out) {
    // For an empty text strtod stops at the terminator at once, which would look like a complete
    // read of 0.
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtod leaves errno alone on success, so an old value would look like a range error here.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text has to be used up, so "12mV" fails. errno catches overflow such as 1e999, and
    // isfinite catches "inf" and "nan", which strtod reads without an error.
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool ToUnsigned(const std::string &text, uint64_t max, uint64_t &out) {
    // strtoull accepts a minus sign and negates in unsigned arithmetic: "-1" would come back as
    // the largest 64-bit number and pass as a seed. A text that starts with a sign is therefore
    // refused before the call.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    out = v;
    return true;
}

// Keeps empty parts, so the caller can tell a missing field from an empty one: "a::b" gives "a",
// "" and "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string &text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        // For the last part at is npos, and at - start is then a huge count that substr cuts to
        // the end of the text. After a trailing separator start equals the length, which substr
        // still allows and answers with an empty part.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

} // namespace

bool ParseSignal(const std::string &text, SignalSource &out, std::string &error) {
    const std::vector<std::string> parts = Split(text, ':');
    // Shape, frequency and amplitude are required for all shapes, dc included: "dc:0:250" is the
    // shortest form of a 250 mV level.
    if (parts.size() < 3 || parts.size() > 5) {
        error = "signal \"" + text + "\": expected shape:frequencyHz:amplitudeMv[:offsetMv[:pulseWidthNs]]";
        return false;
    }
    static const std::pair<const char *, Waveform> shapes[] = {
        {"sine", Waveform::Sine},   {"square", Waveform::Square}, {"triangle", Waveform::Triangle},
        {"pulse", Waveform::Pulse}, {"noise", Waveform::Noise},   {"dc", Waveform::Dc},
    };
    SignalSource s;
    bool known = false;
    for (const auto &[name, shape] : shapes) {
        if (parts[0] == name) {
            s.shape = shape;
            known = true;
        }
    }
    if (!known) {
        error = "signal \"" + text + "\": unknown shape \"" + parts[0] + "\"";
        return false;
    }
    // Slot i - 1 takes part i, in the order of names below. Omitted fields keep what stands here:
    // offset 0 and the default pulse width of SignalSource. "pulse:1000:500" thus ends as 1000,
    // 500, 0 and that default.
    double values[4] = {0, 0, 0, s.pulseWidthNs};
    static const char *const names[] = {"frequency", "amplitude", "offset", "pulse width"};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (!ToDouble(parts[i], values[i - 1])) {
            error = "signal \"" + text + "\": bad " + names[i - 1] + " \"" + parts[i] + "\"";
            return false;
        }
    }
    // Amplitude and offset may be negative; frequency and pulse width may not.
    if (values[0] < 0 || values[3] < 0) {
        error = "signal \"" + text + "\": frequency and pulse width must not be negative";
        return false;
    }
    s.frequencyHz = values[0];
    s.amplitudeMv = values[1];
    s.offsetMv = values[2];
    s.pulseWidthNs = values[3];
    out = s;
    return true;
}

bool ParseCommandLine(const std::vector<std::string> &args, CliOptions &out, std::string &error) {
    CliOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // Splits at the first '=', so a value may itself contain one: "--dir=/tmp/a=b" gives
        // "/tmp/a=b". Arguments that do not begin with "--" stay whole.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "--help" || name == "-h") {
            // Parsing goes on after --help, so a bad option later in the line still makes the call
            // fail.
            o.help = true;
            continue;
        }
        if (name == "--no-noise") {
            o.unit.noise = false;
            continue;
        }
        // Each name here needs its own branch in the chain below. The last branch takes whatever
        // is left as a signal, so a name added to this list alone would set the EXT input.
        static const char *const withValue[] = {"--dir", "--units", "--memory",       "--seed",       "--ch1",
                                                "--ch2", "--ext",   "--auto-timeout", "--fault-every"};
        bool known = false;
        for (const char *n : withValue)
            known = known || name == n;
        if (!known) {
            error = "unknown option \"" + args[i] + "\"";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, and the step of i keeps the loop
            // from reading it again as an option.
            value = args[++i];
        }
        uint64_t number = 0;
        if (name == "--dir") {
            // An empty dir in CliOptions means the default directory, so an empty value given on
            // purpose is refused instead of silently choosing that.
            if (value.empty()) {
                error = "--dir needs a folder";
                return false;
            }
            o.dir = value;
        } else if (name == "--units") {
            // ToUnsigned checks the upper limit alone, so 0 has to be caught here.
            if (!ToUnsigned(value, 16, number) || number < 1) {
                error = "--units must be 1..16, not \"" + value + "\"";
                return false;
            }
            o.units = static_cast<int>(number);
        } else if (name == "--memory") {
            if (value == "100k" || value == "100K") {
                o.unit.memoryType = 0;
            } else if (value == "1m" || value == "1M") {
                o.unit.memoryType = 1;
            } else {
                error = "--memory must be 100k or 1m, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--seed") {
            if (!ToUnsigned(value, std::numeric_limits<uint64_t>::max(), number)) {
                error = "--seed must be a whole number, not \"" + value + "\"";
                return false;
            }
            o.unit.seed = number;
        } else if (name == "--auto-timeout") {
            // The limit is one hour in milliseconds and fits the 32-bit field, so the cast below
            // loses nothing.
            if (!ToUnsigned(value, 3600000, number)) {
                error = "--auto-timeout must be 0..3600000 ms, not \"" + value + "\"";
                return false;
            }
            o.unit.autoTimeoutMs = static_cast<uint32_t>(number);
        } else if (name == "--fault-every") {
            if (!ParseFaultSchedule(value, o.faults, error))
                return false;
        } else {
            // ParseSignal replaces the whole source. If an option is repeated the last one counts,
            // and fields it omits return to their defaults instead of keeping those of the earlier
            // one.
            SignalSource &target = name == "--ch1" ? o.unit.ch1 : name == "--ch2" ? o.unit.ch2 : o.unit.ext;
            if (!ParseSignal(value, target, error))
                return false;
        }
    }
    out = o;
    return true;
}

// The ranges and defaults are typed in by hand, and the 12 s repeats the default holdSeconds of
// FaultScheduler. The command help is appended because the --fault-every text refers to the KIND
// list "below".
std::string UsageText() {
    return "usage: vrt4700-sim [--dir DIR] [--units N] [--memory 100k|1m] [--seed N] [--no-noise]\n"
           "                   [--ch1 SIGNAL] [--ch2 SIGNAL] [--ext SIGNAL] [--auto-timeout MS]\n"
           "                   [--fault-every SECONDS:KIND[,KIND...]]\n"
           "\n"
           "Serves N simulated VR-T4700 units (unit00, unit01, ...) in the driver interface\n"
           "directory DIR until interrupted, then removes them.\n"
           "\n"
           "  --dir DIR          default: $VRT4700_DEVICE_DIR, else $XDG_RUNTIME_DIR/vrt4700,\n"
           "                     else /tmp/vrt4700-<uid>\n"
           "  --units N          1..16 units (default 1)\n"
           "  --memory 100k|1m   record memory of the units (default 1m)\n"
           "  --seed N           noise seed (default 1)\n"
           "  --no-noise         no added noise on CH1 and CH2\n"
           "  --ch1, --ch2, --ext SIGNAL\n"
           "                     input signal: shape:frequencyHz:amplitudeMv[:offsetMv[:pulseWidthNs]]\n"
           "                     shape: sine, square, triangle (peak amplitude), pulse (0 V low,\n"
           "                     amplitude high for the pulse width), noise (amplitude = standard\n"
           "                     deviation), dc (level = amplitude); the offset adds to all.\n"
           "                     defaults: CH1 sine:1000:100, CH2 square:1000:60, EXT square:1000:1000\n"
           "  --auto-timeout MS  auto trigger mode: untriggered record after MS (default 100)\n"
           "  --fault-every SECONDS:KIND[,KIND...]\n"
           "                     every SECONDS, each unit gets a one-time fault of the next KIND\n"
           "                     in turn on its next command (KIND as for the fault command below);\n"
           "                     each round first undoes the last one. latereply lets the held\n"
           "                     answer go 12 s after it stopped and refuseopen takes connections\n"
           "                     again 12 s after it began (past the host's 10 s transfer limit),\n"
           "                     or at the next round if sooner; noreply leaves one command\n"
           "                     unanswered and answers the next. Each round prints a line.\n"
           "  --help             this text\n"
           "\n"
           "Standard input takes one command per line; each prints \"ok: ...\" (or its\n"
           "output) on standard output, a bad line an error on standard error. The end of\n"
           "standard input ends nothing. A host that closes its pipes and opens the unit\n"
           "again is always served afresh (nothing held carries over).\n" +
           FaultCommandHelp();
}

} // namespace vrt4700::sim
