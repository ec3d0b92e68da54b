#include "display/TraceRenderer.h"

#include "acquisition/RecordBuffers.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumetrace::display {

namespace {

using acquisition::kEmptyWord;

// Serves both as the side of the map of seen code pairs and as its row stride, so the allocation
// and the index in CollectXyPoints must use the same value. It exceeds the 1024 codes by one.
constexpr int kXyCodes = 1025;
constexpr int kSideFontPoints = 7;
constexpr int kTopFontPoints = 6;

// Whatever is not CH1, CH2 or MATH gets the spectrum's slot. TraceExt must therefore not come
// here; RepaintDisplay and DrawChannelTrace leave before asking for its colour.
int TraceSlot(int trace) {
    switch (trace) {
    case TraceCh1:
        return SlotCh1;
    case TraceCh2:
        return SlotCh2;
    case TraceMath:
        return SlotMath;
    default:
        return SlotFft;
    }
}

// A label rendered once in the system's default face, kept as the pixels of its glyphs so it can
// be drawn in any colour without a painter.
GlyphMask RenderLabel(const char *text, int points) {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QFont font = QGuiApplication::font();
    font.setPointSize(points);
    // Without antialiasing a pixel is either part of the glyph or not, which suits a mask that
    // stores positions and no coverage.
    font.setStyleStrategy(QFont::NoAntialias);
    {
        // The inner scope ends the painter before the pixels of the image are read.
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::white);
        // The point given to drawText lies on the baseline, so the font's ascent as y puts the top
        // of the text line at row 0.
        p.drawText(QPoint(0, QFontMetrics(font).ascent()), QString::fromLatin1(text));
    }
    GlyphMask mask;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) >= 128)
                mask.pixels.emplace_back(x, y);
    return mask;
}

} // namespace

// a and b are strip pixels. The upright edges stand one pixel outside them, at a - 1 and b + 1,
// and the short feet point inwards; DrawTrigPosStrip relies on these columns when it repairs the
// edges.
void DrawStripBrackets(Raster &strip, int a, int b, QRgb colour) {
    const int h = strip.Height();
    const std::array<QPoint, 4> left{QPoint(a + 1, 2), QPoint(a - 1, 2), QPoint(a - 1, h - 4),
                                     QPoint(a + 2, h - 4)};
    const std::array<QPoint, 4> right{QPoint(b - 1, 2), QPoint(b + 1, 2), QPoint(b + 1, h - 4),
                                      QPoint(b - 2, h - 4)};
    strip.Polyline(left, colour);
    strip.Polyline(right, colour);
}

void DrawTrigPosMarker(Raster &wave, int x, QRgb colour, bool withLine, int waveAreaHeight) {
    const std::array<QPoint, 3> triangle{QPoint(x, 5), QPoint(x - 4, 1), QPoint(x + 4, 1)};
    wave.Polygon(triangle, colour);
    if (withLine)
        wave.Line(x, 0, x, waveAreaHeight, colour);
}

// Fills the result from rank 3 down to rank 1. The caller draws in array order, so rank 1 ends up
// on top. A rank without a visible trace stays TraceExt, which the caller skips. If two visible
// traces hold the same rank, the one tested first takes it and the other is not drawn for that
// rank. MATH gives way while the spectrum is shown.
std::array<int, 3> SelectLayers(const DisplayState &s) {
    std::array<int, 3> chosen{TraceExt, TraceExt, TraceExt};
    for (int rank = 3; rank >= 1; --rank) {
        int t = TraceExt;
        if (s.traceLayer[TraceCh1] == rank && s.showCh1)
            t = TraceCh1;
        else if (s.traceLayer[TraceCh2] == rank && s.showCh2)
            t = TraceCh2;
        else if (s.traceLayer[TraceFft] == rank && s.showFft)
            t = TraceFft;
        else if (s.traceLayer[TraceMath] == rank && s.showMath && !s.showFft)
            t = TraceMath;
        chosen[static_cast<std::size_t>(3 - rank)] = t;
    }
    return chosen;
}

// The labels need the application's font, so a QGuiApplication must exist before a renderer is
// constructed. The closing Layout gives the images a valid size before the first repaint.
TraceRenderer::TraceRenderer() {
    labels_.ch1 = RenderLabel("1", kSideFontPoints);
    labels_.ch2 = RenderLabel("2", kSideFontPoints);
    labels_.math = RenderLabel("M", kSideFontPoints);
    labels_.fft = RenderLabel("F", kSideFontPoints);
    labels_.level = RenderLabel("L", kSideFontPoints);
    labels_.trigger = RenderLabel("T", kTopFontPoints);
    xyMap_.assign(static_cast<std::size_t>(kXyCodes) * kXyCodes, 0);
    Layout(DefaultGeometry());
}

