/*
 * Plays an input's bytes back as a unit's answers while a fixed series of library calls runs
 * against them. The entry wraps the input in an AnswerScript, from which the fake unit takes one
 * reply per command as the calling thread opens, queries, samples and closes. Script position and
 * answer count are shared under the script's lock, and the calling thread polls them to end the
 * acquisition. AppendAnswer writes the layout that Next reads, so the two must change together.
 */
#include "device_answers.h"
#include "fuzz_entries.h"
#include "mode_record.h"
#include "private_folder.h"

#include "vrt4700.h"
#include "vrt4700_protocol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace lumetrace::fuzz {
namespace {

using vrt4700::test::FakeReply;
using namespace vrt4700::proto;

constexpr std::uint32_t kMessageBase = 0x464;
// How long the short acquisition may poll before it is stopped, and how many commands of the
// poll worker (one every 10 ms) it waits for once the input is used up.
constexpr auto kAcquisitionLimit = std::chrono::milliseconds(500);
constexpr int kWorkerCommands = 1;

// The receiving end of the window pipe the library notifies; drained so it never fills.
class WindowPipe {
public:
    WindowPipe() {
        int fds[2];
        // Non-blocking, so that Drain returns once the pipe is empty instead of hanging in read.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            std::abort();
        read_ = fds[0];
        write_ = fds[1];
    }
    ~WindowPipe() {
        close(read_);
        close(write_);
    }
    intptr_t Handle() const { return write_; }
    // Reads what the library posted; true when the poll worker reported its failure.
    bool Drain() const {
        bool failed = false;
        std::uint32_t message[3];
        // A message is three 32-bit words. The loop goes on after a failure message so that the
        // pipe is still emptied, and ends at the first short or failed read.
        while (read(read_, message, sizeof message) == static_cast<ssize_t>(sizeof message))
            failed = failed || message[0] == kMessageBase + VRT4700_NOTIFY_FAILURE;
        return failed;
    }

private:
    int read_ = -1, write_ = -1;
};

} // namespace

void AppendAnswer(std::string &out, const FakeReply &reply) {
    std::uint8_t head[kAnswerHead] = {};
    head[0] = static_cast<std::uint8_t>((reply.wrongTag ? 1 : 0) | (reply.wrongSignature ? 2 : 0));
    head[1] = reply.errorStatus;
    PutLe32(head + 2, reply.unitWords);
    PutLe16(head + 6, reply.unitStatus);
    PutLe16(head + 8, reply.phase);
    PutLe32(head + 10, static_cast<std::uint32_t>(reply.data.size()));
    out.append(reinterpret_cast<const char *>(head), sizeof head);
    out.append(reply.data.begin(), reply.data.end());
}

FakeReply AnswerScript::Next() {
    std::lock_guard lock(lock_);
    // Counted even when the input is used up, since the entry measures the commands that follow by
    // this number.
    ++answered_;
    FakeReply reply;
    // pos_ never passes size_, so the subtraction cannot wrap. A tail shorter than a head is
    // dropped by moving to the end; otherwise UsedUp would stay false and the acquisition would
    // run to its time limit.
    if (size_ - pos_ < kAnswerHead) {
        pos_ = size_;
        return reply;
    }
    const std::uint8_t *head = data_ + pos_;
    pos_ += kAnswerHead;
    reply.wrongTag = (head[0] & 1) != 0;
    reply.wrongSignature = (head[0] & 2) != 0;
    reply.errorStatus = head[1];
    reply.unitWords = GetLe32(head + 2);
    reply.unitStatus = GetLe16(head + 6);
    reply.phase = GetLe16(head + 8);
    // The announced length is cut to what is left: in a 20-byte input whose first head claims 1000
    // bytes, the reply gets 6.
    const std::size_t length = std::min<std::size_t>(GetLe32(head + 10), size_ - pos_);
    reply.data.assign(data_ + pos_, data_ + pos_ + length);
    pos_ += length;
    return reply;
}

bool AnswerScript::UsedUp() const {
    std::lock_guard lock(lock_);
    return pos_ >= size_;
}

int AnswerScript::Answered() const {
    std::lock_guard lock(lock_);
    return answered_;
}

