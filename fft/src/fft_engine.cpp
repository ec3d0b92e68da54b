// The transform of a real record of N samples runs as a complex transform of N / 2
// points (even samples in the real part, odd samples in the imaginary part) followed
// by a split step that separates the two and forms bins 0 .. N - 1.
//
// The complex transform is a depth-first radix-4 decimation in time on separate real
// and imaginary arrays: the decoding step writes the samples in bit-reversed order, and
// each sub-transform is finished while it still sits in the cache before the stage
// above it combines four of them. The stages are built twice from one source: on pairs
// of doubles (SSE2, part of every x86-64) and on four doubles for processors with AVX2,
// chosen at run time, so the library runs on any x86-64. Both give the same results.
#include "fft_engine.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace mld6600fft {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
constexpr uint32_t kEmptyWord = 0xFFFFFFFFu;
constexpr uint32_t kCodeMask = 0x3FFu;
constexpr std::size_t kEmptyCode = 1024;   // slot of the code-to-volt table that holds the 0 of an empty word
constexpr std::size_t kPrefetchAhead = 32; // in samples of the complex sequence: four decoding tiles

using V2 = double __attribute__((vector_size(16)));
using V2Index = long long __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));

// Unaligned vector access; taking the vector by reference keeps these usable for every
// vector width whatever instructions the calling function is built for.
template <typename V> [[gnu::always_inline]] inline void Load(V &v, const double *p) {
    std::memcpy(&v, p, sizeof v);
}
template <typename V> [[gnu::always_inline]] inline void Store(double *p, const V &v) {
    std::memcpy(p, &v, sizeof v);
}
inline V2 LoadPair(const double *p) {
    V2 v;
    Load(v, p);
    return v;
}
inline V2 Reversed(V2 v) {
    return __builtin_shuffle(v, V2Index{1, 0});
}

void *SystemAllocate(std::size_t bytes, void *) {
    const std::size_t rounded = (bytes + 63) / 64 * 64;
    return std::aligned_alloc(64, rounded == 0 ? 64 : rounded);
}
void SystemRelease(void *block, void *) {
    std::free(block);
}

// The lowest `bits` bits of x in reverse order.
inline uint32_t ReverseBits(uint32_t x, int bits) {
    if (bits == 0)
        return 0;
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    return __builtin_bswap32(x) >> (32 - bits);
}

// Radix-4 butterfly on a, b, c, d where b, c and d already carry their twiddles and
// hold the sub-transforms of the samples of residue 2, 1 and 3 (the bit-reversed order).
template <typename T>
[[gnu::always_inline]] inline void Butterfly4(T &ar, T &ai, T &br, T &bi, T &cr, T &ci, T &dr, T &di) {
    const T s0r = ar + br, s0i = ai + bi, d0r = ar - br, d0i = ai - bi;
    const T s1r = cr + dr, s1i = ci + di, d1r = cr - dr, d1i = ci - di;
    ar = s0r + s1r;
    ai = s0i + s1i;
    cr = s0r - s1r;
    ci = s0i - s1i;
    br = d0r + d1i; // (a - b) - i (c - d)
    bi = d0i - d1r;
    dr = d0r - d1i; // (a - b) + i (c - d)
    di = d0i + d1r;
}

inline void Leaf2(double *re, double *im) {
    const double ar = re[0], ai = im[0], br = re[1], bi = im[1];
    re[0] = ar + br;
    im[0] = ai + bi;
    re[1] = ar - br;
    im[1] = ai - bi;
}

inline void Leaf4(double *re, double *im) {
    double ar = re[0], ai = im[0], br = re[1], bi = im[1], cr = re[2], ci = im[2], dr = re[3], di = im[3];
    Butterfly4(ar, ai, br, bi, cr, ci, dr, di);
    re[0] = ar;
    im[0] = ai;
    re[1] = br;
    im[1] = bi;
    re[2] = cr;
    im[2] = ci;
    re[3] = dr;
    im[3] = di;
}

