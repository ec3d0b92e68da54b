// The exported interface's own rules: unit checks, where codes are stored, the mode
// record's validation, and opening and closing slots.
#include "fake_unit.h"
#include "test_support.h"
#include "vrt4700_protocol.h"

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <utility>
#include <vector>

namespace vrt4700::test {
namespace {

using namespace proto;

// Builds the answer to one command from its operation byte alone and keeps no state between calls.
// The two bytes at offsets 24 and 25 of the device information, 110 and 105, are the values
// OpenAndCloseSlots expects back, so change them together.
FakeReply PlainUnit(const FakeCommand &command, uint8_t memoryType, uint8_t failCode = 0xFF) {
    FakeReply reply;
    // The error status is set without returning, so a refused inquiry still carries its full data.
    // A test using this shows that the slot is refused for the status, not for missing bytes.
    if (command.block[0] == failCode)
        reply.errorStatus = 1;
    if (command.block[0] == CMD_INQUIRY) {
        reply.data.assign(kInquirySize, 0);
        reply.data[kInqDevInfo + 24] = 110;
        reply.data[kInqDevInfo + 25] = 105;
        reply.data[kInqMemoryType] = memoryType;
    }
    // The word goes out low byte first, so these two bytes read back as 0x1234. The answer ignores
    // the address and anything written earlier; DeviceIdLivesInTheEeprom relies on that.
    if (command.block[0] == CMD_VENDOR_READ && command.block[2] == PAGE_EEPROM)
        reply.data = {0x34, 0x12};
    return reply;
}

// Holds at most one fake unit, placed at Interface(0) and opened as slot 0. Tests that need
// another reply, or expect Create to fail, fill fake_ themselves instead of calling Open, because
// Open asserts that Create succeeds.
class ApiTest : public DeviceDirTest {
protected:
    // The fake has to exist before Create searches for an interface. The reply function copies
    // memoryType and failCode, since it is called long after this method has returned. A failed
    // assertion here leaves only this helper; the calling test runs on.
    void Open(uint8_t memoryType = 1, uint8_t failCode = 0xFF) {
        fake_ = std::make_unique<FakeUnit>(
            Interface(0), [=](const FakeCommand &c) { return PlainUnit(c, memoryType, failCode); });
        uint16_t no = 0;
        ASSERT_EQ(Vrt4700Create(&no, 0, 0), 1);
    }
    // The base class tears down first, while the unit can still answer, since many tests end with
    // slot 0 open. The fake goes last.
    void TearDown() override {
        DeviceDirTest::TearDown();
        fake_.reset();
    }
    std::unique_ptr<FakeUnit> fake_;
};

// Uses EXPECT because ASSERT macros work only in functions that return void. A log that does not
// fit whole into 4096 bytes fails the test that asked for it.
std::string SearchLog() {
    char text[4096];
    EXPECT_EQ(Vrt4700GetSearchLog(text, sizeof text), 1);
    return text;
}

// The temporary stream closes at the end of the statement, so the file is complete on disk when
// the function returns.
void MakeFile(const std::string &path) {
    std::ofstream(path) << "x";
}

// Counts the entries of the task directory, which has one per thread plus "." and "..", so a
// process with a single thread gives 3. Use the result only to compare two counts. It is 0 when
// the directory cannot be opened.
int Threads() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

TEST_F(ApiTest, WithoutAUnitCreateFailsIntoTheSharedSlot) {
    // With no unit found there is no slot number to hand out, so the variable must come back
    // unchanged. AFailedInquiryLeavesTheSlotClosed shows the other case, where a failing Create
    // does store a number.
    uint16_t no = VRT4700_ANY_UNIT;
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 0);
    EXPECT_EQ(no, VRT4700_ANY_UNIT);
    EXPECT_EQ(Vrt4700GetLastError(VRT4700_ANY_UNIT), VRT4700_ERR_NO_DEVICE);
    // A given slot's "no device" goes to the shared slot too.
    Vrt4700StartSampling(3, 0); // leaves code 4 for slot 3
    no = 3;
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 0);
    // Slot 3 still holds the 4 from the sampling call, so the failed Create did not write its own
    // code there.
    EXPECT_EQ(Vrt4700GetLastError(3), VRT4700_ERR_INVALID_DEVICENO);
    EXPECT_EQ(Vrt4700GetLastError(16), VRT4700_ERR_NO_DEVICE);

