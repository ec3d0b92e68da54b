// Screen geometry of the waveform panel: the window-size snapping that keeps the graticule in
// whole divisions of 10:8, the window's size limits, the layout of the four drawing surfaces
// around the graticule, every pixel quantity the drawing, readouts and pointer code work with,
// the scroll-bar steps and the empty view of the first layout.
//
// Everything here is a pure computation over plain sizes; the window supplies its own fixed
// sizes (FrameExtraWidth/Height) and applies the results to its widgets.
#pragma once

#include <array>
#include <cmath>

namespace lumetrace::display {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

// ---- Fixed sizes of the waveform panel -------------------------------------------------------

inline constexpr int kDefaultWaveAreaWidth = 450;  // 10 divisions of 45 pixels
inline constexpr int kDefaultWaveAreaHeight = 360; // 8 divisions of 45 pixels
inline constexpr int kDivisionsX = 10;
inline constexpr int kDivisionsY = 8;
inline constexpr int kTicksPerDivision = 5;

// PanelWave is the waveform area plus this much: PaintBoxWave sits at (5, 5) inside a
// lowered bevel, and the area spans 0..W, so PanelWave = W + 12.
inline constexpr int kBevelAllowance = 12;
inline constexpr int kPaintBoxWaveLeft = 5;
inline constexpr int kPaintBoxWaveTop = 5;
// The area grows in steps of 5 pixels per division: 50 across, 40 down.
inline constexpr int kWidthStep = 50;
inline constexpr int kHeightStep = 40;

inline constexpr int kSideStripWidth = 20;       // PaintBoxVolt and PaintBoxTrigL
inline constexpr int kTrigPosBandMinHeight = 38; // PanelTrigPBase
inline constexpr int kScrollBandMinHeight = 18;  // PanelScrlBar
inline constexpr int kTrigPosPanelHeight = 32;   // PanelTrigP
inline constexpr int kTrigPosPanelLeft = 20;
inline constexpr int kTrigPosBevel = 2; // PaintBoxTrigP inside PanelTrigP
inline constexpr int kTrigPosStripHeight = kTrigPosPanelHeight - 2 * kTrigPosBevel; // 28
inline constexpr int kScrollBarLeft = 21;
inline constexpr int kScrollBarTop = 2;
inline constexpr int kScrollBarHeight = 10;

// How far the window may be pulled before it snaps to the next size: widening by up to 8 pixels
// or heightening by up to 7 snaps back, one pixel more jumps a step; shrinking drops a step once
// the panel lost 42 pixels of width or 33 of height.
inline constexpr int kSnapSlackWidth = 8;
inline constexpr int kSnapSlackHeight = 7;

inline constexpr int kMaxScrollStep = 32767;

// The amount that lifts a to the next multiple of b: 0 when a is a multiple of b, otherwise
// b - (a mod b). The remainder keeps a's sign, so a negative a gets more than b.
int RoundUpGap(int a, int b);

// ---- Window snapping -------------------------------------------------------------------------

// The window's state at a resize, as LayoutWaveArea sees it.
struct SnapRequest {
    Size window;          // the window's size now
    Size sizeStart;       // SizeStartWidth/Height: the size when the user began sizing
    int frameExtraWidth;  // window width not taken by PanelWave
    int frameExtraHeight; // window height not taken by PanelWave
};

struct SnapResult {
    Size window;        // the size the window must take
    Size panelWave;     // PanelWave at that size: a multiple of 50 x 40 plus the bevel allowance
    bool heightDecides; // the user changed mainly the height
};

// The window size that keeps the waveform area in whole divisions of 10:8. The dimension the user
// changed more decides; a pure move or a programmatic resize counts as a width change.
SnapResult SnapWindowSize(const SnapRequest &request);

// Pixels are placed by rounding to the nearest whole pixel, halves to even.
inline int RoundInt(long double v) {
    return static_cast<int>(std::nearbyint(v));
}

// ---- Panel layout ----------------------------------------------------------------------------

// Sizes of the waveform panel's parts for a PanelWave room (the size PanelWave gets with both
// bands at their minimum heights).
struct WavePanelLayout {
    int trigPosBandHeight = kTrigPosBandMinHeight; // PanelTrigPBase
    int scrollBandHeight = kScrollBandMinHeight;   // PanelScrlBar
    Size panelWave;
    Size paintBoxWave;         // W + 1 by H + 1
    int trigPosPanelTop = 0;   // PanelTrigP top inside PanelTrigPBase: 1 pixel above PanelWave
    int trigPosPanelWidth = 0; // PanelTrigP width = PanelWave width
    int scrollBarWidth = 0;    // ScrollBar1 width = PanelWave width - 2
    Size voltStrip;            // PaintBoxVolt: 20 wide, as tall as PanelWave
    Size trigLevelStrip;       // PaintBoxTrigL
    Size trigPosStrip;         // PaintBoxTrigP: PanelTrigP less its bevel, 28 high
    int paintBoxWaveTop = kPaintBoxWaveTop;
    // x in the top strip under x = 0 of the graticule: PaintBoxWave left - PaintBoxTrigP left + 1.
    int trigStripLeft = 0;
};

// Lays the panel out. When the window could not take a snapped height (maximised), the waveform
// area keeps whole 40-pixel steps and the remainder goes to the two bands: the larger half to the
// trigger-position band, the smaller to the scroll-bar band. The bands start from their minimum
// heights at every layout.
WavePanelLayout LayOutWavePanel(Size panelWaveRoom);

// ---- Geometry of the graticule ---------------------------------------------------------------

// Every pixel quantity the drawing, readouts and pointer code use. Position space is the
// vertical coordinate in which the 10-division A/D span runs from 0 to PosSpanPx; position p
// (1..500) lies at round(p x PosScaleY), the graticule's top line at GridTopPos.
struct ScreenGeometry {
    int waveAreaWidth = kDefaultWaveAreaWidth;   // W: the graticule spans x 0..W
    int waveAreaHeight = kDefaultWaveAreaHeight; // H: y 0..H
    std::array<int, kDivisionsX + 1> gridX{};    // division lines
    std::array<int, kDivisionsY + 1> gridY{};
    std::array<int, kTicksPerDivision + 1> tickX{}; // minor tick offsets inside a division, [1..5]
    std::array<int, kTicksPerDivision + 1> tickY{};
    int divY = 0;
    int posSpanPx = 0;         // 10 x DivY
    int gridTopPos = 0;        // DivY
    int gridBottomPos = 0;     // 9 x DivY
    long double posScaleY = 0; // pixels per position unit
    long double posScaleX = 0; // pixels per time-cursor unit (1/50 division)
    int paintBoxWaveTop = kPaintBoxWaveTop;
    int stripOffsetY = 0; // GridTopPos - PaintBoxWave top: position space to side-strip y
    int trigStripLeft = 4;
    int trigStripSpan = 0;          // W - 2: the whole record across the top strip
    long double trigStripScale = 0; // TrigStripSpan / RecordLength
    long double fftStripScale = 0;  // TrigStripSpan / FftBins
    // Surfaces.
    Size voltStrip;
    Size trigLevelStrip;
    Size trigPosStrip;