void TraceRenderer::Layout(const ScreenGeometry &geometry) {
    geometry_ = geometry;
    auto fit = [](QImage &image, Size size) {
        const int w = std::max(size.width, 1);
        const int h = std::max(size.height, 1);
        if (image.width() != w || image.height() != h)
            image = QImage(w, h, QImage::Format_RGB32);
    };
    fit(wave_, geometry.WaveArea());
    waveTiles_.Resize(wave_.width(), wave_.height());
    fit(graticule_, geometry.WaveArea());
    fit(backdrop_, geometry.WaveArea());
    backdropTiles_.Resize(backdrop_.width(), backdrop_.height());
    fit(voltStrip_, geometry.voltStrip);
    fit(trigLevelStrip_, geometry.trigLevelStrip);
    voltTiles_.Resize(voltStrip_.width(), voltStrip_.height());
    levelTiles_.Resize(trigLevelStrip_.width(), trigLevelStrip_.height());
    fit(trigPosStrip_, geometry.trigPosStrip);
    walk_.Reserve(geometry.waveAreaWidth);
    lastWalkKept_ = false;
    gridDirty_ = true;
    view_.drawnFirstX = 1;
    view_.drawnLastX = geometry.waveAreaWidth;
}

// A kind without a slot is ignored. Colours are looked up while drawing, so a change shows at the
// next repaint; the kept walk, rows and XY points hold no colours and stay valid.
void TraceRenderer::SetDisplayColor(int kind, ColorRef colour) {
    const int slot = SlotForColorKind(kind);
    if (slot < 0)
        return;
    palette_.colors[static_cast<std::size_t>(slot)] = colour;
    gridDirty_ = true;
}

ColorRef TraceRenderer::GetDisplayColor(int kind) const {
    const int slot = SlotForColorKind(kind);
    // The 0 for an unknown kind cannot be told from a stored colour of 0.
    return slot < 0 ? 0 : palette_.colors[static_cast<std::size_t>(slot)];
}

void TraceRenderer::SetFixedColors(ColorRef panelFace, ColorRef buttonShadow) {
    palette_.panelFace = panelFace;
    palette_.buttonShadow = buttonShadow;
    gridDirty_ = true; // the frame is redrawn only where a frame drew over it
}

// Takes the state as an argument and does not touch state_, so it also works between repaints.
int TraceRenderer::CodeToY(int trace, int code, const DisplayState &state) const {
    return display::CodeToY(code, MappingFor(trace, state, geometry_));
}

// ---- Repaint ---------------------------------------------------------------------------------

