// mld6600fftw: binding of the FFT library libvrt4700fft.so.
//
// Loaded by file name at start-up like the device library (see mld6600w.h); its two
// entry points are looked up under the names Vrt4700InitFft and Vrt4700CalcFft. The
// wrappers return 0 while the library is not loaded. They are called from the window
// thread and from the spectrum worker; loading and freeing happen while neither uses
// them.
#pragma once

#include "mld6600fft.h"

#include <cstdint>

namespace mld6600fftw {

inline constexpr const char *kLibraryFileName = "libvrt4700fft.so";

// Loads the FFT library (a bare file name: the executable's folder first, then the
// system's search order) and looks up both entry points. False, changing nothing, when
// a library is already bound; false with nothing loaded when the file cannot be loaded
// or an entry point is missing.
bool Vrt4700FftLoadLibrary() noexcept;
bool Vrt4700FftLoadLibrary(const char *fileName) noexcept;

// Unloads the FFT library. False, keeping the binding, when the system refuses; true
// when it is unloaded or was not loaded.
bool Vrt4700FftFreeLibrary() noexcept;

// The module handle of the bound library, nullptr while none is loaded.
void *Vrt4700FftLibraryHandle() noexcept;

int Vrt4700InitFft(int32_t n, int32_t m, int32_t t) noexcept;
int Vrt4700CalcFft(const void *params24, const uint32_t *words, double *resultRe, double *resultIm) noexcept;

} // namespace mld6600fftw