    // Either pointer may be null, and the call succeeds with no unit present: the library's own
    // version needs no device.
    EXPECT_EQ(Vrt4700GetVersion(nullptr, nullptr), 1);
    uint32_t library = 0;
    EXPECT_EQ(Vrt4700GetVersion(nullptr, &library), 1);
    EXPECT_EQ(library, 0x00010100u);
}

// Runs a table of calls that take just the unit number, with no unit present. Three numbers are
// tried: 16, which names no slot, and two whose upper half is set over a closed slot's number.
TEST_F(ApiTest, EveryExportMakesTheUnitCheck) {
    // Scratch space for the calls below, whose results are not looked at. The pointers are valid,
    // so code 5 for unit 16 can come only from the unit number.
    uint32_t u32;
    uint16_t u16;
    uint8_t u8, block[32];
    // An all-zero record is itself invalid, as its sample interval is 0. Slot 5 must still report
    // 4, so SetMode has to look at the slot before it validates the record.
    const uint32_t mode[VRT4700_MODE_FIELDS] = {};
    const std::pair<const char *, std::function<int(uint32_t)>> exports[] = {
        {"Close", [](uint32_t u) { return Vrt4700Close(u); }},
        {"GetDevInfo", [&](uint32_t u) { return Vrt4700GetDevInfo(u, block); }},
        {"GetMemSize", [&](uint32_t u) { return Vrt4700GetMemSize(u, &u32); }},
        {"SetMode", [&](uint32_t u) { return Vrt4700SetMode(u, mode); }},
        {"StartSampling", [](uint32_t u) { return Vrt4700StartSampling(u, 0); }},
        {"StopSampling", [](uint32_t u) { return Vrt4700StopSampling(u); }},
        {"GetStatus", [&](uint32_t u) { return Vrt4700GetStatus(u, &u32, &u32, &u32); }},
        {"GetData", [&](uint32_t u) { return Vrt4700GetData(u, 1, &u32); }},
        {"GetEquData", [&](uint32_t u) { return Vrt4700GetEquData(u, &u32); }},
        {"SetDeviceId", [](uint32_t u) { return Vrt4700SetDeviceId(u, 1); }},
        {"GetDeviceId", [&](uint32_t u) { return Vrt4700GetDeviceId(u, &u16); }},
        {"SetRegisterDW", [](uint32_t u) { return Mld6600CheckSetRegisterDW(u, 0, 0); }},
        {"GetRegisterB", [&](uint32_t u) { return Mld6600CheckGetRegisterB(u, 0, &u8); }},
        {"SetEeprom", [](uint32_t u) { return Mld6600CheckSetEeprom(u, 0, 0); }},
        {"SetDA", [](uint32_t u) { return Mld6600CheckSetDA(u, 0, 0); }},
        {"GetFixMinData", [&](uint32_t u) { return Mld6600CheckGetFixMinData(u, &u32, &u16); }},
        {"GetSelfTestStatus", [&](uint32_t u) { return Mld6600GetSelfTestStatus(u, &u32, &u32, &u32); }},
        {"GetSsramData", [&](uint32_t u) { return Mld6600CheckGetSsramData(u, 0, block); }},
        {"SelfTest", [](uint32_t u) { return Mld6600SelfTest(u, 0, 0, 0, 0, 0); }},
        {"DirectSend", [&](uint32_t u) { return Mld6600DirectSend(u, 1, block); }},
        {"DirectRecieve", [&](uint32_t u) { return Mld6600DirectRecieve(u, 1, block); }},
    };
    for (auto &[name, call] : exports) {
        Vrt4700StartSampling(2, 0); // code 4 in slot 2, to see it untouched
        // The refusal belongs in the shared slot, which is also where asking for the last error of
        // unit 16 looks. Slot 2 must keep its 4.
        EXPECT_EQ(call(16), 0) << name;
        EXPECT_EQ(Vrt4700GetLastError(16), VRT4700_ERR_INVALID_ARGUMENT) << name;
        EXPECT_EQ(Vrt4700GetLastError(2), VRT4700_ERR_INVALID_DEVICENO) << name;
        EXPECT_EQ(call(0x10001), 0) << name << ": only the low 16 bits count";
        Vrt4700StartSampling(16, 0); // shared code 5
        // 0x20005 cut to 16 bits is 5, a closed slot, so the code expected in slot 5 is 4. Taken
        // at full width the number would be out of range like 16.
        EXPECT_EQ(call(0x20005), 0) << name;
        EXPECT_EQ(Vrt4700GetLastError(5), VRT4700_ERR_INVALID_DEVICENO) << name;
    }
}

