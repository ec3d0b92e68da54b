/*
 * Draws straight into an image's 32-bit scanlines and keeps a grid of touched tiles, so a repaint
 * can put back the background just there. Lines, polygons and frames come down to clipped runs, a
 * stepping loop or single plots, and these mark the tiles they touch when a grid is given. Restore
 * then walks the marked tiles, copies or fills them and clears the marks. The grid must be sized
 * for the image before drawing, because marking indexes it unchecked. ColumnRuns sits on top,
 * merging vertical pieces before handing them to the raster.
 */
#include "display/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lumetrace::display {

void DirtyTiles::Resize(int width, int height) {
    // Rounds up so that a partial tile at the edge gets its own entry: a width of 100 gives (100 +
    // 15) >> 4 = 7 columns, the last covering 4 pixels.
    columns_ = (width + (1 << kShift) - 1) >> kShift;
    rows_ = (height + (1 << kShift) - 1) >> kShift;
    // All tiles start marked, so the first Restore after a resize covers the whole image. None
    // starts as plain, so Restore copies from the source until NotePlainTiles has run.
    flags_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 1);
    plain_.assign(flags_.size(), 0);
}

void DirtyTiles::NotePlainTiles(const QImage &source, QRgb colour) {
    constexpr int tile = 1 << kShift;
    plainColour_ = colour;
    // Each tile counts as plain until a differing pixel clears it. The comparison takes in all 32
    // bits, so a pixel that differs just in its top byte also makes its tile not plain.
    std::fill(plain_.begin(), plain_.end(), std::uint8_t{1});
    const int width = std::min(source.width(), columns_ * tile);
    const int height = std::min(source.height(), rows_ * tile);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        std::uint8_t *plain = plain_.data() + static_cast<std::size_t>((y >> kShift) * columns_);
        for (int x = 0; x < width; ++x)
            if (row[x] != colour)
                plain[x >> kShift] = 0;
    }
}

// Both ends are inclusive and must already be clipped to the image. For x0 = 10 and x1 = 40 the
// shifts give tiles 0 to 2, hence the + 1 on the end of the fill.
void DirtyTiles::MarkRow(int y, int x0, int x1) {
    std::uint8_t *row = flags_.data() + static_cast<std::size_t>((y >> kShift) * columns_);
    std::fill(row + (x0 >> kShift), row + (x1 >> kShift) + 1, std::uint8_t{1});
}

void DirtyTiles::MarkColumn(int x, int y0, int y1) {
    for (int r = y0 >> kShift; r <= y1 >> kShift; ++r)
        flags_[static_cast<std::size_t>(r * columns_ + (x >> kShift))] = 1;
}

void DirtyTiles::MarkBox(int x0, int y0, int x1, int y1) {
    for (int r = y0 >> kShift; r <= y1 >> kShift; ++r) {
        std::uint8_t *row = flags_.data() + static_cast<std::size_t>(r * columns_);
        std::fill(row + (x0 >> kShift), row + (x1 >> kShift) + 1, std::uint8_t{1});
    }
}

template <class CopyRow> void DirtyTiles::ForEachMarkedRun(int width, int height, CopyRow &&copy) {
    constexpr int tile = 1 << kShift;
    for (int r = 0; r < rows_; ++r) {
        const std::uint8_t *flags = flags_.data() + static_cast<std::size_t>(r * columns_);
        const int y0 = r * tile;
        const int y1 = std::min(y0 + tile, height);
        int c = 0;
        const std::uint8_t *plain = plain_.data() + static_cast<std::size_t>(r * columns_);
        while (c < columns_) {
            if (!flags[c]) {
                ++c;
                continue;
            }
            // A run ends where the mark ends or the plain flag changes, so one callback never
            // mixes the two kinds. With flags 1 1 1 0 and plain 0 0 1 0 the runs are tiles 0 to 1,
            // then tile 2.
            const std::uint8_t kind = plain[c];
            int e = c;
            while (e < columns_ && flags[e] && plain[e] == kind)
                ++e;
            const int x0 = c * tile;
            // The last tile may reach past the image: at width 100, tile 6 would end at 112 and is
            // cut to 100. The end is exclusive here, unlike in the marking functions.
            const int x1 = std::min(e * tile, width);
            for (int y = y0; y < y1; ++y)
                copy(y, x0, x1, kind != 0);
            c = e;
        }
    }
    Clear();
}

