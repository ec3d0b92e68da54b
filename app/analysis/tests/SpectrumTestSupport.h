// What the spectrum tests share: the FFT library loaded by file name from the test's own folder
// (the program's folder), records whose spectra are known exactly, and a compute input whose
// codes are 10 mV apart with code 512 at 0 V.
#pragma once

#include "acquisition/RecordBuffers.h"
#include "analysis/Spectrum.h"
#include "binding/mld6600fftw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace lumetrace::analysis::test {

inline bool FftLibraryLoaded() {
    if (mld6600fftw::Vrt4700FftLibraryHandle() == nullptr)
        mld6600fftw::Vrt4700FftLoadLibrary();
    return mld6600fftw::Vrt4700FftLibraryHandle() != nullptr;
}

inline constexpr int kZeroCode = 512;
inline constexpr int kCodesPerVolt = 100;

// A record buffer of empty words with CH1 samples 0, +a, 0, -a, ... (a sine at a quarter of the
// sample rate, exact in integer codes: it lies exactly on bin size / 4) over the first `count`
// words; CH2 stays at 0 V.
inline std::vector<std::uint32_t> QuarterRateSine(int count, int amplitudeCodes) {
    std::vector<std::uint32_t> words(acquisition::kRecordBufferWords, acquisition::kEmptyWord);
    static constexpr int kPattern[4] = {0, 1, 0, -1};
    for (int i = 0; i < count; ++i)
        words[static_cast<std::size_t>(i)] =
            acquisition::MakeSampleWord(kZeroCode + amplitudeCodes * kPattern[i % 4], kZeroCode);
    return words;
}

// CH1 held at one code: only bin 0 (the mean).
inline std::vector<std::uint32_t> ConstantRecord(int count, int code) {
    std::vector<std::uint32_t> words(acquisition::kRecordBufferWords, acquisition::kEmptyWord);
    for (int i = 0; i < count; ++i)
        words[static_cast<std::size_t>(i)] = acquisition::MakeSampleWord(code, kZeroCode);
    return words;
}

// Random codes on both channels: a spectrum with values at every level.
inline std::vector<std::uint32_t> NoiseRecord(int count, unsigned seed) {
    std::vector<std::uint32_t> words(acquisition::kRecordBufferWords, acquisition::kEmptyWord);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> code(300, 700);
    for (int i = 0; i < count; ++i)
        words[static_cast<std::size_t>(i)] = acquisition::MakeSampleWord(code(random), code(random));
    return words;
}

// 10 mV per code, code 512 at 0 V: full scale 10,240 mV, no code offset.
inline Spectrum::ComputeInput InputFor(const std::vector<std::uint32_t> &words, int window = 0) {
    Spectrum::ComputeInput in;
    in.record = words;
    in.source = 0;
    in.window = window;
    in.vdivAcq = 1024;
    in.posAcq = 250;
    in.probeFactor = 1;
    return in;
}

// Computes the spectrum of words now and makes it the shown one.
inline bool ComputeAndShow(Spectrum &spectrum, const std::vector<std::uint32_t> &words, int window = 0) {
    spectrum.pending = true;
    const bool ok = spectrum.ComputeSpectrum(InputFor(words, window));
    spectrum.TakeOutput();
    return ok;
}

inline double ShownPower(const Spectrum &spectrum, int bin) {
    const double re = spectrum.ShownRe()[bin];
    const double im = spectrum.ShownIm()[bin];
    return re * re + im * im;
}

} // namespace lumetrace::analysis::test
