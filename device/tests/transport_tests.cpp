// The library against a scripted unit: the frames it sends, the codes it makes of
// the answers, and the poll worker's reading rules.
#include "fake_unit.h"
#include "test_support.h"
#include "vrt4700_protocol.h"

#include <atomic>
#include <future>
#include <thread>

namespace vrt4700::test {
namespace {

using namespace proto;

// Builds the unit's answer to the inquiry: zeros except for 24 identity bytes running from 'A' to
// 'X', two more bytes, the memory type and the calibration pair. The fake passes only the memory
// type, so the defaults 300 and 25 are the calibration behind the phases in
// EquivalentTimePhaseUsesTheCalibration.
std::vector<uint8_t> Inquiry(uint8_t memoryType, int16_t equOffset = 300, uint32_t equScale = 25) {
    std::vector<uint8_t> data(kInquirySize, 0);
    for (int i = 0; i < 24; ++i)
        data[kInqDevInfo + i] = uint8_t('A' + i);
    data[kInqDevInfo + 24] = 110;
    data[kInqDevInfo + 25] = 105;
    data[kInqMemoryType] = memoryType;
    PutLe16(&data[kInqEquOffset], uint16_t(equOffset));
    PutLe32(&data[kInqEquScale], equScale);
    return data;
}

// A unit whose memory holds `held` words of a running counter, so the order of the
// words that reach the ring can be checked.
struct CountingUnit {
    // Tests change these fields while the library is polling, hence the atomics. memoryType can be
    // plain because Open sets it before the fake exists.
    std::atomic<uint32_t> held{0};
    // Runs on across reads and restarts and is never reset, so a word's value is its index among
    // all words the unit has sent in this test.
    std::atomic<uint32_t> next{0};
    // The poll worker leaves 16 words in the unit, so the default lets it drain `held` completely.
    // Tests of that very rule set this to 0, so that the status reports `held` alone.
    std::atomic<uint32_t> reserve{16}; // words the status keeps reporting beyond `held`
    uint8_t memoryType = 1;
    std::atomic<uint16_t> phase{0};
    std::atomic<uint8_t> errorFor{0xFF}; // command code answered with error status 3
    std::atomic<bool> wrongTag{false}, wrongSignature{false}, silent{false};

    FakeReply operator()(const FakeCommand &command) {
        FakeReply reply;
        const uint8_t code = command.block.empty() ? 0xFF : command.block[0];
        reply.wrongTag = wrongTag;
        reply.wrongSignature = wrongSignature;
        reply.silent = silent;
        if (code == errorFor)
            reply.errorStatus = 3;
        if (code == CMD_INQUIRY)
            reply.data = Inquiry(memoryType);
        if (code == CMD_READ) {
            // The block count is 24 bits, high byte first: 1024 blocks arrive as 0, 4, 0. A block
            // is 16 words or 64 bytes, so that read returns 65536 bytes.
            const uint32_t blocks =
                (uint32_t(command.block[2]) << 16) | (command.block[3] << 8) | command.block[4];
            reply.data.resize(blocks * kBlockBytes);
            for (uint32_t i = 0; i < blocks * kBlockWords; ++i)
                PutLe32(&reply.data[4 * i], next++);
            // A read may ask for more than is held, for instance when it reaches into the reserve;
            // the clamp stops the unsigned count at 0 instead of letting it wrap to a huge value.
            held -= std::min<uint32_t>(held, blocks * kBlockWords);
        }
        // Worked out after a read has taken its words, so the answer reports what is left.
        reply.unitWords = held + reserve;
        reply.phase = phase;
        return reply;
    }
};

class TransportTest : public DeviceDirTest {
protected:
    // Brings up one unit with the given memory type. The type must be set first because creating
    // the unit sends the inquiry that reports it, and the library sizes its ring from that: type 0
    // gives 1,000,000 words.
    void Open(uint8_t memoryType = 1) {
        unit_.memoryType = memoryType;
        // Passed by reference so that later changes to unit_ reach the running fake; the atomics
        // also make the struct impossible to copy.
        fake_ = std::make_unique<FakeUnit>(Interface(0), std::ref(unit_));
        uint16_t no = VRT4700_ANY_UNIT;
        ASSERT_EQ(Vrt4700Create(&no, window_.Handle(), kMessageBase), 1) << Vrt4700GetLastError(0xFFFF);
        ASSERT_EQ(no, 0);
    }
    std::vector<FakeCommand> Reads() const {
        std::vector<FakeCommand> reads;
        for (auto &c : fake_->Commands())
            if (c.block[0] == CMD_READ)
                reads.push_back(c);
        return reads;
    }
    static uint32_t Blocks(const FakeCommand &read) {
        return (uint32_t(read.block[2]) << 16) | (read.block[3] << 8) | read.block[4];
    }
    // The base class tears down while the fake still exists, so commands sent during that step
    // still have a unit to answer them.
    void TearDown() override {
        DeviceDirTest::TearDown();
        fake_.reset();
    }