// Slot 1 stays closed throughout. If the slot were checked first, the code would be 4; the
// expected 5 shows that arguments come first. Unlike the start argument in the next test, these
// refusals are stored in the named slot.
TEST_F(ApiTest, NullPointersAndRangesAreRefusedBeforeTheSlot) {
    // Each entry spoils one argument and leaves the others valid, so a failure points at a single
    // check. The null receive buffer comes with a length of 4, so the call cannot pass as an empty
    // transfer.
    const std::pair<const char *, std::function<int()>> calls[] = {
        {"GetStatus null buffered",
         [] {
             uint32_t s;
             return Vrt4700GetStatus(1, &s, nullptr, &s);
         }},
        {"GetStatus null unit words",
         [] {
             uint32_t s;
             return Vrt4700GetStatus(1, &s, &s, nullptr);
         }},
        {"GetRegisterB null", [] { return Mld6600CheckGetRegisterB(1, 0, nullptr); }},
        {"GetSelfTestStatus null",
         [] {
             uint32_t a;
             return Mld6600GetSelfTestStatus(1, &a, nullptr, &a);
         }},
        {"SetEeprom 1024", [] { return Mld6600CheckSetEeprom(1, 1024, 0); }},
        {"GetEeprom 1024",
         [] {
             uint16_t v;
             return Mld6600CheckGetEeprom(1, 1024, &v);
         }},
        {"SetDA channel 8", [] { return Mld6600CheckSetDA(1, 8, 0); }},
        {"SetDeviceId 16", [] { return Vrt4700SetDeviceId(1, 16); }},
        {"DirectRecieve null", [] { return Mld6600DirectRecieve(1, 4, nullptr); }},
    };
    for (auto &[name, call] : calls) {
        EXPECT_EQ(call(), 0) << name;
        EXPECT_EQ(Vrt4700GetLastError(1), VRT4700_ERR_INVALID_ARGUMENT) << name << " with slot 1 closed";
    }
}

TEST_F(ApiTest, StartArgumentAboveOneGoesToTheSharedSlot) {
    Open();
    // Slot 0 is open and has a valid mode, which leaves the argument 2 as the reason for the
    // refusal below.
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode().data()), 1);
    Vrt4700StartSampling(20, 0); // something else in the shared slot first
    // Kept to compare at the end: the refusal must leave the code of slot 0 as it was, although
    // slot 0 is open and was named in the call.
    const uint32_t before = Vrt4700GetLastError(0);
    EXPECT_EQ(Vrt4700StartSampling(0, 2), 0);
    EXPECT_EQ(Vrt4700GetLastError(0xFFFF), VRT4700_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Vrt4700GetLastError(0), before);
}

