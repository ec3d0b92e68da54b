// RepaintDisplay: composes the four drawing surfaces of the waveform panel off screen, so a
// repaint never shows a half-drawn frame. The window paints the finished bitmaps into its paint
// boxes at (0, 0).
//
// Surfaces (owned here, sized by Layout and reused until the size changes):
//   WaveBitmap            the waveform area: the backdrop, traces, markers, frame (only the
//                         tiles the last frame drew on, or where the backdrop changed, are copied
//                         back from the backdrop, so nothing else may draw on it)
//   GraticuleBitmap       background, grid and scale; rebuilt only when marked dirty
//   (backdrop)            the graticule, with the cursor lines while they stay where they are
//                         (they lie under everything else)
//   VoltStripBitmap       left strip: trace position markers
//   TrigLevelStripBitmap  right strip: trigger-level marker
//   TrigPosStripBitmap    top strip: record overview and trigger-position marker
//
// The label font needs a QGuiApplication.
#pragma once

#include "display/ColumnWalk.h"
#include "display/DisplayColors.h"
#include "display/DisplayExtras.h"
#include "display/DisplayState.h"
#include "display/Raster.h"
#include "display/ScreenGeometry.h"
#include "display/TraceMapping.h"

#include <QtGui/QImage>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumetrace::display {

// The trace of each rank, bottom (rank 3) first; TraceExt stands for "nothing". Ties go to CH1,
// then CH2, then FFT, then MATH; MATH is never chosen while the spectrum is shown.
std::array<int, 3> SelectLayers(const DisplayState &state);

// Pixel positions of the cursor lines (DtCursorX, DvCursorY): waveform-area x of the two delta-t
// lines and y of the two delta-v lines, for the readouts and the pointer's hit-testing.
struct CursorPixels {
    std::array<int, 2> dtX{};
    std::array<int, 2> dvY{};
    bool operator==(const CursorPixels &) const = default;
};

class TraceRenderer {
public:
    TraceRenderer();

    // Math trace and spectrum (not owned; null draws neither).
    void SetExtras(DisplayExtras *extras) { extras_ = extras; }

    // A new geometry: resizes the bitmaps when their sizes change, marks the graticule for
    // rebuilding and resets the drawn extent to 1..W.
    void Layout(const ScreenGeometry &geometry);
    const ScreenGeometry &Geometry() const { return geometry_; }
    // TrigStripScale and FftStripScale for a new record length or spectrum bin count: the top
    // strip always shows the whole record (or spectrum) across its span.
    void SetStripScales(int recordLength, int fftBins) {
        display::SetStripScales(geometry_, recordLength, fftBins);
    }

    // Recomposes all four surfaces. Returns false (and draws nothing) while the window is not
    // ready or a file is being opened. The averaging step, when due, is the caller's to run first.
    bool RepaintDisplay(const DisplayState &state);

    // Colour kinds 0..9 as the setup dialog and the parameter file address them. Setting one
    // marks the graticule for rebuilding; the caller repaints.
    void SetDisplayColor(int kind, ColorRef colour);
    ColorRef GetDisplayColor(int kind) const;
    void SetFixedColors(ColorRef panelFace, ColorRef buttonShadow);
    const DisplayPalette &Palette() const { return palette_; }
    // GridDirty: the graticule is rebuilt at the next repaint (the grid and scale toggles are
    // also noticed from the state).
    void MarkGridDirty() { gridDirty_ = true; }

    const QImage &WaveBitmap() const { return wave_; }
    const QImage &GraticuleBitmap() const { return graticule_; }
    const QImage &VoltStripBitmap() const { return voltStrip_; }
    const QImage &TrigLevelStripBitmap() const { return trigLevelStrip_; }
    const QImage &TrigPosStripBitmap() const { return trigPosStrip_; }

    // Horizontal view state: TrigX, TrigFrac, the drawn extent, the trace shift. Writable for the
    // first layout (TrigX) and for tests.
    const HorzViewState &ViewState() const { return view_; }
    HorzViewState &ViewState() { return view_; }
    const MarkerState &Markers() const { return markers_; }
    // Where the last repaint put the cursor lines, whether their pairs were shown or not.
    const CursorPixels &CursorLines() const { return cursorPixels_; }