    // Declared before fake_, which holds a reference to it: members are destroyed in reverse
    // order, so the unit outlives the fake.
    CountingUnit unit_;
    std::unique_ptr<FakeUnit> fake_;
    Window window_;
};

TEST_F(TransportTest, FramesCarryTheCommandBlocksAndTags) {
    Open();
    const auto mode = ValidMode(0, 200);
    ASSERT_EQ(Vrt4700SetMode(0, mode.data()), 1);
    ASSERT_EQ(Vrt4700StartSampling(0, 1), 1);
    ASSERT_EQ(Vrt4700StopSampling(0), 1);

    const auto commands = fake_->Commands();
    // Gives the first command with this code. A miss is recorded as a failure and returns an empty
    // command, so the comparisons below fail without the search having to stop the test.
    auto find = [&](uint8_t code) {
        for (auto &c : commands)
            if (c.block[0] == code)
                return c;
        ADD_FAILURE() << "no command " << int(code);
        return FakeCommand{};
    };
    const FakeCommand inquiry = find(CMD_INQUIRY);
    EXPECT_EQ(inquiry.block, (std::vector<uint8_t>{0x12, 0, 0, 0, 0x38, 0}));
    EXPECT_EQ(inquiry.dataLength, 56u);
    EXPECT_TRUE(inquiry.fromUnit);

    const FakeCommand modeSelect = find(CMD_MODE_SELECT);
    // Byte 8 is the length of the data that follows: 0x5E is 94, made of an 8-byte header, a
    // 2-byte page head and 84 bytes of fields, which is 21 fields of four bytes.
    EXPECT_EQ(modeSelect.block, (std::vector<uint8_t>{0x55, 0, 0, 0, 0, 0, 0, 0, 0x5E, 0}));
    ASSERT_EQ(modeSelect.dataIn.size(), 94u);
    EXPECT_EQ(modeSelect.dataIn[8], PAGE_MODE);
    EXPECT_EQ(modeSelect.dataIn[9], 84);
    for (uint32_t i = 0; i < VRT4700_MODE_FIELDS; ++i)
        EXPECT_EQ(GetLe32(&modeSelect.dataIn[10 + 4 * i]), mode[i]) << "field " << i;

    // Start and stop share one command code, so both are collected in order; bytes 3 and 4 tell
    // them apart.
    std::vector<std::vector<uint8_t>> startStop;
    for (auto &c : commands)
        if (c.block[0] == CMD_START_STOP)
            startStop.push_back(c.block);
    ASSERT_EQ(startStop.size(), 2u);
    EXPECT_EQ(startStop[0], (std::vector<uint8_t>{0x1B, 0, 0, 1, 3, 0}));
    EXPECT_EQ(startStop[1], (std::vector<uint8_t>{0x1B, 0, 0, 0, 2, 0}));

    // The tag's high byte is the complement of the unit number; its counter moves on.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].tag >> 24, 0xFFu);
        if (i > 0) {
            // The counter has 24 bits, so 0xFFFFFF is followed by 0. The poll worker's commands
            // are in the list too and draw from the same sequence.
            EXPECT_EQ(commands[i].tag & 0xFFFFFF, ((commands[i - 1].tag & 0xFFFFFF) + 1) & 0xFFFFFF);
        }
    }
}

TEST_F(TransportTest, AnswersThatAreNotRightBecomeTheirCodes) {
    Open();
    uint32_t status, buffered, words;
    struct Case {
        const char *what;
        std::function<void()> arrange;
        // A unit error carries its status in the upper 16 bits above the base code 12, so status 3
        // gives 196620.
        uint32_t code;
    } cases[] = {
        {"error status 3", [&] { unit_.errorFor = CMD_STATUS; }, 12 + 3 * 65536},
        {"wrong tag", [&] { unit_.wrongTag = true; }, VRT4700_ERR_TRANSFER_FAIL},
        {"wrong signature", [&] { unit_.wrongSignature = true; }, VRT4700_ERR_TRANSFER_FAIL},
    };
    for (auto &c : cases) {
        c.arrange();
        EXPECT_EQ(Vrt4700GetStatus(0, &status, &buffered, &words), 0) << c.what;
        EXPECT_EQ(Vrt4700GetLastError(0), c.code) << c.what;
        // Back to normal answers before the second call, which has to succeed for each case.
        unit_.errorFor = 0xFF;
        unit_.wrongTag = unit_.wrongSignature = false;
        // The slot stays open and the next command succeeds, but the code stays stored.
        EXPECT_EQ(Vrt4700GetStatus(0, &status, &buffered, &words), 1) << c.what;
        EXPECT_EQ(Vrt4700GetLastError(0), c.code) << c.what;
    }
}

TEST_F(TransportTest, CloseAbandonsACommandTheUnitNeverAnswers) {
    Open();
    unit_.silent = true;
    // The call blocks until its transfer ends, so it runs on a thread of its own while the test
    // closes the unit.
    auto pending = std::async(std::launch::async, [] {
        uint32_t status, buffered, words;
        return Vrt4700GetStatus(0, &status, &buffered, &words);
    });
    // The inquiry is the first command and the pending status the second. Closing before the
    // second has gone out would not test the abandoning of a transfer.
    ASSERT_TRUE(WaitFor([&] { return fake_->Commands().size() >= 2; }));
    EXPECT_EQ(Vrt4700Close(0), 1);
    EXPECT_EQ(pending.get(), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_TRANSFER_CANCEL);
}

// The same silent unit as in the close test, but nobody cancels, so the call must return by itself
// and with a different code.
TEST_F(TransportTest, APendingTransferEndsAtTheTimeLimit) {
    Open();
    unit_.silent = true;
    uint32_t status, buffered, words;
    EXPECT_EQ(Vrt4700GetStatus(0, &status, &buffered, &words), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_TRANSFER_TIMEOUT);
}

TEST_F(TransportTest, EquivalentTimePhaseUsesTheCalibration) {
    Open();
    // (raw - 300) * 25 / 10000, truncated; below the offset the phase is 0.
    const struct {
        uint16_t raw;
        // Each phase step is 400 raw units. 15300 gives 15000 * 25 / 10000 = 37.5, cut to 37; 699
        // gives 0.9975, cut to 0; 700 gives exactly 1.
        uint32_t phase;
    } cases[] = {{300 + 400 * 37 + 200, 37}, {300, 0}, {299, 0}, {0, 0}, {300 + 399, 0}, {300 + 400, 1}};
    for (auto c : cases) {
        unit_.phase = c.raw;
        // A value no case expects, so a call that succeeds without writing the phase is noticed
        // even where 0 is right.
        uint32_t phase = 12345;
        ASSERT_EQ(Vrt4700GetEquData(0, &phase), 1);
        EXPECT_EQ(phase, c.phase) << "raw " << c.raw;
    }
}

TEST_F(TransportTest, PollWorkerLeavesSixteenWordsInTheUnit) {
    Open();
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode(0, 200).data()), 1);
    unit_.reserve = 0;
    const struct {
        uint32_t held;
        uint32_t expectBlocks;
    } cases[] = {{31, 0}, {32, 1}, {47, 1}, {48, 2}};
    for (auto c : cases) {
        // The block total must cover this case alone, without the reads of the one before.
        fake_->ClearCommands();
        unit_.held = c.held;
        ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
        ASSERT_TRUE(WaitFor([&] { return fake_->Commands().size() >= 6; })); // several polls
        ASSERT_EQ(Vrt4700StopSampling(0), 1);
        uint32_t blocks = 0;
        for (auto &read : Reads())
            blocks += Blocks(read);
        EXPECT_EQ(blocks, c.expectBlocks) << "unit holding " << c.held;
    }
}

