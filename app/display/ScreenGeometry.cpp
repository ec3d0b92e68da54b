/*
 * Turns window, record and spectrum sizes into the pixel numbers of the waveform panel; each
 * function works on its arguments alone and keeps no state. SnapWindowSize and LimitWindowSize
 * deal with the outer window, tying width to height through whole divisions. LayOutWavePanel then
 * splits the room the panel got, and ComputeGeometry turns that layout into grid lines, scales and
 * strip sizes. The scroll and view functions work in samples or spectrum bins and meet the pixels
 * through the area width.
 */
#include "display/ScreenGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumetrace::display {

namespace {

// Sizes come from the window system and stay far from the limits of int; anything beyond this
// is treated as this, so no intermediate sum can overflow.
constexpr int kSizeLimit = 1 << 24;

int SaneSize(int v) {
    return std::clamp(v, -kSizeLimit, kSizeLimit);
}

// The clamp runs in 64 bits before the narrowing, so a large product of points and scroll unit
// cannot wrap, and a step of 0 becomes 1.
int StepClamp(long long v) {
    return static_cast<int>(std::clamp<long long>(v, 1, kMaxScrollStep));
}

// Height of the area that matches a snapped width, and the reverse (sizes include the bevel).
int HeightForWidth(int w) {
    // The integer division drops a partial division: a width of 462 gives 450 / 10 * 8 + 12 = 372.
    // On whole steps this and WidthForHeight undo each other.
    return ((w - kBevelAllowance) / kDivisionsX) * kDivisionsY + kBevelAllowance;
}
int WidthForHeight(int v) {
    return ((v - kBevelAllowance) / kDivisionsY) * kDivisionsX + kBevelAllowance;
}

} // namespace

// With b = 50, a = 443 leaves 43 and gives 7, reaching 450. A negative a = -10 gives 60 and so
// reaches 50, not 0. b must not be 0.
int RoundUpGap(int a, int b) {
    const int r = a % b;
    return r == 0 ? 0 : b - r;
}

SnapResult SnapWindowSize(const SnapRequest &request) {
    const int winW = SaneSize(request.window.width);
    const int winH = SaneSize(request.window.height);
    const int extraW = SaneSize(request.frameExtraWidth);
    const int extraH = SaneSize(request.frameExtraHeight);
    const int dH = std::abs(SaneSize(request.sizeStart.height) - winH);
    const int dW = std::abs(SaneSize(request.sizeStart.width) - winW);

    SnapResult result{};
    int w = 0;
    int v = 0;
    // Equal changes, including none at all, fall to the width branch.
    if (dH > dW) {
        v = winH - extraH - kSnapSlackHeight;
        v += RoundUpGap(v - kBevelAllowance, kHeightStep);
        w = WidthForHeight(v);
        result.heightDecides = true;
    } else {
        // With a 462 wide panel, a pull to 470 leaves 462 after the slack and stays there. At 471
        // the area is 451, the gap 49, and the panel jumps to 512.
        w = winW - extraW - kSnapSlackWidth;
        w += RoundUpGap(w - kBevelAllowance, kWidthStep);
        v = HeightForWidth(w);
    }
    result.panelWave = {w, v};
    // The slack is not added back. Snapping the resulting size again takes off 8 or 7 pixels and
    // the rounding up restores them, so a snapped window keeps its size.
    result.window = {extraW + w, extraH + v};
    return result;
}

WavePanelLayout LayOutWavePanel(Size room) {
    WavePanelLayout l;
    l.panelWave = {SaneSize(room.width), SaneSize(room.height)};
    l.paintBoxWave = {l.panelWave.width - kBevelAllowance + 1, l.panelWave.height - kBevelAllowance + 1};

    const int areaHeight = l.paintBoxWave.height - 1;
    // The test keeps a room smaller than the bevel from giving a negative remainder. A room 395
    // high has an area of 383 and a remainder of 23: the upper band gets 12, the scroll band 11,
    // and the panel shrinks to 372.
    const int g = areaHeight > 0 ? areaHeight % kHeightStep : 0;
    if (g != 0) {
        l.trigPosBandHeight += g - g / 2;
        l.scrollBandHeight += g / 2;
        l.panelWave.height -= g;
        l.paintBoxWave.height = l.panelWave.height - kBevelAllowance + 1;
    }

    l.trigPosPanelTop = l.trigPosBandHeight - kTrigPosPanelHeight - 1;
    l.trigPosPanelWidth = l.panelWave.width;
    l.scrollBarWidth = l.panelWave.width - 2;
    l.voltStrip = {kSideStripWidth, l.panelWave.height};
    l.trigLevelStrip = {kSideStripWidth, l.panelWave.height};
    l.trigPosStrip = {l.trigPosPanelWidth - 2 * kTrigPosBevel, kTrigPosStripHeight};
    l.paintBoxWaveTop = kPaintBoxWaveTop;
    // PaintBoxWave lies right of the left strip; PaintBoxTrigP inside PanelTrigP's bevel.
    l.trigStripLeft = (kSideStripWidth + kPaintBoxWaveLeft) - (kTrigPosPanelLeft + kTrigPosBevel) + 1;
    return l;
}

