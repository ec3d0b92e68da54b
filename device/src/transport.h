// The transport to the unit's driver: finding and opening an interface, the three
// handles of a slot, the command worker with its request queue, and the pipe transfer.
#pragma once

#include "sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vrt4700 {

// One command as a caller hands it to the slot's command worker. It lives on the
// caller's stack; the worker touches it only between taking it off the queue and
// signalling its completion.
struct CommandRequest {
    CommandRequest *next = nullptr;
    uint8_t block[16] = {};
    uint8_t blockLength = 6;
    void *data = nullptr;
    uint32_t dataLength = 0;
    uint8_t direction = 0;     // 1: data flows from the unit
    AutoResetEvent completion; // waits without spinning: a command takes milliseconds
    uint32_t result = 0;
    uint32_t unitWords = 0;
    uint16_t unitStatus = 0;
    uint8_t errorStatus = 0;
    uint16_t phase = 0;
};

// The longest a pending pipe transfer may take.
inline constexpr int kTransferLimitMs = 10000;

// Moves exactly `length` bytes over a socket, watching `abortFd` (or -1) as well.
// Returns 0, or 7 (time limit), 8 (abandoned through the abort event), 9 (failed);
// `moved` (when given) receives the number of bytes moved either way.
uint32_t PipeTransfer(int fd, int abortFd, bool read, void *buffer, std::size_t length,
                      std::size_t *moved = nullptr);

// The refusals of the last search for an interface, one line "path: reason" each, as a
// NUL-terminated text in `text` of `size` bytes. Whole lines only: false when not all fit.
bool CopySearchLog(char *text, uint32_t size);

class TransportChannel {
public:
    TransportChannel() = default;
    ~TransportChannel();
    TransportChannel(const TransportChannel &) = delete;
    TransportChannel &operator=(const TransportChannel &) = delete;

    // Opens the control handle and the pipes and starts the command worker: 0, or
    // 1 (system), 2 (no device), 3 (already open).
    uint32_t Open(uint32_t unit);
    // Ends the worker and closes the handles: 0, or 4 when a handle was not open.
    uint32_t Close();
    // Queues the request, waits for it and folds in the unit's error status.
    uint32_t Run(CommandRequest &request);
    // Abandons the transfer under way and every request still queued, so that a
    // closing slot never waits on a unit that stopped answering.
    void Abort();

    bool IsOpen() const { return control_.Valid(); }
    bool PipesOpen() const { return readPipe_.Valid() && writePipe_.Valid(); }
    int ReadPipe() const { return readPipe_.Get(); }
    int WritePipe() const { return writePipe_.Get(); }

private:
    // What the unit still owes for a command this host abandoned at the time limit: the
    // rest of its data stage and its status wrapper. The unit answers in order, so an
    // answer it sends late arrives ahead of the answer to the next command.
    struct OwedAnswer {
        uint32_t tag = 0;
        uint32_t dataLeft = 0;
        uint8_t status[21] = {};
        uint8_t statusHave = 0;
    };
    static constexpr uint32_t kMaxOwed = 32;

    void Worker();
    CommandRequest *TakeHead();
    void Execute(CommandRequest &request);
    // Reads the answer to the command with `tag` into `request` and `status`, after
    // whatever the unit still owes for abandoned commands.
    uint32_t ReadAnswer(CommandRequest &request, uint32_t tag, uint8_t *status);
    // Takes the owed answers off the read pipe; `answered` tells that the unit dropped
    // them and the status wrapper read in their place answers the current command.
    uint32_t SettleOwed(const CommandRequest &request, uint32_t tag, uint8_t *status, bool &answered);
    // Books a command abandoned at the time limit with `dataLeft` bytes of its data stage
    // still to come and the first `statusHave` bytes of its status wrapper in hand.
    void Owe(uint32_t tag, uint32_t dataLeft, const uint8_t *status, std::size_t statusHave);
    // Throws away whatever the unit has sent so far, when nothing tells any more which
    // answer the bytes on the read pipe belong to.
    void DiscardPending();
    // Lets the unit know that this host lets go of it and waits until the unit has let
    // go of the pipes too, so that the interface opens again as soon as Close returns.
    void ReleasePipes();
    void CloseHandles();

    Fd control_, readPipe_, writePipe_;
    std::thread worker_;
    Semaphore semaphore_{32};
    PollEvent abort_;
    std::mutex queueLock_;
    CommandRequest *head_ = nullptr;
    bool accepting_ = false; // under queueLock_: the worker takes new requests
    std::atomic<bool> stop_{false};
    uint32_t tagCounter_ = 0;
    uint8_t unitByte_ = 0;
    // The worker's own: answers owed in the order the unit sends them, and whether the
    // read pipe is out of step beyond what they tell.
    OwedAnswer owed_[kMaxOwed];
    uint32_t owedCount_ = 0;
    bool outOfStep_ = false;
};

// Reads the driver version into the shared cache through `control`, or through the
// first interface that opens when `control` is -1.
void ReadDriverVersion(int control);

} // namespace vrt4700
