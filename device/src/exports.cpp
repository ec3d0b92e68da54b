// The exported acquisition interface of the device library and the library's own
// load and unload steps.
#include "shared_state.h"
#include "slots.h"
#include "vrt4700.h"
#include "vrt4700_protocol.h"

#include <cstring>
#include <mutex>

namespace vrt4700 {
namespace {

using namespace proto;

// Defined ahead of g_library in this file, so the slots still exist when the Library destructor
// walks them at unload.
UnitSlot g_slots[kSlots];

// Load: clear the error table, count this process in and, in the first process, read
// the driver version into the shared cache. Unload: close every slot still open, so no
// worker of this library outlives it, and count this process out.
struct Library {
    Library() {
        ResetErrors();
        if (AttachShared() == 1)
            ReadDriverVersion(-1);
    }
    ~Library() {
        for (auto &slot : g_slots) {
            // The exclusive lock waits for calls still inside the slot. Release joins the poll
            // worker before the pipes close, since the worker runs its commands on this transport.
            std::unique_lock lock(slot.lifecycle);
            slot.acquisition.Release();
            if (slot.transport.PipesOpen())
                slot.transport.Close();
        }
        DetachShared();
    }
} g_library;

// Words per record, indexed by the memory-size field. Memory type 0 accepts only indexes 0 and 1,
// so its longest record is 100,000 words.
constexpr uint32_t kRecordLengths[3] = {10000, 100000, 1000000};
static_assert(VRT4700_MODE_PULSE_WIDTH + 1 == VRT4700_MODE_FIELDS);

// Checks a mode record field by field; the record length follows from the memory size as
// soon as the fields up to the sample interval are accepted, before the rest is checked.
bool CheckModeRecord(const uint32_t *f, uint8_t memoryType, std::atomic<uint32_t> &recordLength) {
    if (f[VRT4700_MODE_VOLT_DIV1] > 7 || f[VRT4700_MODE_VOLT_DIV2] > 7)
        return false;
    if (f[VRT4700_MODE_OFFSET1] > 499 || f[VRT4700_MODE_OFFSET2] > 499)
        return false;
    if (f[VRT4700_MODE_COUPLING1] > 1 || f[VRT4700_MODE_COUPLING2] > 1)
        return false;
    if (f[VRT4700_MODE_MEM_SIZE] > (memoryType == 1 ? 2u : 1u))
        return false;
    const uint32_t interval = f[VRT4700_MODE_SAMPLE_INTERVAL];
    if (interval == 0 || interval % 10 != 0 || interval > 10000000)
        return false;
    const uint32_t length = kRecordLengths[f[VRT4700_MODE_MEM_SIZE]];
    // The poll worker loads this atomic for its record-complete test, so the new length also acts
    // on an acquisition already running.
    recordLength = length;
    for (int i :
         {VRT4700_MODE_BANDWIDTH1, VRT4700_MODE_BANDWIDTH2, VRT4700_MODE_EQUIVALENT, VRT4700_MODE_ROLL})
        if (f[i] > 1)
            return false;
    const uint32_t source = f[VRT4700_MODE_TRIG_SOURCE], coupling = f[VRT4700_MODE_TRIG_COUPLING];
    if (f[VRT4700_MODE_TRIG_MODE] > 2 || source > 2 || coupling > 2 || (source == 2 && coupling != 0))
        return false;
    if (f[VRT4700_MODE_TRIG_SLOPE] > 1 || f[VRT4700_MODE_TRIG_LEVEL] > 499)
        return false;
    // With a 10,000-word record the position may run from 10 to 9,998.
    const uint32_t position = f[VRT4700_MODE_TRIG_POSITION];
    if (position < 10 || position > length - 2)
        return false;
    const uint32_t condition = f[VRT4700_MODE_PULSE_COND], width = f[VRT4700_MODE_PULSE_WIDTH];
    if (f[VRT4700_MODE_TRIG_DELAY] > 3999999 || condition > 2)
        return false;
    // The step of 10 holds for every condition, so a width of 15 always fails. Condition 0 sets no
    // further limit, condition 1 takes 10 to 655,350 and condition 2 takes 0 to 655,340.
    if (width % 10 != 0)
        return false;
    if (condition == 1 && (width < 10 || width > 655350))
        return false;
    if (condition == 2 && width > 655340)
        return false;
    return true;
}

// Leaves the request with the caller, because the answer is read from its unitStatus, unitWords
// and phase fields after Run.
uint32_t StatusCommand(UnitSlot &slot, CommandRequest &request) {
    request.block[0] = CMD_STATUS;
    request.blockLength = 6;
    return slot.transport.Run(request);
}

// Action 3 starts sampling and carries the caller's start argument; action 2 stops it.
uint32_t StartStop(UnitSlot &slot, uint8_t argument, uint8_t action) {
    const uint8_t block[6] = {CMD_START_STOP, 0, 0, argument, action, 0};
    return RunCommand(slot, block, sizeof block);
}

} // namespace

// Does no range check: callers must pass an index below kSlots, already masked or tested.
UnitSlot &Slot(uint32_t unit) {
    return g_slots[unit];
}

// Holds the slot's lifecycle lock shared for the life of the object, so exported calls can overlap
// while a close waits for them. On failure the code is already stored and slot_ stays unset, so
// callers just return 0. Unit number 0x10003 is masked to unit 3.
SlotAccess::SlotAccess(uint32_t unitNo, bool pointersGiven) : unit_(UnitIndex(unitNo)) {
    if (unit_ >= kSlots || !pointersGiven) {
        StoreError(unit_, VRT4700_ERR_INVALID_ARGUMENT);
        return;
    }
    UnitSlot &slot = g_slots[unit_];
    lock_ = std::shared_lock(slot.lifecycle);
    if (!slot.transport.IsOpen()) {
        StoreError(unit_, VRT4700_ERR_INVALID_DEVICENO);
        lock_.unlock();
        return;
    }
    slot_ = &slot;
}

// Success stores nothing, so an earlier failure code stays readable after later calls succeed.
int SlotAccess::Result(uint32_t code) const {
    if (code == 0)
        return 1;
    StoreError(unit_, code);
    return 0;
}

// For commands whose status fields nobody needs: the request is local and only the result code
// survives. The block copy is unchecked, so blockLength must fit request.block, and data must stay
// valid until Run returns.
uint32_t RunCommand(UnitSlot &slot, const uint8_t *block, uint8_t blockLength, void *data, uint32_t length,
                    bool fromUnit) {
    CommandRequest request;
    std::memcpy(request.block, block, blockLength);
    request.blockLength = blockLength;
    request.data = data;
    request.dataLength = length;
    request.direction = fromUnit ? 1 : 0;
    return slot.transport.Run(request);
}

} // namespace vrt4700

