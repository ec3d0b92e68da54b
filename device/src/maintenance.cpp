// The maintenance exports: registers, EEPROM, D/A, the unit's internal memories, the
// self test and raw pipe access; and the device id kept in the EEPROM.
#include "slots.h"
#include "vrt4700.h"
#include "vrt4700_protocol.h"

#include <cstring>

using namespace vrt4700;
using namespace vrt4700::proto;

namespace {

constexpr uint32_t kDaChannels = 8;

// Writes one page with a mode-select command: 8 zero bytes, page code, page length,
// page data.
int WritePage(uint32_t unitNo, uint8_t page, const uint8_t *data, uint8_t length) {
    SlotAccess slot(unitNo);
    if (!slot)
        return 0;
    uint8_t list[kModeListHeader + 2 + 8] = {};
    list[kModeListHeader] = page;
    list[kModeListHeader + 1] = length;
    std::memcpy(list + kModeListHeader + 2, data, length);
    const uint32_t size = kModeListHeader + 2 + length;
    const uint8_t block[10] = {CMD_MODE_SELECT, 0, 0, 0, 0, 0, 0, uint8_t(size >> 8), uint8_t(size), 0};
    return slot.Result(RunCommand(*slot, block, sizeof block, list, size));
}

// Writes a page of a 32-bit address followed by a value of `valueBytes` bytes, padded
// with zeros to 8 bytes.
int WriteAddressed(uint32_t unitNo, uint8_t page, uint32_t address, uint32_t value, int valueBytes) {
    uint8_t data[8] = {};
    PutLe32(data, address);
    for (int i = 0; i < valueBytes; ++i)
        data[4 + i] = uint8_t(value >> (8 * i));
    return WritePage(unitNo, page, data, sizeof data);
}

// Reads the 32 bytes of a page at an address with the vendor-read command.
int ReadPage(uint32_t unitNo, bool outputGiven, uint8_t page, uint32_t address, uint8_t *reply) {
    SlotAccess slot(unitNo, outputGiven);
    if (!slot)
        return 0;
    uint8_t block[10] = {CMD_VENDOR_READ, 0, page, 0, 0, 0, 0, 0, uint8_t(kVendorReadSize), 0};
    PutLe32(block + 3, address);
    return slot.Result(RunCommand(*slot, block, sizeof block, reply, kVendorReadSize, true));
}

// A bad unit number goes to the shared slot before a range check on the arguments,
// which is stored for the unit whether or not its slot is open.
bool ArgumentInRange(uint32_t unitNo, bool inRange) {
    if (UnitIndex(unitNo) < kSlots && !inRange) {
        StoreError(unitNo, VRT4700_ERR_INVALID_ARGUMENT);
        return false;
    }
    return true;
}

// One raw transfer on a pipe, outside the command queue, with an abort event of its
// own that nothing sets: it ends by completing or at the time limit.
int DirectTransfer(uint32_t unitNo, uint32_t count, void *buffer, bool receive) {
    SlotAccess slot(unitNo, buffer != nullptr);
    if (!slot)
        return 0;
    PollEvent unused;
    if (!unused.Create())
        return slot.Result(VRT4700_ERR_SYSTEM);
    const int pipe = receive ? slot->transport.ReadPipe() : slot->transport.WritePipe();
    return slot.Result(PipeTransfer(pipe, unused.Get(), receive, buffer, count));
}

} // namespace