bool TraceRenderer::RepaintDisplay(const DisplayState &state) {
    if (!state.formReady || state.fileLoading)
        return false;
    state_ = &state;
    ClearUpperVectorState();

    // The graticule under everything the last frame drew (all of it after a rebuild).
    if (gridDirty_ || state.showGrid != builtGrid_ || state.showScale != builtScale_) {
        BuildGraticule(state);
        waveTiles_.MarkAll();
    }
    const bool cursorsOnWave = PlaceCursors();
    Raster wave(wave_, &waveTiles_);
    Raster volt(voltStrip_, &voltTiles_);
    Raster level(trigLevelStrip_, &levelTiles_);
    Raster top(trigPosStrip_);
    RenderContext ctx{wave, top, state, geometry_, palette_, view_};
    const std::array<int, 3> layers = SelectLayers(state);

    // The spectrum's bars, when it keeps them, are laid down with the backdrop under them.
    fftBars_.Release();
    if (extras_ && std::find(layers.begin(), layers.end(), TraceFft) != layers.end()) {
        extras_->PlaceFftBars(ctx, fftBars_);
        if (fftBars_.Taken()) {
            fftBars_.Finish();
            ctx.fftBars = &fftBars_;
        }
    }
    waveTiles_.Restore(backdrop_, wave_, fftBars_);

    // The side strips are grey but for their markers: only what the markers covered is cleared.
    if (palette_.panelFace != stripFace_) {
        voltTiles_.MarkAll();
        levelTiles_.MarkAll();
        stripFace_ = palette_.panelFace;
    }
    voltTiles_.Restore(ToRgb(stripFace_), voltStrip_);
    levelTiles_.Restore(ToRgb(stripFace_), trigLevelStrip_);
    top.Fill(palette_.Rgb(SlotBackground));

    if (cursorsOnWave)
        DrawCursors(wave);

    // The record is drawn from the first sample of each column; ViewCount is what the walk
    // covers after ViewStart and what the overview's brackets enclose.
    view_.viewCount = state.screenPoints < state.recordLength ? state.screenPoints : state.screenPoints - 1;
    view_.traceShiftDone = false;
    walkPrepared_ = false;

    for (const int trace : layers) {
        if (trace == TraceExt)
            continue;
        DrawTraceMarker(trace, wave, volt);
        if (trace == TraceFft) {
            if (extras_)
                extras_->DrawFftTrace(ctx);
            // The bars lie over whatever was drawn since the restore.
            waveTiles_.CoverWithBars(fftBars_, wave_);
        } else if (trace == TraceMath) {
            if (state.layoutReady)
                PrepareWalk();
            if (extras_)
                extras_->DrawMathTrace(ctx, state.layoutReady && walkValid_ ? &walk_ : nullptr);
        } else {
            DrawChannelTrace(trace, wave);
        }
    }
    if (!state.showCh1 && !state.showCh2 && !state.showMath && !state.showFft)
        DrawChannelTrace(TraceExt, wave);

    if (state.xy)
        DrawXyPlot(wave);
    if (!state.RollRunning())
        DrawTrigLevelMarker(wave, level);
    if (state.SpectrumOnTop()) {
        if (extras_)
            extras_->DrawFftSpanStrip(ctx);
    } else {
        DrawTrigPosStrip(top);
    }

    // The frame is the same in every frame: drawn without marking, it stays where nothing else
    // drew and is drawn again where something did.
    const QRgb shadow = ToRgb(palette_.buttonShadow);
    Raster frame(wave_);
    frame.FrameRect(0, 0, geometry_.waveAreaWidth + 1, geometry_.waveAreaHeight + 1, shadow);
    top.FillRect(top.Width() - 1, 0, 1, top.Height(), shadow);
    top.FillRect(0, top.Height() - 1, top.Width(), 1, shadow);
    state_ = nullptr;
    return true;
}

// The cursor lines lie under everything else a frame draws. While they stay as they are they are
// kept in the backdrop the wave is restored from, so that a frame neither restores nor draws
// them however much the traces over them change; while they move (a drag) they are drawn on the
// wave in each frame, which costs a frame no more than drawing them. True: draw them on the wave.
// The pixel positions are kept for the readouts and the pointer whether the pairs are shown or
// not.
bool TraceRenderer::PlaceCursors() {
    const CursorState &c = state_->cursors;
    for (std::size_t k = 0; k < 2; ++k) {
        cursorPixels_.dtX[k] = RoundInt(c.dt[k] * geometry_.posScaleX);
        cursorPixels_.dvY[k] = RoundInt(c.dv[k] * geometry_.posScaleY);
    }
    const CursorDrawing wanted{c.showDt,
                               c.showDv,
                               c.dtSelect,
                               c.dvSelect,
                               c.dtOnTop,
                               cursorPixels_,
                               palette_.Rgb(SlotDtCursor),
                               palette_.Rgb(SlotDvCursor),
                               palette_.Rgb(SlotBackground)};
    const bool still = lastCursors_ == wanted;
    lastCursors_ = wanted;
    if (still) {
        // Into the backdrop; the wave's tiles they were drawn on last frame are restored from it.
        if (!cursorsBaked_) {
            Raster backdrop(backdrop_, &backdropTiles_);
            DrawCursors(backdrop);
            waveTiles_.MarkTiles(backdropTiles_, true);
            cursorsBaked_ = true;
        }
        return false;
    }
    // Out of the backdrop: their tiles go back to the graticule there and to the backdrop in the
    // wave.
    if (cursorsBaked_) {
        waveTiles_.MarkTiles(backdropTiles_, false);
        backdropTiles_.Restore(graticule_, backdrop_);
        cursorsBaked_ = false;
    }
    return true;
}

// Cursor lines: the pair used last lies on top.
void TraceRenderer::DrawCursors(Raster &wave) {
    const CursorState &c = state_->cursors;
    if (c.dtOnTop) {
        if (c.showDv)
            DrawDvCursors(wave);
        if (c.showDt)
            DrawDtCursors(wave);
    } else {
        if (c.showDt)
            DrawDtCursors(wave);
        if (c.showDv)
            DrawDvCursors(wave);
    }
}