std::string DeviceDirectory() {
    static const std::string dir = [] {
        // An empty variable counts as unset. The folder made instead is exported, so that later
        // lookups of the variable find it.
        if (const char *named = std::getenv("VRT4700_DEVICE_DIR"); named != nullptr && *named != '\0')
            return std::string(named);
        const std::filesystem::path made = PrivateFolder() / "dev";
        std::filesystem::create_directory(made);
        setenv("VRT4700_DEVICE_DIR", made.c_str(), 1);
        return made.string();
    }();
    return dir;
}

void RunDeviceCalls(const std::string &interfacePath, vrt4700::test::FakeUnit::Script script,
                    const std::function<bool()> &settled) {
    WindowPipe window;
    // Declared after the window, so the unit is destroyed first on every return.
    vrt4700::test::FakeUnit unit(interfacePath, std::move(script));
    std::uint16_t no = VRT4700_ANY_UNIT;
    if (Vrt4700Create(&no, window.Handle(), kMessageBase) != 1)
        return;
    std::uint8_t info[VRT4700_DEVINFO_SIZE];
    // Results are ignored because scripted answers may fail any call. Answers go out in command
    // order, so adding or moving a call shifts which answer existing inputs give to which command.
    Vrt4700GetDevInfo(no, info);
    std::uint32_t memoryType = 0;
    Vrt4700GetMemSize(no, &memoryType);
    std::uint32_t status = 0, buffered = 0, unitWords = 0;
    Vrt4700GetStatus(no, &status, &buffered, &unitWords);
    // A mode record the library accepts: 10,000 samples of 200 ns, auto trigger on CH1.
    const std::array<std::uint32_t, VRT4700_MODE_FIELDS> mode = vrt4700::sim::DefaultModeFields();
    Vrt4700SetMode(no, mode.data());
    std::uint32_t phase = 0;
    Vrt4700GetEquData(no, &phase);
    std::uint16_t id = 0;
    Vrt4700GetDeviceId(no, &id);
    std::uint32_t dword = 0;
    Mld6600CheckGetRegisterDW(no, 0x10, &dword);
    std::uint16_t word = 0;
    Mld6600CheckGetEeprom(no, 3, &word);
    std::uint32_t a = 0, b = 0, c = 0;
    Mld6600GetSelfTestStatus(no, &a, &b, &c);
    std::uint8_t ssram[32];
    Mld6600CheckGetSsramData(no, 0, ssram);
    std::uint32_t fix32 = 0;
    std::uint16_t fix16 = 0;
    Mld6600CheckGetFixMinData(no, &fix32, &fix16);
    if (Vrt4700StartSampling(no, 0) == 1) {
        // The poll worker reads status and records on its own; it runs until the answers are
        // used up (and a few commands beyond), bounded in time for a worker that goes quiet.
        const auto end = std::chrono::steady_clock::now() + kAcquisitionLimit;
        // Drain comes first so that each pass empties the pipe.
        while (!window.Drain() && !settled() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        Vrt4700GetStatus(no, &status, &buffered, &unitWords);
        std::array<std::uint32_t, 256> words{};
        // Capped at the array's size: 1000 buffered words ask for 256.
        Vrt4700GetData(no, static_cast<std::uint32_t>(std::min<std::size_t>(buffered, words.size())),
                       words.data());
        Vrt4700StopSampling(no);
    }
    window.Drain();
    Vrt4700Close(no);
}

int FuzzDeviceAnswers(const std::uint8_t *data, std::size_t size) {
    static const std::string interfacePath = DeviceDirectory() + "/unit00";
    AnswerScript answers(data, size);
    int usedUpAt = -1;
    RunDeviceCalls(
        interfacePath, [&answers](const vrt4700::test::FakeCommand &) { return answers.Next(); },
        [&answers, &usedUpAt] {
            if (!answers.UsedUp())
                return false;
            if (usedUpAt < 0)
                usedUpAt = answers.Answered();
            // If 12 commands were answered when the input was first seen used up, this turns true
            // at 13. Only the calling thread touches usedUpAt, so it needs no lock.
            return answers.Answered() >= usedUpAt + kWorkerCommands;
        });
    return 0;
}

} // namespace lumetrace::fuzz
