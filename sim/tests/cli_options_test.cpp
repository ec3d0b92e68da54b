// The command line of vrt4700-sim.
#include "cli_options.h"

#include <gtest/gtest.h>

namespace vrt4700::sim {
namespace {

TEST(SignalOption, ReadsShapeAndNumbers) {
    struct Case {
        const char *text;
        Waveform shape;
        double hz, amp, offset, width;
    } cases[] = {
        {"sine:1000:100", Waveform::Sine, 1000, 100, 0, 100000},
        {"square:2.5e6:60:-10", Waveform::Square, 2.5e6, 60, -10, 100000},
        {"pulse:10000:500:0:2500", Waveform::Pulse, 10000, 500, 0, 2500},
        {"dc:0:300", Waveform::Dc, 0, 300, 0, 100000},
    };
    for (const Case &c : cases) {
        SignalSource s;
        std::string error;
        ASSERT_TRUE(ParseSignal(c.text, s, error)) << c.text << ": " << error;
        EXPECT_EQ(s.shape, c.shape) << c.text;
        EXPECT_EQ(s.frequencyHz, c.hz) << c.text;
        EXPECT_EQ(s.amplitudeMv, c.amp) << c.text;
        EXPECT_EQ(s.offsetMv, c.offset) << c.text;
        EXPECT_EQ(s.pulseWidthNs, c.width) << c.text;
    }
}

TEST(SignalOption, RefusesWhatItCannotRead) {
    for (const char *text : {"sine", "sine:1000", "saw:1000:100", "sine:1k:100", "sine:1000:100:0:1:2",
                             "sine:-5:100", "sine:1000:100:", "pulse:1000:1:0:-3"}) {
        SignalSource s;
        std::string error;
        EXPECT_FALSE(ParseSignal(text, s, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(CommandLine, ReadsEveryOption) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(
        ParseCommandLine({"--dir", "/x/y", "--units=3", "--memory", "100k", "--seed", "42", "--no-noise",
                          "--ch2", "triangle:50:20", "--ext=dc:0:-200", "--auto-timeout", "5"},
                         o, error))
        << error;
    EXPECT_EQ(o.dir, "/x/y");
    EXPECT_EQ(o.units, 3);
    EXPECT_EQ(o.unit.memoryType, 0);
    EXPECT_EQ(o.unit.seed, 42u);
    EXPECT_FALSE(o.unit.noise);
    EXPECT_EQ(o.unit.ch2.shape, Waveform::Triangle);
    EXPECT_EQ(o.unit.ext.amplitudeMv, -200);
    EXPECT_EQ(o.unit.autoTimeoutMs, 5u);
    EXPECT_EQ(o.unit.ch1.shape, Waveform::Sine); // untouched default
}

TEST(CommandLine, RefusesBadOptions) {
    const std::vector<std::vector<std::string>> bad = {
        {"--units", "0"}, {"--units", "17"}, {"--memory", "10k"}, {"--seed", "-1"},
        {"--dir"},        {"--frobnicate"},  {"--ch1", "sine"},   {"extra"},
    };
    for (const auto &args : bad) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace vrt4700::sim
