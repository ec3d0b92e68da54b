// The unit protocol on the driver's pipes and the layout of the driver interface
// directory. Shared by the device library and the simulated unit, which speak it
// from the two ends; not part of the library's exported interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vrt4700::proto {

// Frames.
inline constexpr char kCommandSignature[4] = {'V', 'R', 'T', 'C'};
inline constexpr char kStatusSignature[4] = {'V', 'R', 'T', 'S'};
inline constexpr std::size_t kCommandWrapperSize = 31;
inline constexpr std::size_t kStatusWrapperSize = 21;
inline constexpr std::size_t kMaxBlockLength = 16;
inline constexpr uint8_t kFlagDataIn = 0x80; // the data phase reads from the unit

// CommandWrapper offsets.
inline constexpr std::size_t kCwSignature = 0;
inline constexpr std::size_t kCwTag = 4;
inline constexpr std::size_t kCwDataLength = 8;
inline constexpr std::size_t kCwFlags = 12;
inline constexpr std::size_t kCwReserved = 13;
inline constexpr std::size_t kCwBlockLength = 14;
inline constexpr std::size_t kCwBlock = 15;

// StatusWrapper offsets.
inline constexpr std::size_t kSwSignature = 0;
inline constexpr std::size_t kSwTag = 4;
inline constexpr std::size_t kSwUnitWords = 12;
inline constexpr std::size_t kSwUnitStatus = 16;
inline constexpr std::size_t kSwErrorStatus = 18;
inline constexpr std::size_t kSwPhase = 19;

// Command codes (byte 0 of the command block).
inline constexpr uint8_t CMD_STATUS = 0x00;
inline constexpr uint8_t CMD_INQUIRY = 0x12;
inline constexpr uint8_t CMD_START_STOP = 0x1B;
inline constexpr uint8_t CMD_MODE_SELECT = 0x55;
inline constexpr uint8_t CMD_READ = 0x08;
inline constexpr uint8_t CMD_SELF_TEST = 0xC0;
inline constexpr uint8_t CMD_VENDOR_READ = 0xD0;

// Mode-select pages and vendor-read pages.
inline constexpr uint8_t PAGE_MODE = 0x20;
inline constexpr uint8_t PAGE_REG32 = 0x40;
inline constexpr uint8_t PAGE_REG16 = 0x41;
inline constexpr uint8_t PAGE_REG8 = 0x42;
inline constexpr uint8_t PAGE_EEPROM = 0x43;
inline constexpr uint8_t PAGE_DA = 0x44;
inline constexpr uint8_t PAGE_FIXMIN = 0x44;
inline constexpr uint8_t PAGE_SELFTEST = 0x45;
inline constexpr uint8_t PAGE_SSRAM = 0x46;

inline constexpr std::size_t kModeListHeader = 8; // zero bytes before the page code
inline constexpr std::size_t kModeRecordSize = 84;
inline constexpr std::size_t kVendorReadSize = 32;
inline constexpr std::size_t kEepromWords = 1024;
inline constexpr uint32_t kDeviceIdAddress = 1008;

// Inquiry response.
inline constexpr std::size_t kInquirySize = 56;
inline constexpr std::size_t kInqDevInfo = 8; // 26 bytes
inline constexpr std::size_t kInqMemoryType = 34;
inline constexpr std::size_t kInqEquOffset = 35; // signed 16 bits
inline constexpr std::size_t kInqEquScale = 37;  // unsigned 32 bits

// Data moves in 64-byte blocks of 16 sample words; one read moves at most 1,024 blocks.
inline constexpr std::size_t kBlockBytes = 64;
inline constexpr std::size_t kBlockWords = 16;
inline constexpr std::size_t kMaxReadBlocks = 1024;

// The driver-version request on the control socket: this 4-byte little-endian code,
// answered by the 4-byte packed version.
inline constexpr uint32_t IOCTL_GET_DRIVER_VERSION = 0x222000;

// Names inside one interface entry of the driver interface directory.
inline constexpr const char *kControlName = "control";
inline constexpr const char *kReadPipeName = "PIPE00";  // the unit sends
inline constexpr const char *kWritePipeName = "PIPE01"; // the unit receives

// Little-endian access to byte buffers.
inline uint16_t GetLe16(const uint8_t *p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t GetLe32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLe16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The driver interface directory: $VRT4700_DEVICE_DIR, else $XDG_RUNTIME_DIR/vrt4700,
// else /tmp/vrt4700-<uid>. Each subdirectory, in name order, is one device interface.
inline std::string DriverDirectory() {
    if (const char *dir = std::getenv("VRT4700_DEVICE_DIR"); dir && *dir)
        return dir;
    if (const char *run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/vrt4700";
    return "/tmp/vrt4700-" + std::to_string(static_cast<unsigned long>(getuid()));
}

} // namespace vrt4700::proto