TEST_F(ApiTest, ModeRecordValidation) {
    // One change to a valid record and the verdict expected on a unit of the given memory type.
    struct Case {
        const char *what;
        uint8_t memoryType;
        std::vector<std::pair<Vrt4700ModeField, uint32_t>> fields; // changed from ValidMode()
        bool accepted;
    };
    // The cases sit on both sides of the limits. Intervals run from 10 to 10000000 in steps of 10.
    // With a record of 10000 samples, position 9998 passes and 9999 does not. A pulse width must
    // be a multiple of 10 under each condition: "under" takes 655350 but not 0, "at least" takes 0
    // but stops at 655340, and with the condition off even 1000000 passes. The 1 MPoint case on
    // the small unit also sets position 5000, so that the memory size is what gets it refused.
    const Case cases[] = {
        {"defaults", 0, {}, true},
        {"volts/div 8", 0, {{VRT4700_MODE_VOLT_DIV2, 8}}, false},
        {"offset 500", 0, {{VRT4700_MODE_OFFSET1, 500}}, false},
        {"coupling 2", 0, {{VRT4700_MODE_COUPLING2, 2}}, false},
        {"interval 0", 0, {{VRT4700_MODE_SAMPLE_INTERVAL, 0}}, false},
        {"interval 15", 0, {{VRT4700_MODE_SAMPLE_INTERVAL, 15}}, false},
        {"interval 10", 0, {{VRT4700_MODE_SAMPLE_INTERVAL, 10}}, true},
        {"interval 10000000", 0, {{VRT4700_MODE_SAMPLE_INTERVAL, 10000000}}, true},
        {"interval 10000010", 0, {{VRT4700_MODE_SAMPLE_INTERVAL, 10000010}}, false},
        {"1 MPoint on a 100 k unit",
         0,
         {{VRT4700_MODE_MEM_SIZE, 2}, {VRT4700_MODE_TRIG_POSITION, 5000}},
         false},
        {"1 MPoint on a 1 M unit", 1, {{VRT4700_MODE_MEM_SIZE, 2}}, true},
        {"bandwidth 2", 0, {{VRT4700_MODE_BANDWIDTH2, 2}}, false},
        {"trigger mode 3", 0, {{VRT4700_MODE_TRIG_MODE, 3}}, false},
        {"LF reject on EXT", 0, {{VRT4700_MODE_TRIG_SOURCE, 2}, {VRT4700_MODE_TRIG_COUPLING, 1}}, false},
        {"LF reject on CH1", 0, {{VRT4700_MODE_TRIG_SOURCE, 0}, {VRT4700_MODE_TRIG_COUPLING, 1}}, true},
        {"DC on EXT", 0, {{VRT4700_MODE_TRIG_SOURCE, 2}, {VRT4700_MODE_TRIG_COUPLING, 0}}, true},
        {"slope 2", 0, {{VRT4700_MODE_TRIG_SLOPE, 2}}, false},
        {"level 500", 0, {{VRT4700_MODE_TRIG_LEVEL, 500}}, false},
        {"position RecordLength-2", 0, {{VRT4700_MODE_TRIG_POSITION, 9998}}, true},
        {"position RecordLength-1", 0, {{VRT4700_MODE_TRIG_POSITION, 9999}}, false},
        {"position 9", 0, {{VRT4700_MODE_TRIG_POSITION, 9}}, false},
        {"position 10", 0, {{VRT4700_MODE_TRIG_POSITION, 10}}, true},
        {"delay 3999999", 0, {{VRT4700_MODE_TRIG_DELAY, 3999999}}, true},
        {"delay 4000000", 0, {{VRT4700_MODE_TRIG_DELAY, 4000000}}, false},
        {"pulse condition 3", 0, {{VRT4700_MODE_PULSE_COND, 3}}, false},
        {"under 655350", 0, {{VRT4700_MODE_PULSE_COND, 1}, {VRT4700_MODE_PULSE_WIDTH, 655350}}, true},
        {"at least 655350", 0, {{VRT4700_MODE_PULSE_COND, 2}, {VRT4700_MODE_PULSE_WIDTH, 655350}}, false},
        {"at least 655340", 0, {{VRT4700_MODE_PULSE_COND, 2}, {VRT4700_MODE_PULSE_WIDTH, 655340}}, true},
        {"under 0", 0, {{VRT4700_MODE_PULSE_COND, 1}, {VRT4700_MODE_PULSE_WIDTH, 0}}, false},
        {"at least 0", 0, {{VRT4700_MODE_PULSE_COND, 2}, {VRT4700_MODE_PULSE_WIDTH, 0}}, true},
        {"width 5, off", 0, {{VRT4700_MODE_PULSE_COND, 0}, {VRT4700_MODE_PULSE_WIDTH, 5}}, false},
        {"width 5, under", 0, {{VRT4700_MODE_PULSE_COND, 1}, {VRT4700_MODE_PULSE_WIDTH, 5}}, false},
        {"width 5, at least", 0, {{VRT4700_MODE_PULSE_COND, 2}, {VRT4700_MODE_PULSE_WIDTH, 5}}, false},
        {"width 1000000, off", 0, {{VRT4700_MODE_PULSE_COND, 0}, {VRT4700_MODE_PULSE_WIDTH, 1000000}}, true},
    };
    // A unit reports its memory type when it is opened, so the table is walked once per type, with
    // a fresh fake each time, and each case runs only on its own type.
    for (uint8_t memoryType : {0, 1}) {
        Open(memoryType);
        for (const auto &c : cases) {
            if (c.memoryType != memoryType)
                continue;
            // Starting from a fresh record keeps one case's change out of the next.
            auto mode = ValidMode();
            for (const auto &[field, value] : c.fields)
                mode[field] = value;
            // Drops the commands of the opening and of earlier cases, so the count below covers
            // this one SetMode: one command if accepted, none if refused.
            fake_->ClearCommands();
            EXPECT_EQ(Vrt4700SetMode(0, mode.data()), c.accepted ? 1 : 0) << c.what;
            if (!c.accepted) {
                EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_INVALID_ARGUMENT) << c.what;
            }
            // Only a record accepted in full goes to the unit.
            EXPECT_EQ(fake_->Commands().size(), c.accepted ? 1u : 0u) << c.what;
        }
        // The next round opens slot 0 again at the same interface, so the slot must be closed and
        // its fake gone by then; an open slot would make Create fail as in use.
        ASSERT_EQ(Vrt4700Close(0), 1);
        fake_.reset();
    }
}