// Cursor 1 is solid, cursor 2 dotted with its gaps in the background colour (the canvas's opaque
// pen background), so where the two lines meet the one drawn second shows: the selected one.
void TraceRenderer::DrawDtCursors(Raster &wave) {
    const QRgb colour = palette_.Rgb(SlotDtCursor);
    const QRgb background = palette_.Rgb(SlotBackground);
    const int h = geometry_.waveAreaHeight;
    const int x1 = cursorPixels_.dtX[0];
    const int x2 = cursorPixels_.dtX[1];
    if (state_->cursors.dtSelect) {
        wave.DottedLine(x2, 0, x2, h, colour, background);
        wave.Line(x1, 0, x1, h, colour);
    } else {
        wave.Line(x1, 0, x1, h, colour);
        wave.DottedLine(x2, 0, x2, h, colour, background);
    }
}

void TraceRenderer::DrawDvCursors(Raster &wave) {
    const QRgb colour = palette_.Rgb(SlotDvCursor);
    const QRgb background = palette_.Rgb(SlotBackground);
    const int w = geometry_.waveAreaWidth;
    const int y1 = cursorPixels_.dvY[0];
    const int y2 = cursorPixels_.dvY[1];
    if (state_->cursors.dvSelect) {
        wave.DottedLine(0, y2, w, y2, colour, background);
        wave.Line(0, y1, w, y1, colour);
    } else {
        wave.Line(0, y1, w, y1, colour);
        wave.DottedLine(0, y2, w, y2, colour, background);
    }
}

// ---- Graticule -------------------------------------------------------------------------------

void TraceRenderer::BuildGraticule(const DisplayState &state) {
    Raster g(graticule_);
    g.Fill(palette_.Rgb(SlotBackground));
    if (state.showGrid)
        DrawGrid(g);
    if (state.showScale)
        DrawScale(g);
    builtGrid_ = state.showGrid;
    builtScale_ = state.showScale;
    gridDirty_ = false;
    waveTiles_.NotePlainTiles(graticule_, palette_.Rgb(SlotBackground));
    // The backdrop starts again from the new graticule, without cursor lines.
    std::memcpy(backdrop_.bits(), graticule_.constBits(), static_cast<std::size_t>(graticule_.sizeInBytes()));
    backdropTiles_.NotePlainTiles(graticule_, palette_.Rgb(SlotBackground));
    backdropTiles_.Clear();
    cursorsBaked_ = false;
}

void TraceRenderer::DrawGrid(Raster &g) {
    const QRgb c = palette_.Rgb(SlotGrid);
    const int w = geometry_.waveAreaWidth;
    const int h = geometry_.waveAreaHeight;
    // The outer lines are left out, because the frame drawn at the end of each repaint takes their
    // place.
    for (int i = 1; i < kDivisionsX; ++i)
        g.DottedLine(geometry_.gridX[static_cast<std::size_t>(i)], 0,
                     geometry_.gridX[static_cast<std::size_t>(i)], h, c);
    for (int i = 1; i < kDivisionsY; ++i)
        g.DottedLine(0, geometry_.gridY[static_cast<std::size_t>(i)], w,
                     geometry_.gridY[static_cast<std::size_t>(i)], c);
}

void TraceRenderer::DrawScale(Raster &g) {
    const QRgb c = palette_.Rgb(SlotGrid);
    const int w = geometry_.waveAreaWidth;
    const int h = geometry_.waveAreaHeight;
    const int penWidth = 1;
    const int cx = geometry_.gridX[5];
    const int cy = geometry_.gridY[4];
    g.Line(cx, 0, cx, h, c);
    g.Line(0, cy, w, cy, c);
    // The fifth tick of a division stands on the next division line: 45 pixels give ticks at 9,
    // 18, 27, 36 and 45. Position 0 itself gets no tick.
    for (std::size_t i = 0; i < kDivisionsX; ++i)
        for (std::size_t j = 1; j <= kTicksPerDivision; ++j) {
            const int x = geometry_.gridX[i] + geometry_.tickX[j];
            g.Line(x, cy - 2, x, cy + penWidth + 2, c);
        }
    for (std::size_t i = 0; i < kDivisionsY; ++i)
        for (std::size_t j = 1; j <= kTicksPerDivision; ++j) {
            const int y = geometry_.gridY[i] + geometry_.tickY[j];
            g.Line(cx - 2, y, cx + penWidth + 2, y, c);
        }
}

// ---- Markers ---------------------------------------------------------------------------------

