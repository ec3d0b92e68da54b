// The FFT library against a plain evaluation of its formulas in extended precision,
// and its failure paths.
#include "fft_engine.h"
#include "mld6600fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<long double>;
constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
// An all-ones word counts as 0 V whatever the shift. Masked like an ordinary word, it would read
// as code 1023.
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

// Packs one code per half: shift 0 reads ch1 and shift 16 reads ch2. Both halves at 0xFFFF would
// form kEmpty, so a half-empty word needs a real code in the other half.
uint32_t Word(uint32_t ch1, uint32_t ch2) {
    return (ch1 & 0xFFFFu) | (ch2 << 16);
}

// The brace order has to match the byte offsets 0, 4, 8 and 16 at which FftEngine::Calc reads the
// record. With the default scale and offset, 0 V falls at code 515.25, so no whole code yields
// exactly zero and only empty words do.
Mld6600FftParams Params(int32_t shift, int32_t window, double fullScaleMv = 4000.0,
                        double codeOffset = 3.25) {
    return Mld6600FftParams{shift, window, fullScaleMv, codeOffset};
}

// ---- Reference: the formulas evaluated one by one in long double ------------------

std::vector<long double> ReferenceSamples(const Mld6600FftParams &p, const std::vector<uint32_t> &words) {
    const std::size_t n = words.size();
    std::vector<long double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        long double v = 0;
        if (words[i] != kEmpty) {
            // Converting to unsigned before the remainder makes negative shifts wrap as the
            // engine's mask does: -16 becomes 4294967280, which leaves 16.
            const uint32_t code = (words[i] >> (static_cast<uint32_t>(p.Shift) % 32u)) & 0x3FFu;
            const long double fs = p.FullScaleMv;
            // The subtraction runs in long double, so a code below the offset goes negative
            // instead of wrapping as an unsigned value would.
            v = ((code - static_cast<long double>(p.CodeOffset)) * fs / 1024 - fs * 0.5L) * 0.001L;
        }
        // Dividing by n - 1 puts the last sample at exactly c = 1, which makes the windows
        // symmetric. It needs n >= 2; one sample would give 0 / 0.
        const long double c = static_cast<long double>(i) / static_cast<long double>(n - 1);
        long double w = 1;
        switch (p.Window) {
        case 1:
            w = 0.54L - 0.46L * std::cos(kTwoPi * c);
            break;
        case 2:
            w = 0.5L - 0.5L * std::cos(kTwoPi * c);
            break;
        case 3:
            // Each cosine is evaluated by itself here, while the engine derives the second and
            // third from the first by multiple-angle formulas, so this also checks those formulas.
            w = 0.35875L - 0.48829L * std::cos(kTwoPi * c) + 0.14128L * std::cos(2 * kTwoPi * c) -
                0.01168L * std::cos(3 * kTwoPi * c);
            break;
        default:
            break;
        }
        x[i] = v * w;
    }
    return x;
}

Complex UnitRoot(std::size_t k, std::size_t n) {
    const long double a = kTwoPi * static_cast<long double>(k) / static_cast<long double>(n);
    return Complex(std::cos(a), -std::sin(a));
}

// Unscaled sum over every sample for every bin, so the cost grows with n squared. Reducing k * i
// modulo n keeps the lookup inside the table and relies on the roots repeating after n steps.
std::vector<Complex> DirectDft(const std::vector<long double> &x) {
    const std::size_t n = x.size();
    std::vector<Complex> roots(n), out(n);
    for (std::size_t k = 0; k < n; ++k)
        roots[k] = UnitRoot(k, n);
    for (std::size_t k = 0; k < n; ++k) {
        Complex sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += x[i] * roots[(k * i) % n];
        out[k] = sum;
    }
    return out;
}

