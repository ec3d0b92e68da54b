// Pixel drawing on the display's off-screen bitmaps (QImage, Format_RGB32), written straight into
// the scanlines. Every primitive clips to the image.
//
// Lines follow the pen rule of the system's canvas: a line from a to b sets every pixel of the
// path except b, so a polyline sets each joint once and never its last point. Dotted lines set
// one pixel and skip two, starting with the first; drawn over an opaque background, the two
// skipped pixels take the background colour instead.
#pragma once

#include <QtCore/QPoint>
#include <QtGui/QImage>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace lumetrace::display {

// A label's pixels relative to the top-left corner of its text cell.
struct GlyphMask {
    std::vector<QPoint> pixels;
};

class Raster;

// Lines of one colour as ColumnRuns gathers them, kept instead of drawn, for the renderer to lay
// down with the background it restores: each pixel column's run, where the pieces that fall in it touch or
// overlap, and the lines that are neither in one column nor between neighbouring ones (with any
// piece that does not touch the run its column ends with), drawn later with DrawLines. The runs are set by
// DirtyTiles::Restore in the pass that restores the tiles under them, so their pixels are written
// once and in tile order rather than column by column over rows already written, and not at all
// where they are the same as last time's; the pixels are the ones Raster::Line sets.
class ColumnBars {
public:
    static constexpr int kGroupShift = 4; // columns summarised together: a tile's width

    // No runs and no lines, for an image `width` pixels wide, in `colour`; Taken() from here on.
    void Begin(int width, QRgb colour);
    // Nothing kept and not taken.
    void Release();
    bool Taken() const { return taken_; }

    QRgb Colour() const { return colour_; }
    int Width() const { return width_; }
    bool HasRun(int x) const { return Top(x) <= Bottom(x); }
    int Top(int x) const { return top_[static_cast<std::size_t>(x)]; }
    int Bottom(int x) const { return bottom_[static_cast<std::size_t>(x)]; }

    // What columns g << kGroupShift .. + 2^kGroupShift - 1 hold: the extent of their runs, and
    // the rows every one of those columns covers (empty unless all of them have a run).
    struct Group {
        int top = 0;         // smallest top
        int bottom = -1;     // largest bottom
        int fullTop = 0;     // largest top
        int fullBottom = -1; // smallest bottom
    };
    const Group &GroupOf(int g) const {
        static const Group none;
        return g < Groups() ? groups_[static_cast<std::size_t>(g)] : none;
    }
    int Groups() const { return static_cast<int>(groups_.size()); }

    // As Raster::Line draws it.
    void Line(int x0, int y0, int x1, int y1);
    // Once all lines are in, for whoever lays the runs down: the pieces kept apart that touch
    // their column's run join it, and the groups' summaries are worked out.
    void Finish();
    // The lines that are not runs.
    void DrawLines(Raster &raster) const;
    // Sets the runs' pixels of columns x0 .. x1 - 1 in rows y0 .. y1 - 1 of target.
    void SetPixels(QImage &target, int x0, int x1, int y0, int y1) const;

private:
    void Add(int x, int y0, int y1);
    // Rows y0 .. y1 into column i's run where they touch or overlap it; false (nothing changed)
    // where they do not or the column has no run.
    bool JoinRun(std::size_t i, int y0, int y1);

    struct Segment {
        int x0, y0, x1, y1;
    };
    std::vector<int> top_;
    std::vector<int> bottom_;
    std::vector<Group> groups_;
    std::vector<Segment> lines_;
    int width_ = 0;
    QRgb colour_ = 0;
    bool taken_ = false;
};

// Which 16 x 16 tiles of an image have been drawn on since the image was last restored from its
// background; a repaint restores only those tiles instead of copying the whole graticule.
class DirtyTiles {
public:
    static constexpr int kShift = ColumnBars::kGroupShift;

    void Resize(int width, int height);
    void MarkAll() { std::fill(flags_.begin(), flags_.end(), std::uint8_t{1}); }
    void Clear() { std::fill(flags_.begin(), flags_.end(), std::uint8_t{0}); }
    void Mark(int x, int y) {
        flags_[static_cast<std::size_t>((y >> kShift) * columns_ + (x >> kShift))] = 1;
    }
    void MarkRow(int y, int x0, int x1);
    void MarkColumn(int x, int y0, int y1);
    void MarkBox(int x0, int y0, int x1, int y1); // inclusive, inside the image
    // Notes which tiles of source, and which pixel columns of each tile, are wholly one colour,
    // so that Restore(source, ...) can fill them instead of copying them (most of the graticule
    // is plain background). Must be called again whenever source changes; Resize forgets it.
    void NotePlainTiles(const QImage &source, QRgb colour);
    // Marks the tiles `other` (a grid of the same size) has marked, where the source changed:
    // they are plain as other notes them, or not plain when `drawn` (something was drawn on the
    // source there).
    void MarkTiles(const DirtyTiles &other, bool drawn);
    // Copies the marked tiles of source into target (same size and format) and clears the marks.
    void Restore(const QImage &source, QImage &target);
    // Fills the marked tiles of target with one colour and clears the marks.
    void Restore(QRgb colour, QImage &target);
    // Restore(source, target) that also lays down the runs of bars (finished, for an image of
    // target's width) in the same pass, tile by tile. A tile that was drawn on is restored and
    // gets the runs' pixels while it is in the cache (or their colour throughout when they fill
    // it); in a tile that held only the runs of the last bars laid, only the pixels where the two
    // differ are written. Without bars taken, the last bars' tiles are restored as drawn ones.
    // The runs' tiles are not marked: the bars are kept as the last ones laid instead.
    void Restore(const QImage &source, QImage &target, const ColumnBars &bars);
    // Sets the runs' pixels again in the marked tiles: whatever was drawn there since the restore
    // lies under them.
    void CoverWithBars(const ColumnBars &bars, QImage &target);

private:
    // Calls copy(y, x0, x1, plain) for every pixel row of every run of marked tiles that are all
    // plain or all not, then clears the marks.
    template <class CopyRow> void ForEachMarkedRun(int width, int height, CopyRow &&copy);
    void RestoreTile(const QImage &source, QImage &target, int r, int c);
    // Calls tile(r, c) for every tile of rows 0 .. height - 1 that a group's runs reach.
    template <class Tile> void ForEachRunTile(const ColumnBars &bars, int height, Tile &&tile) const;
    void MarkRuns(const ColumnBars &bars);
    // The pixels of a restore's source and target, of the same size and stride.
    struct Bits {
        const uchar *from;
        uchar *to;
        qsizetype stride;
        int height;
    };
    // Column x from the runs laid last to the runs of bars (after the marked tiles are restored).
    void UpdateColumn(const Bits &bits, const ColumnBars &bars, int x);

