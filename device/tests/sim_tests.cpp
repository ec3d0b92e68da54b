// The library against the simulated unit over the real sockets: units told apart by
// the pipes they hold, whole records from a sampling unit, and the unit's faults.
#include "test_support.h"
#include "vrt4700_protocol.h"
#include "vrt4700sim.h"

#include <functional>
#include <future>
#include <vector>

namespace vrt4700::test {
namespace {

using sim::Fault;
using sim::FaultPlan;
using sim::SimulatedUnits;
using sim::UnitOptions;

class SimTest : public DeviceDirTest {
protected:
    void Start(int units, uint8_t memoryType = 1) {
        UnitOptions options;
        options.noise = false;
        options.memoryType = memoryType;
        // A process caches the first driver version it reads; every unit of these tests
        // reports the same one, so no test depends on which unit was opened first.
        options.driverVersion = 0x00010203;
        sim_ = std::make_unique<SimulatedUnits>(dir_, units, options);
        ASSERT_TRUE(sim_->Ok()) << sim_->Error();
    }
    void TearDown() override {
        DeviceDirTest::TearDown();
        sim_.reset();
    }
    std::unique_ptr<SimulatedUnits> sim_;
    Window window_;
};

TEST_F(SimTest, EachSlotReachesAUnitOfItsOwn) {
    Start(2);
    uint16_t first = VRT4700_ANY_UNIT, second = VRT4700_ANY_UNIT, third = VRT4700_ANY_UNIT;
    ASSERT_EQ(Vrt4700Create(&first, 0, 0), 1);
    ASSERT_EQ(Vrt4700Create(&second, 0, 0), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(sim_->PipesHeld(0));
    EXPECT_TRUE(sim_->PipesHeld(1));
    // Both units are held: a third open finds none.
    EXPECT_EQ(Vrt4700Create(&third, 0, 0), 0);
    EXPECT_EQ(third, VRT4700_ANY_UNIT);
    EXPECT_EQ(Vrt4700GetLastError(VRT4700_ANY_UNIT), VRT4700_ERR_NO_DEVICE);

    ASSERT_EQ(Vrt4700SetDeviceId(first, 3), 1);
    ASSERT_EQ(Vrt4700SetDeviceId(second, 7), 1);
    EXPECT_EQ(sim_->Eeprom(0, 1008), 3);
    EXPECT_EQ(sim_->Eeprom(1, 1008), 7);
    uint16_t id = 0;
    ASSERT_EQ(Vrt4700GetDeviceId(second, &id), 1);
    EXPECT_EQ(id, 7);

    // A closed slot frees its unit for the next open.
    ASSERT_EQ(Vrt4700Close(first), 1);
    ASSERT_TRUE(WaitFor([&] { return !sim_->PipesHeld(0); }));
    ASSERT_EQ(Vrt4700Create(&third, 0, 0), 1);
    EXPECT_EQ(third, 0);
}

TEST_F(SimTest, ASamplingUnitDeliversWholeRecordsTriggeredAtTheirPosition) {
    Start(1);
    uint16_t unit = VRT4700_ANY_UNIT;
    ASSERT_EQ(Vrt4700Create(&unit, window_.Handle(), kMessageBase), 1);
    const auto mode = ValidMode(0, 200);
    ASSERT_EQ(Vrt4700SetMode(unit, mode.data()), 1);
    EXPECT_EQ(sim_->LastModeRecord(0), mode);
    for (int record = 0; record < 3; ++record) {
        ASSERT_EQ(Vrt4700StartSampling(unit, 1), 1);
        auto ready = window_.Next();
        ASSERT_TRUE(ready);
        ASSERT_EQ(ready->message, kMessageBase + 1);
        uint32_t status = 0, buffered = 0, words = 0;
        ASSERT_EQ(Vrt4700GetStatus(unit, &status, &buffered, &words), 1);
        EXPECT_EQ(status, 7u);
        ASSERT_GE(buffered, 10000u);
        ASSERT_EQ(Vrt4700StopSampling(unit), 1);
        std::vector<uint32_t> data(10000);
        ASSERT_EQ(Vrt4700GetData(unit, 10000, data.data()), 1);
        const uint32_t p = mode[VRT4700_MODE_TRIG_POSITION];
        EXPECT_LT(data[p - 1] & 0x3FF, 512u);
        EXPECT_GE(data[p] & 0x3FF, 512u);
    }
    EXPECT_EQ(sim_->LastStartArgument(0), 1);
}

TEST_F(SimTest, FaultsOfTheUnitBecomeCodes) {
    Start(1);
    uint16_t unit = 0;
    ASSERT_EQ(Vrt4700Create(&unit, 0, 0), 1);
    uint32_t status, buffered, words;
    const struct {
        Fault fault;
        uint32_t code;
    } cases[] = {
        {Fault::ErrorStatus, 12 + 3 * 65536u},
        {Fault::WrongTag, VRT4700_ERR_TRANSFER_FAIL},
        {Fault::WrongSignature, VRT4700_ERR_TRANSFER_FAIL},
    };
    for (auto c : cases) {
        FaultPlan plan;
        plan.fault = c.fault;
        sim_->InjectFault(0, plan);
        EXPECT_EQ(Vrt4700GetStatus(unit, &status, &buffered, &words), 0);
        EXPECT_EQ(Vrt4700GetLastError(unit), c.code);
        EXPECT_EQ(Vrt4700GetStatus(unit, &status, &buffered, &words), 1);
    }
    FaultPlan drop;
    drop.fault = Fault::DropConnection;
    sim_->InjectFault(0, drop);
    EXPECT_EQ(Vrt4700GetStatus(unit, &status, &buffered, &words), 0);
    EXPECT_EQ(Vrt4700GetLastError(unit), VRT4700_ERR_TRANSFER_FAIL);
    // The unit is free again; closing the broken slot and opening anew reaches it.
    ASSERT_EQ(Vrt4700Close(unit), 1);
    FaultPlan refuse;
    refuse.fault = Fault::RefuseOpen;
    refuse.once = false;
    sim_->InjectFault(0, refuse);
    EXPECT_EQ(Vrt4700Create(&unit, 0, 0), 0);
    EXPECT_EQ(Vrt4700GetLastError(VRT4700_ANY_UNIT), VRT4700_ERR_NO_DEVICE);
    sim_->ClearFault(0);
    EXPECT_EQ(Vrt4700Create(&unit, 0, 0), 1);
}

TEST_F(SimTest, CloseEndsAPollThatWaitsOnASilentUnit) {
    Start(1);
    uint16_t unit = 0;
    ASSERT_EQ(Vrt4700Create(&unit, window_.Handle(), kMessageBase), 1);
    ASSERT_EQ(Vrt4700SetMode(unit, ValidMode(0, 200, 1).data()), 1);
    ASSERT_EQ(Vrt4700StartSampling(unit, 0), 1);
    FaultPlan silent;
    silent.fault = Fault::NoReply;
    sim_->InjectFault(0, silent);
    usleep(50000); // the poll worker's next command stays unanswered
    EXPECT_EQ(Vrt4700Close(unit), 1);
    // The abandoned poll is no failure of the unit: nothing is posted for it.
    EXPECT_FALSE(window_.Next(100));
}

TEST_F(SimTest, AClosedUnitOpensAgainAtOnce) {
    Start(1, 0); // the smaller ring keeps the rounds short
    for (int round = 0; round < 50; ++round) {
        uint16_t unit = VRT4700_ANY_UNIT;
        ASSERT_EQ(Vrt4700Create(&unit, 0, 0), 1) << "round " << round;
        ASSERT_EQ(unit, 0) << "round " << round;
        ASSERT_EQ(Vrt4700Close(unit), 1) << "round " << round;
    }
}

// Each case takes the library's full time limit; they run side by side, one unit each.
TEST_F(SimTest, AnAnswerThatComesAfterTheTimeLimitIsNotTakenForTheNextOne) {
    struct Case {
        const char *what;
        Fault fault;           // LateReply, or NoReply for an answer that never comes
        uint8_t command;       // the command the unit answers late
        uint32_t lateFromByte; // bytes of its answer that come in time
    };
    const Case cases[] = {
        {"status wrapper late", Fault::LateReply, proto::CMD_STATUS, 0},
        {"whole data stage late", Fault::LateReply, proto::CMD_VENDOR_READ, 0},
        {"data stage cut short", Fault::LateReply, proto::CMD_VENDOR_READ, 10},
        {"status wrapper late after the data stage", Fault::LateReply, proto::CMD_VENDOR_READ, 32},
        {"status wrapper cut short", Fault::LateReply, proto::CMD_STATUS, 8},
        {"status wrapper never sent", Fault::NoReply, proto::CMD_STATUS, 0},
    };
    const int count = static_cast<int>(std::size(cases));
    Start(count);
    auto status = [](uint16_t unit) {
        uint32_t status, buffered, words;
        return Vrt4700GetStatus(unit, &status, &buffered, &words);
    };
    auto deviceId = [](uint16_t unit) {
        uint16_t id = 0;
        return Vrt4700GetDeviceId(unit, &id) ? int(id) : -1;
    };
    for (int i = 0; i < count; ++i) {
        uint16_t unit = VRT4700_ANY_UNIT;
        ASSERT_EQ(Vrt4700Create(&unit, 0, 0), 1);
        ASSERT_EQ(unit, i);
        ASSERT_EQ(Vrt4700SetDeviceId(unit, 1 + i), 1);
        FaultPlan late;
        late.fault = cases[i].fault;
        late.anyCommand = false;
        late.command = cases[i].command;
        late.lateFromByte = cases[i].lateFromByte;
        sim_->InjectFault(i, late);
    }
    // Started once every slot is open: an open waits for the slots before it.
    std::vector<std::future<int>> abandoned;
    for (int i = 0; i < count; ++i)
        abandoned.push_back(std::async(std::launch::async,
                                       cases[i].command == proto::CMD_STATUS
                                           ? std::function<int(uint16_t)>(status)
                                           : std::function<int(uint16_t)>(deviceId),
                                       uint16_t(i)));
    for (int i = 0; i < count; ++i) {
        EXPECT_LE(abandoned[i].get(), 0) << cases[i].what;
        EXPECT_EQ(Vrt4700GetLastError(i), VRT4700_ERR_TRANSFER_TIMEOUT) << cases[i].what;
    }
    for (int i = 0; i < count; ++i) {
        if (cases[i].fault == Fault::LateReply) {
            // Only now, after the library gave up, does the rest of the answer come.
            ASSERT_TRUE(WaitFor([&] { return sim_->ReplyHeldBack(i); })) << cases[i].what;
            sim_->SendLateReply(i);
            // The next command gets its own answer even with a data stage of its own.
            EXPECT_EQ(deviceId(i), 1 + i) << cases[i].what << ": error " << Vrt4700GetLastError(i);
        }
        // An answer that never comes can be told from the next one only by its tag, when
        // no data stage comes first.
        EXPECT_EQ(status(i), 1) << cases[i].what << ": error " << Vrt4700GetLastError(i);
        EXPECT_EQ(deviceId(i), 1 + i) << cases[i].what << ": error " << Vrt4700GetLastError(i);
    }
}

} // namespace
} // namespace vrt4700::test
