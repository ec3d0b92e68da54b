/* VR-T4700 device library: the exported interface.
 *
 * Every export takes 32-bit arguments and returns 1 on success or 0 on failure;
 * on failure a code below is stored for the unit (or in the shared slot for a bad
 * unit number or when no unit is present) and Vrt4700GetLastError returns it.
 * Success never clears a stored code. Nothing here throws. */
#ifndef VRT4700_H
#define VRT4700_H

#include <stdint.h>

#if defined(__GNUC__)
#define VRT4700_API __attribute__((visibility("default")))
#else
#define VRT4700_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. VRT4700_ERR_DEVICE carries the unit's error status byte in bits 16 and up. */
#define VRT4700_ERR_SYSTEM 1u
#define VRT4700_ERR_NO_DEVICE 2u
#define VRT4700_ERR_IN_USE 3u
#define VRT4700_ERR_INVALID_DEVICENO 4u
#define VRT4700_ERR_INVALID_ARGUMENT 5u
#define VRT4700_ERR_INTERNAL 6u
#define VRT4700_ERR_TRANSFER_TIMEOUT 7u
#define VRT4700_ERR_TRANSFER_CANCEL 8u
#define VRT4700_ERR_TRANSFER_FAIL 9u
#define VRT4700_ERR_BUFF_OVERFLOW 10u
#define VRT4700_ERR_MEMSIZE 11u
#define VRT4700_ERR_DEVICE 12u

/* Number of unit slots; 0xFFFF given to Vrt4700Create takes the first slot that opens. */
#define VRT4700_MAX_UNITS 16u
#define VRT4700_ANY_UNIT 0xFFFFu

/* Window notifications. The window handle given to Vrt4700Create is the write end of a
 * pipe; each notification is one 12-byte record of three native uint32_t values
 * (message, wParam, lParam) written without blocking. wParam is the unit number and
 * lParam is VRT4700_NOTIFY_TAG. */
#define VRT4700_NOTIFY_TAG 0x56525434u /* "VRT4" */
#define VRT4700_NOTIFY_DATA_READY 1u   /* message base + 1: a whole record is buffered */
#define VRT4700_NOTIFY_FAILURE 2u      /* message base + 2: the poll worker failed */

/* Sizes of the records that cross the interface. */
#define VRT4700_DEVINFO_SIZE 26u
#define VRT4700_MODE_FIELDS 21u

/* Field positions in the mode record given to Vrt4700SetMode: VRT4700_MODE_FIELDS unsigned
 * 32-bit fields, sent to the unit little-endian (84 bytes). Positions and the trigger level
 * count 1..500 downwards from the top of the A/D span; the record carries 500 minus them.
 * Vrt4700SetMode refuses a record with any field outside the range given here. */
enum Vrt4700ModeField {
    VRT4700_MODE_VOLT_DIV1 = 0,       /* CH1 volts/div index 0..7: 10 mV/div up to 2 V/div at the input */
    VRT4700_MODE_VOLT_DIV2 = 1,       /* CH2 volts/div index, as CH1 */
    VRT4700_MODE_OFFSET1 = 2,         /* CH1 vertical offset: 500 - CH1 position, 0..499 */
    VRT4700_MODE_OFFSET2 = 3,         /* CH2 vertical offset: 500 - CH2 position, 0..499 */
    VRT4700_MODE_COUPLING1 = 4,       /* CH1 input coupling: 0 DC, 1 AC */
    VRT4700_MODE_COUPLING2 = 5,       /* CH2 input coupling: 0 DC, 1 AC */
    VRT4700_MODE_MEM_SIZE = 6,        /* record length code: 0 10,000, 1 100,000, 2 1,000,000 samples
                                         (2 only on a unit of memory type 1) */
    VRT4700_MODE_SAMPLE_INTERVAL = 7, /* sample interval in ns: a multiple of 10, 10..10,000,000 */
    VRT4700_MODE_BANDWIDTH1 = 8,      /* CH1 bandwidth limit: 0 full, 1 20 MHz */
    VRT4700_MODE_BANDWIDTH2 = 9,      /* CH2 bandwidth limit: 0 full, 1 20 MHz */
    VRT4700_MODE_EQUIVALENT = 10,     /* equivalent-time sampling: 0 off, 1 on */
    VRT4700_MODE_ROLL = 11,           /* roll mode: 0 off, 1 on */
    VRT4700_MODE_TRIG_MODE = 12,      /* trigger mode: 0 auto, 1 normal, 2 roll (free run) */
    VRT4700_MODE_TRIG_SOURCE = 13,    /* trigger source: 0 CH1, 1 CH2, 2 EXT */
    VRT4700_MODE_TRIG_COUPLING = 14,  /* trigger coupling: 0 DC, 1 LF reject, 2 HF reject; EXT: 0 only */
    VRT4700_MODE_TRIG_SLOPE = 15,     /* trigger slope: 0 rising, 1 falling */
    VRT4700_MODE_TRIG_LEVEL = 16,     /* trigger level: 500 - level, 0..499 */
    VRT4700_MODE_TRIG_POSITION = 17,  /* sample index of the trigger point: 10..record length - 2 */
    VRT4700_MODE_TRIG_DELAY = 18,     /* trigger delay in sample intervals, 0 none, up to 3,999,999 */
    VRT4700_MODE_PULSE_COND = 19,     /* pulse-width trigger: 0 off, 1 shorter than, 2 at least the width */
    VRT4700_MODE_PULSE_WIDTH = 20     /* pulse width in ns, a multiple of 10: 10..655,350 with condition 1,
                                         0..655,340 with condition 2 */
};