// Textbook iterative radix-2 transform with extended-precision twiddles.
std::vector<Complex> Radix2Fft(const std::vector<long double> &x) {
    const std::size_t n = x.size();
    std::vector<Complex> a(x.begin(), x.end()), roots(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        roots[k] = UnitRoot(k, n);
    // Bit-reversal permutation: j counts upwards with its carry running from the top bit down. For
    // n = 8 it takes the values 4, 2, 6, 1, 5, 3, 7 as i goes from 1 to 7.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair is met twice, once from either side; swapping only when i < j keeps the second
        // meeting from undoing the first.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Blocks double in length until one spans the record, which requires n to be a power of two.
    // One root table serves all stages through the stride n / len: for n = 8 and len = 4, the
    // stride is 2 and roots 0 and 2 are used.
    for (std::size_t len = 2; len <= n; len <<= 1)
        for (std::size_t start = 0; start < n; start += len)
            for (std::size_t j = 0; j < len / 2; ++j) {
                const Complex t = roots[j * (n / len)] * a[start + j + len / 2];
                // The upper element has to be written first, because the next line overwrites
                // a[start + j], which both results need.
                a[start + j + len / 2] = a[start + j] - t;
                a[start + j] += t;
            }
    return a;
}

// Short records use the direct sum and longer ones the radix-2 transform, which FftReference
// compares with the direct sum up to the same limit of 1024. Bin 0 is then divided by the record
// length and the other bins by t, as in FftEngine::Split.
std::vector<Complex> ReferenceSpectrum(const Mld6600FftParams &p, const std::vector<uint32_t> &words,
                                       long t) {
    const std::vector<long double> x = ReferenceSamples(p, words);
    std::vector<Complex> spectrum = x.size() <= 1024 ? DirectDft(x) : Radix2Fft(x);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] /= static_cast<long double>(k == 0 ? x.size() : static_cast<std::size_t>(t));
    return spectrum;
}

// Largest deviation relative to the largest magnitude of the reference.
long double RelativeError(const std::vector<Complex> &ref, const std::vector<double> &re,
                          const std::vector<double> &im) {
    long double largest = 0, deviation = 0;
    for (std::size_t k = 0; k < ref.size(); ++k) {
        largest = std::max(largest, std::abs(ref[k]));
        deviation = std::max(deviation, std::abs(ref[k] - Complex(re[k], im[k])));
    }
    // A reference that is zero throughout has no scale to divide by, so the absolute deviation is
    // returned instead.
    return largest == 0 ? deviation : deviation / largest;
}

// Codes in both halves, with empty words and half-empty words mixed in.
std::vector<uint32_t> RandomRecord(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> code(0, 1023), pick(0, 99);
    std::vector<uint32_t> words(n);
    for (auto &w : words) {
        const uint32_t roll = pick(rng);
        // Rolls 0 to 2 give an empty word, 3 to 5 fill only the first half with ones, 6 to 8 only
        // the second, and the rest carry two codes. A half-empty word is not kEmpty, so the filled
        // half must decode as code 1023 and not as zero.
        w = roll < 3 ? kEmpty
                     : Word(roll < 6 ? 0xFFFFu : code(rng), roll >= 6 && roll < 9 ? 0xFFFFu : code(rng));
    }
    return words;
}

struct Spectrum {
    std::vector<double> re, im;
};

// Runs the process-wide engine, so Mld6600InitFft must have succeeded for n = words.size()
// beforehand. The call takes no length: the engine reads and writes as many elements as its last
// Init set.
Spectrum Calc(const Mld6600FftParams &p, const std::vector<uint32_t> &words) {
    // NaN equals nothing, itself included, so a bin left unwritten fails the EXPECT_EQ and
    // EXPECT_NEAR comparisons made on the result.
    Spectrum s{std::vector<double>(words.size(), NAN), std::vector<double>(words.size(), NAN)};
    EXPECT_EQ(Mld6600CalcFft(&p, words.data(), s.re.data(), s.im.data()), 1);
    return s;
}

// Counts trailing zeros, which is the logarithm only for a power of two; 12 would give 2.
int Log2(int32_t n) {
    return std::countr_zero(static_cast<uint32_t>(n));
}

// ---- Tests ----------------------------------------------------------------------

TEST(FftReference, Radix2AgreesWithDirectDft) {
    // Covers every length for which ReferenceSpectrum would choose the direct sum. The tolerance
    // grows with n because the sums do: about 1e-13 at n = 1024.
    for (std::size_t n = 2; n <= 1024; n *= 2) {
        std::vector<long double> x(n);
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_real_distribution<long double> value(-1, 1);
        for (auto &v : x)
            v = value(rng);
        const auto direct = DirectDft(x), fast = Radix2Fft(x);
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_LT(std::abs(direct[k] - fast[k]), 1e-16L * static_cast<long double>(n))
                << "n=" << n << " k=" << k;
    }
}

struct AccuracyCase {
    int32_t n;
    int32_t t; // 0: n / 2
    int32_t window;
    int32_t shift;
};