TEST_F(TransportTest, OnePollReadsAtMostOneRecordInFullChunks) {
    Open(1);
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode(2, 10).data()), 1);
    unit_.reserve = 0;
    // Two records of 1,000,000 words and the 16 that stay behind, so the unit offers more than one
    // poll may take.
    unit_.held = 2000016;
    ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
    auto ready = window_.Next();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->message, kMessageBase + 1);
    EXPECT_EQ(ready->unit, 0u);
    EXPECT_EQ(ready->tag, VRT4700_NOTIFY_TAG);
    ASSERT_EQ(Vrt4700StopSampling(0), 1);

    const auto reads = Reads();
    // A record is 62,500 blocks: 61 reads of 1024 make 62,464 and a last one of 36 completes it.
    // More reads may follow, since the worker can begin the second record before the stop.
    ASSERT_GE(reads.size(), 62u);
    for (int i = 0; i < 61; ++i)
        EXPECT_EQ(Blocks(reads[i]), 1024u);
    EXPECT_EQ(Blocks(reads[61]), 36u);
    EXPECT_EQ(reads[0].dataLength, 65536u);

    uint32_t status, buffered, words;
    ASSERT_EQ(Vrt4700GetStatus(0, &status, &buffered, &words), 1);
    EXPECT_GE(buffered, 1000000u); // stopping keeps the ring
    std::vector<uint32_t> record(1000000);
    ASSERT_EQ(Vrt4700GetData(0, 1000000, record.data()), 1);
    for (uint32_t i = 0; i < record.size(); ++i)
        ASSERT_EQ(record[i], i);
}

