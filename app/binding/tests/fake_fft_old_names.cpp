// An FFT library that exports its functions only under the Mld6600 names, which the
// program does not bind.
#include "mld6600fft.h"

extern "C" {
int Mld6600InitFft(int32_t, int32_t, int32_t) {
    return 1;
}
int Mld6600CalcFft(const void *, const uint32_t *, double *, double *) {
    return 1;
}
}