// Two 4-point transforms (even and odd samples) joined by one radix-2 stage.
inline void Leaf8(double *re, double *im) {
    constexpr double h = 0.707106781186547524400844362104849039;
    Leaf4(re, im);
    Leaf4(re + 4, im + 4);
    double tr[4], ti[4];
    tr[0] = re[4];
    ti[0] = im[4];
    tr[1] = h * (re[5] + im[5]);
    ti[1] = h * (im[5] - re[5]);
    tr[2] = im[6];
    ti[2] = -re[6];
    tr[3] = h * (im[7] - re[7]);
    ti[3] = -h * (re[7] + im[7]);
    for (int j = 0; j < 4; ++j) {
        const double er = re[j], ei = im[j];
        re[j] = er + tr[j];
        im[j] = ei + ti[j];
        re[j + 4] = er - tr[j];
        im[j + 4] = ei - ti[j];
    }
}

// One radix-4 stage over a block of 4q points: the four quarters hold the transforms of
// the samples of residue 0, 2, 1 and 3; tw holds q values each of w^j, w^2j, w^3j
// (real parts, then imaginary parts) with w = exp(-2 pi i / 4q). V is a vector of 2 or
// 4 doubles; q is a multiple of 4.
template <typename V>
[[gnu::always_inline]] inline void Combine4(double *re, double *im, std::size_t q, const double *tw) {
    double *r0 = re, *r1 = re + q, *r2 = re + 2 * q, *r3 = re + 3 * q;
    double *i0 = im, *i1 = im + q, *i2 = im + 2 * q, *i3 = im + 3 * q;
    const double *w1r = tw, *w1i = tw + q, *w2r = tw + 2 * q, *w2i = tw + 3 * q, *w3r = tw + 4 * q,
                 *w3i = tw + 5 * q;
    constexpr std::size_t width = sizeof(V) / sizeof(double);
    for (std::size_t j = 0; j < q; j += width) {
        V ar, ai, xr, xi, yr, yi, zr, zi, u1r, u1i, u2r, u2i, u3r, u3i;
        Load(ar, r0 + j);
        Load(ai, i0 + j);
        Load(xr, r1 + j);
        Load(xi, i1 + j);
        Load(u2r, w2r + j);
        Load(u2i, w2i + j);
        V br = xr * u2r - xi * u2i, bi = xr * u2i + xi * u2r;
        Load(yr, r2 + j);
        Load(yi, i2 + j);
        Load(u1r, w1r + j);
        Load(u1i, w1i + j);
        V cr = yr * u1r - yi * u1i, ci = yr * u1i + yi * u1r;
        Load(zr, r3 + j);
        Load(zi, i3 + j);
        Load(u3r, w3r + j);
        Load(u3i, w3i + j);
        V dr = zr * u3r - zi * u3i, di = zr * u3i + zi * u3r;
        Butterfly4(ar, ai, br, bi, cr, ci, dr, di);
        Store(r0 + j, ar);
        Store(i0 + j, ai);
        Store(r1 + j, br);
        Store(i1 + j, bi);
        Store(r2 + j, cr);
        Store(i2 + j, ci);
        Store(r3 + j, dr);
        Store(i3 + j, di);
    }
}

// The complex transform in depth-first order without recursion: after leaf b, every
// stage whose block ends with that leaf combines its four sub-blocks, so each block is
// finished while it is still in the cache.
template <std::size_t Leaf, typename V>
[[gnu::always_inline]] inline void DepthFirst(double *re, double *im, std::size_t leaves, int levels,
                                              const double *twiddles, const std::size_t *levelOffset) {
    for (std::size_t b = 0; b < leaves; ++b) {
        if constexpr (Leaf == 4)
            Leaf4(re + b * Leaf, im + b * Leaf);
        else
            Leaf8(re + b * Leaf, im + b * Leaf);
        std::size_t done = b + 1;
        for (int level = 1; level <= levels && done % 4 == 0; ++level, done /= 4) {
            const std::size_t size = Leaf << (2 * level), start = (b + 1) * Leaf - size;
            Combine4<V>(re + start, im + start, size / 4, twiddles + levelOffset[level]);
        }
    }
}