TEST_F(TransportTest, RingNotifiesOnceAndOverflowsWithoutLosingItsWords) {
    Open(0); // a ring of 1,000,000 words
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode(1, 10).data()), 1);
    // Far more than the ring holds, so the ring fills long before the unit runs dry.
    unit_.held = 50000000;
    ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
    auto first = window_.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, kMessageBase + 1);
    // Nobody takes: the ring fills up, and the next block finds no room.
    auto second = window_.Next();
    // Further records arrive between the two messages, so finding the overflow here shows that the
    // ready message was not repeated for them.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, kMessageBase + 2);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_BUFF_OVERFLOW);
    ASSERT_EQ(Vrt4700StopSampling(0), 1);

    uint32_t status, buffered, words;
    ASSERT_EQ(Vrt4700GetStatus(0, &status, &buffered, &words), 1);
    EXPECT_EQ(buffered, 1000000u);
    // More than buffered is refused and changes nothing; 0 words is a no-op.
    std::vector<uint32_t> all(1000000);
    // The request is one word larger than the array, so it has to be refused before anything is
    // copied.
    EXPECT_EQ(Vrt4700GetData(0, 1000001, all.data()), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(Vrt4700GetData(0, 0, nullptr), 1);
    ASSERT_EQ(Vrt4700GetData(0, 1000000, all.data()), 1);
    for (uint32_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], i);
}