TEST_F(ApiTest, RecordLengthFollowsTheMemorySizeEvenWhenALaterFieldIsRefused) {
    Open(1);
    auto mode = ValidMode(2, 10);
    // The highest position a record of 1000000 samples allows, by the rule that the last valid one
    // is the length less 2.
    mode[VRT4700_MODE_TRIG_POSITION] = 999998;
    mode[VRT4700_MODE_PULSE_COND] = 3; // refused after the record length was taken
    EXPECT_EQ(Vrt4700SetMode(0, mode.data()), 0);
    // A position valid only for 1,000,000 samples is now accepted with memory size code 2 ...
    mode[VRT4700_MODE_PULSE_COND] = 0;
    EXPECT_EQ(Vrt4700SetMode(0, mode.data()), 1);
    // ... and is checked against the record length of its own record.
    mode[VRT4700_MODE_MEM_SIZE] = 0;
    // Size code 0 gives a shorter record, for which 999998 lies past the end. A length remembered
    // from the record accepted just before would wrongly let it through.
    EXPECT_EQ(Vrt4700SetMode(0, mode.data()), 0);
}

TEST_F(ApiTest, OpenAndCloseSlots) {
    Open(1);
    // The values at 24 and 25 are the last two bytes of the 26 the buffer holds. PlainUnit puts
    // them at the same offsets from kInqDevInfo, so the copy has to start exactly there.
    uint8_t info[26];
    ASSERT_EQ(Vrt4700GetDevInfo(0, info), 1);
    EXPECT_EQ(info[24], 110);
    EXPECT_EQ(info[25], 105);
    // Preset to a value the unit does not report, so a call that succeeds without storing anything
    // is caught.
    uint32_t memoryType = 7;
    ASSERT_EQ(Vrt4700GetMemSize(0, &memoryType), 1);
    EXPECT_EQ(memoryType, 1u);
    uint32_t driver = 0;
    ASSERT_EQ(Vrt4700GetVersion(&driver, nullptr), 1);
    EXPECT_EQ(driver, 0x00010203u);

    uint16_t again = 0;
    // Slot 0 is open, so its code goes to slot 0 itself, while the bad number 99 and the null
    // pointer that follow concern no slot and are reported in the shared one.
    EXPECT_EQ(Vrt4700Create(&again, 0, 0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_IN_USE);
    again = 99;
    EXPECT_EQ(Vrt4700Create(&again, 0, 0), 0);
    EXPECT_EQ(Vrt4700Create(nullptr, 0, 0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0xFFFF), VRT4700_ERR_INVALID_ARGUMENT);

    EXPECT_EQ(Vrt4700Close(0), 1);
    // A second Close is an error, not a harmless repeat: it fails and leaves 4 in the slot.
    EXPECT_EQ(Vrt4700Close(0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_INVALID_DEVICENO);
    uint16_t no = 0;
    // Reopening at once works only if Close has waited for the unit to let go of its pipes, which
    // is the promise of TransportChannel::ReleasePipes.
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 1);
}

TEST_F(ApiTest, AFailedInquiryLeavesTheSlotClosed) {
    fake_ = std::make_unique<FakeUnit>(Interface(0),
                                       [](const FakeCommand &c) { return PlainUnit(c, 1, CMD_INQUIRY); });
    uint16_t no = VRT4700_ANY_UNIT;
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 0);
    // The unit was found and slot 0 chosen before the inquiry failed, so the number is stored
    // despite the failure. The caller needs it to ask for the right slot's error, which here has 1
    // in its upper 16 bits and 12 in the lower.
    EXPECT_EQ(no, 0);
    EXPECT_EQ(Vrt4700GetLastError(0), 12 + 65536u);
    // A failing Close shows that Create undid its own opening; the caller has nothing to release.
    EXPECT_EQ(Vrt4700Close(0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_INVALID_DEVICENO);
}

TEST_F(ApiTest, AMissingSecondPipeLeavesTheSlotFullyClosed) {
    fake_ = std::make_unique<FakeUnit>(Interface(0), [](const FakeCommand &c) { return PlainUnit(c, 1); });
    // The pipe is removed after the fake has set up its files, so the control socket still answers
    // and the opening fails partway through.
    unlink((Interface(0) + "/PIPE01").c_str());
    uint16_t no = 0;
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0xFFFF), VRT4700_ERR_NO_DEVICE);
    EXPECT_EQ(Vrt4700Close(0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_INVALID_DEVICENO);
    // Without this, the assignment in Open would build the new fake before destroying the old one,
    // and both would exist at the same path for a while. The successful Open then shows that the
    // half-finished attempt left nothing behind.
    fake_.reset();
    Open(1);
}

