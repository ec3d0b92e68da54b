// The driver interface and the unit protocol over the real sockets: the directory, the
// control socket, who may open the pipes, frames, faults, and the maintenance pages.
#include "sim_client.h"
#include "unit_model.h"
#include "vrt4700_protocol.h"
#include "vrt4700sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vrt4700::sim {
namespace {

using namespace vrt4700::proto;
using namespace vrt4700::sim::testing;

// Runs simulated units in a temporary directory and talks to them as a driver would, through the
// control socket and the two pipes of each unit. A test calls Make to start the units, usually
// OpenHost to take both pipes, then sends commands through RawHost and compares the replies with
// what the SimulatedUnits object reports from inside. Faults are planted through that object too,
// so a test controls both ends. The units react on their own time, so a state that follows a
// disconnect is mostly awaited with Eventually or PeerClosed.
class SimUnit : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros leave by a plain return; a failure here ends this
    // helper and is recorded, but does not itself end the calling test.
    void Make(int count = 1, UnitOptions options = {}) {
        ASSERT_FALSE(tmp.Path().empty());
        units = std::make_unique<SimulatedUnits>(tmp.Sub("dev"), count, options);
        ASSERT_TRUE(units->Ok()) << units->Error();
    }
    // The answered Status shows that the unit is already serving the pipes, so a test may check
    // PipesHeld or expect refused connections straight afterwards without polling.
    void OpenHost(RawHost &host, int unit = 0) {
        ASSERT_TRUE(host.Open(units->InterfacePath(unit)));
        ASSERT_TRUE(host.Status().received);
    }
    std::string Socket(const char *name, int unit = 0) const {
        return units->InterfacePath(unit) + "/" + name;
    }

    // Declared before units: members are destroyed in reverse order, so the units remove their
    // sockets while the directory still exists.
    TempDir tmp;
    std::unique_ptr<SimulatedUnits> units;
};