/* The library's own packed version, 1.10. */
#define VRT4700_LIBRARY_VERSION 0x00010100u

VRT4700_API int Vrt4700GetVersion(uint32_t *driverVersion, uint32_t *libraryVersion);
VRT4700_API int Vrt4700Create(uint16_t *unitNo, intptr_t window, uint32_t messageBase);
VRT4700_API int Vrt4700Close(uint32_t unitNo);
VRT4700_API int Vrt4700GetDevInfo(uint32_t unitNo, uint8_t *devInfo26);
VRT4700_API int Vrt4700GetMemSize(uint32_t unitNo, uint32_t *memoryType);
VRT4700_API int Vrt4700SetMode(uint32_t unitNo, const uint32_t *modeRecord21);
VRT4700_API int Vrt4700StartSampling(uint32_t unitNo, uint32_t startArg);
VRT4700_API int Vrt4700StopSampling(uint32_t unitNo);
VRT4700_API int Vrt4700GetStatus(uint32_t unitNo, uint32_t *status, uint32_t *buffered, uint32_t *unitWords);
VRT4700_API int Vrt4700GetData(uint32_t unitNo, uint32_t count, uint32_t *dest);
VRT4700_API int Vrt4700GetEquData(uint32_t unitNo, uint32_t *phase);
VRT4700_API int Vrt4700SetDeviceId(uint32_t unitNo, uint32_t id);
VRT4700_API int Vrt4700GetDeviceId(uint32_t unitNo, uint16_t *id);
VRT4700_API uint32_t Vrt4700GetLastError(uint32_t unitNo);

/* Why no unit opened: the entries of the driver interface directory that the last
 * search for a unit refused (by Vrt4700Create, or Vrt4700GetVersion reading the driver
 * version), one line "path: reason\n" each, as a NUL-terminated text of at most `size`
 * bytes; an empty text when that search refused nothing. Returns 1 when the whole log
 * fits; otherwise the lines that fit are written and it returns 0 with code 5 in the
 * shared slot, as for a null text or a size of 0. No unit check. */
VRT4700_API int Vrt4700GetSearchLog(char *text, uint32_t size);

VRT4700_API int Mld6600CheckSetRegisterDW(uint32_t unitNo, uint32_t address, uint32_t value);
VRT4700_API int Mld6600CheckSetRegisterW(uint32_t unitNo, uint32_t address, uint32_t value);
VRT4700_API int Mld6600CheckSetRegisterB(uint32_t unitNo, uint32_t address, uint32_t value);
VRT4700_API int Mld6600CheckSetEeprom(uint32_t unitNo, uint32_t address, uint32_t value);
VRT4700_API int Mld6600CheckSetDA(uint32_t unitNo, uint32_t channel, uint32_t value);
VRT4700_API int Mld6600CheckGetRegisterDW(uint32_t unitNo, uint32_t address, uint32_t *value);
VRT4700_API int Mld6600CheckGetRegisterW(uint32_t unitNo, uint32_t address, uint16_t *value);
VRT4700_API int Mld6600CheckGetRegisterB(uint32_t unitNo, uint32_t address, uint8_t *value);
VRT4700_API int Mld6600CheckGetEeprom(uint32_t unitNo, uint32_t address, uint16_t *value);
VRT4700_API int Mld6600CheckGetFixMinData(uint32_t unitNo, uint32_t *value32, uint16_t *value16);
VRT4700_API int Mld6600GetSelfTestStatus(uint32_t unitNo, uint32_t *a, uint32_t *b, uint32_t *c);
VRT4700_API int Mld6600CheckGetSsramData(uint32_t unitNo, uint32_t address, uint8_t *block32);
VRT4700_API int Mld6600SelfTest(uint32_t unitNo, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4,
                                uint32_t v5);
VRT4700_API int Mld6600DirectSend(uint32_t unitNo, uint32_t count, const void *buffer);
VRT4700_API int Mld6600DirectRecieve(uint32_t unitNo, uint32_t count, void *buffer);

#ifdef __cplusplus
}
#endif

#endif /* VRT4700_H */
