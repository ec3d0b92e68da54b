#include "analysis/MathChannel.h"

#include "acquisition/RecordBuffers.h"
#include "display/DisplayColors.h"
#include "display/Raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LUMETRACE_MATH_AVX2 1
#endif

namespace lumetrace::analysis {

using acquisition::kEmptyWord;
using display::ColumnWalk;

// ---- Value and pixel rules -------------------------------------------------------------------

long double ChannelValue(int code, int vdivAcq, int posAcq, int probeFactor) {
    const long double fs = static_cast<long double>(vdivAcq) * probeFactor * 10;
    const long double c = code - static_cast<long double>(250 - posAcq) * 2.048L;
    return c * fs / 1024 - fs / 2;
}

long double MathValue(long double ch1Mv, long double ch2Mv, const display::MathState &math) {
    const long double ch1 = math.ground[0] ? 0.0L : ch1Mv;
    const long double ch2 = math.ground[1] ? 0.0L : ch2Mv;
    const long double a = math.operand1 == 0 ? ch1 : ch2;
    const long double b = math.operand2 == 0 ? ch1 : ch2;
    if (math.op == kMathOpAdd)
        return a + b;
    if (math.op == kMathOpSub)
        return a - b;
    if (math.op == kMathOpMul)
        return (a / 1000) * (b / 1000) * 1000;
    if (b != 0)
        return (a / 1000) / (b / 1000) * 1000;
    return kNoMathValue;
}

MathInputs MathInputsFor(const display::DisplayState &state, const display::ScreenGeometry &geometry) {
    MathInputs in;
    in.math = state.math;
    in.vdivAcq = state.vdivAcq;
    in.posAcq = state.posAcq;
    in.voltPerDivMv = state.voltPerDivMv[display::TraceMath];
    in.position = state.position[display::TraceMath];
    in.waveAreaHeight = geometry.waveAreaHeight;
    in.posScaleY = geometry.posScaleY;
    return in;
}

int MathValueToY(long double m, const MathInputs &in) {
    if (m == kNoMathValue)
        return -1;
    const long double h = in.waveAreaHeight;
    const long double y =
        h / 2 - m * h / (8.0L * in.voltPerDivMv) - static_cast<long double>(250 - in.position) * in.posScaleY;
    const int top = MathYTop(in.waveAreaHeight);
    const int bottom = MathYBottom(in.waveAreaHeight);
    if (!(y > top)) // also NaN (0 / 0 at a scale of 0)
        return top;
    if (y > bottom)
        return bottom;
    return static_cast<int>(y);
}

int MathToY(int code1, int code2, const MathInputs &in) {
    const display::MathState &m = in.math;
    const long double ch1 = ChannelValue(code1, in.vdivAcq[0], in.posAcq[0], m.probeFactor[0]);
    const long double ch2 = ChannelValue(code2, in.vdivAcq[1], in.posAcq[1], m.probeFactor[1]);
    return MathValueToY(MathValue(ch1, ch2, m), in);
}

int MathToY(int code1, int code2, const display::DisplayState &state,
            const display::ScreenGeometry &geometry) {
    return MathToY(code1, code2, MathInputsFor(state, geometry));
}

int MathScaleMv(std::string_view text) {
    long long n = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = std::min<long long>(n * 10 + (text[i] - '0'), INT_MAX);
        ++i;
    }
    if (i < text.size() && text[i] == 'V')
        n = std::min<long long>(n * 1000, INT_MAX);
    return static_cast<int>(n);
}

QString MathOpLine(const display::MathState &math) {
    static const QChar kOps[] = {QChar(0xFF0B), QChar(0xFF0D), QChar(0x00D7), QChar(0x00F7)};
    const int op = math.op >= kMathOpAdd && math.op <= kMathOpMul ? math.op : kMathOpDiv;
    QString line = QStringLiteral("   ");
    line += math.operand1 == 0 ? QStringLiteral("CH1") : QStringLiteral("CH2");
    line += kOps[op];
    line += math.operand2 == 0 ? QStringLiteral("CH1") : QStringLiteral("CH2");
    return line;
}

// ---- Keys ------------------------------------------------------------------------------------

// How the keys of one repaint are formed and turned back into math values.
//   Linear (plus, minus):  key = coef.lo x code1 + coef.hi x code2 (int32),
//                          value ~ unit x key + offset
//   Product (times):       key = A x B (exact in a double), value ~ unit x key
//   Quotient (divided by): key = A / B (a double; B = 0 is left to the rule), value ~ unit x key
// with A = coefA.lo x code1 + coefA.hi x code2 + constA (125 x the operand's code + its
// constant, or 0 for a grounded operand) and B likewise. Every sample's 80-bit value lies within
// epsAbs + |value| x epsRel of the value of its key.
struct MathEnvelope::Plan {
    enum Kind : int { Reference = 0, Linear = 1, Product = 2, Quotient = 3, NoValue = 4 };
    Kind kind = Reference;
    std::uint32_t coef = 0; // two int16 multipliers: CH1 code (low half), CH2 code (high half)
    std::uint32_t coefA = 0;
    std::int32_t constA = 0;
    std::uint32_t coefB = 0;
    std::int32_t constB = 0;
    long double unit = 0;
    long double offset = 0;
    long double epsAbs = 0;
    long double epsRel = 0;
    // Plus, minus, times: the keys are exact integers, one key step moves the value by far more
    // than the error bound, so a column's extreme value lies among its samples of the extreme key.
    bool exactKeys = false;