// Every x86-64 has SSE2: stages on pairs of doubles, which keeps the whole butterfly in
// the 16 registers.
void TransformSse2(double *re, double *im, std::size_t leaf, std::size_t leaves, int levels,
                   const double *twiddles, const std::size_t *levelOffset) {
    if (leaf == 4)
        DepthFirst<4, V2>(re, im, leaves, levels, twiddles, levelOffset);
    else
        DepthFirst<8, V2>(re, im, leaves, levels, twiddles, levelOffset);
}

// Processors with AVX2 run the stages on four doubles at a time.
[[gnu::target("avx2")]] void TransformAvx2(double *re, double *im, std::size_t leaf, std::size_t leaves,
                                           int levels, const double *twiddles,
                                           const std::size_t *levelOffset) {
    if (leaf == 4)
        DepthFirst<4, V4>(re, im, leaves, levels, twiddles, levelOffset);
    else
        DepthFirst<8, V4>(re, im, leaves, levels, twiddles, levelOffset);
}

} // namespace

Allocator SystemAllocator() noexcept {
    return Allocator{SystemAllocate, SystemRelease, nullptr};
}

FftEngine::~FftEngine() {
    Release();
}

void FftEngine::Release() noexcept {
    ready_ = false;
    for (double *&array : arrays_) {
        if (array != nullptr)
            allocator_.release(array, allocator_.context);
        array = nullptr;
    }
}

bool FftEngine::Allocate(Array which, std::size_t doubles) noexcept {
    arrays_[which] = static_cast<double *>(
        allocator_.allocate((doubles == 0 ? 1 : doubles) * sizeof(double), allocator_.context));
    return arrays_[which] != nullptr;
}

bool FftEngine::Init(int32_t n, int32_t m, int32_t t) noexcept {
    Release();
    if (n < 2 || !std::has_single_bit(static_cast<uint32_t>(n)) ||
        m != std::countr_zero(static_cast<uint32_t>(n)) || t < n / 2)
        return false;
    __builtin_cpu_init();
    useAvx2_ = !baselineOnly_ && __builtin_cpu_supports("avx2");
    n_ = static_cast<std::size_t>(n);
    half_ = n_ / 2;
    halfBits_ = m - 1;
    t_ = static_cast<std::size_t>(t);
    // A leaf of 4 or 8 points leaves a whole number of radix-4 stages above it.
    const int leafBits = halfBits_ <= 2 ? halfBits_ : (halfBits_ % 2 == 0 ? 2 : 3);
    leaf_ = std::size_t{1} << leafBits;
    levels_ = (halfBits_ - leafBits) / 2;
    std::size_t twiddles = 0;
    for (int level = 1; level <= levels_; ++level) {
        levelOffset_[level] = twiddles;
        twiddles += 6 * (leaf_ << (2 * level)) / 4;
    }
    const std::size_t roots = n_ / 4 + 1;
    if (!Allocate(WorkRe, half_) || !Allocate(WorkIm, half_) || !Allocate(RootRe, roots) ||
        !Allocate(RootIm, roots) || !Allocate(LevelTwiddles, twiddles) || !Allocate(Hamming, half_) ||
        !Allocate(Hann, half_) || !Allocate(BlackmanHarris, half_) || !Allocate(CodeVolts, kEmptyCode + 1))
        return false;
    FillRoots();
    FillLevelTwiddles();
    FillWindows();
    ready_ = true;
    return true;
}