TEST_F(TransportTest, RingWrapsAtItsEnd) {
    Open(0);
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode(1, 10).data()), 1);
    // Ten records fill the ring exactly to its end; one taken, one more arrives at
    // position 0 and a take across the end keeps the order.
    unit_.held = 1000000;
    ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
    uint32_t status, buffered = 0, words;
    ASSERT_TRUE(
        WaitFor([&] { return Vrt4700GetStatus(0, &status, &buffered, &words) && buffered == 1000000; }));
    std::vector<uint32_t> record(100000);
    // Frees positions 0 to 99,999, the only room for the next record.
    ASSERT_EQ(Vrt4700GetData(0, 100000, record.data()), 1);
    EXPECT_EQ(record.front(), 0u);
    // By now `held` is down to 0, so the worker gets exactly one more record, numbered from
    // 1,000,000.
    unit_.held = 100000;
    ASSERT_TRUE(
        WaitFor([&] { return Vrt4700GetStatus(0, &status, &buffered, &words) && buffered == 1000000; }));
    ASSERT_EQ(Vrt4700StopSampling(0), 1);
    std::vector<uint32_t> all(1000000);
    ASSERT_EQ(Vrt4700GetData(0, 1000000, all.data()), 1);
    // The take starts at position 100,000 and crosses the ring's end at i = 900,000, where the
    // word must be 1,000,000.
    for (uint32_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], 100000 + i);
}

TEST_F(TransportTest, StartEmptiesTheRingAndAFailedStartLeavesPollingStopped) {
    Open(0);
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode(0, 10).data()), 1);
    unit_.held = 20000;
    ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
    ASSERT_TRUE(window_.Next());
    ASSERT_EQ(Vrt4700StopSampling(0), 1);
    uint32_t status, buffered, words;
    ASSERT_EQ(Vrt4700GetStatus(0, &status, &buffered, &words), 1);
    // Two records of 10,000 were on offer; the second may or may not have arrived before the stop.
    EXPECT_GE(buffered, 10000u);

    unit_.errorFor = CMD_START_STOP;
    EXPECT_EQ(Vrt4700StartSampling(0, 0), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), 12 + 3 * 65536u);
    unit_.errorFor = 0xFF;
    // Drops the failed start's own frame; the pause then gives a worker still running time to show
    // itself.
    fake_->ClearCommands();
    usleep(50000);
    EXPECT_TRUE(Reads().empty());
    for (auto &c : fake_->Commands())
        EXPECT_NE(c.block[0], CMD_STATUS) << "a failed start must leave the poll worker stopped";

    // With no new words to read, an empty ring can only come from the start having discarded the
    // old ones.
    unit_.held = 0;
    ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
    ASSERT_EQ(Vrt4700GetStatus(0, &status, &buffered, &words), 1);
    EXPECT_EQ(buffered, 0u);
}

TEST_F(TransportTest, PollFailureIsStoredAndNotified) {
    Open(0);
    ASSERT_EQ(Vrt4700SetMode(0, ValidMode(0, 10).data()), 1);
    ASSERT_EQ(Vrt4700StartSampling(0, 0), 1);
    // Switched on after the start succeeded, so the failing command is the worker's own and no
    // call from the test returns the error.
    unit_.errorFor = CMD_STATUS;
    auto failure = window_.Next();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, kMessageBase + 2);
    EXPECT_EQ(failure->tag, VRT4700_NOTIFY_TAG);
    EXPECT_EQ(Vrt4700GetLastError(0), 12 + 3 * 65536u);
}