// Needs the area size and paintBoxWaveTop in place. An area of 450 x 360 gives divisions of 45, a
// position span of 450, both scales 0.9, and a strip offset of 45 - 5 = 40.
void ComputeGrid(ScreenGeometry &g) {
    const int w = g.waveAreaWidth;
    const int h = g.waveAreaHeight;
    const int divX = w / kDivisionsX;
    for (int i = 0; i <= kDivisionsX; ++i)
        g.gridX[static_cast<std::size_t>(i)] = i * divX;
    g.divY = h / kDivisionsY;
    for (int i = 0; i <= kDivisionsY; ++i)
        g.gridY[static_cast<std::size_t>(i)] = i * g.divY;
    g.tickX[0] = 0;
    g.tickY[0] = 0;
    for (int j = 1; j <= kTicksPerDivision; ++j) {
        // The tick distance is truncated before it is multiplied, so the fifth tick meets the next
        // division line when the division is a multiple of 5, as the snapped sizes make it.
        g.tickX[static_cast<std::size_t>(j)] = j * (divX / kTicksPerDivision);
        g.tickY[static_cast<std::size_t>(j)] = j * (g.divY / kTicksPerDivision);
    }
    g.posSpanPx = 10 * g.divY;
    // Position space begins one division above the graticule, because the span has ten divisions
    // and the graticule shows eight of them.
    g.gridTopPos = g.divY;
    g.gridBottomPos = g.posSpanPx - g.divY;
    g.posScaleY = static_cast<long double>(g.posSpanPx) / 500.0L;
    g.posScaleX = static_cast<long double>(w) / 500.0L;
    g.stripOffsetY = g.gridTopPos - g.paintBoxWaveTop;
}

void SetStripScales(ScreenGeometry &g, int recordLength, int fftBins) {
    g.trigStripSpan = g.waveAreaWidth - 2;
    g.trigStripScale = recordLength > 0 ? static_cast<long double>(g.trigStripSpan) / recordLength : 0.0L;
    g.fftStripScale = fftBins > 0 ? static_cast<long double>(g.trigStripSpan) / fftBins : 0.0L;
}

ScreenGeometry ComputeGeometry(const WavePanelLayout &layout, int recordLength, int fftBins) {
    ScreenGeometry g;
    g.waveAreaWidth = layout.paintBoxWave.width - 1;
    g.waveAreaHeight = layout.paintBoxWave.height - 1;
    g.paintBoxWaveTop = layout.paintBoxWaveTop;
    g.trigStripLeft = layout.trigStripLeft;
    g.voltStrip = layout.voltStrip;
    g.trigLevelStrip = layout.trigLevelStrip;
    g.trigPosStrip = layout.trigPosStrip;
    // Both calls read fields assigned above: the strip scales use the area width, the grid also
    // the paint-box top.
    SetStripScales(g, recordLength, fftBins);
    ComputeGrid(g);
    return g;
}

ScreenGeometry DefaultGeometry(int recordLength, int fftBins) {
    const WavePanelLayout layout =
        LayOutWavePanel({kDefaultWaveAreaWidth + kBevelAllowance, kDefaultWaveAreaHeight + kBevelAllowance});
    return ComputeGeometry(layout, recordLength, fftBins);
}