    Size WaveArea() const { return {waveAreaWidth + 1, waveAreaHeight + 1}; }
};

// Division lines, ticks and scales from W and H (the stored paint-box top and strip offsets stay).
void ComputeGrid(ScreenGeometry &geometry);

// TrigStripScale and FftStripScale for a record length and spectrum bin count (0 leaves a scale 0).
void SetStripScales(ScreenGeometry &geometry, int recordLength, int fftBins);

// The whole geometry of a laid-out panel.
ScreenGeometry ComputeGeometry(const WavePanelLayout &layout, int recordLength, int fftBins);

// The geometry of the default 450 x 360 area.
ScreenGeometry DefaultGeometry(int recordLength = 10000, int fftBins = 0);

// ---- Size limits ----------------------------------------------------------------------------

struct TrackingRequest {
    int frameExtraWidth;
    int frameExtraHeight;
    Size workArea;  // the screen's work area
    int windowLeft; // the window's left edge
    bool maximised;
};

struct TrackingSizes {
    Size minimum; // always allows the 450 x 360 area
    Size maximum; // the largest snapped area that fits the work area
};

TrackingSizes LimitWindowSize(const TrackingRequest &request);

// ---- Scroll bar ------------------------------------------------------------------------------

struct ScrollSteps {
    int smallChange = 1;
    int largeChange = 1;
    bool operator==(const ScrollSteps &) const = default;
};

// Time view: a small step moves by the samples of one pixel column (one ScrollUnit when the area
// is wider than the points on screen), a large step by half a screen; both within 1..32767 and
// the large step never below the small one.
ScrollSteps TimeScrollSteps(int screenPoints, int waveAreaWidth, int scrollUnit);

// Spectrum view, with B = FftScreenBins.
ScrollSteps SpectrumScrollSteps(int fftScreenBins, long double fftScrollUnit, int waveAreaWidth);

// ---- View start and the empty view -----------------------------------------------------------

// ViewStart for a wanted first index: not below 0, and the screen stays inside the record.
int SetViewStart(int index, int screenPoints, int recordLength);

struct ResetViewInput {
    int recordLength = 10000;
    int screenPoints = 10000;
    int trigPosition = 5000;
    int scrollUnit = 100;
    int waveAreaWidth = kDefaultWaveAreaWidth;
    bool spectrumView = false; // the spectrum is the top layer
    int fftViewStart = 0;
    int fftHalfSpan = 0;
    int fftLeftPad = 0;
    long double fftScrollUnit = 0;
};

struct ResetViewResult {
    int trigPosition = 0;   // clamped to 10 .. RecordLength - 100
    int viewStart = 0;      // the trigger point centred when the record allows it
    int scrollPosition = 0; // ScrollBar1 position
    bool scrollEnabled = true;
    int trigX = 0;
    long double fftOriginX = 1.0L;
};

// The view part of the empty view at the first layout. The caller also fills the view record with
// empty words, takes the acquisition snapshot, sets an unset trigger-level offset from the source
// trace and refreshes the readouts.
ResetViewResult ResetView(const ResetViewInput &input);

} // namespace lumetrace::display