TEST(FftAccuracy, AgreesWithExtendedPrecisionEvaluation) {
    std::vector<AccuracyCase> cases;
    // These sizes pass through the engine's different paths: n = 2 and 4 have no radix-4 step,
    // larger ones alternate between leaves of 4 and 8 points, decoding changes to tiles at n =
    // 128, and prefetching starts at n = 1024.
    for (int32_t n = 2; n <= 4096; n *= 2)
        for (int32_t window : {0, 1, 2, 3, 7})
            cases.push_back({n, 0, window, window == 3 ? 16 : 0});
    for (int32_t n = 2; n <= 4096; n *= 4)
        cases.push_back({n, n, 2, 16});       // T above N / 2
    cases.push_back({1024, 1000, 3, 0});      // T not a power of two
    cases.push_back({8192, 8192 * 3, 1, 48}); // shift taken modulo 32
    // The window cycles with the size, so 16384 to 524288 take windows 0, 1, 2, 3, 0, 1. Window 3
    // at the largest size is added separately below.
    for (int32_t n = 16384, window = 0; n <= 524288; n *= 2, window = (window + 1) % 4)
        cases.push_back({n, 0, window, 16});
    cases.push_back({524288, 524288, 3, 0});

    // Every case runs through the exported functions (on this machine the fastest version
    // of the transform) and through an engine kept to the instructions of every x86-64.
    mld6600fft::FftEngine baseline(mld6600fft::SystemAllocator(), true);
    long double worst = 0;
    for (const AccuracyCase &c : cases) {
        const int32_t t = c.t == 0 ? c.n / 2 : c.t;
        ASSERT_EQ(Mld6600InitFft(c.n, Log2(c.n), t), 1) << "n=" << c.n;
        ASSERT_TRUE(baseline.Init(c.n, Log2(c.n), t)) << "n=" << c.n;
        const Mld6600FftParams p = Params(c.shift, c.window);
        const auto words = RandomRecord(static_cast<std::size_t>(c.n), static_cast<uint32_t>(c.n + c.window));
        const auto reference = ReferenceSpectrum(p, words, t);
        const Spectrum s = Calc(p, words);
        Spectrum b{std::vector<double>(words.size()), std::vector<double>(words.size())};
        ASSERT_TRUE(baseline.Calc(&p, words.data(), b.re.data(), b.im.data()));
        for (const Spectrum *result : std::initializer_list<const Spectrum *>{&s, &b}) {
            const long double error = RelativeError(reference, result->re, result->im);
            // The bound is relative to the largest bin of the spectrum, so a small bin is not held
            // to twelve digits of its own value.
            EXPECT_LT(error, 1e-12L) << "n=" << c.n << " t=" << t << " window=" << c.window
                                     << (result == &b ? " (baseline)" : "");
            worst = std::max(worst, error);
        }
    }
    std::printf("largest relative error: %.3Le\n", worst);
}

TEST(FftAccuracy, KnownSpectra) {
    // Codes chosen so that the samples come out as whole volts: with a full scale of
    // 4096 mV and no offset, code c is (4 c - 2048) mV.
    struct Known {
        std::vector<uint32_t> codes;
        int32_t t;
        std::vector<double> re, im;
    };
    // The last row fixes the sign of the exponent: samples 0, 1, 0, -1 give X(1) = -i - i = -2i,
    // which over t = 2 is -i, with the conjugate +i in bin 3. The second row shows the separate
    // divisor of bin 0: (2 + 0) / 2 = 1.
    const std::vector<Known> known = {
        {{762, 262}, 1, {0.0, 2.0}, {0.0, 0.0}},                       // a = 1 V, b = -1 V: (a+b)/2, a-b
        {{1012, 512}, 1, {1.0, 2.0}, {0.0, 0.0}},                      // a = 2 V, b = 0
        {{762, 512, 262, 512}, 2, {0.0, 1.0, 0.0, 1.0}, {0, 0, 0, 0}}, // 1, 0, -1, 0
        {{512, 762, 512, 262}, 2, {0.0, 0.0, 0.0, 0.0}, {0, -1.0, 0, 1.0}},
    };
    for (const Known &k : known) {
        const int32_t n = static_cast<int32_t>(k.codes.size());
        ASSERT_EQ(Mld6600InitFft(n, Log2(n), k.t), 1);
        std::vector<uint32_t> words;
        for (uint32_t code : k.codes)
            words.push_back(Word(code, 0));
        const Spectrum s = Calc(Params(0, 0, 4096.0, 0.0), words);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(s.re[i], k.re[i], 1e-15) << "n=" << n << " bin " << i;
            EXPECT_NEAR(s.im[i], k.im[i], 1e-15) << "n=" << n << " bin " << i;
        }
    }
}