void DirtyTiles::Restore(const QImage &source, QImage &target) {
    const qsizetype stride = target.bytesPerLine();
    const uchar *from = source.constBits();
    // bits() detaches a shared QImage, so the pointer is taken once before the loop and other
    // copies of the target keep their pixels.
    uchar *to = target.bits();
    constexpr int tileBytes = (1 << kShift) * static_cast<int>(sizeof(QRgb));
    const QRgb plainColour = plainColour_;
    ForEachMarkedRun(target.width(), target.height(), [&](int y, int x0, int x1, bool plain) {
        if (plain) {
            // The source is one colour here: writing it spares reading the source.
            QRgb *row = reinterpret_cast<QRgb *>(to + y * stride);
            std::fill(row + x0, row + x1, plainColour);
            return;
        }
        // One offset serves both images, so source and target must have the same stride as well as
        // the same size.
        const qsizetype offset = y * stride + x0 * static_cast<qsizetype>(sizeof(QRgb));
        const uchar *src = from + offset;
        uchar *dst = to + offset;
        int bytes = (x1 - x0) * static_cast<int>(sizeof(QRgb));
        // Whole tiles in fixed-size pieces the compiler copies inline; a run is a few tiles.
        for (; bytes >= tileBytes; bytes -= tileBytes, src += tileBytes, dst += tileBytes)
            std::memcpy(dst, src, tileBytes);
        // A run that ends in a partial tile leaves a remainder: 4 pixels are 16 bytes, where a
        // full 64-byte piece would run past the row's pixels.
        if (bytes > 0)
            std::memcpy(dst, src, static_cast<std::size_t>(bytes));
    });
}

void DirtyTiles::Restore(QRgb colour, QImage &target) {
    const qsizetype stride = target.bytesPerLine();
    uchar *to = target.bits();
    ForEachMarkedRun(target.width(), target.height(), [&](int y, int x0, int x1, bool) {
        QRgb *row = reinterpret_cast<QRgb *>(to + y * stride);
        std::fill(row + x0, row + x1, colour);
    });
}

// Keeps the raw pixel pointer and owns neither image nor tiles. Both must outlive the raster, and
// the image must not be resized or reassigned meanwhile, or the pointer goes stale.
Raster::Raster(QImage &image, DirtyTiles *tiles)
    : bits_(image.bits()), stride_(image.bytesPerLine()), width_(image.width()), height_(image.height()),
      tiles_(tiles) {}

void Raster::Fill(QRgb colour) {
    // Without padding between rows the image is one contiguous block and a single fill covers it.
    // Otherwise each row is filled separately.
    if (stride_ == static_cast<qsizetype>(width_) * static_cast<qsizetype>(sizeof(QRgb))) {
        std::fill_n(Row(0), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), colour);
    } else {
        for (int y = 0; y < height_; ++y)
            std::fill_n(Row(y), width_, colour);
    }
    if (tiles_)
        tiles_->MarkAll();
}

void Raster::FillRect(int x, int y, int w, int h, QRgb colour) {
    const int x0 = std::max(x, 0);
    // The right and bottom edges are exclusive: x = -5 with w = 10 leaves columns 0 to 4. MarkRow
    // takes an inclusive end, hence x1 - 1 below.
    const int x1 = std::min(x + w, width_);
    const int y0 = std::max(y, 0);
    const int y1 = std::min(y + h, height_);
    if (x1 <= x0)
        return;
    for (int r = y0; r < y1; ++r) {
        std::fill(Row(r) + x0, Row(r) + x1, colour);
        if (tiles_)
            tiles_->MarkRow(r, x0, x1 - 1);
    }
}

void Raster::VerticalRun(int x, int y0, int y1, QRgb colour) {
    // A negative x becomes a huge unsigned value, so one comparison rejects both sides.
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_))
        return;
    // Clipping has to come before MarkColumn, which does not check its rows.
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height_ - 1);
    if (y1 < y0)
        return;
    for (int y = y0; y <= y1; ++y)
        Row(y)[x] = colour;
    if (tiles_)
        tiles_->MarkColumn(x, y0, y1);
}

void Raster::HorizontalRun(int y, int x0, int x1, QRgb colour) {
    if (static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_ - 1);
    if (x1 < x0)
        return;
    std::fill(Row(y) + x0, Row(y) + x1 + 1, colour);
    if (tiles_)
        tiles_->MarkRow(y, x0, x1);
}