    std::vector<std::uint8_t> flags_;
    ColumnBars laid_; // the runs the last restore laid down (not Taken(): none)
    // Per tile, bit i: column i of the tile is plainColour_ in the source throughout.
    std::vector<std::uint16_t> plain_;
    static constexpr std::uint16_t kPlainTile = 0xFFFF;
    bool Plain(std::size_t tile) const { return plain_[tile] == kPlainTile; }
    QRgb plainColour_ = 0;
    int columns_ = 0;
    int rows_ = 0;
};

class Raster {
public:
    // Drawing marks the tiles it touches when tiles are given.
    explicit Raster(QImage &image, DirtyTiles *tiles = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }

    void Fill(QRgb colour);
    void FillRect(int x, int y, int w, int h, QRgb colour);

    void Plot(int x, int y, QRgb colour) {
        if (static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
            static_cast<unsigned>(y) < static_cast<unsigned>(height_)) {
            Row(y)[x] = colour;
            if (tiles_)
                tiles_->Mark(x, y);
        }
    }
    QRgb Pixel(int x, int y) const { return Row(y)[x]; }

    // From (x0, y0) to (x1, y1), end pixel not set.
    void Line(int x0, int y0, int x1, int y1, QRgb colour);
    void DottedLine(int x0, int y0, int x1, int y1, QRgb colour);
    void DottedLine(int x0, int y0, int x1, int y1, QRgb colour, QRgb background);
    // Lines from each point to the next (the last point not set).
    void Polyline(std::span<const QPoint> points, QRgb colour);
    // Filled polygon with its outline, as the canvas draws a polygon with pen and brush of one colour.
    void Polygon(std::span<const QPoint> points, QRgb colour);
    // A 1-pixel rectangle outline from (x0, y0) to (x1, y1), exclusive corner.
    void FrameRect(int x0, int y0, int x1, int y1, QRgb colour);
    void Glyph(const GlyphMask &glyph, int x, int y, QRgb colour);

private:
    friend class ColumnRuns;
    friend class ColumnBars;

    // The pieces of a line from (x0, y0) to (x1, y1) when it lies in one column or joins
    // neighbouring columns: run(x, ya, yb) for each vertical run ya..yb (ya <= yb) of it. False
    // (and nothing called) for any other line.
    template <class Run> static bool ColumnPieces(int x0, int y0, int x1, int y1, Run &&run);

    QRgb *Row(int y) { return reinterpret_cast<QRgb *>(bits_ + static_cast<qsizetype>(y) * stride_); }
    const QRgb *Row(int y) const {
        return reinterpret_cast<const QRgb *>(bits_ + static_cast<qsizetype>(y) * stride_);
    }
    void VerticalRun(int x, int y0, int y1, QRgb colour);   // y0..y1 inclusive, y0 <= y1
    void HorizontalRun(int y, int x0, int x1, QRgb colour); // x0..x1 inclusive, x0 <= x1
    // Dotted: the gaps are left alone, or set to *gap when given.
    template <bool Dotted>
    void Bresenham(int x0, int y0, int x1, int y1, QRgb colour, const QRgb *gap = nullptr);

    uchar *bits_;
    qsizetype stride_;
    int width_;
    int height_;
    DirtyTiles *tiles_;
};

// Lines of one colour drawn as Raster::Line draws them, for a trace of vertical bars joined
// column to column: the vertical pieces that fall in one pixel column one after the other (a
// column's bar, the end of the join into it and the start of the join out of it) are gathered
// and drawn as one run where they touch or overlap, so the rows they share are written once.
// Other lines are drawn at once. Everything is drawn by the time Flush returns.
class ColumnRuns {
public:
    ColumnRuns(Raster &raster, QRgb colour) : raster_(raster), colour_(colour) {}
    ~ColumnRuns() { Flush(); }
    ColumnRuns(const ColumnRuns &) = delete;
    ColumnRuns &operator=(const ColumnRuns &) = delete;

    void Line(int x0, int y0, int x1, int y1);
    void Flush();

private:
    void Add(int x, int y0, int y1);

    Raster &raster_;
    QRgb colour_;
    bool pending_ = false;
    int x_ = 0;
    int top_ = 0;
    int bottom_ = 0;
};

} // namespace lumetrace::display