// exp(-2 pi i k / N) for k = 0 .. N / 4, evaluated in extended precision on the first
// octant only so that every value is the correctly rounded one and the symmetries hold
// exactly.
void FftEngine::FillRoots() noexcept {
    double *re = arrays_[RootRe], *im = arrays_[RootIm];
    const std::size_t quarter = n_ / 4;
    for (std::size_t k = 0; k <= quarter; ++k) {
        long double c, s;
        if (8 * k <= n_) {
            const long double a = kTwoPi * static_cast<long double>(k) / static_cast<long double>(n_);
            c = std::cos(a);
            s = std::sin(a);
        } else {
            const long double a =
                kTwoPi * static_cast<long double>(quarter - k) / static_cast<long double>(n_);
            c = std::sin(a);
            s = std::cos(a);
        }
        re[k] = static_cast<double>(c);
        im[k] = static_cast<double>(-s);
    }
}

// exp(-2 pi i e / N) for 0 <= e < N from the first quadrant (N >= 4).
void FftEngine::Root(std::size_t e, double &re, double &im) const noexcept {
    const std::size_t quarter = n_ / 4;
    const double x = arrays_[RootRe][e % quarter], y = arrays_[RootIm][e % quarter];
    switch (e / quarter) {
    case 0:
        re = x, im = y;
        break;
    case 1:
        re = y, im = -x;
        break;
    case 2:
        re = -x, im = -y;
        break;
    default:
        re = -y, im = x;
        break;
    }
}

void FftEngine::FillLevelTwiddles() noexcept {
    for (int level = 1; level <= levels_; ++level) {
        const std::size_t size = leaf_ << (2 * level), q = size / 4, stride = n_ / size;
        double *tw = arrays_[LevelTwiddles] + levelOffset_[level];
        for (std::size_t j = 0; j < q; ++j)
            for (std::size_t power = 1; power <= 3; ++power)
                Root(power * j * stride, tw[(2 * power - 2) * q + j], tw[(2 * power - 1) * q + j]);
    }
}

// The windows are symmetric, w(n) = w(N - 1 - n), so each table holds n < N / 2.
void FftEngine::FillWindows() noexcept {
    double *hamming = arrays_[Hamming], *hann = arrays_[Hann], *blackmanHarris = arrays_[BlackmanHarris];
    for (std::size_t i = 0; i < half_; ++i) {
        const long double c1 =
            std::cos(kTwoPi * static_cast<long double>(i) / static_cast<long double>(n_ - 1));
        const long double c2 = 2 * c1 * c1 - 1;        // cos 4 pi c
        const long double c3 = c1 * (4 * c1 * c1 - 3); // cos 6 pi c
        hamming[i] = static_cast<double>(0.54L - 0.46L * c1);
        hann[i] = static_cast<double>(0.5L - 0.5L * c1);
        blackmanHarris[i] = static_cast<double>(0.35875L - 0.48829L * c1 + 0.14128L * c2 - 0.01168L * c3);
    }
}

