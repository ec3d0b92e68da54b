// mld6600w: binding of the device library libvrt4700.so.
//
// The program does not link against the device library: it loads it by file name at
// start-up and looks up each entry point by name. One wrapper per entry point calls the
// library while it is loaded and returns a fixed value otherwise (0, or all bits set for
// Vrt4700GetLastError), so callers never test for the library themselves. The wrappers
// carry the entry points' names inside this namespace. Device wrappers are called from
// the window thread only; loading and freeing happen while no other thread uses them.
#pragma once

#include "vrt4700.h"

#include <cstdint>

namespace mld6600w {

inline constexpr const char *kLibraryFileName = "libvrt4700.so";

// Opens a shared library. A bare file name is looked for in the running executable's
// own folder first and then in the system's search order; a name with a '/' is opened
// as given. Returns the module handle, or nullptr.
void *OpenModule(const char *fileName) noexcept;

// Unloads a module opened by OpenModule and forgets its handle; false, keeping the
// handle, when the system refuses. True for a module that is not open.
bool CloseModule(void *&module) noexcept;

// Loads the device library and looks up its twelve entry points, and the search log
// where the library has one. False, changing nothing, when a library is already bound;
// false with nothing loaded when the file cannot be loaded or one of the twelve is missing.
bool Vrt4700LoadLibrary() noexcept;
bool Vrt4700LoadLibrary(const char *fileName) noexcept;

// Unloads the device library. False, keeping the binding, when the system refuses;
// true when it is unloaded or was not loaded.
bool Vrt4700FreeLibrary() noexcept;

// The module handle of the bound library, nullptr while none is loaded.
void *Vrt4700LibraryHandle() noexcept;

int Vrt4700GetVersion(uint32_t *driverVersion, uint32_t *libraryVersion) noexcept;
int Vrt4700Create(uint16_t *unitNo, intptr_t window, uint32_t messageBase) noexcept;
int Vrt4700Close(uint32_t unitNo) noexcept;
int Vrt4700GetDevInfo(uint32_t unitNo, uint8_t *devInfo26) noexcept;
int Vrt4700GetMemSize(uint32_t unitNo, uint32_t *memoryType) noexcept;
int Vrt4700SetMode(uint32_t unitNo, const uint32_t *modeRecord21) noexcept;
int Vrt4700StartSampling(uint32_t unitNo, uint32_t startArg) noexcept;
int Vrt4700StopSampling(uint32_t unitNo) noexcept;
int Vrt4700GetStatus(uint32_t unitNo, uint32_t *status, uint32_t *buffered, uint32_t *unitWords) noexcept;
int Vrt4700GetData(uint32_t unitNo, uint32_t count, uint32_t *dest) noexcept;
int Vrt4700GetEquData(uint32_t unitNo, uint32_t *phase) noexcept;
// 0xFFFFFFFF while the library is not loaded.
uint32_t Vrt4700GetLastError(uint32_t unitNo) noexcept;
// Why no unit opened: the refusals of the library's last search, one line
// "path: reason\n" each (Vrt4700GetSearchLog in vrt4700.h). 0, leaving `text` untouched,
// while the library is not loaded or when it is an older one without the search log.
int Vrt4700GetSearchLog(char *text, uint32_t size) noexcept;

} // namespace mld6600w
