// The FFT engine behind the exported functions: tables for one transform size and
// the transform of one channel of a record into a scaled spectrum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mld6600fft {

// Where the engine takes its arrays from. The exported functions use the system heap;
// tests give an allocator that fails on demand to reach the out-of-memory paths.
struct Allocator {
    void *(*allocate)(std::size_t bytes, void *context);
    void (*release)(void *block, void *context);
    void *context;
};

Allocator SystemAllocator() noexcept;

class FftEngine {
public:
    // baselineOnly keeps to the instructions of every x86-64 even where AVX2 is present,
    // so that tests cover both versions of the transform on one machine.
    explicit FftEngine(Allocator allocator = SystemAllocator(), bool baselineOnly = false) noexcept
        : allocator_(allocator), baselineOnly_(baselineOnly) {}
    ~FftEngine();
    FftEngine(const FftEngine &) = delete;
    FftEngine &operator=(const FftEngine &) = delete;

    // Frees the arrays of an earlier call and prepares every table for size n. False when
    // n is not a power of two >= 2, m is not log2 n, t is below n / 2, or an array cannot
    // be allocated; the arrays allocated before such a failure stay until the next call
    // or destruction, and no transform runs until a call succeeds.
    bool Init(int32_t n, int32_t m, int32_t t) noexcept;

    // Decodes, windows and transforms the first n words into resultRe/resultIm (n doubles
    // each). False, touching nothing, when a pointer is null or no Init has succeeded.
    // Allocates nothing and calls no trigonometric function.
    bool Calc(const void *params24, const uint32_t *words, double *resultRe, double *resultIm) noexcept;

private:
    enum Array {
        WorkRe,
        WorkIm,
        RootRe,
        RootIm,
        LevelTwiddles,
        Hamming,
        Hann,
        BlackmanHarris,
        CodeVolts,
        ArrayCount
    };
    static constexpr int kMaxLevels = 16;

    void Release() noexcept;
    bool Allocate(Array which, std::size_t doubles) noexcept;
    void FillRoots() noexcept;
    void FillLevelTwiddles() noexcept;
    void FillWindows() noexcept;
    void Root(std::size_t e, double &re, double &im) const noexcept;
    template <bool Windowed> void Decode(const uint32_t *words, int shift, const double *window) noexcept;
    void Transform(double *re, double *im) const noexcept;
    void Split(double *resultRe, double *resultIm) const noexcept;

    Allocator allocator_;
    double *arrays_[ArrayCount] = {};
    bool baselineOnly_;
    bool useAvx2_ = false;
    bool ready_ = false;
    std::size_t n_ = 0;    // record length N
    std::size_t half_ = 0; // length of the complex transform, N / 2
    int halfBits_ = 0;     // log2 of half_
    std::size_t t_ = 0;    // divisor of every bin but bin 0
    std::size_t leaf_ = 1; // size of the smallest sub-transform, done in one piece
    int levels_ = 0;       // radix-4 stages above the leaves
    std::size_t levelOffset_[kMaxLevels + 1] = {};
};

} // namespace mld6600fft