// Sample m of the complex sequence is even sample 2m plus i times odd sample 2m + 1; it
// goes to position bitrev(m). Large records are walked in 8 x 8 tiles so that reads and
// writes both fill whole cache lines.
template <bool Windowed>
void FftEngine::Decode(const uint32_t *words, int shift, const double *window) noexcept {
    const double *volts = arrays_[CodeVolts];
    double *zr = arrays_[WorkRe], *zi = arrays_[WorkIm];
    const std::size_t n = n_, half = half_;
    auto volt = [&](uint32_t word) {
        return volts[word == kEmptyWord ? kEmptyCode : (word >> shift) & kCodeMask];
    };
    const int bits = halfBits_;
    if (bits < 6) {
        for (std::size_t m = 0; m < half; ++m) {
            double even = volt(words[2 * m]), odd = volt(words[2 * m + 1]);
            if constexpr (Windowed) {
                even *= 2 * m < half ? window[2 * m] : window[n - 1 - 2 * m];
                odd *= 2 * m + 1 < half ? window[2 * m + 1] : window[n - 2 - 2 * m];
            }
            const std::size_t dest = ReverseBits(static_cast<uint32_t>(m), bits);
            zr[dest] = even;
            zi[dest] = odd;
        }
        return;
    }
    // With m split into bits hi (3), mid and lo (3), bitrev(m) is rev(lo), rev(mid), rev(hi).
    // One tile is a fixed mid: its 8 source rows (hi) are 8 consecutive m each, and row
    // lo of the tile lands on 8 consecutive destinations, so gathering the tile first
    // writes each destination cache line in one burst.
    static constexpr uint8_t kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    constexpr std::size_t kTilesAhead = kPrefetchAhead / 8;
    const int midBits = bits - 6, hiShift = bits - 3;
    const std::size_t tiles = std::size_t{1} << midBits;
    alignas(64) double tileRe[8][8], tileIm[8][8];
    for (std::size_t mid = 0; mid < tiles; ++mid) {
        const std::size_t revMid = ReverseBits(static_cast<uint32_t>(mid), midBits);
        const bool prefetch = mid + kTilesAhead < tiles;
        for (std::size_t hi = 0; hi < 8; ++hi) {
            const std::size_t m0 = (hi << hiShift) | (mid << 3);
            const uint32_t *w = words + 2 * m0;
            const std::size_t column = kReverse3[hi];
            // The 8 rows are streams far apart, which the processor does not fetch ahead
            // by itself.
            if (prefetch)
                __builtin_prefetch(w + 2 * kPrefetchAhead);
            if constexpr (Windowed) {
                // The first half of the record reads the table forwards, the second half backwards.
                const bool mirrored = hi >= 4;
                const double *wp = mirrored ? window + (n - 1 - 2 * m0) : window + 2 * m0;
                const std::ptrdiff_t step = mirrored ? -1 : 1;
                if (prefetch) {
                    const double *ahead = mirrored ? wp - 2 * kPrefetchAhead - 15 : wp + 2 * kPrefetchAhead;
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 8);
                }
                for (std::size_t lo = 0; lo < 8; ++lo) {
                    tileRe[kReverse3[lo]][column] =
                        volt(w[2 * lo]) * wp[step * static_cast<std::ptrdiff_t>(2 * lo)];
                    tileIm[kReverse3[lo]][column] =
                        volt(w[2 * lo + 1]) * wp[step * static_cast<std::ptrdiff_t>(2 * lo + 1)];
                }
            } else {
                for (std::size_t lo = 0; lo < 8; ++lo) {
                    tileRe[kReverse3[lo]][column] = volt(w[2 * lo]);
                    tileIm[kReverse3[lo]][column] = volt(w[2 * lo + 1]);
                }
            }
        }
        for (std::size_t row = 0; row < 8; ++row) {
            const std::size_t dest = (row << hiShift) | (revMid << 3);
            std::memcpy(zr + dest, tileRe[row], sizeof tileRe[row]);
            std::memcpy(zi + dest, tileIm[row], sizeof tileIm[row]);
        }
    }
}

void FftEngine::Transform(double *re, double *im) const noexcept {
    if (leaf_ == 2)
        Leaf2(re, im);
    else if (leaf_ >= 4)
        (useAvx2_ ? TransformAvx2 : TransformSse2)(re, im, leaf_, half_ / leaf_, levels_,
                                                   arrays_[LevelTwiddles], levelOffset_);
}

