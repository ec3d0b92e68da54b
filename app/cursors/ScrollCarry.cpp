#include "cursors/ScrollCarry.h"

#include "display/ScreenGeometry.h"

#include <algorithm>
#include <cmath>

namespace lumetrace::cursors {

namespace {

long double Frac(long double v) {
    return v - std::trunc(v);
}

struct Carried {
    int index;
    long double carry;
};

// Adjusts the wanted first index i so that h = g x (i - start + pad) + carry, the movement in
// pixels, becomes whole, and returns the fraction to carry. With g >= 1 a sample is at least a
// pixel: the index stays and the rest of h is carried. With g < 1 the index backs off by the samples
// of the fractional pixel (further along when moving back), never below 0 when floorAtZero.
// `forwardFrom` is the smallest h that takes the forward branch for g < 1.
Carried CarryToWholePixels(int i, int start, int pad, long double g, long double carry,
                           long double forwardFrom, bool floorAtZero) {
    const long double h = g * (i - start + pad) + carry;
    const long double f = Frac(h);
    if (f == 0)
        return {i, 0};
    if (g >= 1)
        return {i, h > 0 ? f : 1 - std::fabs(f)};
    if (h >= forwardFrom) {
        i -= static_cast<int>(std::trunc(f / g));
        if (floorAtZero)
            i = std::max(i, 0);
        return {i, Frac(g * (i - start + pad) + carry)};
    }
    if (h < 0) {
        i = std::max(i - static_cast<int>(std::trunc((1 - std::fabs(f)) / g)), 0);
        return {i, Frac(1 - Frac(g * (start - i - pad)) + carry)};
    }
    return {i, carry};
}

} // namespace

TimeScrollResult TimeScroll(const TimeScrollInput &in) {
    TimeScrollResult r;
    int i = in.barPosition / in.scrollUnit;
    if (i == 0 && in.viewStart == 0)
        return r;
    const int last = in.recordLength - in.screenPoints - 1;
    if (i > last) {
        r.kind = TimeScrollResult::Kind::PutBack;
        r.putBackPosition = last * in.scrollUnit;
        return r;
    }
    const long double g = static_cast<long double>(in.waveAreaWidth) / in.screenPoints;
    const long double h = g * (i - in.viewStart) + in.carry;
    if (h >= 0 && h < 1)
        return r;
    const Carried c = CarryToWholePixels(i, in.viewStart, 0, g, in.carry, 1, false);
    r.kind = TimeScrollResult::Kind::Moved;
    r.viewStart = display::SetViewStart(c.index, in.screenPoints, in.recordLength);
    r.carry = c.carry;
    return r;
}

int SetFftViewStart(int bin, int fftHalfSpan, int fftBins) {
    if (bin <= 0)
        return 0;
    if (bin + fftHalfSpan >= fftBins)
        return fftBins - fftHalfSpan - 1;
    return bin;
}

SpectrumScrollResult SpectrumScroll(const SpectrumScrollInput &in) {
    SpectrumScrollResult r;
    if (in.barPosition == 0) {
        r.kind = SpectrumScrollResult::Kind::AtStart;
        r.fftViewStart = 0;
        r.fftLeftPad = in.fftHalfSpan;
        r.fftCarry = in.fftCarry;
        return r;
    }
    int d = static_cast<int>(std::nearbyint(in.barPosition / in.fftScrollUnit)) - in.fftHalfSpan;
    if (d > in.fftBins - in.fftHalfSpan - 1) {
        r.kind = SpectrumScrollResult::Kind::PutBack;
        r.putBackPosition = static_cast<int>(std::trunc((in.fftBins - 1) * in.fftScrollUnit));
        return r;
    }
    r.kind = SpectrumScrollResult::Kind::Moved;
    r.fftLeftPad = d < 0 ? -d : 0;
    r.fftCarry = 0;
    if (d > 0 || in.fftViewStart != 0) {
        // No early stop under a pixel, and the forward branch already from h = 0.
        const long double g = static_cast<long double>(in.waveAreaWidth) / in.fftScreenBins;
        const Carried c = CarryToWholePixels(d, in.fftViewStart, r.fftLeftPad, g, in.fftCarry, 0, true);
        d = c.index;
        r.fftCarry = c.carry;
    }
    r.fftViewStart = SetFftViewStart(d, in.fftHalfSpan, in.fftBins);
    return r;
}

} // namespace lumetrace::cursors