TEST_F(TransportTest, MaintenancePagesAreLaidOutByteForByte) {
    Open();
    ASSERT_EQ(Mld6600CheckSetEeprom(0, 1023, 0xBEEF), 1);
    ASSERT_EQ(Mld6600CheckSetRegisterDW(0, 0x12345678, 0xA1B2C3D4), 1);
    // Only the low byte of 0x1FF is sent; the page expected below carries 0xFF and zeros.
    ASSERT_EQ(Mld6600CheckSetRegisterB(0, 7, 0x1FF), 1);
    ASSERT_EQ(Mld6600CheckSetDA(0, 7, 0x1234), 1);
    ASSERT_EQ(Mld6600SelfTest(0, 0x101, 0x02, 0x30405, 0x0708090A, 0x0B), 1);
    uint16_t eeprom = 0;
    ASSERT_EQ(Mld6600CheckGetEeprom(0, 1008, &eeprom), 1);
    uint8_t ssram[32];
    ASSERT_EQ(Mld6600CheckGetSsramData(0, 0xCAFE, ssram), 1);
    EXPECT_EQ(ssram[0], 0xFF); // the fake sends no page contents

    using Bytes = std::vector<uint8_t>;
    const auto commands = fake_->Commands();
    std::vector<FakeCommand> sent(commands.begin() + 1, commands.end()); // after the inquiry
    // Sampling never starts here, so no polls mix in and the list has one command for each call
    // above.
    ASSERT_EQ(sent.size(), 7u);
    const Bytes head(8, 0);
    auto list = [&](Bytes page) {
        Bytes all = head;
        all.insert(all.end(), page.begin(), page.end());
        return all;
    };
    EXPECT_EQ(sent[0].block, (Bytes{0x55, 0, 0, 0, 0, 0, 0, 0, 18, 0}));
    // The page code, the count of bytes after it, then address and value with the low byte first:
    // 1023 is 0x3FF and goes out as FF 03 00 00.
    EXPECT_EQ(sent[0].dataIn, list({0x43, 8, 0xFF, 0x03, 0, 0, 0xEF, 0xBE, 0, 0}));
    EXPECT_EQ(sent[1].dataIn, list({0x40, 8, 0x78, 0x56, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(sent[2].dataIn, list({0x42, 8, 7, 0, 0, 0, 0xFF, 0, 0, 0}));
    EXPECT_EQ(sent[3].block, (Bytes{0x55, 0, 0, 0, 0, 0, 0, 0, 14, 0}));
    EXPECT_EQ(sent[3].dataIn, list({0x44, 4, 7, 0, 0x34, 0x12}));
    // The self test packs its arguments into the block and sends no data; 0x101 and 0x30405 are
    // cut to 0x01 and 0x0405.
    EXPECT_EQ(sent[4].block, (Bytes{0xC0, 0, 0x01, 0x02, 0x05, 0x04, 0x0A, 0x09, 0x08, 0x07, 0x0B}));
    EXPECT_EQ(sent[4].dataLength, 0u);
    EXPECT_EQ(sent[5].block, (Bytes{0xD0, 0, 0x43, 0xF0, 0x03, 0, 0, 0, 32, 0}));
    EXPECT_TRUE(sent[5].fromUnit);
    EXPECT_EQ(sent[5].dataLength, 32u);
    EXPECT_EQ(sent[6].block, (Bytes{0xD0, 0, 0x46, 0xFE, 0xCA, 0, 0, 0, 32, 0}));
}

TEST_F(TransportTest, DirectTransfersUseThePipesAsTheyAre) {
    Open();
    // A status command framed by hand, and its answer read raw.
    uint8_t wrapper[kCommandWrapperSize] = {'V', 'R', 'T', 'C'};
    // The high byte is 0, unlike the 0xFF of the library's own tags for unit 0, so the echoed tag
    // proves that the answer belongs to this frame.
    PutLe32(wrapper + kCwTag, 0x00ABCDEF);
    wrapper[kCwBlockLength] = 6;
    ASSERT_EQ(Mld6600DirectSend(0, sizeof wrapper, wrapper), 1);
    uint8_t status[kStatusWrapperSize] = {};
    ASSERT_EQ(Mld6600DirectRecieve(0, sizeof status, status), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(status), 4), "VRTS");
    EXPECT_EQ(GetLe32(status + kSwTag), 0x00ABCDEFu);
    EXPECT_EQ(Mld6600DirectSend(0, 4, nullptr), 0);
    EXPECT_EQ(Vrt4700GetLastError(0), VRT4700_ERR_INVALID_ARGUMENT);
}

} // namespace
} // namespace vrt4700::test