    long double Value(double key) const { return unit * static_cast<long double>(key) + offset; }
};

namespace {

constexpr long long kMaxFullScale = 1LL << 31;
constexpr long long kMaxPositionOffset = 100000; // |250 - PosAcq|

std::uint32_t PackPair(long long ch1, long long ch2) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(ch1))) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(ch2))) << 16;
}

// One operand of the math: which channel, its full scale FS and the constant of its integer
// (125 x 1024 x value = FS x (125 x code + cp)), a bound on the 80-bit value's error and on its
// size. A grounded operand, or one of full scale 0, is exactly 0.
struct Operand {
    bool zero = true;
    bool exact = true; // the 80-bit value is exact (acquired at position 250, or 0)
    int lane = 0;
    long long fs = 0;
    long long cp = 0;
    long double err = 0;
    long double size = 0;
};

// False when the inputs lie outside what the keys are exact for (a negative full scale, absurd
// positions): the envelope is then taken sample by sample.
bool MakeOperand(int lane, const MathInputs &in, Operand &o) {
    o.lane = lane;
    const auto l = static_cast<std::size_t>(lane);
    const long long fs = static_cast<long long>(in.vdivAcq[l]) * in.math.probeFactor[l] * 10;
    const long long d = 250LL - in.posAcq[l];
    if (fs < 0 || fs > kMaxFullScale || std::llabs(d) > kMaxPositionOffset)
        return false;
    o.zero = in.math.ground[l] || fs == 0;
    if (o.zero)
        return true;
    o.fs = fs;
    o.cp = -256 * d - 64000;
    const long double ad = static_cast<long double>(std::llabs(d));
    o.size = static_cast<long double>(fs) * (2 + ad / 256); // above |value|
    // At position 250 the value is (code x FS - 512 x FS) / 1024 at every step: exact.
    // Elsewhere it is c x FS / 1024 - FS / 2 with c = code - d x 2.048 in 80-bit arithmetic: five
    // roundings, none worse than FS x (4 + |d| / 90) x 2^-64; the bound keeps a wide margin.
    o.exact = d == 0;
    o.err = o.exact ? 0.0L : static_cast<long double>(fs) * (ad + 64) * std::ldexp(1.0L, -60);
    return true;
}

// ---- The passes over a column's words --------------------------------------------------------

struct RawRange {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool data = false;  // a data word was seen
    bool empty = false; // an empty word was seen (without SkipEmpty its key is meaningless)
    bool zero = false;  // a zero divisor was seen (not in low and high)
};

inline int Lo16(std::uint32_t pair) {
    return static_cast<std::int16_t>(pair & 0xFFFF);
}
inline int Hi16(std::uint32_t pair) {
    return static_cast<std::int16_t>(pair >> 16);
}

inline int LinearKey(std::uint32_t word, std::uint32_t coef) {
    return Lo16(coef) * static_cast<int>(word & 0x3FF) + Hi16(coef) * static_cast<int>((word >> 16) & 0x3FF);
}
inline int OperandOf(std::uint32_t word, std::uint32_t coef, std::int32_t add) {
    return LinearKey(word, coef) + add;
}

// Without SkipEmpty an empty word counts as codes 1023 and 1023 and is only noted.
template <bool SkipEmpty> RawRange LinearScalar(const std::uint32_t *w, int n, std::uint32_t coef) {
    int lo = INT_MAX;
    int hi = INT_MIN;
    RawRange r;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t word = w[i];
        if (word == kEmptyWord) {
            r.empty = true;
            if constexpr (SkipEmpty)
                continue;
        }
        const int k = LinearKey(word, coef);
        lo = std::min(lo, k);
        hi = std::max(hi, k);
        r.data = true;
    }
    if (r.data) {
        r.low = lo;
        r.high = hi;
    }
    return r;
}

template <bool Quotient, bool SkipEmpty>
RawRange OperandsScalar(const std::uint32_t *w, int n, std::uint32_t coefA, std::int32_t constA,
                        std::uint32_t coefB, std::int32_t constB) {
    RawRange r;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t word = w[i];
        if (word == kEmptyWord) {
            r.empty = true;
            if constexpr (SkipEmpty)
                continue;
        }
        r.data = true;
        const int a = OperandOf(word, coefA, constA);
        const int b = OperandOf(word, coefB, constB);
        double k = 0;
        if constexpr (Quotient) {
            if (b == 0) {
                r.zero = true;
                continue;
            }
            k = static_cast<double>(a) / static_cast<double>(b);
        } else {
            k = static_cast<double>(a) * static_cast<double>(b);
        }
        r.low = std::min(r.low, k);
        r.high = std::max(r.high, k);
    }
    return r;
}

#if defined(LUMETRACE_MATH_AVX2)

