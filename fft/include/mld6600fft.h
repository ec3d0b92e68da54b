/* VR-T4700 FFT library: one channel of a record of sample words to a windowed,
 * scaled complex spectrum.
 *
 * Mld6600InitFft prepares the tables for one transform size; Mld6600CalcFft decodes
 * the channel's 10-bit codes to volts, applies the window, runs the forward transform
 * and writes the spectrum in natural order, bin 0 divided by N and every other bin by
 * T. The state is process-wide and unguarded: callers keep the calls apart.
 *
 * The Vrt4700 names are the same functions under the names the main program binds. */
#ifndef MLD6600FFT_H
#define MLD6600FFT_H

#include <stdint.h>

#if defined(__GNUC__)
#define MLD6600FFT_API __attribute__((visibility("default")))
#else
#define MLD6600FFT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Window codes; any other value acts as rectangular. */
#define MLD6600FFT_WINDOW_RECTANGULAR 0
#define MLD6600FFT_WINDOW_HAMMING 1
#define MLD6600FFT_WINDOW_HANN 2
#define MLD6600FFT_WINDOW_BLACKMAN_HARRIS 3

/* The 24-byte little-endian parameter record of Mld6600CalcFft. */
typedef struct Mld6600FftParams {
    int32_t Shift;      /* bit position of the channel's code in a sample word, modulo 32 */
    int32_t Window;     /* one of the window codes above */
    double FullScaleMv; /* span in millivolts of the whole 1,024-code range */
    double CodeOffset;  /* code subtracted before scaling */
} Mld6600FftParams;

/* n: power of two >= 2; m = log2 n; t >= n / 2 (the main program gives n / 2).
 * Returns 1 on success, 0 when the arguments disagree or memory runs out; in either
 * case no transform can run until the next successful call. */
MLD6600FFT_API int Mld6600InitFft(int32_t n, int32_t m, int32_t t);

/* Reads n sample words (0xFFFFFFFF is an empty sample) and writes n doubles to each
 * result array. Returns 1 on success, 0 when a pointer is null or no successful
 * Mld6600InitFft has prepared the tables. */
MLD6600FFT_API int Mld6600CalcFft(const void *params24, const uint32_t *words, double *resultRe,
                                  double *resultIm);

MLD6600FFT_API int Vrt4700InitFft(int32_t n, int32_t m, int32_t t);
MLD6600FFT_API int Vrt4700CalcFft(const void *params24, const uint32_t *words, double *resultRe,
                                  double *resultIm);

#ifdef __cplusplus
}
#endif

#endif /* MLD6600FFT_H */
