// The parts of a repaint that belong to the math trace and the spectrum. The renderer calls them
// at their place in the drawing order; the defaults draw nothing.
#pragma once

#include "display/ColumnWalk.h"
#include "display/DisplayColors.h"
#include "display/DisplayState.h"
#include "display/Raster.h"
#include "display/ScreenGeometry.h"

namespace lumetrace::display {

// Horizontal view state that the walks keep from one repaint to the next and that the readouts
// and the pointer code read.
struct HorzViewState {
    int traceShiftX = 0; // TraceShiftX: pixel shift of all time traces of one repaint
    bool traceShiftDone = false;
    long double trigFrac = 0; // TrigFrac: x of the trigger point / W as last drawn; -1 = not drawn
    int trigX = 0;            // TrigX
    int drawnFirstX = 1;      // DrawnFirstX, DrawnLastX: the x range that carries trace data
    int drawnLastX = kDefaultWaveAreaWidth;
    int viewCount = 0; // ViewCount: samples drawn after ViewStart
};

// Marker positions of the last repaint (position space unless noted).
struct MarkerState {
    std::array<int, kTraceCount> markerY{}; // after clamping to the graticule's edges
    std::array<int, kTraceCount> groundY{}; // waveform-area y of each position line
    int trigLevelMarkerY = 0;
};

struct RenderContext {
    Raster &wave;         // WaveBitmap
    Raster &trigPosStrip; // TrigPosStripBitmap
    const DisplayState &state;
    const ScreenGeometry &geometry;
    const DisplayPalette &palette;
    HorzViewState &view;
    // The spectrum's bars when PlaceFftBars took them in this repaint: their runs are already on
    // the waveform area, and DrawFftTrace draws only their other lines (null: it draws it all).
    const ColumnBars *fftBars = nullptr;
};

class DisplayExtras {
public:
    virtual ~DisplayExtras() = default;
    // The math trace: the same walk as the channel traces (null before the first layout).
    virtual void DrawMathTrace(RenderContext &, const ColumnWalk *) {}
    // In a repaint that shows the math trace in Envelope mode: the weights of the key whose
    // range the walk takes per column along with the channels' code ranges
    // (ColumnWalk::SetKeyWeights), or 0 for none.
    virtual std::uint32_t MathKeyWeights(const DisplayState &, const ScreenGeometry &) { return 0; }
    // The spectrum trace, and its span strip in place of the record overview while it is on top.
    virtual void DrawFftTrace(RenderContext &) {}
    // Before the waveform area is restored from its backdrop, in a repaint that draws the
    // spectrum: the spectrum trace may be worked out here and kept in `bars` (ColumnBars::Begin
    // takes them), so that the restore lays its runs down in its own pass over the pixels. What
    // is drawn before the spectrum's turn in the tiles the runs cross is covered by them again
    // after DrawFftTrace. The default takes none.
    virtual void PlaceFftBars(RenderContext &, ColumnBars &) {}
    virtual void DrawFftSpanStrip(RenderContext &) {}
};

// The trigger-position marker on the waveform area: a triangle pointing down at the top edge,
// and while the trigger position is moved a line over the full height.
void DrawTrigPosMarker(Raster &wave, int x, QRgb colour, bool withLine, int waveAreaHeight);

// The two brackets of the top strip around the part on screen, from x = a to x = b: the record
// overview's and the spectrum span's.
void DrawStripBrackets(Raster &strip, int a, int b, QRgb colour);

} // namespace lumetrace::display