__attribute__((target("avx2"))) RawRange LinearAvx2(const std::uint32_t *w, int n, std::uint32_t coef) {
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i codes = _mm256_set1_epi32(static_cast<int>(acquisition::kBothCodesMask));
    const __m256i mul = _mm256_set1_epi32(static_cast<int>(coef));
    __m256i lo0 = _mm256_set1_epi32(INT_MAX);
    __m256i hi0 = _mm256_set1_epi32(INT_MIN);
    __m256i lo1 = lo0;
    __m256i hi1 = hi0;
    __m256i any = _mm256_setzero_si256();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i + 8));
        any =
            _mm256_or_si256(any, _mm256_or_si256(_mm256_cmpeq_epi32(v0, ones), _mm256_cmpeq_epi32(v1, ones)));
        const __m256i k0 = _mm256_madd_epi16(_mm256_and_si256(v0, codes), mul);
        const __m256i k1 = _mm256_madd_epi16(_mm256_and_si256(v1, codes), mul);
        lo0 = _mm256_min_epi32(lo0, k0);
        hi0 = _mm256_max_epi32(hi0, k0);
        lo1 = _mm256_min_epi32(lo1, k1);
        hi1 = _mm256_max_epi32(hi1, k1);
    }
    lo0 = _mm256_min_epi32(lo0, lo1);
    hi0 = _mm256_max_epi32(hi0, hi1);
    alignas(32) int los[8];
    alignas(32) int his[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(los), lo0);
    _mm256_store_si256(reinterpret_cast<__m256i *>(his), hi0);
    RawRange r = i < n ? LinearScalar<false>(w + i, n - i, coef) : RawRange{};
    int lo = r.data ? static_cast<int>(r.low) : INT_MAX;
    int hi = r.data ? static_cast<int>(r.high) : INT_MIN;
    for (int lane = 0; lane < 8; ++lane) {
        lo = std::min(lo, los[lane]);
        hi = std::max(hi, his[lane]);
    }
    r.data = n > 0;
    if (r.data) {
        r.low = lo;
        r.high = hi;
    }
    r.empty = r.empty || _mm256_movemask_epi8(any) != 0;
    return r;
}

template <bool Quotient>
__attribute__((target("avx2"))) RawRange OperandsAvx2(const std::uint32_t *w, int n, std::uint32_t coefA,
                                                      std::int32_t constA, std::uint32_t coefB,
                                                      std::int32_t constB) {
    const __m256i ones = _mm256_set1_epi32(-1);
    const __m256i codes = _mm256_set1_epi32(static_cast<int>(acquisition::kBothCodesMask));
    const __m256i mulA = _mm256_set1_epi32(static_cast<int>(coefA));
    const __m256i mulB = _mm256_set1_epi32(static_cast<int>(coefB));
    const __m256i addA = _mm256_set1_epi32(constA);
    const __m256i addB = _mm256_set1_epi32(constB);
    const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d minusInf = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
    __m256d lo = inf;
    __m256d hi = minusInf;
    __m256i any = _mm256_setzero_si256();
    __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + i));
        any = _mm256_or_si256(any, _mm256_cmpeq_epi32(v, ones));
        const __m256i c = _mm256_and_si256(v, codes);
        const __m256i a = _mm256_add_epi32(_mm256_madd_epi16(c, mulA), addA);
        const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(c, mulB), addB);
        const __m256d a0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(a));
        const __m256d a1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1));
        const __m256d b0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(b));
        const __m256d b1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1));
        if constexpr (Quotient) {
            // A zero divisor's sample takes no part in the keys (the rule decides it alone).
            const __m256i z = _mm256_cmpeq_epi32(b, _mm256_setzero_si256());
            zero = _mm256_or_si256(zero, z);
            const __m256d k0 = _mm256_div_pd(a0, b0);
            const __m256d k1 = _mm256_div_pd(a1, b1);
            const __m256d z0 = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(z)));
            const __m256d z1 = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(z, 1)));
            lo = _mm256_min_pd(lo,
                               _mm256_min_pd(_mm256_blendv_pd(k0, inf, z0), _mm256_blendv_pd(k1, inf, z1)));
            hi = _mm256_max_pd(
                hi, _mm256_max_pd(_mm256_blendv_pd(k0, minusInf, z0), _mm256_blendv_pd(k1, minusInf, z1)));
        } else {
            const __m256d k0 = _mm256_mul_pd(a0, b0);
            const __m256d k1 = _mm256_mul_pd(a1, b1);
            lo = _mm256_min_pd(lo, _mm256_min_pd(k0, k1));
            hi = _mm256_max_pd(hi, _mm256_max_pd(k0, k1));
        }
    }
    alignas(32) double los[4];
    alignas(32) double his[4];
    _mm256_store_pd(los, lo);
    _mm256_store_pd(his, hi);
    RawRange r = OperandsScalar<Quotient, false>(w + i, n - i, coefA, constA, coefB, constB);
    r.data = n > 0;
    for (int lane = 0; lane < 4; ++lane) {
        r.low = std::min(r.low, los[lane]);
        r.high = std::max(r.high, his[lane]);
    }
    r.empty = r.empty || _mm256_movemask_epi8(any) != 0;
    r.zero = r.zero || _mm256_movemask_epi8(zero) != 0;
    return r;
}

// What the pixel rule of an extreme key reads (see MathEnvelope::Compute), in double precision.
struct FastKeyRule {
    double unit, offset, epsAbs, epsRel;
    double halfH, perMv, shift, top, bottom;
};

// The four 64-bit lanes of a comparison's mask as 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m128i NarrowMask(__m256d mask) {
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}

