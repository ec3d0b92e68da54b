// The exported functions of libvrt4700fft.so over one process-wide engine. Its arrays
// are freed when the library is unloaded.
#include "mld6600fft.h"

#include "fft_engine.h"

namespace {
mld6600fft::FftEngine engine;
}

extern "C" {

int Mld6600InitFft(int32_t n, int32_t m, int32_t t) {
    return engine.Init(n, m, t) ? 1 : 0;
}

int Mld6600CalcFft(const void *params24, const uint32_t *words, double *resultRe, double *resultIm) {
    return engine.Calc(params24, words, resultRe, resultIm) ? 1 : 0;
}

// The main program binds the functions under these names.
int Vrt4700InitFft(int32_t n, int32_t m, int32_t t) __attribute__((alias("Mld6600InitFft")));
int Vrt4700CalcFft(const void *params24, const uint32_t *words, double *resultRe, double *resultIm)
    __attribute__((alias("Mld6600CalcFft")));
}