// With Z the transform of z[m] = x[2m] + i x[2m + 1] over H = N / 2 points:
//   E(k) = (Z(k) + conj Z(H - k)) / 2, O(k) = -i (Z(k) - conj Z(H - k)) / 2,
//   X(k) = E(k) + w^k O(k), X(H + k) = E(k) - w^k O(k), w = exp(-2 pi i / N),
// and X(N - k) = conj X(k) for the real input. Bin 0 is divided by N, the others by T.
void FftEngine::Split(double *resultRe, double *resultIm) const noexcept {
    const double *zr = arrays_[WorkRe], *zi = arrays_[WorkIm], *wr = arrays_[RootRe], *wi = arrays_[RootIm];
    const std::size_t n = n_, h = half_;
    resultRe[0] = (zr[0] + zi[0]) / static_cast<double>(n);
    resultIm[0] = 0.0;
    resultRe[h] = (zr[0] - zi[0]) / static_cast<double>(t_);
    resultIm[h] = 0.0;
    if (h < 2)
        return;
    const double g = 0.5 / static_cast<double>(t_);
    const V2 gv = {g, g};
    std::size_t k = 1;
    for (; k + 2 <= h / 2; k += 2) {
        const V2 a = LoadPair(zr + k), b = LoadPair(zi + k);
        const V2 c = Reversed(LoadPair(zr + h - k - 1)), d = Reversed(LoadPair(zi + h - k - 1));
        const V2 er = a + c, ei = b - d, orr = b + d, oi = c - a;
        const V2 ur = LoadPair(wr + k), ui = LoadPair(wi + k);
        const V2 pr = ur * orr - ui * oi, pi = ur * oi + ui * orr;
        const V2 xr = gv * (er + pr), xi = gv * (ei + pi), yr = gv * (er - pr), yi = gv * (ei - pi);
        Store(resultRe + k, xr);
        Store(resultIm + k, xi);
        Store(resultRe + n - k - 1, Reversed(xr));
        Store(resultIm + n - k - 1, Reversed(-xi));
        Store(resultRe + h + k, yr);
        Store(resultIm + h + k, yi);
        Store(resultRe + h - k - 1, Reversed(yr));
        Store(resultIm + h - k - 1, Reversed(-yi));
    }
    for (; k <= h / 2; ++k) {
        const double a = zr[k], b = zi[k], c = zr[h - k], d = zi[h - k];
        const double er = a + c, ei = b - d, orr = b + d, oi = c - a;
        const double pr = wr[k] * orr - wi[k] * oi, pi = wr[k] * oi + wi[k] * orr;
        const double xr = g * (er + pr), xi = g * (ei + pi), yr = g * (er - pr), yi = g * (ei - pi);
        resultRe[k] = xr;
        resultIm[k] = xi;
        resultRe[n - k] = xr;
        resultIm[n - k] = -xi;
        if (k < h / 2) { // at k = H / 2 both pairs are the same two bins
            resultRe[h + k] = yr;
            resultIm[h + k] = yi;
            resultRe[h - k] = yr;
            resultIm[h - k] = -yi;
        }
    }
}

bool FftEngine::Calc(const void *params24, const uint32_t *words, double *resultRe,
                     double *resultIm) noexcept {
    static_assert(std::endian::native == std::endian::little, "the parameter record is read in host order");
    if (params24 == nullptr || words == nullptr || resultRe == nullptr || resultIm == nullptr || !ready_)
        return false;
    const auto *record = static_cast<const unsigned char *>(params24);
    int32_t shift, window;
    double fullScaleMv, codeOffset;
    std::memcpy(&shift, record + 0, 4);
    std::memcpy(&window, record + 4, 4);
    std::memcpy(&fullScaleMv, record + 8, 8);
    std::memcpy(&codeOffset, record + 16, 8);

    double *volts = arrays_[CodeVolts];
    for (std::size_t code = 0; code < kEmptyCode; ++code)
        volts[code] =
            ((static_cast<double>(code) - codeOffset) * fullScaleMv / 1024.0 - fullScaleMv * 0.5) * 0.001;
    volts[kEmptyCode] = 0.0;

    const int s = static_cast<int>(static_cast<uint32_t>(shift) & 31u);
    switch (window) {
    case 1:
        Decode<true>(words, s, arrays_[Hamming]);
        break;
    case 2:
        Decode<true>(words, s, arrays_[Hann]);
        break;
    case 3:
        Decode<true>(words, s, arrays_[BlackmanHarris]);
        break;
    default:
        Decode<false>(words, s, nullptr);
        break;
    }
    Transform(arrays_[WorkRe], arrays_[WorkIm]);
    Split(resultRe, resultIm);
    return true;
}

} // namespace mld6600fft