// The y of four extreme keys as MathEnvelope::Compute takes them first (FastY with the key's
// bound): the same double operations in the same order, so that every y and every verdict equals
// the scalar one. Bit i of the result is set where key i's y is known.
__attribute__((target("avx2"))) unsigned FastKeyY4(const FastKeyRule &c, const double *keys, int *ys) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d key = _mm256_loadu_pd(keys);
    const __m256d offset = _mm256_set1_pd(c.offset);
    const __m256d scaled = _mm256_mul_pd(_mm256_set1_pd(c.unit), key);
    const __m256d m = _mm256_add_pd(scaled, offset);
    const __m256d e = _mm256_add_pd(
        _mm256_add_pd(_mm256_set1_pd(c.epsAbs),
                      _mm256_mul_pd(_mm256_andnot_pd(sign, m), _mm256_set1_pd(c.epsRel))),
        _mm256_mul_pd(_mm256_add_pd(_mm256_andnot_pd(sign, scaled), _mm256_andnot_pd(sign, offset)),
                      _mm256_set1_pd(0x1p-50)));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d valued = _mm256_cmp_pd(
        _mm256_andnot_pd(sign, _mm256_sub_pd(m, _mm256_set1_pd(static_cast<double>(kNoMathValue)))),
        _mm256_add_pd(e, one), _CMP_GT_OQ);
    const __m256d perMv = _mm256_set1_pd(c.perMv);
    const __m256d shift = _mm256_set1_pd(c.shift);
    const __m256d q = _mm256_mul_pd(m, perMv);
    const __m256d yd = _mm256_sub_pd(_mm256_sub_pd(_mm256_set1_pd(c.halfH), q), shift);
    const __m256d slack = _mm256_mul_pd(
        _mm256_add_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_andnot_pd(sign, q), _mm256_set1_pd(2 * c.halfH)),
                                        _mm256_andnot_pd(sign, shift)),
                          _mm256_andnot_pd(sign, yd)),
            one),
        _mm256_set1_pd(0x1p-48));
    const __m256d d = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(e, perMv), _mm256_set1_pd(1 + 0x1p-40)),
                                    _mm256_add_pd(slack, slack));
    const __m256d lo = _mm256_sub_pd(yd, d);
    const __m256d hi = _mm256_add_pd(yd, d);
    const __m256d top = _mm256_set1_pd(c.top);
    const __m256d bottom = _mm256_set1_pd(c.bottom);
    const __m256d below = _mm256_cmp_pd(lo, bottom, _CMP_GT_OQ);
    const __m256d above = _mm256_andnot_pd(below, _mm256_cmp_pd(hi, top, _CMP_LE_OQ));
    const __m256d cell = _mm256_floor_pd(lo);
    const __m256d inCell = _mm256_and_pd(_mm256_cmp_pd(lo, cell, _CMP_GT_OQ),
                                         _mm256_cmp_pd(cell, _mm256_floor_pd(hi), _CMP_EQ_OQ));
    const unsigned known = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_and_pd(valued, _mm256_or_pd(_mm256_or_pd(below, above), inCell))));
    // Inside the area's bounds the truncated y; below and above it the bounds.
    const __m128i topY = _mm_set1_epi32(static_cast<int>(c.top));
    const __m128i bottomY = _mm_set1_epi32(static_cast<int>(c.bottom));
    __m128i y = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(yd), bottomY), topY);
    y = _mm_blendv_epi8(y, bottomY, NarrowMask(below));
    y = _mm_blendv_epi8(y, topY, NarrowMask(above));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(ys), y);
    return known;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

#endif

} // namespace

// ---- MathEnvelope ----------------------------------------------------------------------------