// Uses lstat so that a symbolic link would show as a link and not as its target. Returns 0 for a
// missing entry, which the tests use as proof of removal; an existing entry has nonzero type bits.
mode_t ModeOf(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Runs the units twice, once with the parent directory missing and once with it already there,
// because only a directory the units made themselves may be removed with them.
TEST_F(SimUnit, EntriesArePrivateAndGoAwayWithTheUnits) {
    Make(2);
    EXPECT_EQ(ModeOf(tmp.Sub("dev")) & 0777, 0700u);
    for (int u = 0; u < 2; ++u) {
        EXPECT_EQ(units->InterfacePath(u), tmp.Sub(u == 0 ? "dev/unit00" : "dev/unit01"));
        EXPECT_TRUE(S_ISDIR(ModeOf(units->InterfacePath(u))));
        EXPECT_EQ(ModeOf(units->InterfacePath(u)) & 0777, 0700u);
        for (const char *name : {kControlName, kReadPipeName, kWritePipeName}) {
            EXPECT_TRUE(S_ISSOCK(ModeOf(Socket(name, u)))) << name;
            EXPECT_EQ(ModeOf(Socket(name, u)) & 0777, 0600u) << name;
        }
    }
    units.reset();
    EXPECT_EQ(ModeOf(tmp.Sub("dev")), 0u); // created by the units, so removed with them

    // mkdir fails on an existing entry, so this also confirms that the first run left nothing
    // behind.
    ASSERT_EQ(::mkdir(tmp.Sub("dev").c_str(), 0700), 0);
    Make(1);
    units.reset();
    EXPECT_TRUE(S_ISDIR(ModeOf(tmp.Sub("dev")))); // there before: left in place
    EXPECT_EQ(ModeOf(tmp.Sub("dev/unit00")), 0u);
}

// Both objects want dev/unit00. The second must fail with an error text, and the host connects
// only after that failure, which would show if the failed start had removed or replaced the first
// one's sockets.
TEST_F(SimUnit, LeavesAnInterfaceThatAnotherProcessServesAlone) {
    Make();
    SimulatedUnits second(tmp.Sub("dev"), 1);
    EXPECT_FALSE(second.Ok());
    EXPECT_FALSE(second.Error().empty());
    RawHost host;
    OpenHost(host); // the first one's sockets are still in place
}

TEST_F(SimUnit, ControlAnswersOnlyTheVersionRequest) {
    UnitOptions o;
    // Four different bytes, so a reply in the wrong byte order cannot pass.
    o.driverVersion = 0x01020304;
    Make(1, o);
    const int a = ConnectUnix(Socket(kControlName));
    const int b = ConnectUnix(Socket(kControlName));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    uint8_t other[4];
    PutLe32(other, 0x222004);
    ASSERT_TRUE(SendAll(a, other, 4));
    uint8_t reply[4];
    // Silence is the expected answer, so this waits out the full 100 ms. The version request then
    // goes over the same connection: the unknown request must neither close it nor leave stray
    // bytes that would be read as the version.
    EXPECT_EQ(RecvFor(a, reply, 4, 100), 0u);
    EXPECT_EQ(DriverVersionOver(a), 0x01020304u);
    EXPECT_EQ(DriverVersionOver(b), 0x01020304u);
    ::close(a);
    ::close(b);
}

TEST_F(SimUnit, InquiryDescribesTheUnit) {
    UnitOptions o;
    o.memoryType = 0;
    o.firmwareVersion = 111;
    o.fpgaVersion = 222;
    o.equOffset = -7;
    o.equScale = 0x01020304;
    Make(1, o);
    RawHost host;
    OpenHost(host);
    std::vector<uint8_t> q;
    const StatusReply s = host.Inquiry(q);
    ASSERT_TRUE(s.received);
    EXPECT_TRUE(s.signatureOk);
    EXPECT_EQ(s.tag, host.lastTag);
    EXPECT_EQ(s.error, 0);
    ASSERT_EQ(q.size(), 56u);
    // Bytes 8 to 31 hold an 8-character and a 16-character field, padded with spaces and without a
    // terminating zero, hence the exact 24-character comparison.
    EXPECT_EQ(std::string(q.begin() + 8, q.begin() + 32), "Brenx   VR-T4700        ");
    EXPECT_EQ(q[32], 111);
    EXPECT_EQ(q[33], 222);
    EXPECT_EQ(q[34], 0);
    // The offset travels as two little-endian bytes at an odd position. GetLe16 yields 0xFFF9 for
    // −7, and the cast to int16_t brings the sign back.
    EXPECT_EQ(static_cast<int16_t>(GetLe16(q.data() + 35)), -7);
    EXPECT_EQ(GetLe32(q.data() + 37), 0x01020304u);
}

TEST_F(SimUnit, HostHoldingBothPipesClosesTheUnitUntilItLetsGo) {
    Make();
    // Has to be connected before the host takes the pipes, since new connections are refused from
    // then on while existing ones go on being answered.
    const int earlyControl = ConnectUnix(Socket(kControlName));
    ASSERT_GE(earlyControl, 0);
    RawHost host;
    OpenHost(host);
    EXPECT_TRUE(units->PipesHeld(0));
    ASSERT_EQ(host.Start().error, 0);
    EXPECT_TRUE(units->Sampling(0));

    for (const char *name : {kControlName, kReadPipeName, kWritePipeName}) {
        const int fd = ConnectUnix(Socket(name));
        EXPECT_LT(fd, 0) << name;
        // Either outcome means closed: ECONNREFUSED when the socket file is there but nobody
        // listens, ENOENT when the file itself is gone.
        EXPECT_TRUE(errno == ECONNREFUSED || errno == ENOENT) << name << " errno " << errno;
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(DriverVersionOver(earlyControl), UnitOptions{}.driverVersion);
    EXPECT_EQ(DriverVersionOver(host.Control()), UnitOptions{}.driverVersion);

    // Letting go of one pipe is enough to end the session: the unit must close the other, stop
    // sampling and listen again.
    host.ClosePipe1();
    EXPECT_TRUE(Eventually([&] { return !units->PipesHeld(0); }));
    EXPECT_TRUE(PeerClosed(host.Pipe0(), 2000)); // the other pipe goes too
    EXPECT_FALSE(units->Sampling(0));
    int fd = -1;
    // The lambda stores each attempt in fd, so the connection that finally succeeds is still at
    // hand to be closed below.
    EXPECT_TRUE(Eventually([&] { return (fd = ConnectUnix(Socket(kControlName))) >= 0; }));
    if (fd >= 0)
        ::close(fd);
    RawHost next;
    OpenHost(next);
    EXPECT_EQ(next.Status().status, 0); // nothing left of the last host's acquisition
    ::close(earlyControl);
}

// Checks an order of events: the unit must be listening again before it closes its end of the
// pipes. The connect after PeerClosed is therefore tried once, without Eventually, and twenty
// rounds give a wrong order more chances to show.
TEST_F(SimUnit, AHostThatLetsGoFindsTheUnitListeningOnceItsPipesClose) {
    Make();
    for (int round = 0; round < 20; ++round) {
        RawHost host;
        OpenHost(host);
        // A host lets go by ending its side of both pipes and waiting for the unit's.
        ASSERT_EQ(::shutdown(host.Pipe1(), SHUT_WR), 0);
        // Only the sending side is shut down, so the host can still read and see the unit close
        // its end.
        ASSERT_EQ(::shutdown(host.Pipe0(), SHUT_WR), 0);
        ASSERT_TRUE(PeerClosed(host.Pipe0(), 5000)) << "round " << round;
        const int fd = ConnectUnix(Socket(kControlName));
        EXPECT_GE(fd, 0) << "round " << round << ": errno " << errno;
        if (fd >= 0)
            ::close(fd);
        EXPECT_FALSE(units->PipesHeld(0)) << "round " << round;
    }
}

TEST_F(SimUnit, SecondConnectionToAHeldPipeIsRefused) {
    Make();
    const int first = ConnectUnix(Socket(kReadPipeName));
    ASSERT_GE(first, 0);
    const int second = ConnectUnix(Socket(kReadPipeName));
    // connect may succeed before the unit has looked at the connection, so refusal shows either as
    // a failed connect or as a connection that is closed soon after.
    if (second >= 0) {
        EXPECT_TRUE(PeerClosed(second, 2000));
        ::close(second);
    }
    // The intruder must not disturb the first holder. A single pipe does not count as holding the
    // unit either, so PipesHeld stays false.
    EXPECT_FALSE(PeerClosed(first, 100));
    EXPECT_FALSE(units->PipesHeld(0));
    ::close(first);
}

// Walks the units as a host searching for a free one would: the control socket of unit 0 refuses
// because its pipes are held, so the first connect that succeeds is on unit 1.
TEST_F(SimUnit, SearchInNameOrderReachesTheNextFreeUnit) {
    Make(3);
    RawHost first;
    OpenHost(first, 0);
    int reached = -1;
    for (int u = 0; u < 3 && reached < 0; ++u) {
        const int fd = ConnectUnix(Socket(kControlName, u));
        if (fd >= 0) {
            reached = u;
            ::close(fd);
        }
    }
    EXPECT_EQ(reached, 1);
    RawHost second;
    OpenHost(second, 1);
    EXPECT_TRUE(units->PipesHeld(1));
    EXPECT_FALSE(units->PipesHeld(2));
}

// The wrong tag and wrong signature rows spoil only the reply, so the start still takes effect;
// the error status row must keep the command from running.
TEST_F(SimUnit, FaultsCorruptTheAnswerAsPlanned) {
    struct Case {
        const char *what;
        Fault fault;
        bool tagOk, signatureOk;
        uint8_t error;
        bool starts;
    } cases[] = {
        {"wrong tag", Fault::WrongTag, false, true, 0, true},
        {"wrong signature", Fault::WrongSignature, true, false, 0, true},
        {"error status", Fault::ErrorStatus, true, true, 7, false}, // and no effect
    };
    Make();
    RawHost host;
    OpenHost(host);
    for (const Case &c : cases) {
        // The rows before may have left the unit sampling. Without this stop the last row could
        // not tell a refused start from an earlier one.
        ASSERT_EQ(host.Stop().error, 0);
        FaultPlan plan;
        plan.fault = c.fault;
        // Ties the fault to the start command, so the Status sent first must come back sound and
        // must not use the fault up.
        plan.anyCommand = false;
        plan.command = CMD_START_STOP;
        plan.errorStatus = 7;
        units->InjectFault(0, plan);
        EXPECT_EQ(host.Status().error, 0) << c.what << ": other commands are not hit";
        const StatusReply s = host.Start();
        ASSERT_TRUE(s.received) << c.what;
        EXPECT_EQ(s.tag == host.lastTag, c.tagOk) << c.what;
        EXPECT_EQ(s.signatureOk, c.signatureOk) << c.what;
        EXPECT_EQ(s.error, c.error) << c.what;
        EXPECT_EQ(units->Sampling(0), c.starts) << c.what;
        const StatusReply after = host.Status(); // once: the next answer is sound again
        EXPECT_TRUE(after.signatureOk && after.tag == host.lastTag && after.error == 0) << c.what;
    }
}

TEST_F(SimUnit, FaultSkipsAndRepeatsAsPlanned) {
    Make();
    RawHost host;
    OpenHost(host);
    FaultPlan plan;
    plan.fault = Fault::ErrorStatus;
    // Two answers pass, the third is hit, and the plan is then spent, which gives 0, 0, 3, 0. The
    // 3 is the error a plan carries when errorStatus is not set.
    plan.skip = 2;
    units->InjectFault(0, plan);
    std::vector<uint8_t> errors;
    for (int i = 0; i < 4; ++i)
        errors.push_back(host.Status().error);
    EXPECT_EQ(errors, (std::vector<uint8_t>{0, 0, 3, 0}));

    plan.skip = 0;
    // With once off, the fault repeats on each answer until ClearFault.
    plan.once = false;
    units->InjectFault(0, plan);
    EXPECT_EQ(host.Status().error, 3);
    EXPECT_EQ(host.Status().error, 3);
    units->ClearFault(0);
    EXPECT_EQ(host.Status().error, 0);
}

// The inquiry gets neither data nor status within 300 ms. If its answer were merely delayed, it
// would arrive ahead of the next Status and the tag comparison would catch it.
TEST_F(SimUnit, NoReplyLeavesTheCommandUnansweredForGood) {
    Make();
    RawHost host;
    OpenHost(host);
    FaultPlan plan;
    plan.fault = Fault::NoReply;
    units->InjectFault(0, plan);
    std::vector<uint8_t> q;
    EXPECT_FALSE(
        host.Command({CMD_INQUIRY, 0, 0, 0, 56, 0}, 56, true, {}, &q, 300).received); // nothing comes
    units->ClearFault(0);
    const StatusReply s = host.Status();
    ASSERT_TRUE(s.received);
    EXPECT_EQ(s.tag, host.lastTag); // the next answer belongs to the next command
    EXPECT_TRUE(units->PipesHeld(0));
}

// Splits a 32-byte answer at byte 10: 10 bytes arrive at once, and the other 22 and the status
// only after SendLateReply. A second command sent in between must be answered after the first,
// which the two tags prove.
TEST_F(SimUnit, LateReplyHoldsTheRestOfTheAnswerBackUntilItIsSent) {
    Make();
    RawHost host;
    OpenHost(host);
    std::vector<uint8_t> expected;
    ASSERT_EQ(host.VendorRead(PAGE_EEPROM, 0, expected).error, 0);
    FaultPlan plan;
    plan.fault = Fault::LateReply;
    // Set only after the undisturbed read above, which supplies the bytes to compare with.
    plan.anyCommand = false;
    plan.command = CMD_VENDOR_READ;
    plan.lateFromByte = 10;
    units->InjectFault(0, plan);
    // Sent by hand, because the test needs to act between the two parts of the answer. The 32 in
    // the block matches the length given in the wrapper.
    std::vector<uint8_t> block = {CMD_VENDOR_READ, 0, PAGE_EEPROM, 0, 0, 0, 0, 0, 32, 0};
    ASSERT_TRUE(host.SendWrapper(kCommandSignature, 0xFF000777, 32, kFlagDataIn, block));
    // Wait until the unit has reached the hold; only then is it certain that SendLateReply has
    // something to release.
    ASSERT_TRUE(Eventually([&] { return units->ReplyHeldBack(0); }));
    std::vector<uint8_t> data(32);
    ASSERT_EQ(RecvFor(host.Pipe0(), data.data(), 10, 5000), 10u); // what came in time
    // The next command waits behind the late answer.
    ASSERT_TRUE(host.SendWrapper(kCommandSignature, 0xFF000778, 0, 0, {CMD_STATUS, 0, 0, 0, 0, 0}));
    units->SendLateReply(0);
    ASSERT_EQ(RecvFor(host.Pipe0(), data.data() + 10, 22, 5000), 22u);
    EXPECT_EQ(data, expected);
    const StatusReply late = host.ReadStatus();
    EXPECT_TRUE(late.received && late.signatureOk && late.error == 0);
    EXPECT_EQ(late.tag, 0xFF000777u);
    const StatusReply next = host.ReadStatus();
    EXPECT_TRUE(next.received && next.signatureOk);
    EXPECT_EQ(next.tag, 0xFF000778u);
    EXPECT_FALSE(units->ReplyHeldBack(0));
    // Once: the answer after that comes whole again.
    std::vector<uint8_t> again;
    EXPECT_EQ(host.VendorRead(PAGE_EEPROM, 0, again).error, 0);
    EXPECT_EQ(again, expected);
}

// Here the unit ends the session itself: no status comes, the pipes close and sampling stops, just
// as when a host lets go, and a new host can then take over.
TEST_F(SimUnit, DropConnectionFreesThePipes) {
    Make();
    RawHost host;
    OpenHost(host);
    ASSERT_EQ(host.Start().error, 0);
    FaultPlan plan;
    plan.fault = Fault::DropConnection;
    units->InjectFault(0, plan);
    EXPECT_FALSE(host.Status().received);
    EXPECT_TRUE(PeerClosed(host.Pipe0(), 2000));
    EXPECT_TRUE(Eventually([&] { return !units->PipesHeld(0); }));
    EXPECT_FALSE(units->Sampling(0));
    host.Close();
    RawHost again;
    EXPECT_TRUE(Eventually([&] { return again.Open(units->InterfacePath(0)); }));
    EXPECT_TRUE(again.Status().received);
}

// Applies to new connections only: the control connection made beforehand keeps answering. The
// fault outlasts the three refused attempts and ends with ClearFault.
TEST_F(SimUnit, RefuseOpenRefusesEveryNewConnectionUntilCleared) {
    Make();
    const int kept = ConnectUnix(Socket(kControlName));
    ASSERT_GE(kept, 0);
    FaultPlan plan;
    plan.fault = Fault::RefuseOpen;
    units->InjectFault(0, plan);
    for (const char *name : {kControlName, kReadPipeName, kWritePipeName}) {
        const int fd = ConnectUnix(Socket(name));
        EXPECT_LT(fd, 0) << name;
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(DriverVersionOver(kept), UnitOptions{}.driverVersion);
    units->ClearFault(0);
    RawHost host;
    EXPECT_TRUE(Eventually([&] { return host.Open(units->InterfacePath(0)); }));
    ::close(kept);
}

TEST_F(SimUnit, MalformedCommandsGetAnErrorAndTheFramingHolds) {
    Make();
    RawHost host;
    OpenHost(host);

    // The signature is wrong but the wrapper has its normal form, so the unit can still echo the
    // tag and report the error.
    ASSERT_TRUE(host.SendWrapper("VRTX", 0x12345678, 0, 0, {0, 0, 0, 0, 0, 0}));
    StatusReply s = host.ReadStatus();
    ASSERT_TRUE(s.received);
    EXPECT_EQ(s.tag, 0x12345678u);
    EXPECT_EQ(s.error, kUnitErrInvalidCommand);

    EXPECT_NE(host.Command({0x77, 0, 0, 0, 0, 0}, 0, false).error, 0);

    std::vector<uint8_t> data;
    // The unit still delivers the 64 bytes the wrapper announced before its error status; sending
    // fewer would leave the host reading the status as data.
    s = host.Command({CMD_READ, 0, 0, 0, 2, 0}, 64, true, {}, &data); // 2 blocks but 64 bytes
    ASSERT_TRUE(s.received);
    EXPECT_EQ(s.error, kUnitErrInvalidField);
    EXPECT_EQ(data.size(), 64u);

    // Status takes no data, yet the 8 bytes announced do arrive at the unit. It has to consume
    // them, or they would be taken for the start of the next wrapper.
    s = host.Command({CMD_STATUS, 0, 0, 0, 0, 0}, 8, false, std::vector<uint8_t>(8, 0xAA));
    ASSERT_TRUE(s.received);
    EXPECT_EQ(s.error, kUnitErrInvalidField);

    // A sound answer with the right tag shows that both sides still agree on where a wrapper
    // begins after all these errors.
    s = host.Status();
    EXPECT_TRUE(s.received && s.tag == host.lastTag && s.error == 0);
}

TEST_F(SimUnit, ModeSelectTakesValidRecordsAndRefusesTheRest) {
    Make();
    // Atomic because the listener may be called from a thread other than the test's.
    std::atomic<int> heard{0};
    units->SetModeListener([&](int unit, const std::array<uint32_t, VRT4700_MODE_FIELDS> &) {
        if (unit == 0)
            ++heard;
    });
    RawHost host;
    OpenHost(host);
    EXPECT_FALSE(units->HasModeRecord(0));
    ModeFields mode = DefaultModeFields();
    mode[VRT4700_MODE_TRIG_POSITION] = 1234;
    mode[VRT4700_MODE_VOLT_DIV2] = 6;
    EXPECT_EQ(host.SetMode(mode).error, 0);
    EXPECT_TRUE(units->HasModeRecord(0));
    EXPECT_EQ(units->LastModeRecord(0), mode);

    ModeFields bad = mode;
    bad[VRT4700_MODE_SAMPLE_INTERVAL] = 15;
    EXPECT_EQ(host.SetMode(bad).error, kUnitErrInvalidField);
    bad = mode;
    bad[VRT4700_MODE_MEM_SIZE] = 2; // fine for this unit's 1 MPoint memory
    EXPECT_EQ(host.SetMode(bad).error, 0);
    // Memory size 2 is still set in this record, giving a length of 1,000,000 points, so 999999 is
    // the first position too far by the noted limit.
    bad[VRT4700_MODE_TRIG_POSITION] = 999999; // RecordLength − 1
    EXPECT_EQ(host.SetMode(bad).error, kUnitErrInvalidField);
    // A refused record must change nothing: the memory size comes from the last accepted record,
    // and the position is still 1234, not 999999.
    EXPECT_EQ(units->LastModeRecord(0)[VRT4700_MODE_MEM_SIZE], 2u);
    EXPECT_EQ(units->LastModeRecord(0)[VRT4700_MODE_TRIG_POSITION], 1234u);

    EXPECT_EQ(host.ModeSelectPage(0x30, std::vector<uint8_t>(8)).error, kUnitErrInvalidField);
    // A register write needs a 4-byte address and a 4-byte value, so 6 bytes are too short.
    EXPECT_EQ(host.ModeSelectPage(PAGE_REG32, std::vector<uint8_t>(6)).error, kUnitErrInvalidField);
    // Refused pages count as well: four mode records and two other pages make 6. The listener
    // hears only the two accepted records.
    EXPECT_EQ(units->Counters(0).modeSelects, 6u);
    EXPECT_EQ(heard.load(), 2);
}

// Packs the low bytesEach bytes of each word, lowest first, and drops the rest: Le({3, 0x1234}, 2)
// gives 03 00 34 12.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> words, int bytesEach = 4) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < bytesEach; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

TEST_F(SimUnit, RegisterPagesWriteAndReadBackByWidth) {
    Make();
    RawHost host;
    OpenHost(host);
    // Address and value take 4 bytes each in all three write pages; the page width only matters
    // for how much of the value is meant.
    EXPECT_EQ(host.ModeSelectPage(PAGE_REG32, Le({0x100, 0xDEADBEEF})).error, 0);
    EXPECT_EQ(host.ModeSelectPage(PAGE_REG16, Le({0x101, 0x0000BEEF})).error, 0);
    EXPECT_EQ(host.ModeSelectPage(PAGE_REG8, Le({0x102, 0x0000005A})).error, 0);
    EXPECT_EQ(units->Register(0, 0x100), 0xDEADBEEFu);
    EXPECT_EQ(units->Register(0, 0x101), 0xBEEFu);

    // Each read starts at register 0x100 and lists consecutive registers at the page's width,
    // cutting off the high bytes: 0xDEADBEEF reads as 0xBEEF with 16 bits and as 0xEF with 8.
    // Register 0x103 was not written and reads 0.
    struct Case {
        uint8_t page;
        std::vector<uint8_t> lead;
    } cases[] = {
        {PAGE_REG32, Le({0xDEADBEEF, 0xBEEF, 0x5A, 0})},
        {PAGE_REG16, Le({0xBEEF, 0xBEEF, 0x5A, 0}, 2)},
        {PAGE_REG8, {0xEF, 0xEF, 0x5A, 0}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> data;
        ASSERT_EQ(host.VendorRead(c.page, 0x100, data).error, 0);
        ASSERT_EQ(data.size(), 32u);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + c.lead.size()), c.lead) << int(c.page);
    }
}

TEST_F(SimUnit, EepromDaAndSelfTestPages) {
    Make();
    RawHost host;
    OpenHost(host);
    std::vector<uint8_t> data;

    ASSERT_EQ(host.VendorRead(PAGE_EEPROM, kDeviceIdAddress, data).error, 0);
    EXPECT_EQ(GetLe16(data.data()), 0); // device id 0 from the factory
    EXPECT_EQ(host.ModeSelectPage(PAGE_EEPROM, Le({kDeviceIdAddress, 3})).error, 0);
    EXPECT_EQ(units->Eeprom(0, kDeviceIdAddress), 3);
    // Addresses count 16-bit words, so starting one word earlier puts the device id at byte 2 of
    // the data.
    ASSERT_EQ(host.VendorRead(PAGE_EEPROM, kDeviceIdAddress - 1, data).error, 0);
    EXPECT_EQ(GetLe16(data.data() + 2), 3);
    // 1023 is the last valid address; 1024 must be refused for writing and reading alike.
    EXPECT_EQ(host.ModeSelectPage(PAGE_EEPROM, Le({1023, 0x55AA})).error, 0);
    EXPECT_EQ(units->Eeprom(0, 1023), 0x55AA);
    EXPECT_EQ(host.ModeSelectPage(PAGE_EEPROM, Le({1024, 1})).error, kUnitErrInvalidField);
    EXPECT_EQ(host.VendorRead(PAGE_EEPROM, 1024, data).error, kUnitErrInvalidField);

    // This page takes 16-bit pairs of channel and value, unlike the 32-bit pairs of the EEPROM
    // page.
    EXPECT_EQ(host.ModeSelectPage(PAGE_DA, Le({3, 0x1234}, 2)).error, 0);
    EXPECT_EQ(units->DaValue(0, 3), 0x1234);
    EXPECT_EQ(host.ModeSelectPage(PAGE_DA, Le({8, 1}, 2)).error, kUnitErrInvalidField);

    ASSERT_EQ(host.VendorRead(PAGE_SELFTEST, 0, data).error, 0);
    EXPECT_EQ(GetLe32(data.data()), 0u); // no test run yet
    // The multi-byte arguments are little-endian: 34 12 becomes v3 = 0x1234 and 78 56 34 12
    // becomes v4 = 0x12345678.
    EXPECT_EQ(host.Command({CMD_SELF_TEST, 0, 0x11, 0x22, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x99}, 0, false)
                  .error,
              0);
    const SelfTestArgs st = units->LastSelfTest(0);
    EXPECT_EQ(st.v1, 0x11);
    EXPECT_EQ(st.v2, 0x22);
    EXPECT_EQ(st.v3, 0x1234);
    EXPECT_EQ(st.v4, 0x12345678u);
    EXPECT_EQ(st.v5, 0x99);
    EXPECT_EQ(st.count, 1u);
    ASSERT_EQ(host.VendorRead(PAGE_SELFTEST, 0, data).error, 0);
    // The first word packs the byte arguments above a low byte of 0x02: v1 = 0x11, v2 = 0x22 and
    // v5 = 0x99 from low to high.
    EXPECT_EQ(GetLe32(data.data()), 0x99221102u);
    EXPECT_EQ(GetLe32(data.data() + 4), 0x1234u);
    EXPECT_EQ(GetLe32(data.data() + 8), 0x12345678u);

    ASSERT_EQ(host.VendorRead(PAGE_FIXMIN, 0, data).error, 0);
    EXPECT_EQ(GetLe32(data.data()), 0x4D4C4436u);
    EXPECT_EQ(GetLe16(data.data() + 4), 0x6600);

    std::vector<uint8_t> again, further;
    // Two reads of one address must agree, while the next 32 bytes must differ, so a constant fill
    // would not pass.
    ASSERT_EQ(host.VendorRead(PAGE_SSRAM, 0x4000, data).error, 0);
    ASSERT_EQ(host.VendorRead(PAGE_SSRAM, 0x4000, again).error, 0);
    ASSERT_EQ(host.VendorRead(PAGE_SSRAM, 0x4020, further).error, 0);
    EXPECT_EQ(data, again);
    EXPECT_NE(data, further);

    EXPECT_EQ(host.VendorRead(0x47, 0, data).error, kUnitErrInvalidField);
}

} // namespace
} // namespace vrt4700::sim