void TraceRenderer::DrawTraceMarker(int trace, Raster &wave, Raster &strip) {
    const auto t = static_cast<std::size_t>(trace);
    const QRgb colour = palette_.Rgb(TraceSlot(trace));
    int markerY = PositionY(state_->position[t], geometry_);
    const int groundY = markerY - geometry_.gridTopPos;
    markers_.groundY[t] = groundY;

    const int w = strip.Width();
    const int h = strip.Height();
    if (markerY <= geometry_.gridTopPos) {
        const std::array<QPoint, 3> up{QPoint(5, 6), QPoint(w - 3, 6), QPoint(11, 0)};
        strip.Polygon(up, colour);
        // The stored marker is pinned 3 pixels outside the edge, here 42 for a top line at 45,
        // however far away the trace is. groundY keeps the true place.
        markerY = geometry_.gridTopPos - 3;
    } else if (markerY >= geometry_.gridBottomPos) {
        const std::array<QPoint, 3> down{QPoint(5, h - 8), QPoint(w - 3, h - 8), QPoint(11, h - 2)};
        strip.Polygon(down, colour);
        markerY = geometry_.gridBottomPos + 3;
    } else {
        const int y = markerY - geometry_.stripOffsetY;
        const std::array<QPoint, 5> pentagon{QPoint(w - 7, y + 5), QPoint(w - 2, y), QPoint(w - 7, y - 5),
                                             QPoint(w - 17, y - 5), QPoint(w - 17, y + 5)};
        strip.Polygon(pentagon, colour);
        const GlyphMask *label = &labels_.fft;
        // Left inset of the label inside the pentagon, set for each letter separately.
        int d = 3;
        if (trace == TraceCh1) {
            label = &labels_.ch1;
        } else if (trace == TraceCh2) {
            label = &labels_.ch2;
            d = 4;
        } else if (trace == TraceMath) {
            label = &labels_.math;
            d = 2;
        }
        // The label takes the background colour, so it looks cut out of the marker.
        strip.Glyph(*label, w - 17 + d, y - 5, palette_.Rgb(SlotBackground));
    }
    markers_.markerY[t] = markerY;

    // Uses groundY and not the pinned marker, so the line shows the real position.
    if (state_->positionMoving[t])
        wave.DottedLine(0, groundY, geometry_.waveAreaWidth, groundY, colour);
}

// Mirrors the trace markers: the pentagon's tip points left, towards the graticule. The level
// shares the position scale of the traces.
void TraceRenderer::DrawTrigLevelMarker(Raster &wave, Raster &strip) {
    const QRgb colour = palette_.Rgb(SlotTrigLevel);
    const int h = strip.Height();
    int m = PositionY(state_->trigLevel, geometry_);
    if (m > geometry_.gridTopPos && m < geometry_.gridBottomPos) {
        // The same conversion from position space to strip rows as for the trace markers.
        const int y = m - geometry_.stripOffsetY;
        const std::array<QPoint, 5> pentagon{QPoint(6, y + 5), QPoint(1, y), QPoint(6, y - 5),
                                             QPoint(16, y - 5), QPoint(16, y + 5)};
        strip.Polygon(pentagon, colour);
        strip.Glyph(labels_.level, 9, y - 5, palette_.Rgb(SlotBackground));
    } else if (m <= geometry_.gridTopPos) {
        const std::array<QPoint, 3> up{QPoint(14, 6), QPoint(2, 6), QPoint(8, 0)};
        strip.Polygon(up, colour);
        m = geometry_.gridTopPos - 3;
    } else {
        const std::array<QPoint, 3> down{QPoint(14, h - 8), QPoint(2, h - 8), QPoint(8, h - 2)};
        strip.Polygon(down, colour);
        m = geometry_.gridBottomPos + 3;
    }
    markers_.trigLevelMarkerY = m;
    if (state_->trigLevelMoving) {
        // Taken from the pinned value, unlike a trace's position line. A level at or above the top
        // line gives 42 - 45 = -3, a row outside the area.
        const int y = m - geometry_.gridTopPos;
        wave.Line(0, y, geometry_.waveAreaWidth, y, colour);
    }
}