template <bool Dotted> void Raster::Bresenham(int x0, int y0, int x1, int y1, QRgb colour, const QRgb *gap) {
    const int dx = std::abs(x1 - x0);
    const int sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0);
    const int sy = y0 < y1 ? 1 : -1;
    // dx is kept positive and dy negative, so err holds the balance of both axes. From (0,0) to
    // (3,1), dx = 3, dy = -1 and err starts at 2; the pixels set are (0,0), (1,0) and (2,1).
    int err = dx + dy;
    // A line wholly inside the image (a trace's join, mostly) needs no test per pixel; its tiles
    // are marked by its bounding box.
    const bool inside = static_cast<unsigned>(x0) < static_cast<unsigned>(width_) &&
                        static_cast<unsigned>(x1) < static_cast<unsigned>(width_) &&
                        static_cast<unsigned>(y0) < static_cast<unsigned>(height_) &&
                        static_cast<unsigned>(y1) < static_cast<unsigned>(height_);
    if (inside && !Dotted) {
        if (tiles_)
            tiles_->MarkBox(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        QRgb *p = Row(y0) + x0;
        // Pointer steps count pixels, not bytes, so the stride is divided by the pixel size; the
        // sign of sy makes it move up or down.
        const qsizetype rowStep = sy * (stride_ / static_cast<qsizetype>(sizeof(QRgb)));
        while (x0 != x1 || y0 != y1) {
            *p = colour;
            // Taken once before both tests, as the first one changes err. Both may pass in one
            // round, which gives a diagonal step.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
                p += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
                p += rowStep;
            }
        }
        return;
    }
    // The phase also advances over pixels that Plot clips away, so the dots keep their places when
    // a line starts outside the image. It begins anew with each line.
    int phase = 0;
    while (x0 != x1 || y0 != y1) {
        if (!Dotted || phase == 0)
            Plot(x0, y0, colour);
        else if (gap)
            Plot(x0, y0, *gap);
        if constexpr (Dotted)
            phase = phase == 2 ? 0 : phase + 1;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

template <class Run> bool Raster::ColumnPieces(int x0, int y0, int x1, int y1, Run &&run) {
    // The end row is left out on whichever side it lies. A line of no length calls nothing but
    // still returns true, as it is fully handled.
    if (x0 == x1) {
        if (y0 < y1)
            run(x0, y0, y1 - 1);
        else if (y1 < y0)
            run(x0, y1 + 1, y0);
        return true;
    }
    if (x1 - x0 != 1 && x0 - x1 != 1)
        return false;
    if (y0 == y1) {
        // A horizontal line of one pixel.
        run(x0, y0, y0);
        return true;
    }
    // A join between neighbouring columns (most of a trace): the path takes the first
    // (D - 1) / 2 + 1 rows in the first column and the rest but the end in the second.
    const int d = std::abs(y1 - y0);
    // This split must match what Bresenham sets, or joins would change shape with the path taken.
    // From row 0 to row 5, d = 5 and first = 2: rows 0 to 2 go in the first column, 3 and 4 in the
    // second.
    const int first = (d - 1) / 2;
    if (y1 > y0) {
        run(x0, y0, y0 + first);
        // For d = 1 the second column has nothing but the end pixel, so there is no run to report.
        if (y0 + first + 1 <= y1 - 1)
            run(x1, y0 + first + 1, y1 - 1);
    } else {
        // Going up, the bounds are swapped so that run still gets the upper row first: from row 5
        // to row 0 it gets 3 to 5, then 1 to 2.
        run(x0, y0 - first, y0);
        if (y1 + 1 <= y0 - first - 1)
            run(x1, y1 + 1, y0 - first - 1);
    }
    return true;
}

void Raster::Line(int x0, int y0, int x1, int y1, QRgb colour) {
    if (ColumnPieces(x0, y0, x1, y1, [&](int x, int ya, int yb) { VerticalRun(x, ya, yb, colour); }))
        return;
    // Horizontal lines become one clipped fill. Leftwards, the run starts at x1 + 1 so that the
    // end pixel stays unset.
    if (y0 == y1) {
        if (x0 < x1)
            HorizontalRun(y0, x0, x1 - 1, colour);
        else
            HorizontalRun(y0, x1 + 1, x0, colour);
        return;
    }
    Bresenham<false>(x0, y0, x1, y1, colour);
}

void Raster::DottedLine(int x0, int y0, int x1, int y1, QRgb colour) {
    Bresenham<true>(x0, y0, x1, y1, colour);
}

void Raster::DottedLine(int x0, int y0, int x1, int y1, QRgb colour, QRgb background) {
    Bresenham<true>(x0, y0, x1, y1, colour, &background);
}

void Raster::Polyline(std::span<const QPoint> points, QRgb colour) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        Line(points[i].x(), points[i].y(), points[i + 1].x(), points[i + 1].y(), colour);
}