TEST_F(ApiTest, EveryRefusedEntryIsLoggedWithItsReason) {
    // Arranging returns the expected line because the path differs per case. A fake built there is
    // stored in the fixture, so it outlives the arranging function and is still running when
    // Create searches.
    struct Case {
        const char *what;
        // Arranges the driver interface directory `d`; returns the line expected in the log.
        std::function<std::string(const std::string &d)> arrange;
        bool needsRoot = false;
    };
    // A slash, these 100 characters and "/control" already make 109 bytes, more than the 107 a
    // socket path may have, whatever the length of the directory in front.
    const std::string longName(100, 'n');
    const Case cases[] = {
        {"no driver directory", [](const std::string &d) { return d + ": No such file or directory"; }},
        {"driver directory is a file",
         [](const std::string &d) {
             MakeFile(d);
             return d + ": not a directory";
         }},
        {"entry is a file",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             MakeFile(d + "/unit00");
             return d + "/unit00: not an interface entry (not a directory)";
         }},
        {"no control socket",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "/unit00").c_str(), 0700);
             return d + "/unit00/control: No such file or directory";
         }},
        {"control is not a socket",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "/unit00").c_str(), 0700);
             MakeFile(d + "/unit00/control");
             return d + "/unit00/control: not a socket";
         }},
        {"nobody listens on the control socket",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             mkdir((d + "/unit00").c_str(), 0700);
             const std::string path = d + "/unit00/control";
             const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
             // bind creates the socket file, but without a call to listen a connection attempt is
             // refused, which separates this case from a missing file or a plain one.
             EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
             close(fd); // the socket file stays, with nobody behind it
             return path + ": cannot connect: Connection refused";
         }},
        {"socket path too long",
         [&](const std::string &d) {
             mkdir(d.c_str(), 0700);
             const std::string entry = d + "/" + longName;
             mkdir(entry.c_str(), 0700);
             const std::string path = entry + "/control";
             // The address field holds 108 bytes on Linux, and one of them is kept for the
             // terminating NUL.
             return path + ": socket path too long (" + std::to_string(path.size()) + " bytes, at most 107)";
         }},
        {"a pipe is missing",
         [&](const std::string &d) {
             mkdir(d.c_str(), 0700);
             fake_ = std::make_unique<FakeUnit>(d + "/unit00",
                                                [](const FakeCommand &c) { return PlainUnit(c, 1); });
             unlink((d + "/unit00/PIPE01").c_str());
             return d + "/unit00/PIPE01: No such file or directory";
         }},
        {"driver directory of another user",
         [](const std::string &d) {
             mkdir(d.c_str(), 0700);
             EXPECT_EQ(chown(d.c_str(), 65534, 65534), 0);
             return d + ": owned by another user (uid 65534)";
         },
         true},
        {"socket of another user",
         [&](const std::string &d) {
             mkdir(d.c_str(), 0700);
             fake_ = std::make_unique<FakeUnit>(d + "/unit00",
                                                [](const FakeCommand &c) { return PlainUnit(c, 1); });
             // Only this one pipe changes owner, so the directory and the control socket pass and
             // the refusal names the pipe.
             EXPECT_EQ(chown((d + "/unit00/PIPE00").c_str(), 65534, 65534), 0);
             return d + "/unit00/PIPE00: owned by another user (uid 65534)";
         },
         true},
    };
    int index = 0;
    for (const auto &c : cases) {
        if (c.needsRoot && geteuid() != 0)
            continue; // another user's files can be made only by root
        // Each case gets a path of its own that does not exist yet, so the first case needs no
        // arranging and leftovers of one case cannot show up in the log of another.
        const std::string directory = root_ + "/case" + std::to_string(index++);
        setenv("VRT4700_DEVICE_DIR", directory.c_str(), 1);
        const std::string line = c.arrange(directory) + "\n";
        uint16_t no = VRT4700_ANY_UNIT;
        EXPECT_EQ(Vrt4700Create(&no, 0, 0), 0) << c.what;
        EXPECT_EQ(Vrt4700GetLastError(VRT4700_ANY_UNIT), VRT4700_ERR_NO_DEVICE) << c.what;
        const std::string log = SearchLog();
        // Looks for the line within the log instead of comparing the whole, so further lines do
        // not fail the case. The newline added to the expected text makes sure that the reason
        // ends there.
        EXPECT_NE(log.find(line), std::string::npos) << c.what << ": log\n" << log << "expected\n" << line;
        // Ends the fake, if the case made one, before the next directory is arranged.
        fake_.reset();
    }
}