// Shows the whole record across the strip. With a span of 448 for 10000 points the scale is
// 0.0448, so a trigger at 5000 lies at 224 + 4 = 228. A view from 4500 with 1000 points gets its
// brackets at 206 and 250.
void TraceRenderer::DrawTrigPosStrip(Raster &strip) {
    const DisplayState &s = *state_;
    const long double k = geometry_.trigStripScale;
    const int o = geometry_.trigStripLeft;
    const int h = strip.Height();
    const int ym = h / 2 - 1;
    const int xt = RoundInt(s.trigPosition * k + o);
    const QRgb grid = palette_.Rgb(SlotGrid);
    const QRgb trig = palette_.Rgb(SlotTrigPosition);
    const QRgb bg = palette_.Rgb(SlotBackground);

    const int a = RoundInt(s.viewStart * k) + o;
    const int b = RoundInt(static_cast<long double>(s.viewStart + view_.viewCount) * k) + o;
    // Drawn before the marker, which may cover a bracket; the covered pieces are put back below.
    DrawStripBrackets(strip, a, b, grid);

    if (!s.RollRunning()) {
        const std::array<QPoint, 5> marker{QPoint(xt, ym - 1), QPoint(xt - 4, ym - 5), QPoint(xt - 4, 1),
                                           QPoint(xt + 4, 1), QPoint(xt + 4, ym - 5)};
        strip.Polygon(marker, trig);
        strip.Glyph(labels_.trigger, xt - 2, 1, bg);
        // Clear the corners beside the tip, then give back the bracket edges that ran through
        // them, from the marker's slanted edge down.
        const std::array<QPoint, 5> corners{QPoint(xt, ym), QPoint(xt - 4, ym - 4), QPoint(xt - 4, ym),
                                            QPoint(xt + 4, ym), QPoint(xt + 4, ym - 4)};
        strip.Polygon(corners, bg);
        for (const int edge : {a - 1, b + 1}) {
            // The marker's slanted edge rises one row for each column away from the tip. With ym =
            // 13, a bracket edge 2 columns off is redrawn from row 10 down to 13, just below the
            // slant.
            const int d = std::abs(edge - xt);
            if (d <= 3)
                strip.Line(edge, ym - 1 - d, edge, ym, grid);
        }
    }

    // Marks the columns the time traces cover. Column 1 of the area falls on the strip's left
    // offset, so a full 450 wide trace runs from 4 to 453.
    strip.Line(o + view_.drawnFirstX - 1, ym, o + view_.drawnLastX - 1, ym, trig);
}

// ---- Time traces -----------------------------------------------------------------------------

// Settles the walk shared by every time trace of this repaint: the trace shift (once per repaint,
// from the trigger fraction of the last one), the walked range, the origin, the column openings
// and, in Envelope mode, the code range of each column.
void TraceRenderer::PrepareWalk() {
    if (walkPrepared_)
        return;
    walkPrepared_ = true;
    walkValid_ = false;
    trigInWalk_ = false;

    const DisplayState &s = *state_;
    const int w = geometry_.waveAreaWidth;
    const long long n = s.screenPoints;
    const long long len = s.recordLength;
    const long long t = s.trigPosition;
    const long long start = s.viewStart;
    const long double zoom = s.horzZoom;
    if (n <= 0 || w <= 0)
        return;

    long double step = static_cast<long double>(w) / n;
    const long long viewCount = n < len ? n : n - 1;
    const long long end = start + viewCount;
    long long first = start;
    long long last = end;
    int x0 = 1;
    view_.drawnFirstX = 1;
    view_.drawnLastX = w;

    if (n < len) {
        if (!view_.traceShiftDone) {
            const long double trigAt = static_cast<long double>(t - start) * step;
            const long double wanted = w * view_.trigFrac;
            if (view_.trigFrac != -1 && wanted != trigAt && start > 0 && end < len - 1 && !s.keepShift)
                view_.traceShiftX = RoundInt(wanted) - RoundInt(trigAt);
            else if (wanted == trigAt || start == 0 || end == len - 1)
                view_.traceShiftX = 0;
            else if (!s.running && view_.trigFrac == -1 && s.heldTimebaseChange)
                view_.traceShiftX =
                    RoundInt(static_cast<long double>(s.prevScreenPoints) / n * view_.traceShiftX);
            view_.traceShiftDone = true;
        }
        if (view_.traceShiftX > 0) {
            first = start - 1;
            x0 = -view_.traceShiftX;
        } else if (view_.traceShiftX < 0) {
            last = end + 1;
            x0 = view_.traceShiftX;
        }
    } else {
        view_.traceShiftX = RoundInt(t * step) - RoundInt(t * step * zoom);
        step *= zoom;
        if (view_.traceShiftX > 0)
            x0 = view_.traceShiftX;
    }

    view_.trigFrac = -1;
    view_.trigX = RoundInt(static_cast<long double>(t - start) * step) + view_.traceShiftX;
    if (x0 > 0)
        view_.drawnFirstX = x0;

    // Every index of the walk lies inside the record buffer.
    const long long bufferEnd =
        std::min<long long>(static_cast<long long>(s.record.size()), acquisition::kRecordBufferWords) - 1;
    first = std::max<long long>(first, 0);
    last = std::min(last, bufferEnd);
    trigInWalk_ = t >= first && t <= last;
    if (trigInWalk_)
        view_.trigFrac = static_cast<long double>(view_.trigX) / w;

    walkRanges_ = s.waveFormMode == kWaveFormEnvelope && !s.equivalentTimeRecord && !s.xy;
    WalkSetup setup;
    setup.first = static_cast<int>(first);
    setup.last = static_cast<int>(last);
    setup.x0 = x0;
    setup.step = step;
    setup.carry = s.rollPixelCarry;
    if (last < first) {
        setup.first = 0;
        setup.last = -1;
    }
    // A record that has not changed since the last walk with the same setup (only the cursors or
    // the markers moved) gives the same walk: it is kept without reading the record again.
    const std::uint32_t keyWeights =
        walkRanges_ && s.showMath && extras_ ? extras_->MathKeyWeights(s, geometry_) : 0;
    walk_.SetKeyWeights(keyWeights);
    const WalkInputs inputs{setup,           walkRanges_,     keyWeights,
                            s.record.data(), s.record.size(), s.recordGeneration};
    if (!lastWalkKept_ || s.recordGeneration == 0 || !(inputs == lastWalk_)) {
        ComputeWalk(setup);
        lastWalk_ = inputs;
        lastWalkKept_ = true;
    }

    const long double endX = walk_.EndX() + std::ceil(walk_.EndFraction());
    if (zoom != 1 && endX < w)
        view_.drawnLastX = static_cast<int>(endX);
    walkValid_ = true;
}