extern "C" {

int Mld6600CheckSetRegisterDW(uint32_t unitNo, uint32_t address, uint32_t value) {
    return WriteAddressed(unitNo, PAGE_REG32, address, value, 4);
}

int Mld6600CheckSetRegisterW(uint32_t unitNo, uint32_t address, uint32_t value) {
    return WriteAddressed(unitNo, PAGE_REG16, address, value, 2);
}

int Mld6600CheckSetRegisterB(uint32_t unitNo, uint32_t address, uint32_t value) {
    return WriteAddressed(unitNo, PAGE_REG8, address, value, 1);
}

int Mld6600CheckSetEeprom(uint32_t unitNo, uint32_t address, uint32_t value) {
    if (!ArgumentInRange(unitNo, address < kEepromWords))
        return 0;
    return WriteAddressed(unitNo, PAGE_EEPROM, address, value, 2);
}

int Mld6600CheckSetDA(uint32_t unitNo, uint32_t channel, uint32_t value) {
    if (!ArgumentInRange(unitNo, channel < kDaChannels))
        return 0;
    uint8_t data[4];
    PutLe16(data, uint16_t(channel));
    PutLe16(data + 2, uint16_t(value));
    return WritePage(unitNo, PAGE_DA, data, sizeof data);
}

int Mld6600CheckGetRegisterDW(uint32_t unitNo, uint32_t address, uint32_t *value) {
    uint8_t reply[kVendorReadSize];
    if (!ReadPage(unitNo, value != nullptr, PAGE_REG32, address, reply))
        return 0;
    *value = GetLe32(reply);
    return 1;
}

int Mld6600CheckGetRegisterW(uint32_t unitNo, uint32_t address, uint16_t *value) {
    uint8_t reply[kVendorReadSize];
    if (!ReadPage(unitNo, value != nullptr, PAGE_REG16, address, reply))
        return 0;
    *value = GetLe16(reply);
    return 1;
}

int Mld6600CheckGetRegisterB(uint32_t unitNo, uint32_t address, uint8_t *value) {
    uint8_t reply[kVendorReadSize];
    if (!ReadPage(unitNo, value != nullptr, PAGE_REG8, address, reply))
        return 0;
    *value = reply[0];
    return 1;
}

int Mld6600CheckGetEeprom(uint32_t unitNo, uint32_t address, uint16_t *value) {
    if (!ArgumentInRange(unitNo, address < kEepromWords))
        return 0;
    uint8_t reply[kVendorReadSize];
    if (!ReadPage(unitNo, value != nullptr, PAGE_EEPROM, address, reply))
        return 0;
    *value = GetLe16(reply);
    return 1;
}

int Mld6600CheckGetFixMinData(uint32_t unitNo, uint32_t *value32, uint16_t *value16) {
    uint8_t reply[kVendorReadSize];
    if (!ReadPage(unitNo, value32 && value16, PAGE_FIXMIN, 0, reply))
        return 0;
    *value32 = GetLe32(reply);
    *value16 = GetLe16(reply + 4);
    return 1;
}

int Mld6600GetSelfTestStatus(uint32_t unitNo, uint32_t *a, uint32_t *b, uint32_t *c) {
    uint8_t reply[kVendorReadSize];
    if (!ReadPage(unitNo, a && b && c, PAGE_SELFTEST, 0, reply))
        return 0;
    *a = GetLe32(reply);
    *b = GetLe32(reply + 4);
    *c = GetLe32(reply + 8);
    return 1;
}

int Mld6600CheckGetSsramData(uint32_t unitNo, uint32_t address, uint8_t *block32) {
    return ReadPage(unitNo, block32 != nullptr, PAGE_SSRAM, address, block32);
}

int Mld6600SelfTest(uint32_t unitNo, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5) {
    SlotAccess slot(unitNo);
    if (!slot)
        return 0;
    uint8_t block[11] = {CMD_SELF_TEST, 0, uint8_t(v1), uint8_t(v2)};
    PutLe16(block + 4, uint16_t(v3));
    PutLe32(block + 6, v4);
    block[10] = uint8_t(v5);
    return slot.Result(RunCommand(*slot, block, sizeof block));
}

int Mld6600DirectSend(uint32_t unitNo, uint32_t count, const void *buffer) {
    return DirectTransfer(unitNo, count, const_cast<void *>(buffer), false);
}

int Mld6600DirectRecieve(uint32_t unitNo, uint32_t count, void *buffer) {
    return DirectTransfer(unitNo, count, buffer, true);
}

int Vrt4700SetDeviceId(uint32_t unitNo, uint32_t id) {
    if (!ArgumentInRange(unitNo, id < 16))
        return 0;
    return Mld6600CheckSetEeprom(unitNo, kDeviceIdAddress, id);
}

int Vrt4700GetDeviceId(uint32_t unitNo, uint16_t *id) {
    return Mld6600CheckGetEeprom(unitNo, kDeviceIdAddress, id);
}

} // extern "C"