TrackingSizes LimitWindowSize(const TrackingRequest &r) {
    const int extraW = SaneSize(r.frameExtraWidth);
    const int extraH = SaneSize(r.frameExtraHeight);
    const int workW = SaneSize(r.workArea.width);
    const int workH = SaneSize(r.workArea.height);

    TrackingSizes t;
    t.minimum = {extraW + kDefaultWaveAreaWidth + kBevelAllowance,
                 extraH + kDefaultWaveAreaHeight + kBevelAllowance};

    // A maximised window hangs over the work area by its frame on both sides.
    const int overhang = (r.maximised && r.windowLeft < 0) ? std::abs(2 * SaneSize(r.windowLeft)) : 0;

    // Rounds up first and goes back one step if that does not fit. A work width of 1920 with 200
    // extra gives 1762, which is too wide, then 1712, an area of 1700.
    int w = workW - extraW;
    w += RoundUpGap(w - kBevelAllowance, kWidthStep);
    if (workW + overhang < extraW + w)
        w = (workW - extraW - kWidthStep) +
            RoundUpGap(workW - extraW - kWidthStep - kBevelAllowance, kWidthStep);

    int v = HeightForWidth(w);
    if (workH + overhang < extraH + v)
        v = (workH - extraH - kHeightStep) +
            RoundUpGap(workH - extraH - kHeightStep - kBevelAllowance, kHeightStep);
    // The height has the last word, so the width is derived from it again; if the height was not
    // cut, this gives the same width back.
    w = WidthForHeight(v);

    t.maximum = {w + extraW, v + extraH};
    return t;
}

ScrollSteps TimeScrollSteps(int screenPoints, int waveAreaWidth, int scrollUnit) {
    const long long n = screenPoints;
    const long long w = std::max(waveAreaWidth, 1);
    const long long unit = scrollUnit;
    // 10000 points on 450 pixels with a unit of 100 give 22 * 100 = 2200; the large step, 500000,
    // is cut to 32767.
    const long long small = n > w ? (n / w) * unit : unit;
    long long large = std::min<long long>(kMaxScrollStep, (n / 2) * unit);
    large = std::max(large, small);
    return {StepClamp(small), StepClamp(large)};
}

ScrollSteps SpectrumScrollSteps(int fftScreenBins, long double fftScrollUnit, int waveAreaWidth) {
    const long double b = fftScreenBins;
    const long double w = std::max(waveAreaWidth, 1);
    const long double limit = kMaxScrollStep;
    // The unit may be a fraction, so truncation comes after the product. A unit of 0.5 truncates
    // to 0 and the clamp makes it 1.
    const long double small = b > w ? std::trunc(b * fftScrollUnit / w) : std::trunc(fftScrollUnit);
    const long double large = std::min(limit, std::trunc(b * fftScrollUnit / 2));
    auto clampStep = [&](long double v) { return static_cast<int>(std::clamp(v, 1.0L, limit)); };
    return {clampStep(small), clampStep(large)};
}

int SetViewStart(int index, int screenPoints, int recordLength) {
    if (index <= 0)
        return 0;
    // The comparison is strict: with 1000 of 10000 points on screen, 8999 is the last start
    // returned, and 9000 comes back as 8999. The 64-bit sum cannot overflow.
    if (static_cast<long long>(index) + screenPoints < recordLength)
        return index;
    // Without this test a screen as long as the record would give a start of -1 below.
    if (screenPoints >= recordLength)
        return 0;
    return recordLength - screenPoints - 1;
}

ResetViewResult ResetView(const ResetViewInput &in) {
    ResetViewResult r;
    const int lowest = 10;
    const int highest = in.recordLength - 100;
    r.trigPosition = in.trigPosition;
    if (r.trigPosition <= lowest)
        r.trigPosition = lowest;
    // This test comes second, so in a record shorter than 110 points the upper limit wins.
    if (r.trigPosition >= highest)
        r.trigPosition = highest;

    r.viewStart = SetViewStart(r.trigPosition - in.screenPoints / 2, in.screenPoints, in.recordLength);
    r.scrollEnabled = true;
    if (in.spectrumView) {
        const long double centre = (in.fftViewStart == 0 && in.fftLeftPad != 0)
                                       ? static_cast<long double>(in.fftHalfSpan - in.fftLeftPad)
                                       : static_cast<long double>(in.fftViewStart + in.fftHalfSpan);
        r.scrollPosition = static_cast<int>(std::trunc(in.fftScrollUnit * centre));
    } else {
        r.scrollPosition = r.viewStart * in.scrollUnit;
        if (in.recordLength == in.screenPoints)
            r.scrollEnabled = false;
    }
    // Without points on screen there is no scale, and trigX stays 0. With the defaults it is 450 /
    // 10000 * 5000 = 225, the middle of the area.
    if (in.screenPoints > 0) {
        const long double x =
            static_cast<long double>(in.waveAreaWidth) / in.screenPoints * (r.trigPosition - r.viewStart);
        r.trigX = static_cast<int>(std::nearbyint(x));
    }
    r.fftOriginX = 1.0L;
    return r;
}

} // namespace lumetrace::display