void Raster::Polygon(std::span<const QPoint> points, QRgb colour) {
    if (points.empty())
        return;
    int top = points[0].y();
    int bottom = top;
    for (const QPoint &p : points) {
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, height_ - 1);
    // Interior: pixel centres between pairs of edge crossings (each edge owns its upper end only,
    // so a vertex is counted once).
    std::array<double, 16> xs{};
    for (int y = top; y <= bottom; ++y) {
        std::size_t n = 0;
        // The test on n keeps the crossings of one row within the fixed array.
        for (std::size_t i = 0; i < points.size() && n < xs.size(); ++i) {
            const QPoint a = points[i];
            const QPoint b = points[(i + 1) % points.size()];
            // A horizontal edge has no single crossing and would divide by zero below; the outline
            // draws it.
            if (a.y() == b.y())
                continue;
            const int ylo = std::min(a.y(), b.y());
            const int yhi = std::max(a.y(), b.y());
            if (y < ylo || y >= yhi)
                continue;
            xs[n++] = a.x() + static_cast<double>(y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
        }
        std::sort(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
        // Sorted crossings pair up as entry and exit. Crossings at 1.25 and 4.5 fill columns 2 to
        // 4; a pair with no whole column between them, such as 1.3 and 1.7, gives 2 to 1, which
        // HorizontalRun drops.
        for (std::size_t k = 0; k + 1 < n; k += 2)
            HorizontalRun(y, static_cast<int>(std::ceil(xs[k])), static_cast<int>(std::floor(xs[k + 1])),
                          colour);
    }
    // Outline: the closed path, so every vertex is set as the start of an edge.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPoint a = points[i];
        const QPoint b = points[(i + 1) % points.size()];
        Line(a.x(), a.y(), b.x(), b.y(), colour);
    }
}

void Raster::FrameRect(int x0, int y0, int x1, int y1, QRgb colour) {
    const int r = x1 - 1;
    const int b = y1 - 1;
    HorizontalRun(y0, x0, r, colour);
    HorizontalRun(b, x0, r, colour);
    VerticalRun(x0, y0, b, colour);
    VerticalRun(r, y0, b, colour);
}

void Raster::Glyph(const GlyphMask &glyph, int x, int y, QRgb colour) {
    // Plot clips each pixel by itself, so a label partly outside the image shows the part that
    // fits.
    for (const QPoint &p : glyph.pixels)
        Plot(x + p.x(), y + p.y(), colour);
}

void ColumnRuns::Line(int x0, int y0, int x1, int y1) {
    if (Raster::ColumnPieces(x0, y0, x1, y1, [&](int x, int ya, int yb) { Add(x, ya, yb); }))
        return;
    // Overtaking a pending run is harmless since both have the same colour. Before drawing another
    // colour through the same raster, call Flush, or the pending run may land on top of it.
    raster_.Line(x0, y0, x1, y1, colour_);
}

void ColumnRuns::Add(int x, int y0, int y1) {
    // The margins of one row let runs that merely touch merge. With rows 10 to 20 pending, 21 to
    // 25 extends them to 25, while 22 to 25 leaves a gap at 21 and starts a new run.
    if (pending_ && x == x_ && y0 <= bottom_ + 1 && y1 >= top_ - 1) {
        top_ = std::min(top_, y0);
        bottom_ = std::max(bottom_, y1);
        return;
    }
    Flush();
    pending_ = true;
    x_ = x;
    top_ = y0;
    bottom_ = y1;
}

// Calling it again draws nothing, so an explicit call before the destructor's is fine. The raster
// must still exist when the destructor runs.
void ColumnRuns::Flush() {
    if (pending_)
        raster_.VerticalRun(x_, top_, bottom_, colour_);
    pending_ = false;
}

} // namespace lumetrace::display