MathEnvelope::Plan MathEnvelope::MakePlan(const MathInputs &in) {
    Plan p;
    // y falls as the value rises only for a positive scale.
    if (in.voltPerDivMv <= 0 || in.waveAreaHeight < 0)
        return p;
    Operand a;
    Operand b;
    if (!MakeOperand(in.math.operand1 == 0 ? 0 : 1, in, a) ||
        !MakeOperand(in.math.operand2 == 0 ? 0 : 1, in, b))
        return p;
    const long double fine = std::ldexp(1.0L, -56);
    const int op = in.math.op;
    if (op == kMathOpAdd || op == kMathOpSub) {
        // 125 x 1024 x value = 125 x (FSa x codeA +- FSb x codeB) + offset; the two multipliers
        // share the factor g, so value = g / 1024 x key + offset / 128000.
        const long long sign = op == kMathOpSub ? -1 : 1;
        std::array<long long, 2> raw{};
        long long offset = 0;
        if (!a.zero) {
            raw[static_cast<std::size_t>(a.lane)] += a.fs;
            offset += a.fs * a.cp;
        }
        if (!b.zero) {
            raw[static_cast<std::size_t>(b.lane)] += sign * b.fs;
            offset += sign * b.fs * b.cp;
        }
        long long g = std::gcd(std::llabs(raw[0]), std::llabs(raw[1]));
        if (g == 0)
            g = 1;
        const long long m1 = raw[0] / g;
        const long long m2 = raw[1] / g;
        if (std::llabs(m1) > SHRT_MAX || std::llabs(m2) > SHRT_MAX)
            return p;
        p.kind = Plan::Linear;
        p.coef = PackPair(m1, m2);
        p.unit = static_cast<long double>(g) / 1024;
        p.offset = static_cast<long double>(offset) / 128000;
        // Exact: sums and differences of exact values (multiples of 1/1024 below 2^63), and a
        // channel minus itself, which is 0 whatever its rounding; the key's value is then
        // computed exactly too (g / 1024 x key, offset / 128000 = -sum of FS / 2).
        const bool self = op == kMathOpSub && !a.zero && !b.zero && a.lane == b.lane;
        if (!self && !(a.exact && b.exact)) {
            p.epsAbs = a.err + b.err + (a.size + b.size) * fine;
            p.epsRel = fine;
        }
        p.exactKeys = 4 * (p.epsAbs + p.epsRel * (a.size + b.size)) < p.unit;
        return p;
    }
    if (op != kMathOpMul && b.zero) {
        p.kind = Plan::NoValue; // every divisor is 0
        return p;
    }
    // The operands' integers 125 x code + cp (below 2^26, so their product is exact in a double).
    auto pair = [](const Operand &o) {
        return o.zero ? 0u : PackPair(o.lane == 0 ? 125 : 0, o.lane == 1 ? 125 : 0);
    };
    p.coefA = pair(a);
    p.constA = a.zero ? 0 : static_cast<std::int32_t>(a.cp);
    p.coefB = pair(b);
    p.constB = b.zero ? 0 : static_cast<std::int32_t>(b.cp);
    if (op == kMathOpMul) {
        // value = (FSa A / 128000) (FSb B / 128000) / 1000.
        p.kind = Plan::Product;
        p.unit = a.zero || b.zero ? 0.0L
                                  : static_cast<long double>(a.fs) * static_cast<long double>(b.fs) /
                                        (128000.0L * 128000.0L * 1000.0L);
        p.epsAbs =
            2 * (a.size * b.err + b.size * a.err + a.err * b.err) / 1000 + a.size * b.size / 1000 * fine;
        p.epsRel = fine;
        p.exactKeys = p.unit == 0 || 4 * (p.epsAbs + p.epsRel * a.size * b.size / 1000) < p.unit;
        return p;
    }
    // value = 1000 x FSa A / (FSb B); with B != 0, |b| >= FSb / 128000.
    p.kind = Plan::Quotient;
    p.unit = a.zero ? 0.0L : 1000.0L * static_cast<long double>(a.fs) / static_cast<long double>(b.fs);
    const long double bMin = static_cast<long double>(b.fs) / 128000;
    // 1000 (a + da) / (b + db) - 1000 a / b = (1000 da - m db) / (b + db).
    if (!a.zero && a.lane == b.lane)
        return p; // a channel divided by itself: x / x is exactly 1, the value exactly 1000
    p.epsAbs = 2 * 1000 * a.err / (bMin - b.err);
    p.epsRel = 2 * b.err / (bMin - b.err) + std::ldexp(1.0L, -48);
    return p;
}

void MathEnvelope::Reserve(int bars) {
    const auto n = static_cast<std::size_t>(std::max(bars, 0));
    if (highest_.size() < n) {
        highest_.resize(n);
        lowest_.resize(n);
        keys_.resize(n);
        // Whole groups of four columns, two keys each.
        batchKeys_.resize(2 * n + 8);
        batchY_.resize(2 * n + 8);
        batchKnown_.resize(n + 4);
    }
}

bool MathEnvelope::BatchExtremes(const Plan &plan) {
#if defined(LUMETRACE_MATH_AVX2)
    if (!kHaveAvx2 || !vectorPass_ || !rule_.fast || plan.kind == Plan::NoValue ||
        plan.kind == Plan::Reference)
        return false;
    const FastKeyRule c{static_cast<double>(plan.unit),
                        static_cast<double>(plan.offset),
                        static_cast<double>(plan.epsAbs * boundScale_),
                        static_cast<double>(plan.epsRel * boundScale_),
                        rule_.halfH,
                        rule_.perMv,
                        rule_.shift,
                        static_cast<double>(rule_.top),
                        static_cast<double>(rule_.bottom)};
    // Column k's smallest key (its largest y) and largest key (its smallest y) side by side.
    for (int k = 0; k < bars_; ++k) {
        const KeyRange &r = keys_[static_cast<std::size_t>(k)];
        batchKeys_[2 * static_cast<std::size_t>(k)] = r.low;
        batchKeys_[2 * static_cast<std::size_t>(k) + 1] = r.high;
    }
    for (int i = 0; i < 2 * bars_; i += 4) {
        const unsigned known = FastKeyY4(c, batchKeys_.data() + i, batchY_.data() + i);
        const auto k = static_cast<std::size_t>(i / 2);
        batchKnown_[k] = static_cast<std::uint8_t>(known & 3);
        batchKnown_[k + 1] = static_cast<std::uint8_t>(known >> 2);
    }
    return true;
#else
    (void)plan;
    return false;
#endif
}

int MathEnvelope::BarStart(const ColumnWalk &walk, int k) const {
    return walk.OpenIndex(k) + (k == 0 ? 1 : 0);
}

void MathEnvelope::Prepare(const MathInputs &in) {
    const TableInputs tables{in.vdivAcq, in.posAcq, in.math.probeFactor};
    if (!tablesValid_ || !(tables == tableInputs_)) {
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (int code = 0; code < 1024; ++code)
                values_[ch][static_cast<std::size_t>(code)] =
                    ChannelValue(code, in.vdivAcq[ch], in.posAcq[ch], in.math.probeFactor[ch]);
        tableInputs_ = tables;
        tablesValid_ = true;
    }
    PixelRule &r = rule_;
    r.in = in;
    r.top = MathYTop(in.waveAreaHeight);
    r.bottom = MathYBottom(in.waveAreaHeight);
    r.fast = in.voltPerDivMv > 0;
    const long double h = in.waveAreaHeight;
    r.halfH = static_cast<double>(h / 2);
    r.perMv = r.fast ? static_cast<double>(h / (8.0L * in.voltPerDivMv)) : 0.0;
    r.shift = static_cast<double>(static_cast<long double>(250 - in.position) * in.posScaleY);
}

