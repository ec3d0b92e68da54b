// Faults given to vrt4700-sim at run time: the command lines of standard input, the
// --fault-every schedule, and what both do to a unit that a host talks to.
#include "cli_options.h"
#include "fault_commands.h"
#include "sim_client.h"
#include "vrt4700_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

namespace vrt4700::sim {
namespace {

using namespace vrt4700::proto;
using namespace vrt4700::sim::testing;

TEST(FaultKind, EveryKindHasALowerCaseNameThatReadsBack) {
    for (Fault f : {Fault::NoReply, Fault::WrongTag, Fault::WrongSignature, Fault::ErrorStatus,
                    Fault::DropConnection, Fault::RefuseOpen, Fault::LateReply}) {
        Fault back = Fault::None;
        ASSERT_TRUE(ParseFaultKind(FaultKindName(f), back)) << FaultKindName(f);
        EXPECT_EQ(back, f);
    }
    Fault f;
    EXPECT_FALSE(ParseFaultKind("none", f));
    EXPECT_FALSE(ParseFaultKind("NoReply", f));
}

TEST(FaultCommandLine, ReadsEveryForm) {
    struct Case {
        const char *line;
        FaultCommandKind kind;
        bool all;
        int unit;
        Fault fault;
        bool any;
        uint8_t command;
        uint32_t skip;
        bool once;
        uint8_t status;
        uint32_t from;
        bool stopped;
    } cases[] = {
        {"fault noreply", FaultCommandKind::Fault, false, 0, Fault::NoReply, true, 0, 0, true, 3, 0, false},
        {"  fault   wrongtag  unit 2 ", FaultCommandKind::Fault, false, 2, Fault::WrongTag, true, 0, 0, true,
         3, 0, false},
        {"fault errorstatus command 0x1B skip 4 sticky status 9", FaultCommandKind::Fault, false, 0,
         Fault::ErrorStatus, false, 0x1B, 4, false, 9, 0, false},
        {"fault latereply from 10 command 18 unit all stopped", FaultCommandKind::Fault, true, 0,
         Fault::LateReply, false, 18, 0, true, 3, 10, true},
        {"fault refuseopen", FaultCommandKind::Fault, false, 0, Fault::RefuseOpen, true, 0, 0, true, 3, 0,
         false},
        {"fault dropconnection unit 1", FaultCommandKind::Fault, false, 1, Fault::DropConnection, true, 0, 0,
         true, 3, 0, false},
        {"fault wrongsignature", FaultCommandKind::Fault, false, 0, Fault::WrongSignature, true, 0, 0, true,
         3, 0, false},
        {"clear", FaultCommandKind::Clear, false, 0, Fault::None, true, 0, 0, true, 3, 0, false},
        {"clear unit all", FaultCommandKind::Clear, true, 0, Fault::None, true, 0, 0, true, 3, 0, false},
        {"release unit 3", FaultCommandKind::Release, false, 3, Fault::None, true, 0, 0, true, 3, 0, false},
        {"stats", FaultCommandKind::Stats, true, 0, Fault::None, true, 0, 0, true, 3, 0, false},
        {"stats unit 1", FaultCommandKind::Stats, false, 1, Fault::None, true, 0, 0, true, 3, 0, false},
        {"help", FaultCommandKind::Help, false, 0, Fault::None, true, 0, 0, true, 3, 0, false},
        {"", FaultCommandKind::None, false, 0, Fault::None, true, 0, 0, true, 3, 0, false},
        {"   # fault noreply", FaultCommandKind::None, false, 0, Fault::None, true, 0, 0, true, 3, 0, false},
    };
    for (const Case &c : cases) {
        FaultCommand out;
        out.unit = 77; // must be overwritten
        std::string error;
        ASSERT_TRUE(ParseFaultCommand(c.line, 4, out, error)) << c.line << ": " << error;
        EXPECT_EQ(out.kind, c.kind) << c.line;
        EXPECT_EQ(out.allUnits, c.all) << c.line;
        EXPECT_EQ(out.unit, c.unit) << c.line;
        EXPECT_EQ(out.plan.fault, c.fault) << c.line;
        EXPECT_EQ(out.plan.anyCommand, c.any) << c.line;
        EXPECT_EQ(out.plan.command, c.command) << c.line;
        EXPECT_EQ(out.plan.skip, c.skip) << c.line;
        EXPECT_EQ(out.plan.once, c.once) << c.line;
        EXPECT_EQ(out.plan.errorStatus, c.status) << c.line;
        EXPECT_EQ(out.plan.lateFromByte, c.from) << c.line;
        EXPECT_EQ(out.plan.whileStopped, c.stopped) << c.line;
    }
}

TEST(FaultCommandLine, RefusesWhatItCannotRead) {
    for (const char *line :
         {"fault", "fault none", "fault NoReply", "fault noreply unit 4", "fault noreply unit",
          "fault noreply unit -1", "fault noreply unit x", "fault noreply command 0x100",
          "fault noreply command 1B", "fault noreply skip -2", "fault noreply skip 1.5",
          "fault errorstatus status 0", "fault noreply forever", "clear sticky", "release command 0x1B",
          "help me", "stats unit 9", "inject noreply", "FAULT noreply"}) {
        FaultCommand out;
        std::string error;
        EXPECT_FALSE(ParseFaultCommand(line, 4, out, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(FaultSchedule, ReadsSecondsAndKindsAndRefusesTheRest) {
    FaultSchedule s;
    std::string error;
    ASSERT_TRUE(ParseFaultSchedule("45:noreply,latereply,errorstatus", s, error)) << error;
    EXPECT_EQ(s.everySeconds, 45);
    EXPECT_EQ(s.kinds, (std::vector<Fault>{Fault::NoReply, Fault::LateReply, Fault::ErrorStatus}));
    ASSERT_TRUE(ParseFaultSchedule("0.5:refuseopen", s, error)) << error;
    EXPECT_EQ(s.everySeconds, 0.5);
    EXPECT_EQ(s.kinds, std::vector<Fault>{Fault::RefuseOpen});
    for (const char *text : {"", "30", "30:", ":noreply", "0:noreply", "-5:noreply", "x:noreply",
                             "30:noreply,", "30:bogus", "1e9:noreply"}) {
        FaultSchedule t;
        error.clear();
        EXPECT_FALSE(ParseFaultSchedule(text, t, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    CliOptions o;
    ASSERT_TRUE(ParseCommandLine({"--fault-every=20:wrongtag"}, o, error)) << error;
    EXPECT_EQ(o.faults.everySeconds, 20);
    EXPECT_FALSE(ParseCommandLine({"--fault-every", "20:nothing"}, o, error));
}

class RunTimeFaults : public ::testing::Test {
protected:
    void SetUp() override {
        units = std::make_unique<SimulatedUnits>(tmp.Sub("dev"), 1);
        ASSERT_TRUE(units->Ok()) << units->Error();
        ASSERT_TRUE(host.Open(units->InterfacePath(0)));
        ASSERT_TRUE(host.Status().received);
    }
    std::string Run(const std::string &line) {
        FaultCommand c;
        std::string error;
        EXPECT_TRUE(ParseFaultCommand(line, units->Units(), c, error)) << line << ": " << error;
        return ApplyFaultCommand(*units, c);
    }
    bool Refused() const {
        const int fd = ConnectUnix(units->InterfacePath(0) + "/" + kControlName);
        if (fd >= 0)
            ::close(fd);
        return fd < 0;
    }

    TempDir tmp;
    std::unique_ptr<SimulatedUnits> units;
    RawHost host;
};

TEST_F(RunTimeFaults, CommandLinesReachTheUnit) {
    EXPECT_EQ(Run("fault errorstatus status 7 skip 1").rfind("ok: unit00: fault errorstatus", 0), 0u);
    EXPECT_EQ(host.Status().error, 0); // skipped
    EXPECT_EQ(host.Status().error, 7);
    EXPECT_EQ(host.Status().error, 0); // once

    EXPECT_EQ(Run("release"), "ok: unit00: no answer held back\n");
    EXPECT_EQ(Run("fault latereply").rfind("ok:", 0), 0u); // not released ahead by the line above
    ASSERT_TRUE(host.SendWrapper(kCommandSignature, 0xFF000900, 0, 0, {CMD_STATUS, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(Eventually([&] { return units->ReplyHeldBack(0); }));
    EXPECT_NE(Run("stats").find("heldback=yes"), std::string::npos);
    EXPECT_EQ(Run("release"), "ok: unit00: held answer sent\n");
    const StatusReply late = host.ReadStatus();
    EXPECT_TRUE(late.received);
    EXPECT_EQ(late.tag, 0xFF000900u);

    Run("fault wrongtag sticky");
    for (int i = 0; i < 2; ++i) {
        const StatusReply wrong = host.Status();
        EXPECT_NE(wrong.tag, host.lastTag);
    }
    EXPECT_EQ(Run("clear"), "ok: unit00: fault cleared\n");
    const StatusReply right = host.Status();
    EXPECT_EQ(right.tag, host.lastTag);

    const std::string stats = Run("stats");
    EXPECT_EQ(stats.rfind("stats unit00: commands=", 0), 0u) << stats;
    EXPECT_NE(stats.find("held=yes"), std::string::npos) << stats;
    EXPECT_NE(Run("help").find("fault KIND"), std::string::npos);
}

TEST_F(RunTimeFaults, ScheduleRotatesKindsAndEndsHoldsOnItsOwn) {
    FaultSchedule schedule;
    schedule.everySeconds = 100;
    schedule.kinds = {Fault::LateReply, Fault::RefuseOpen, Fault::ErrorStatus};
    FaultScheduler scheduler(schedule, 12);
    EXPECT_EQ(scheduler.Poll(*units, 0), "");
    EXPECT_EQ(scheduler.Poll(*units, 99.9), "");

    // Round 1: latereply holds the answer back, and lets it go 12 s after it began to.
    EXPECT_EQ(scheduler.Poll(*units, 100), "fault-every: unit00: latereply (records so far 0)\n");
    ASSERT_TRUE(host.SendWrapper(kCommandSignature, 0xFF000A00, 0, 0, {CMD_STATUS, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(Eventually([&] { return units->ReplyHeldBack(0); }));
    EXPECT_EQ(scheduler.Poll(*units, 105), "");
    EXPECT_TRUE(units->ReplyHeldBack(0));
    EXPECT_EQ(scheduler.Poll(*units, 116.9), "");
    EXPECT_EQ(scheduler.Poll(*units, 117), "fault-every: unit00: held answer sent\n");
    const StatusReply late = host.ReadStatus();
    EXPECT_TRUE(late.received);
    EXPECT_EQ(late.tag, 0xFF000A00u);
    EXPECT_EQ(scheduler.Poll(*units, 150), "");
    EXPECT_TRUE(host.Status().received); // once

    // Round 2: a host that lets go meets a refusing unit until the hold is over.
    host.Close();
    ASSERT_TRUE(Eventually([&] { return !units->PipesHeld(0); }));
    EXPECT_EQ(scheduler.Poll(*units, 200), "fault-every: unit00: refuseopen (records so far 0)\n");
    EXPECT_TRUE(Refused());
    EXPECT_EQ(scheduler.Poll(*units, 211.9), "");
    EXPECT_TRUE(Refused());
    EXPECT_EQ(scheduler.Poll(*units, 212), "fault-every: unit00: connections taken again\n");
    ASSERT_TRUE(Eventually([&] { return host.Open(units->InterfacePath(0)); }));

    // Round 3 comes on time although the host was late, and the kinds go round again.
    EXPECT_EQ(scheduler.Poll(*units, 300), "fault-every: unit00: errorstatus (records so far 0)\n");
    EXPECT_EQ(host.Status().error, 3);
    EXPECT_EQ(host.Status().error, 0);
    EXPECT_EQ(scheduler.Poll(*units, 400), "fault-every: unit00: latereply (records so far 0)\n");
}

TEST_F(RunTimeFaults, NextRoundLetsGoOfWhatTheLastOneStillHolds) {
    FaultSchedule schedule;
    schedule.everySeconds = 5;
    schedule.kinds = {Fault::LateReply, Fault::NoReply};
    FaultScheduler scheduler(schedule, 12);
    scheduler.Poll(*units, 5);
    ASSERT_TRUE(host.SendWrapper(kCommandSignature, 0xFF000B00, 0, 0, {CMD_STATUS, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(Eventually([&] { return units->ReplyHeldBack(0); }));
    EXPECT_EQ(scheduler.Poll(*units, 6), "");
    EXPECT_EQ(scheduler.Poll(*units, 10), "fault-every: unit00: held answer sent\n"
                                          "fault-every: unit00: noreply (records so far 0)\n");
    EXPECT_EQ(host.ReadStatus().tag, 0xFF000B00u);
    // noreply: one command goes unanswered, and the one after it is answered.
    ASSERT_TRUE(host.SendWrapper(kCommandSignature, 0xFF000B01, 0, 0, {CMD_STATUS, 0, 0, 0, 0, 0}));
    const StatusReply next = host.Status();
    EXPECT_TRUE(next.received);
    EXPECT_EQ(next.tag, host.lastTag);
}

} // namespace
} // namespace vrt4700::sim