using namespace vrt4700;
using namespace vrt4700::proto;

extern "C" {

int Vrt4700GetVersion(uint32_t *driverVersion, uint32_t *libraryVersion) {
    // A cached 0 counts as not yet read and triggers another attempt. The call returns 1 even if
    // the version is still 0 afterwards, and either pointer may be null.
    if (Shared().driverVersion == 0)
        ReadDriverVersion(-1);
    if (driverVersion)
        *driverVersion = Shared().driverVersion;
    if (libraryVersion)
        *libraryVersion = VRT4700_LIBRARY_VERSION;
    return 1;
}

int Vrt4700Create(uint16_t *unitNo, intptr_t window, uint32_t messageBase) {
    if (!unitNo || (*unitNo != VRT4700_ANY_UNIT && *unitNo >= kSlots)) {
        StoreError(VRT4700_ANY_UNIT, VRT4700_ERR_INVALID_ARGUMENT);
        return 0;
    }
    std::unique_lock<std::shared_mutex> lock;
    UnitSlot *slot = nullptr;
    uint32_t code = VRT4700_ERR_NO_DEVICE;
    if (*unitNo == VRT4700_ANY_UNIT) {
        for (uint32_t unit = 0; unit < kSlots && !slot; ++unit) {
            // A slot that fails to open is unlocked at the end of its pass. The one that opens
            // hands its lock to the outer variable, so no other call can enter it before the
            // inquiry and the ring set-up are done.
            std::unique_lock candidate(Slot(unit).lifecycle);
            if (Slot(unit).transport.Open(unit) == 0) {
                *unitNo = static_cast<uint16_t>(unit);
                slot = &Slot(unit);
                lock = std::move(candidate);
            }
        }
        // The separate open failures of a search are reduced to the single no-device code.
        code = slot ? 0 : VRT4700_ERR_NO_DEVICE;
    } else {
        lock = std::unique_lock(Slot(*unitNo).lifecycle);
        code = Slot(*unitNo).transport.Open(*unitNo);
        if (code == 0)
            slot = &Slot(*unitNo);
    }
    if (!slot) {
        StoreError(*unitNo, code);
        return 0;
    }

    uint8_t inquiry[kInquirySize] = {};
    const uint8_t block[6] = {CMD_INQUIRY, 0, 0, 0, uint8_t(kInquirySize), 0};
    code = RunCommand(*slot, block, sizeof block, inquiry, sizeof inquiry, true);
    if (code != 0) {
        slot->transport.Close();
        StoreError(*unitNo, code);
        return 0;
    }
    // Copied into the slot once, so later device-info and memory-size calls need no command. The
    // multi-byte fields start at odd offsets, hence the bytewise readers; the offset is signed, so
    // bytes FF FF give -1.
    std::memcpy(slot->devInfo, inquiry + kInqDevInfo, VRT4700_DEVINFO_SIZE);
    slot->memoryType = inquiry[kInqMemoryType];
    slot->equOffset = static_cast<int16_t>(GetLe16(inquiry + kInqEquOffset));
    slot->equScale = GetLe32(inquiry + kInqEquScale);

    // The channel keeps references to the slot's transport and recordLength, so a later SetMode
    // reaches the worker without another set-up.
    code = slot->acquisition.SetUp(*unitNo, slot->transport, slot->recordLength, window, messageBase,
                                   slot->memoryType);
    if (code != 0) {
        StoreError(*unitNo, code);
        return 0;
    }
    return 1;
}

int Vrt4700Close(uint32_t unitNo) {
    const uint32_t unit = UnitIndex(unitNo);
    if (unit >= kSlots) {
        StoreError(unit, VRT4700_ERR_INVALID_ARGUMENT);
        return 0;
    }
    UnitSlot &slot = Slot(unit);
    {
        // Abandon whatever the workers wait for first: a unit that stopped answering
        // in the middle of a transfer must not hold the close.
        std::shared_lock lock(slot.lifecycle);
        // A shared lock is enough here and can be taken while another call is blocked in a
        // transfer. Waiting for the exclusive lock first would wait for that very transfer.
        if (!slot.transport.IsOpen()) {
            StoreError(unit, VRT4700_ERR_INVALID_DEVICENO);
            return 0;
        }
        // Comes before Abort, so the worker finds closing_ set when its transfer breaks off and
        // posts no failure.
        slot.acquisition.BeginClose();
        slot.transport.Abort();
    }
    std::unique_lock lock(slot.lifecycle);
    // Tested again because no lock was held in between: a second close may have finished
    // meanwhile.
    if (!slot.transport.IsOpen()) {
        StoreError(unit, VRT4700_ERR_INVALID_DEVICENO);
        return 0;
    }
    // The worker must be joined before the transport it uses is closed.
    slot.acquisition.Release();
    const uint32_t code = slot.transport.Close();
    if (code != 0) {
        StoreError(unit, code);
        return 0;
    }
    return 1;
}

int Vrt4700GetDevInfo(uint32_t unitNo, uint8_t *devInfo26) {
    SlotAccess slot(unitNo, devInfo26 != nullptr);
    if (!slot)
        return 0;
    std::memcpy(devInfo26, slot->devInfo, VRT4700_DEVINFO_SIZE);
    return 1;
}

int Vrt4700GetMemSize(uint32_t unitNo, uint32_t *memoryType) {
    SlotAccess slot(unitNo, memoryType != nullptr);
    if (!slot)
        return 0;
    if (slot->memoryType > 1)
        return slot.Result(VRT4700_ERR_MEMSIZE);
    *memoryType = slot->memoryType;
    return 1;
}

int Vrt4700SetMode(uint32_t unitNo, const uint32_t *modeRecord21) {
    SlotAccess slot(unitNo, modeRecord21 != nullptr);
    if (!slot)
        return 0;
    // The slot's memory type decides the largest memory size allowed. A rejected record sends
    // nothing to the unit.
    if (!CheckModeRecord(modeRecord21, slot->memoryType, slot->recordLength))
        return slot.Result(VRT4700_ERR_INVALID_ARGUMENT);
    // The list is 94 bytes: 8 zero bytes, the page code, the length byte 84, then 21 little-endian
    // words.
    uint8_t list[kModeListHeader + 2 + kModeRecordSize] = {};
    list[kModeListHeader] = PAGE_MODE;
    list[kModeListHeader + 1] = uint8_t(kModeRecordSize);
    for (uint32_t i = 0; i < VRT4700_MODE_FIELDS; ++i)
        PutLe32(list + kModeListHeader + 2 + 4 * i, modeRecord21[i]);
    // The list length goes in high byte first, here 0 and 94, unlike the little-endian words of
    // the list itself.
    const uint8_t block[10] = {CMD_MODE_SELECT,      0, 0, 0, 0, 0, 0, uint8_t(sizeof list >> 8),
                               uint8_t(sizeof list), 0};
    return slot.Result(RunCommand(*slot, block, sizeof block, list, sizeof list));
}

int Vrt4700StartSampling(uint32_t unitNo, uint32_t startArg) {
    if (startArg > 1) {
        StoreError(VRT4700_ANY_UNIT, VRT4700_ERR_INVALID_ARGUMENT);
        return 0;
    }
    SlotAccess slot(unitNo);
    if (!slot)
        return 0;
    // Polling pauses before the command and resumes only if it succeeds. StartPolling then empties
    // the ring and bumps the generation, so a read begun earlier is dropped; after a failed start
    // the old words stay readable.
    slot->acquisition.StopPolling();
    const uint32_t code = StartStop(*slot, uint8_t(startArg), 3);
    if (code == 0)
        slot->acquisition.StartPolling();
    return slot.Result(code);
}

int Vrt4700StopSampling(uint32_t unitNo) {
    SlotAccess slot(unitNo);
    if (!slot)
        return 0;
    // Stopping keeps the ring's contents for Vrt4700GetData. A read already under way can still
    // add its words.
    slot->acquisition.StopPolling();
    return slot.Result(StartStop(*slot, 0, 2));
}

int Vrt4700GetStatus(uint32_t unitNo, uint32_t *status, uint32_t *buffered, uint32_t *unitWords) {
    SlotAccess slot(unitNo, status && buffered && unitWords);
    if (!slot)
        return 0;
    // The ring count is taken after the unit has answered, so words the worker moves in between
    // can appear in both numbers. The outputs are written only on success.
    CommandRequest request;
    const uint32_t code = StatusCommand(*slot, request);
    if (code != 0)
        return slot.Result(code);
    *status = request.unitStatus;
    *buffered = slot->acquisition.WordsBuffered();
    *unitWords = request.unitWords;
    return 1;
}

int Vrt4700GetData(uint32_t unitNo, uint32_t count, uint32_t *dest) {
    // A count of 0 may come with a null destination, but the unit must still be open.
    SlotAccess slot(unitNo, count == 0 || dest != nullptr);
    if (!slot)
        return 0;
    if (count == 0)
        return 1;
    // Take delivers the full count or fails without copying, and a successful take lets the next
    // complete record be announced.
    return slot.Result(slot->acquisition.Take(count, dest));
}

int Vrt4700GetEquData(uint32_t unitNo, uint32_t *phase) {
    SlotAccess slot(unitNo, phase != nullptr);
    if (!slot)
        return 0;
    CommandRequest request;
    const uint32_t code = StatusCommand(*slot, request);
    if (code != 0)
        return slot.Result(code);
    // The raw phase less the calibration offset, in 16-bit arithmetic; a negative
    // difference counts as 0.
    const auto difference = static_cast<int16_t>(uint16_t(request.phase - uint16_t(slot->equOffset)));
    // The product can exceed 32 bits, hence the 64-bit step. With phase 300, offset 100 and scale
    // 20,000, the difference 200 gives 4,000,000 and the result is 400; phase 50 would give 0.
    const uint64_t scaled = uint64_t(difference < 0 ? 0 : difference) * slot->equScale;
    *phase = static_cast<uint32_t>(scaled / 10000);
    return 1;
}

// Needs no open unit, so the reason for a failed create or close can still be read.
uint32_t Vrt4700GetLastError(uint32_t unitNo) {
    return ReadError(unitNo);
}

int Vrt4700GetSearchLog(char *text, uint32_t size) {
    // A copy that CopySearchLog refuses is reported with the same code as a bad argument.
    if (!text || size == 0 || !CopySearchLog(text, size)) {
        StoreError(VRT4700_ANY_UNIT, VRT4700_ERR_INVALID_ARGUMENT);
        return 0;
    }
    return 1;
}

} // extern "C"