TEST(FftAccuracy, EmptyRecordGivesZeroSpectrum) {
    ASSERT_EQ(Mld6600InitFft(1024, 10, 512), 1);
    const std::vector<uint32_t> words(1024, kEmpty);
    for (int32_t window : {0, 2, 3}) {
        const Spectrum s = Calc(Params(0, window), words);
        for (std::size_t k = 0; k < words.size(); ++k) {
            ASSERT_EQ(s.re[k], 0.0) << "window " << window << " bin " << k;
            // Split negates the imaginary part for mirrored bins, which can leave -0.0; that still
            // compares equal to 0.0.
            ASSERT_EQ(s.im[k], 0.0) << "window " << window << " bin " << k;
        }
    }
}

TEST(FftAccuracy, UnknownWindowCodesAreRectangular) {
    ASSERT_EQ(Mld6600InitFft(256, 8, 128), 1);
    const auto words = RandomRecord(256, 7);
    const Spectrum rectangular = Calc(Params(0, 0), words);
    for (int32_t window : {4, 7, -1}) {
        const Spectrum s = Calc(Params(0, window), words);
        // Exact equality is justified because both runs take the default branch of the window
        // switch and perform the same operations.
        EXPECT_EQ(s.re, rectangular.re) << "window " << window;
        EXPECT_EQ(s.im, rectangular.im) << "window " << window;
    }
}

TEST(FftAccuracy, ShiftIsTakenModulo32) {
    ASSERT_EQ(Mld6600InitFft(128, 7, 64), 1);
    const auto words = RandomRecord(128, 11);
    // Each pair agrees in its lowest five bits, for instance -16 and 48 both reduce to 16. The
    // pair 5 and 37 reads ten bits that do not start at either half of the word.
    for (auto [a, b] : {std::pair{0, 32}, {16, 48}, {16, -16}, {5, 37}}) {
        const Spectrum sa = Calc(Params(a, 2), words), sb = Calc(Params(b, 2), words);
        EXPECT_EQ(sa.re, sb.re) << a << " vs " << b;
        EXPECT_EQ(sa.im, sb.im) << a << " vs " << b;
    }
}

TEST(FftFailure, NullPointerChangesNothing) {
    ASSERT_EQ(Mld6600InitFft(64, 6, 32), 1);
    const auto words = RandomRecord(64, 3);
    const Mld6600FftParams p = Params(0, 1);
    const Spectrum expected = Calc(p, words);
    // The marker is an ordinary number because the checks below test for equality, which NaN would
    // fail even when untouched.
    std::vector<double> re(64, 7.0), im(64, 7.0);
    const struct {
        const void *params;
        const uint32_t *words;
        double *re, *im;
    } calls[] = {{nullptr, words.data(), re.data(), im.data()},
                 {&p, nullptr, re.data(), im.data()},
                 {&p, words.data(), nullptr, im.data()},
                 {&p, words.data(), re.data(), nullptr}};
    for (const auto &call : calls) {
        EXPECT_EQ(Mld6600CalcFft(call.params, call.words, call.re, call.im), 0);
        EXPECT_EQ(Vrt4700CalcFft(call.params, call.words, call.re, call.im), 0);
        EXPECT_TRUE(std::all_of(re.begin(), re.end(), [](double v) { return v == 7.0; }));
        EXPECT_TRUE(std::all_of(im.begin(), im.end(), [](double v) { return v == 7.0; }));
    }
    // A refused call must also leave the engine ready with its tables intact, so the same input
    // has to reproduce the earlier result exactly.
    const Spectrum after = Calc(p, words);
    EXPECT_EQ(after.re, expected.re);
    EXPECT_EQ(after.im, expected.im);
}

TEST(FftFailure, RejectedInitLeavesNothingToCalculate) {
    // Each row breaks a condition of Init. For {1, 0, 1} and {-8, 3, 4} the exponent and divisor
    // would pass, so only the lower limit on n rejects them; the last two rows have a valid n with
    // a wrong m and with t one below n / 2.
    const struct {
        int32_t n, m, t;
    } rejected[] = {{0, 0, 0}, {1, 0, 1}, {-8, 3, 4}, {12, 3, 6}, {16, 3, 8}, {16, 4, 7}};
    const auto words = RandomRecord(16, 5);
    const Mld6600FftParams p = Params(0, 0);
    std::vector<double> re(16), im(16);
    for (const auto &r : rejected) {
        // A valid setup comes first each time, so the failing Calc afterwards shows that the
        // rejected Init discarded a working state.
        ASSERT_EQ(Mld6600InitFft(16, 4, 8), 1);
        EXPECT_EQ(Mld6600InitFft(r.n, r.m, r.t), 0) << r.n << " " << r.m << " " << r.t;
        EXPECT_EQ(Mld6600CalcFft(&p, words.data(), re.data(), im.data()), 0);
    }
}