TEST_F(ApiTest, SearchLogHandsOutWholeLinesAndEmptiesOnASearchWithoutRefusals) {
    for (const char *name : {"a", "b", "c"})
        MakeFile(dir_ + "/" + name);
    uint16_t no = VRT4700_ANY_UNIT;
    ASSERT_EQ(Vrt4700Create(&no, 0, 0), 0);
    const std::string log = SearchLog();
    const std::string reason = ": not an interface entry (not a directory)\n";
    // The entries must appear in name order, although reading a directory promises no order. The
    // exact comparison also fixes the log at three lines of equal length, on which the sizes below
    // are built.
    ASSERT_EQ(log, dir_ + "/a" + reason + dir_ + "/b" + reason + dir_ + "/c" + reason);

    char text[4096];
    // With L as the length of one line, the log takes 3L bytes plus the NUL. A size of 3L+1 holds
    // it all, 3L only two lines, L+1 one line, and L none, as the NUL has no room after it.
    // Whatever fits is still handed out when the call returns 0.
    const struct {
        uint32_t size;
        int result;
        std::string text;
    } cases[] = {
        {uint32_t(log.size() + 1), 1, log},
        {uint32_t(log.size()), 0, log.substr(0, 2 * log.size() / 3)}, // no room for the NUL
        {uint32_t(log.size() / 3 + 1), 0, log.substr(0, log.size() / 3)},
        {uint32_t(log.size() / 3), 0, ""},
        {1, 0, ""},
    };
    for (const auto &c : cases) {
        Vrt4700StartSampling(16, 0); // another code in the shared slot first
        // The filler exposes a missing NUL: the text would run on into the z characters and the
        // comparison would fail.
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(Vrt4700GetSearchLog(text, c.size), c.result) << "size " << c.size;
        EXPECT_EQ(std::string(text), c.text) << "size " << c.size;
        if (c.result == 0) {
            EXPECT_EQ(Vrt4700GetLastError(VRT4700_ANY_UNIT), VRT4700_ERR_INVALID_ARGUMENT)
                << "size " << c.size;
        }
    }
    for (uint32_t size : {0u, 10u}) {
        // Size 0 goes with a real buffer and size 10 with a null one, so each round has one thing
        // wrong.
        EXPECT_EQ(Vrt4700GetSearchLog(size ? nullptr : text, size), 0) << "size " << size;
        EXPECT_EQ(Vrt4700GetLastError(VRT4700_ANY_UNIT), VRT4700_ERR_INVALID_ARGUMENT) << "size " << size;
    }

    // A search that opens the first entry it tries refuses nothing.
    for (const char *name : {"a", "b", "c"})
        unlink((dir_ + "/" + name).c_str());
    // The three files had to go first, or they would be refused and logged again. The log must now
    // be empty, not left over from the earlier search.
    Open();
    EXPECT_EQ(SearchLog(), "");
}