// Works out the columns of the walk (and the envelope's code ranges when walkRanges_) from the
// record's words.
void TraceRenderer::ComputeWalk(const WalkSetup &setup) {
    const DisplayState &s = *state_;
    // Records rarely hold empty positions (a roll record filling up, an empty view): walk as if
    // there were none and confirm that in the pass that also takes the envelope's ranges; scan
    // first only when the check fails or the last record had gaps.
    bool walked = false;
    if (!lastWalkHadGaps_) {
        // This result is provisional: if the check on the next statement finds an empty word, the
        // walk is computed again from a scan.
        walk_.ComputeAllData(setup);
        walked = walkRanges_ ? walk_.ComputeRangesOfData(s.record)
                             : AllData(s.record, setup.first, setup.last + 1);
    }
    if (!walked) {
        if (setup.last >= setup.first)
            scan_.Scan(s.record, setup.first, setup.last, walkRanges_);
        walk_.Compute(s.record, scan_, setup);
        if (walkRanges_)
            walk_.ComputeRanges(scan_);
        // After a scan the flag follows the record itself, so the first record without gaps brings
        // back the quick way for the next one.
        lastWalkHadGaps_ = !AllData(s.record, setup.first, setup.last + 1);
    }
}

// Looks up the row of each code instead of computing it per sample. The table is rebuilt when the
// mapping differs in any field, be it height, position, volts per division or held state. The
// reference points into the renderer, and a later call for the same channel may refill it.
const CodeRowTable &TraceRenderer::RowsFor(int channel) {
    const auto c = static_cast<std::size_t>(channel);
    const CodeMapping m = MappingFor(channel, *state_, geometry_);
    if (!rowsValid_[c] || !(m == rowsMapping_[c])) {
        FillCodeRows(m, rows_[c]);
        rowsMapping_[c] = m;
        rowsValid_[c] = true;
    }
    return rows_[c];
}