// Counts live blocks and fails the allocation numbered failAt (0-based) once.
struct CountingHeap {
    int live = 0;
    int calls = 0;
    // The call counter starts at 0 and only rises, so -1 matches no call and nothing fails.
    int failAt = -1;

    // Static so that it fits the plain function pointer in Allocator; the heap object arrives
    // through the context pointer.
    static void *Allocate(std::size_t bytes, void *context) {
        auto *heap = static_cast<CountingHeap *>(context);
        // The counter advances even for the failing call, so the match cannot recur and a later
        // Init succeeds unless failAt is set again.
        if (heap->calls++ == heap->failAt)
            return nullptr;
        ++heap->live;
        return std::malloc(bytes);
    }
    // Expects a block that Allocate returned. FftEngine::Release skips null entries, so failed
    // allocations do not upset the count.
    static void Release(void *block, void *context) {
        --static_cast<CountingHeap *>(context)->live;
        std::free(block);
    }
    // The result holds a pointer to this heap, which must outlive the engine because the engine's
    // destructor still releases through it.
    mld6600fft::Allocator allocator() { return {Allocate, Release, this}; }
};

TEST(FftFailure, NothingToCalculateBeforeInit) {
    CountingHeap heap;
    mld6600fft::FftEngine engine(heap.allocator());
    const auto words = RandomRecord(8, 1);
    const Mld6600FftParams p = Params(0, 0);
    std::vector<double> re(8), im(8);
    EXPECT_FALSE(engine.Calc(&p, words.data(), re.data(), im.data()));
    EXPECT_EQ(heap.calls, 0);
}

TEST(FftFailure, AllocationFailureKeepsEarlierArraysUntilNextInit) {
    const auto words = RandomRecord(4096, 2);
    const Mld6600FftParams p = Params(0, 3);
    Spectrum expected{std::vector<double>(4096), std::vector<double>(4096)};
    int arrays = 0;
    {
        CountingHeap heap;
        mld6600fft::FftEngine engine(heap.allocator());
        ASSERT_TRUE(engine.Init(4096, 12, 2048));
        // The number of arrays is measured here, so the loop below fails each allocation in turn
        // without a fixed count.
        arrays = heap.live;
        ASSERT_TRUE(engine.Calc(&p, words.data(), expected.re.data(), expected.im.data()));
        EXPECT_EQ(heap.calls, arrays) << "a transform must not allocate";
    }
    ASSERT_GT(arrays, 0);

    for (int failAt = 0; failAt < arrays; ++failAt) {
        CountingHeap heap;
        {
            // The inner scope destroys the engine while the heap still exists, so the live count
            // can be checked afterwards.
            mld6600fft::FftEngine engine(heap.allocator());
            ASSERT_TRUE(engine.Init(64, 6, 32));
            // Allocation numbers run on across Init calls, so the failing one is placed relative
            // to the calls already made. With 9 arrays and failAt = 2, the first Init used numbers
            // 0 to 8 and number 11 fails, leaving two arrays live.
            heap.failAt = heap.calls + failAt;
            EXPECT_FALSE(engine.Init(4096, 12, 2048)) << "failing allocation " << failAt;
            EXPECT_EQ(heap.live, failAt) << "arrays allocated before the failure stay";
            std::vector<double> re(4096, 7.0), im(4096, 7.0);
            EXPECT_FALSE(engine.Calc(&p, words.data(), re.data(), im.data()));
            EXPECT_EQ(re[0], 7.0);

            // The failure has been used up, so this Init first frees the leftovers and then
            // obtains the full set. The live count equal to arrays shows that none leaked.
            ASSERT_TRUE(engine.Init(4096, 12, 2048));
            EXPECT_EQ(heap.live, arrays);
            ASSERT_TRUE(engine.Calc(&p, words.data(), re.data(), im.data()));
            EXPECT_EQ(re, expected.re);
            EXPECT_EQ(im, expected.im);
            EXPECT_FALSE(engine.Init(16, 3, 8)); // disagreeing arguments free the arrays too
            EXPECT_EQ(heap.live, 0);
            // Arms a second failure and ends the scope without another Init, which leaves a
            // partial set of arrays for the destructor to free.
            heap.failAt = heap.calls + failAt;
            EXPECT_FALSE(engine.Init(4096, 12, 2048));
        }
        EXPECT_EQ(heap.live, 0) << "destruction frees what a failed init left";
    }
}

} // namespace