TEST_F(ApiTest, ADirectoryOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the directory to another user";
    fake_ = std::make_unique<FakeUnit>(Interface(0), [](const FakeCommand &c) { return PlainUnit(c, 1); });
    // Ownership is tested at two levels with the same fake: first the directory, then, with the
    // directory handed back, one pipe.
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    uint16_t no = 0;
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0xFFFF), VRT4700_ERR_NO_DEVICE);
    ASSERT_EQ(chown(dir_.c_str(), 0, 0), 0);
    ASSERT_EQ(chown((Interface(0) + "/PIPE00").c_str(), 65534, 65534), 0);
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 0);
    ASSERT_EQ(chown((Interface(0) + "/PIPE00").c_str(), 0, 0), 0);
    // With both owners restored the same unit opens, so ownership was the only objection in the
    // two refusals before.
    EXPECT_EQ(Vrt4700Create(&no, 0, 0), 1);
}

TEST_F(ApiTest, CloseWhileSamplingEndsEveryWorker) {
    fake_ = std::make_unique<FakeUnit>(Interface(0), [](const FakeCommand &c) { return PlainUnit(c, 1); });
    // Taken after the fake is built, so that threads it already runs count on both sides of the
    // comparison.
    const int before = Threads();
    uint16_t no = 0;
    ASSERT_EQ(Vrt4700Create(&no, 0, 0), 1);
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode().data()), 1);
    ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
    EXPECT_GT(Threads(), before);
    ASSERT_EQ(Vrt4700Close(0), 1);
    // Equality requires that Close returns only after the threads started since Create have ended,
    // even though sampling was not stopped first.
    EXPECT_EQ(Threads(), before);
}

TEST_F(ApiTest, DeviceIdLivesInTheEeprom) {
    Open();
    ASSERT_EQ(Vrt4700SetDeviceId(0, 3), 1);
    // A copy of the commands, so the reference into it below stays valid while the later read
    // sends more.
    const auto commands = fake_->Commands();
    ASSERT_FALSE(commands.empty());
    const auto &list = commands.back().dataIn;
    // The 18 bytes are checked from offset 8 on: the page at 8, the EEPROM address 1008 in four
    // bytes at 10 and the id in two bytes at 14, both low byte first.
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(list[8], PAGE_EEPROM);
    EXPECT_EQ(GetLe32(&list[10]), 1008u);
    EXPECT_EQ(GetLe16(&list[14]), 3u);
    uint16_t id = 0;
    ASSERT_EQ(Vrt4700GetDeviceId(0, &id), 1);
    // The fake answers with its fixed word and not with the 3 just written, so this value shows
    // that the id is read from the unit and not from something the library remembered.
    EXPECT_EQ(id, 0x1234u);
}

} // namespace
} // namespace vrt4700::test