// The pixel rule's y for every value within e of m (both in double precision), with a bound on
// the error of the double arithmetic (about 2^-48 of the terms against the 2^-63 of the 80-bit
// rule); false where the interval reaches a pixel boundary or the no-value mark.
bool MathEnvelope::FastY(double m, double e, int &y) const {
    const PixelRule &r = rule_;
    if (!r.fast || !(std::fabs(m - static_cast<double>(kNoMathValue)) > e + 1))
        return false; // also NaN
    const double q = m * r.perMv;
    const double yd = r.halfH - q - r.shift;
    const double slack = (std::fabs(q) + 2 * r.halfH + std::fabs(r.shift) + std::fabs(yd) + 1) * 0x1p-48;
    const double d = e * r.perMv * (1 + 0x1p-40) + 2 * slack;
    const double lo = yd - d;
    const double hi = yd + d;
    if (lo > r.bottom) {
        y = r.bottom;
        return true;
    }
    if (hi <= r.top) {
        y = r.top;
        return true;
    }
    const double cell = std::floor(lo);
    if (lo > cell && cell == std::floor(hi)) { // no integer within: one truncation for all
        y = std::clamp(static_cast<int>(yd), r.top, r.bottom);
        return true;
    }
    return false;
}

bool MathEnvelope::RuleY(long double m, long double e, int &y) const {
    if (FastY(static_cast<double>(m), static_cast<double>(e + std::fabs(m) * 0x1p-52L), y))
        return true;
    if (m - e <= kNoMathValue && kNoMathValue <= m + e) {
        y = -1;
        return e == 0;
    }
    y = MathValueToY(m + e, rule_.in);
    return e == 0 || y == MathValueToY(m - e, rule_.in);
}

int MathEnvelope::WordY(std::uint32_t word) const {
    const long double m =
        MathValue(values_[0][word & 0x3FF], values_[1][(word >> 16) & 0x3FF], rule_.in.math);
    int y = -1;
    RuleY(m, 0, y);
    return y;
}

MathEnvelope::Extremes MathEnvelope::ColumnBySample(std::span<const std::uint32_t> record,
                                                    const ColumnWalk &walk, int k) {
    ++sampleColumns_;
    const std::uint32_t *w = record.data();
    Extremes e;
    std::uint32_t last = kEmptyWord;
    int y = 0;
    for (int i = BarStart(walk, k), end = walk.OpenIndex(k + 1); i < end; ++i) {
        const std::uint32_t word = w[i];
        if (word == kEmptyWord)
            continue;
        if (word != last) {
            y = WordY(word);
            last = word;
        }
        e.highest = e.data ? std::max(e.highest, y) : y;
        e.lowest = e.data ? std::min(e.lowest, y) : y;
        e.data = true;
    }
    return e;
}

void MathEnvelope::ColumnByKey(std::span<const std::uint32_t> record, const ColumnWalk &walk, int k,
                               const Plan &plan, bool wantHighest, bool wantLowest, Extremes &e) {
    ++keyColumns_;
    const KeyRange &r = keys_[static_cast<std::size_t>(k)];
    const std::uint32_t *w = record.data();
    bool haveHighest = false;
    bool haveLowest = false;
    for (int i = BarStart(walk, k), end = walk.OpenIndex(k + 1); i < end; ++i) {
        const std::uint32_t word = w[i];
        if (word == kEmptyWord)
            continue;
        const double key = plan.kind == Plan::Linear
                               ? static_cast<double>(LinearKey(word, plan.coef))
                               : static_cast<double>(OperandOf(word, plan.coefA, plan.constA)) *
                                     static_cast<double>(OperandOf(word, plan.coefB, plan.constB));
        if (wantHighest && key == r.low) {
            const int y = WordY(word);
            e.highest = haveHighest ? std::max(e.highest, y) : y;
            haveHighest = true;
        }
        if (wantLowest && key == r.high) {
            const int y = WordY(word);
            e.lowest = haveLowest ? std::min(e.lowest, y) : y;
            haveLowest = true;
        }
    }
}

void MathEnvelope::ColumnZeroDivisors(std::span<const std::uint32_t> record, const ColumnWalk &walk, int k,
                                      const Plan &plan, Extremes &e) {
    const std::uint32_t *w = record.data();
    for (int i = BarStart(walk, k), end = walk.OpenIndex(k + 1); i < end; ++i) {
        const std::uint32_t word = w[i];
        if (word == kEmptyWord || OperandOf(word, plan.coefB, plan.constB) != 0)
            continue;
        const int y = WordY(word);
        e.highest = e.data ? std::max(e.highest, y) : y;
        e.lowest = e.data ? std::min(e.lowest, y) : y;
        e.data = true;
    }
}

void MathEnvelope::ComputeReference(std::span<const std::uint32_t> record, const ColumnWalk &walk,
                                    const MathInputs &in) {
    bars_ = std::max(walk.Columns() - 1, 0);
    Reserve(bars_);
    keysValid_ = false;
    const std::uint32_t *w = record.data();
    for (int k = 0; k < bars_; ++k) {
        bool started = k == 0;
        int hi = in.waveAreaHeight / 2;
        int lo = hi;
        for (int i = BarStart(walk, k); i < walk.OpenIndex(k + 1); ++i) {
            if (w[i] == kEmptyWord)
                continue;
            const int y = MathToY(acquisition::Ch1Code(w[i]), acquisition::Ch2Code(w[i]), in);
            hi = started ? std::max(hi, y) : y;
            lo = started ? std::min(lo, y) : y;
            started = true;
        }
        highest_[static_cast<std::size_t>(k)] = hi;
        lowest_[static_cast<std::size_t>(k)] = lo;
    }
}

