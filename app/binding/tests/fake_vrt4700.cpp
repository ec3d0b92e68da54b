// A stand-in for the device library with the same entry points. Each entry point
// answers with its own code (101 .. 112) and echoes its arguments into its outputs, so a
// test sees which function a wrapper reached and with what. Built complete, without
// Vrt4700GetEquData, and without Vrt4700GetSearchLog as a library older than it is.
#include "vrt4700.h"

extern "C" {

int Vrt4700GetVersion(uint32_t *driverVersion, uint32_t *libraryVersion) {
    *driverVersion = 0xD0D0;
    *libraryVersion = 0xF0F0;
    return 101;
}
int Vrt4700Create(uint16_t *unitNo, intptr_t window, uint32_t messageBase) {
    *unitNo = static_cast<uint16_t>(window + messageBase);
    return 102;
}
int Vrt4700Close(uint32_t unitNo) {
    return 103 + static_cast<int>(unitNo) * 1000;
}
int Vrt4700GetDevInfo(uint32_t unitNo, uint8_t *devInfo26) {
    devInfo26[25] = static_cast<uint8_t>(unitNo);
    return 104;
}
int Vrt4700GetMemSize(uint32_t unitNo, uint32_t *memoryType) {
    *memoryType = unitNo;
    return 105;
}
int Vrt4700SetMode(uint32_t unitNo, const uint32_t *modeRecord21) {
    return 106 + static_cast<int>(modeRecord21[VRT4700_MODE_PULSE_WIDTH] - unitNo) * 1000;
}
int Vrt4700StartSampling(uint32_t unitNo, uint32_t startArg) {
    return 107 + static_cast<int>(unitNo * 10 + startArg) * 1000;
}
int Vrt4700StopSampling(uint32_t unitNo) {
    return 108 + static_cast<int>(unitNo) * 1000;
}
int Vrt4700GetStatus(uint32_t unitNo, uint32_t *status, uint32_t *buffered, uint32_t *unitWords) {
    *status = unitNo;
    *buffered = unitNo + 1;
    *unitWords = unitNo + 2;
    return 109;
}
int Vrt4700GetData(uint32_t unitNo, uint32_t count, uint32_t *dest) {
    for (uint32_t i = 0; i < count; ++i)
        dest[i] = unitNo;
    return 110;
}
#ifndef FAKE_WITHOUT_GET_EQU_DATA
int Vrt4700GetEquData(uint32_t unitNo, uint32_t *phase) {
    *phase = unitNo;
    return 111;
}
#endif
int Vrt4700SetDeviceId(uint32_t, uint32_t) {
    return 1;
}
int Vrt4700GetDeviceId(uint32_t, uint16_t *id) {
    *id = 0;
    return 1;
}
uint32_t Vrt4700GetLastError(uint32_t unitNo) {
    return 112 + unitNo * 1000;
}
#ifndef FAKE_WITHOUT_SEARCH_LOG
int Vrt4700GetSearchLog(char *text, uint32_t size) {
    text[0] = static_cast<char>('a' + size % 26);
    text[1] = '\0';
    return 113;
}
#endif
}