// DrawChannelTrace: joins the first sample of each pixel column; in Envelope mode each column
// first gets a vertical bar from its highest to its lowest code and the join starts at the bar's
// lower end. The trigger-position marker is drawn when the walk reaches the trigger sample, so
// the samples after it lie over it.
void TraceRenderer::DrawChannelTrace(int trace, Raster &wave) {
    const DisplayState &s = *state_;
    if (!s.layoutReady)
        return;
    PrepareWalk();
    if (!walkValid_)
        return;

    const bool marker = trigInWalk_ && !s.SpectrumOnTop() && !s.RollRunning();
    const QRgb markerColour = palette_.Rgb(s.SpectrumOnTop() ? SlotFft : SlotTrigPosition);
    auto drawMarker = [&] {
        DrawTrigPosMarker(wave, view_.trigX, markerColour, s.trigPositionMoving, geometry_.waveAreaHeight);
    };
    if (trace == TraceExt || s.xy) {
        if (marker)
            drawMarker();
        return;
    }

    const CodeRowTable &rows = RowsFor(trace);
    const QRgb colour = palette_.Rgb(TraceSlot(trace));
    const int shift = trace == TraceCh2 ? 16 : 0;
    const bool envelope = s.waveFormMode == kWaveFormEnvelope;
    const std::uint32_t *rec = s.record.data();
    const int columns = walk_.Columns();
    bool markerPending = marker;

    int penX = 0;
    int penY = 0;
    int prevCode = 0;
    // In Envelope mode the pieces of a column (its bar and the joins into and out of it) are set
    // as one run; in Sample mode the joins barely overlap and are drawn as they come.
    ColumnRuns lines(wave, colour);
    for (int k = 0; k < columns; ++k) {
        const int index = walk_.OpenIndex(k);
        if (markerPending && s.trigPosition <= index) {
            lines.Flush(); // what was drawn so far lies under the marker
            drawMarker();
            markerPending = false;
        }
        const int code = static_cast<int>((rec[index] >> shift) & acquisition::kCodeMask);
        const int y = rows[static_cast<std::size_t>(code)];
        if (k > 0) {
            if (envelope) {
                const int highest = walkRanges_ ? walk_.Highest(trace, k - 1) : prevCode;
                const int lowest = walkRanges_ ? walk_.Lowest(trace, k - 1) : prevCode;
                const int x = walk_.X(k - 1);
                penX = x;
                penY = rows[static_cast<std::size_t>(lowest)];
                lines.Line(x, rows[static_cast<std::size_t>(highest)], x, penY);
            }
            if (envelope)
                lines.Line(penX, penY, walk_.X(k), y);
            else
                wave.Line(penX, penY, walk_.X(k), y, colour);
        }
        penX = walk_.X(k);
        penY = y;
        prevCode = code;
    }
    lines.Flush();
    if (markerPending)
        drawMarker();
}

// ---- XY --------------------------------------------------------------------------------------

// Each distinct pair of codes is set once per repaint: CH1 across the ten divisions, CH2 down
// with the trace mapping but without the held-record correction. The pixels of the pairs are kept
// and set again while the record (by its generation) and the area stay the same.
void TraceRenderer::DrawXyPlot(Raster &wave) {
    const DisplayState &s = *state_;
    if (!s.layoutReady || !s.hasRecord)
        return;
    // A negative record length counts as 0, and the count cannot run past the stored words.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(s.recordLength, 0)), s.record.size());
    const XyInputs inputs{s.record.data(), count, s.recordGeneration, geometry_.waveAreaWidth,
                          geometry_.waveAreaHeight};
    // As with the walk, generation 0 forces a new collection in each frame.
    if (!lastXyKept_ || s.recordGeneration == 0 || !(inputs == lastXy_)) {
        CollectXyPoints(count);
        lastXy_ = inputs;
        lastXyKept_ = true;
    }
    const QRgb colour = palette_.Rgb(SlotMath);
    // The points are set again in each frame because restoring the graticule wiped those of the
    // last one.
    for (const QPoint &p : xyPoints_)
        wave.Plot(p.x(), p.y(), colour);
}

void TraceRenderer::CollectXyPoints(std::size_t count) {
    // Clears over a million bytes, which is why the result is kept and not rebuilt at each
    // repaint.
    std::fill(xyMap_.begin(), xyMap_.end(), std::uint8_t{0});
    xyPoints_.clear();
    std::array<int, 1024> xs{};
    std::array<int, 1024> ys{};
    const long double w = geometry_.waveAreaWidth;
    const long double h = geometry_.waveAreaHeight;
    for (int c = 0; c < 1024; ++c) {
        // Both axes are tabled once per collection: with an area of 450 x 360, code 512 lies at x
        // = 225 and y = 180.
        xs[static_cast<std::size_t>(c)] = static_cast<int>(w * c / 1024);
        ys[static_cast<std::size_t>(c)] =
            static_cast<int>(h / 2 - (10 * h / 8) * (static_cast<long double>(c) / 1024 - 0.5L));
    }
    const std::uint32_t *rec = state_->record.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = rec[i];
        // An empty position holds no sample, and decoding it would set a false point.
        if (word == kEmptyWord)
            continue;
        const auto c1 = static_cast<std::size_t>(acquisition::Ch1Code(word));
        const auto c2 = static_cast<std::size_t>(acquisition::Ch2Code(word));
        // The pair (2, 3) has its mark at 2 * 1025 + 3 = 2053. Repeats are found by code and not
        // by pixel, so two neighbouring pairs may still give the same point twice.
        std::uint8_t &seen = xyMap_[c1 * kXyCodes + c2];
        if (seen)
            continue;
        seen = 1;
        xyPoints_.emplace_back(xs[c1], ys[c2]);
    }
}

} // namespace lumetrace::display