std::uint32_t MathEnvelope::KeyWeights(const MathInputs &in) {
    const Plan plan = MakePlan(in);
    return plan.kind == Plan::Linear ? plan.coef : 0;
}

bool MathEnvelope::KeysFromWalk(std::span<const std::uint32_t> record, const ColumnWalk &walk,
                                const Plan &plan) {
    if (plan.kind != Plan::Linear || plan.coef == 0 || !vectorPass_ || bars_ == 0 ||
        walk.KeyWeightsFor(record.data()) != plan.coef)
        return false;
    // Column 0 here: the walk's range of it includes the first sample.
    ComputeKeys(record, walk, plan, 0, 1);
    for (int k = 1; k < bars_; ++k) {
        KeyRange &r = keys_[static_cast<std::size_t>(k)];
        r.low = walk.KeyLowest(k);
        r.high = walk.KeyHighest(k);
        r.data = true; // the walk took the ranges only where every word holds data
        r.zero = false;
    }
    walkKeyColumns_ = bars_ - 1;
    return true;
}

void MathEnvelope::ComputeKeys(std::span<const std::uint32_t> record, const ColumnWalk &walk,
                               const Plan &plan, int k0, int k1) {
    const std::uint32_t *w = record.data();
    for (int k = k0; k < k1; ++k) {
        KeyRange &r = keys_[static_cast<std::size_t>(k)];
        r = KeyRange{};
        const int a = BarStart(walk, k);
        const int n = walk.OpenIndex(k + 1) - a;
        if (n <= 0)
            continue;
        if (plan.kind == Plan::NoValue) {
            r.data = k > 0 || std::any_of(w + a, w + a + n, [](std::uint32_t v) { return v != kEmptyWord; });
            continue;
        }
        RawRange raw;
#if defined(LUMETRACE_MATH_AVX2)
        if (kHaveAvx2 && vectorPass_) {
            if (plan.kind == Plan::Linear)
                raw = LinearAvx2(w + a, n, plan.coef);
            else if (plan.kind == Plan::Product)
                raw = OperandsAvx2<false>(w + a, n, plan.coefA, plan.constA, plan.coefB, plan.constB);
            else
                raw = OperandsAvx2<true>(w + a, n, plan.coefA, plan.constA, plan.coefB, plan.constB);
        } else
#endif
        {
            if (plan.kind == Plan::Linear)
                raw = LinearScalar<false>(w + a, n, plan.coef);
            else if (plan.kind == Plan::Product)
                raw =
                    OperandsScalar<false, false>(w + a, n, plan.coefA, plan.constA, plan.coefB, plan.constB);
            else
                raw = OperandsScalar<true, false>(w + a, n, plan.coefA, plan.constA, plan.coefB, plan.constB);
        }
        if (raw.empty) {
            // Empty words are rare (a roll record filling up): the column again without them.
            if (plan.kind == Plan::Linear)
                raw = LinearScalar<true>(w + a, n, plan.coef);
            else if (plan.kind == Plan::Product)
                raw = OperandsScalar<false, true>(w + a, n, plan.coefA, plan.constA, plan.coefB, plan.constB);
            else
                raw = OperandsScalar<true, true>(w + a, n, plan.coefA, plan.constA, plan.coefB, plan.constB);
        }
        r.low = raw.low;
        r.high = raw.high;
        r.data = raw.data;
        r.zero = raw.zero;
    }
}