    // Waveform-area y of a CH1 or CH2 code in the given state (pointer picking uses it too).
    int CodeToY(int trace, int code, const DisplayState &state) const;

private:
    struct Labels {
        GlyphMask ch1, ch2, math, fft, level; // side strips, size 7
        GlyphMask trigger;                    // top strip, size 6
    };

    void BuildGraticule(const DisplayState &state);
    void DrawGrid(Raster &g);
    void DrawScale(Raster &g);
    bool PlaceCursors();
    void DrawCursors(Raster &wave);
    void DrawDtCursors(Raster &wave);
    void DrawDvCursors(Raster &wave);
    void DrawTraceMarker(int trace, Raster &wave, Raster &strip);
    void PrepareWalk();
    void ComputeWalk(const WalkSetup &setup);
    void DrawChannelTrace(int trace, Raster &wave);
    void DrawXyPlot(Raster &wave);
    void CollectXyPoints(std::size_t count);
    void DrawTrigLevelMarker(Raster &wave, Raster &strip);
    void DrawTrigPosStrip(Raster &strip);
    const CodeRowTable &RowsFor(int channel);

    DisplayExtras *extras_ = nullptr;
    ScreenGeometry geometry_;
    DisplayPalette palette_;
    Labels labels_;

    QImage wave_;
    QImage graticule_;
    QImage backdrop_;
    QImage voltStrip_;
    QImage trigLevelStrip_;
    QImage trigPosStrip_;
    DirtyTiles waveTiles_;     // what the last frame drew over the backdrop
    DirtyTiles backdropTiles_; // where the backdrop's cursor lines lie over the graticule
    ColumnBars fftBars_;       // the spectrum's bars of this repaint, laid with the backdrop
    DirtyTiles voltTiles_;     // and over the side strips' grey
    DirtyTiles levelTiles_;
    ColorRef stripFace_ = 0; // the grey the side strips were last cleared with
    bool gridDirty_ = true;
    bool builtGrid_ = false;
    bool builtScale_ = false;

    HorzViewState view_;
    MarkerState markers_;
    CursorPixels cursorPixels_;
    // What cursor lines are drawn from.
    struct CursorDrawing {
        bool showDt = false;
        bool showDv = false;
        bool dtSelect = false;
        bool dvSelect = false;
        bool dtOnTop = false;
        CursorPixels at;
        QRgb dtColour = 0;
        QRgb dvColour = 0;
        QRgb background = 0;
        bool operator==(const CursorDrawing &) const = default;
    };
    std::optional<CursorDrawing> lastCursors_; // of the last frame
    bool cursorsBaked_ = false; // the backdrop holds lastCursors_ (backdropTiles_ marks their tiles)

    // Per repaint.
    const DisplayState *state_ = nullptr;
    bool walkPrepared_ = false;
    bool walkValid_ = false;
    bool trigInWalk_ = false;
    bool walkRanges_ = false;
    bool lastWalkHadGaps_ = false; // the last record had empty positions: scan before walking

    // What the last completed walk was worked out from: while it repeats with a tracked record
    // generation, walk_ still holds its result and the record is not read again.
    struct WalkInputs {
        WalkSetup setup;
        bool ranges = false;
        std::uint32_t keyWeights = 0;
        const std::uint32_t *words = nullptr;
        std::size_t size = 0;
        std::uint64_t generation = 0;
        bool operator==(const WalkInputs &) const = default;
    };
    WalkInputs lastWalk_;
    bool lastWalkKept_ = false;

    RecordScan scan_;
    ColumnWalk walk_;
    std::array<CodeRowTable, 2> rows_{};
    std::array<CodeMapping, 2> rowsMapping_{};
    std::array<bool, 2> rowsValid_{};
    std::vector<std::uint8_t> xyMap_; // XyMap: 1025 x 1025 code pairs
    // The pixels of the last XY plot, one per distinct code pair, and what they were taken from:
    // replayed while the record and the area stay the same.
    struct XyInputs {
        const std::uint32_t *words = nullptr;
        std::size_t count = 0; // positions plotted
        std::uint64_t generation = 0;
        int width = 0;
        int height = 0;
        bool operator==(const XyInputs &) const = default;
    };
    std::vector<QPoint> xyPoints_;
    XyInputs lastXy_;
    bool lastXyKept_ = false;
};

} // namespace lumetrace::display