void MathEnvelope::Compute(std::span<const std::uint32_t> record, const ColumnWalk &walk,
                           const MathInputs &in, std::uint64_t generation) {
    bars_ = std::max(walk.Columns() - 1, 0);
    Reserve(bars_);
    keyColumns_ = 0;
    sampleColumns_ = 0;
    walkKeyColumns_ = 0;
    Prepare(in);
    const Plan plan = MakePlan(in);
    const int centre = in.waveAreaHeight / 2;
    auto store = [&](int k, const Extremes &e) {
        int hi = e.data ? e.highest : centre;
        int lo = e.data ? e.lowest : centre;
        if (k == 0) {
            hi = std::max(hi, centre);
            lo = std::min(lo, centre);
        }
        highest_[static_cast<std::size_t>(k)] = hi;
        lowest_[static_cast<std::size_t>(k)] = lo;
    };
    if (plan.kind == Plan::Reference) {
        keysValid_ = false;
        for (int k = 0; k < bars_; ++k)
            store(k, ColumnBySample(record, walk, k));
        return;
    }

    // The keys depend on the record, the walk and the multipliers and constants only (the
    // scales and positions enter through unit and offset).
    const KeyInputs inputs{record.data(),
                           record.size(),
                           generation,
                           walk.Setup(),
                           walk.Columns(),
                           plan.kind,
                           {plan.coef, plan.coefA, plan.constA, plan.coefB, plan.constB}};
    if (!keysValid_ || generation == 0 || !(inputs == lastKeys_)) {
        if (!KeysFromWalk(record, walk, plan))
            ComputeKeys(record, walk, plan, 0, bars_);
        lastKeys_ = inputs;
        keysValid_ = true;
    }

    const double unit = static_cast<double>(plan.unit);
    const double offset = static_cast<double>(plan.offset);
    const double epsAbs = static_cast<double>(plan.epsAbs * boundScale_);
    const double epsRel = static_cast<double>(plan.epsRel * boundScale_);
    // Both extremes of four columns at a time in double precision first, where the pixel rule
    // allows it (the same operations as FastY, so what it leaves undecided FastY leaves too).
    const bool batched = BatchExtremes(plan);
    // The y of column k's smallest key (side 0) or largest key (side 1), when every value the
    // error bound allows gives the same pixel: first in double precision (the value's rounding
    // added to the bound), then in 80-bit.
    auto extremeY = [&](int k, int side, double key, int &y) {
        const auto i = static_cast<std::size_t>(k);
        if (!batched) {
            const double scaled = unit * key;
            const double m = scaled + offset;
            const double e =
                epsAbs + std::fabs(m) * epsRel + (std::fabs(scaled) + std::fabs(offset)) * 0x1p-50;
            if (FastY(m, e, y))
                return true;
        } else if ((batchKnown_[i] >> side) & 1) {
            y = batchY_[2 * i + static_cast<std::size_t>(side)];
            return true;
        }
        const long double exact = plan.Value(key);
        return RuleY(exact, (plan.epsAbs + std::fabs(exact) * plan.epsRel) * boundScale_, y);
    };
    for (int k = 0; k < bars_; ++k) {
        const KeyRange &r = keys_[static_cast<std::size_t>(k)];
        Extremes e;
        if (plan.kind == Plan::NoValue) {
            e.data = r.data;
            e.highest = e.lowest = -1;
        } else if (r.data) {
            e.data = true;
            bool known = true;
            if (r.low <= r.high) { // not only zero divisors
                const bool highestKnown = extremeY(k, 0, r.low, e.highest);
                const bool lowestKnown = extremeY(k, 1, r.high, e.lowest);
                known = highestKnown && lowestKnown;
                if (!known && plan.exactKeys) {
                    ColumnByKey(record, walk, k, plan, !highestKnown, !lowestKnown, e);
                    known = true;
                }
            } else {
                e.data = false;
            }
            if (!known)
                e = ColumnBySample(record, walk, k);
            else if (r.zero)
                ColumnZeroDivisors(record, walk, k, plan, e);
        }
        store(k, e);
    }
}

// ---- MathTrace -------------------------------------------------------------------------------

void MathTrace::Draw(display::RenderContext &ctx, const ColumnWalk *walk) {
    if (walk == nullptr)
        return;
    const display::DisplayState &s = ctx.state;
    const int h = ctx.geometry.waveAreaHeight;
    const display::WalkSetup &setup = walk->Setup();
    const bool marker = setup.first <= s.trigPosition && s.trigPosition <= setup.last && !s.SpectrumOnTop() &&
                        !s.RollRunning();
    auto drawMarker = [&] {
        display::DrawTrigPosMarker(ctx.wave, ctx.view.trigX, ctx.palette.Rgb(display::SlotTrigPosition),
                                   s.trigPositionMoving, h);
    };
    if (s.xy) {
        // Nothing is joined, and no column's extremes are taken: the bars have no length.
        if (marker)
            drawMarker();
        return;
    }

    const MathInputs in = MathInputsFor(s, ctx.geometry);
    const bool envelope = s.waveFormMode == display::kWaveFormEnvelope;
    // Within a column the extremes are taken only when the record is not on the equivalent-time
    // grid; otherwise each bar stays at its first y (H/2 for the first column).
    const bool ranges = envelope && !s.equivalentTimeRecord;
    if (ranges)
        envelope_.Compute(s.record, *walk, in, s.recordGeneration);
    else
        envelope_.Prepare(in);

    const QRgb colour = ctx.palette.Rgb(display::SlotMath);
    const std::uint32_t *rec = s.record.data();
    const int columns = walk->Columns();
    const int centre = h / 2;
    bool markerPending = marker;
    int penX = 0;
    int penY = 0;
    int prevY = 0;
    // In Envelope mode the pieces of a column (its bar and the joins into and out of it) are set
    // as one run; in Sample mode the joins barely overlap and are drawn as they come.
    display::ColumnRuns lines(ctx.wave, colour);
    for (int k = 0; k < columns; ++k) {
        const int index = walk->OpenIndex(k);
        if (markerPending && s.trigPosition <= index) {
            lines.Flush(); // what was drawn so far lies under the marker
            drawMarker();
            markerPending = false;
        }
        const int y = envelope_.WordY(rec[index]);
        if (k > 0) {
            if (envelope) {
                const int closed = k - 1;
                const int highest = ranges ? envelope_.Highest(closed) : closed == 0 ? centre : prevY;
                const int lowest = ranges ? envelope_.Lowest(closed) : closed == 0 ? centre : prevY;
                const int x = walk->X(closed);
                lines.Line(x, highest, x, lowest);
                penX = x;
                penY = lowest;
            }
            if (envelope)
                lines.Line(penX, penY, walk->X(k), y);
            else
                ctx.wave.Line(penX, penY, walk->X(k), y, colour);
        }
        penX = walk->X(k);
        penY = y;
        prevY = y;
    }
    lines.Flush();
    if (markerPending)
        drawMarker();
}

} // namespace lumetrace::analysis
