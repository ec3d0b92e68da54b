/*
 * Draws lines, runs, polygons and glyphs into 32-bit images and records the square tiles they
 * touch, so that a repaint restores only those tiles from a backdrop. Raster writes the pixels and
 * sets the marks, and DirtyTiles::Restore uses them up. ColumnRuns joins vertical pieces of a
 * trace before drawing them, while ColumnBars collects them as one run per pixel column, in the
 * order Begin, Line, Finish, for Restore to lay down with the backdrop. Restore keeps the runs it
 * laid in laid_, so the next repaint changes only the rows where a run's end moved, outside the
 * marked tiles.
 */
#include "display/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace lumetrace::display {

// Sizes are rounded up, so a partial tile at the right or bottom edge gets its own entry. All
// tiles start marked, because the target does not hold the backdrop yet, and none counts as plain
// until NotePlainTiles has read the source. It must run before NotePlainTiles, which relies on the
// new grid.
void DirtyTiles::Resize(int width, int height) {
    columns_ = (width + (1 << kShift) - 1) >> kShift;
    rows_ = (height + (1 << kShift) - 1) >> kShift;
    flags_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 1);
    plain_.assign(flags_.size(), 0);
    laid_.Release();
}

// Each tile holds a mask with one bit per pixel column, set while that column has the given colour
// in all the tile's rows. The masks start full and each differing pixel clears its column's bit,
// so columns beyond the image's edge stay set and a partial tile can still be plain. It must run
// again when the source's pixels or the colour change, since the restores write plainColour_
// without reading the source there.
void DirtyTiles::NotePlainTiles(const QImage &source, QRgb colour) {
    constexpr int tile = 1 << kShift;
    plainColour_ = colour;
    std::fill(plain_.begin(), plain_.end(), kPlainTile);
    const int width = std::min(source.width(), columns_ * tile);
    const int height = std::min(source.height(), rows_ * tile);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        std::uint16_t *plain = plain_.data() + static_cast<std::size_t>((y >> kShift) * columns_);
        for (int x = 0; x < width; ++x)
            if (row[x] != colour)
                plain[x >> kShift] &= static_cast<std::uint16_t>(~(1u << (x & (tile - 1))));
    }
}

// Tiles are matched by their flat index, so both grids need the same number of columns. The mask
// taken over from the other grid is read against this object's plainColour_, so it is meaningful
// only if both use the same colour. With drawn set the tile counts as not plain and its pixels are
// copied from the source.
void DirtyTiles::MarkTiles(const DirtyTiles &other, bool drawn) {
    for (std::size_t i = 0; i < flags_.size() && i < other.flags_.size(); ++i) {
        if (!other.flags_[i])
            continue;
        flags_[i] = 1;
        plain_[i] = drawn ? 0 : other.plain_[i];
    }
}

// Both ends are inclusive and nothing is clipped here: the callers pass coordinates already inside
// the image, as a negative one would index before the flags.
void DirtyTiles::MarkRow(int y, int x0, int x1) {
    std::uint8_t *row = flags_.data() + static_cast<std::size_t>((y >> kShift) * columns_);
    std::fill(row + (x0 >> kShift), row + (x1 >> kShift) + 1, std::uint8_t{1});
}

void DirtyTiles::MarkColumn(int x, int y0, int y1) {
    for (int r = y0 >> kShift; r <= y1 >> kShift; ++r)
        flags_[static_cast<std::size_t>(r * columns_ + (x >> kShift))] = 1;
}

// Marks the whole box, including tiles a diagonal line never enters. Marking too many costs only
// some extra restoring, while a missed tile would keep old pixels on screen.
void DirtyTiles::MarkBox(int x0, int y0, int x1, int y1) {
    for (int r = y0 >> kShift; r <= y1 >> kShift; ++r) {
        std::uint8_t *row = flags_.data() + static_cast<std::size_t>(r * columns_);
        std::fill(row + (x0 >> kShift), row + (x1 >> kShift) + 1, std::uint8_t{1});
    }
}

// Joins neighbouring marked tiles of a tile row into one run as long as they are alike in being
// plain or not, then calls copy once per pixel row with x1 exclusive. With marks 1 1 0 1 and no
// plain tiles it hands out tiles 0 to 1 and then tile 3.
template <class CopyRow> void DirtyTiles::ForEachMarkedRun(int width, int height, CopyRow &&copy) {
    constexpr int tile = 1 << kShift;
    for (int r = 0; r < rows_; ++r) {
        const std::uint8_t *flags = flags_.data() + static_cast<std::size_t>(r * columns_);
        const int y0 = r * tile;
        const int y1 = std::min(y0 + tile, height);
        int c = 0;
        const std::size_t row = static_cast<std::size_t>(r * columns_);
        while (c < columns_) {
            if (!flags[c]) {
                ++c;
                continue;
            }
            const bool plain = Plain(row + static_cast<std::size_t>(c));
            int e = c;
            while (e < columns_ && flags[e] && Plain(row + static_cast<std::size_t>(e)) == plain)
                ++e;
            const int x0 = c * tile;
            const int x1 = std::min(e * tile, width);
            for (int y = y0; y < y1; ++y)
                copy(y, x0, x1, plain);
            c = e;
        }
    }
    // The marks are used up here, so whatever is drawn from now on is what the next restore has to
    // undo.
    Clear();
}

namespace {

// Pixels x0 .. x1 - 1 of row y from the source's bits into the target's (of the same stride), or
// set to *plain where the source is that colour throughout: writing it spares reading the source.
void RestoreRow(const uchar *from, uchar *to, qsizetype stride, int y, int x0, int x1, const QRgb *plain) {
    if (plain) {
        QRgb *row = reinterpret_cast<QRgb *>(to + y * stride);
        std::fill(row + x0, row + x1, *plain);
        return;
    }
    constexpr int tileBytes = (1 << DirtyTiles::kShift) * static_cast<int>(sizeof(QRgb));
    const qsizetype offset = y * stride + x0 * static_cast<qsizetype>(sizeof(QRgb));
    const uchar *src = from + offset;
    uchar *dst = to + offset;
    int bytes = (x1 - x0) * static_cast<int>(sizeof(QRgb));
    // Whole tiles in fixed-size pieces the compiler copies inline; a run is a few tiles.
    for (; bytes >= tileBytes; bytes -= tileBytes, src += tileBytes, dst += tileBytes)
        std::memcpy(dst, src, tileBytes);
    // Bytes are left over only for a run that ends at the right edge of an image whose width is no
    // multiple of the tile size.
    if (bytes > 0)
        std::memcpy(dst, src, static_cast<std::size_t>(bytes));
}

} // namespace

// One stride and one offset serve both images, so source and target must have the same size and
// pixel format.
void DirtyTiles::Restore(const QImage &source, QImage &target) {
    const qsizetype stride = target.bytesPerLine();
    const uchar *from = source.constBits();
    // QImage::bits() makes a deep copy first when the image data is shared, so the pointer is
    // taken once, before any pixel is written.
    uchar *to = target.bits();
    ForEachMarkedRun(target.width(), target.height(), [&](int y, int x0, int x1, bool plain) {
        RestoreRow(from, to, stride, y, x0, x1, plain ? &plainColour_ : nullptr);
    });
}

// For a backdrop of a single colour: there is no source to read, so the plain flag makes no
// difference.
void DirtyTiles::Restore(QRgb colour, QImage &target) {
    const qsizetype stride = target.bytesPerLine();
    uchar *to = target.bits();
    ForEachMarkedRun(target.width(), target.height(), [&](int y, int x0, int x1, bool) {
        QRgb *row = reinterpret_cast<QRgb *>(to + y * stride);
        std::fill(row + x0, row + x1, colour);
    });
}

void DirtyTiles::RestoreTile(const QImage &source, QImage &target, int r, int c) {
    constexpr int tile = 1 << kShift;
    const int x0 = c * tile;
    const int x1 = std::min(x0 + tile, target.width());
    const int y1 = std::min((r + 1) * tile, target.height());
    const QRgb *plain = Plain(static_cast<std::size_t>(r * columns_ + c)) ? &plainColour_ : nullptr;
    const qsizetype stride = target.bytesPerLine();
    const uchar *from = source.constBits();
    uchar *to = target.bits();
    for (int y = r * tile; y < y1; ++y)
        RestoreRow(from, to, stride, y, x0, x1, plain);
}

// Visits the tiles between the highest and the lowest run pixel of each group, using group c for
// tile column c, so groups and tiles must be equally wide. The test top <= bottom cannot be left
// to the shifted bounds: with 16-pixel tiles and a height of 100, a run at 102..105 is clipped to
// 102..99, and both ends still fall in tile row 6.
template <class Tile> void DirtyTiles::ForEachRunTile(const ColumnBars &bars, int height, Tile &&tile) const {
    for (int c = 0; c < std::min(columns_, bars.Groups()); ++c) {
        const ColumnBars::Group &g = bars.GroupOf(c);
        const int top = std::max(g.top, 0);
        const int bottom = std::min(g.bottom, height - 1);
        for (int r = top >> kShift; top <= bottom && r <= bottom >> kShift; ++r)
            tile(r, c);
    }
}

// The height passed is that of the whole grid, which keeps r within rows_ for runs that reach
// below the image.
void DirtyTiles::MarkRuns(const ColumnBars &bars) {
    ForEachRunTile(bars, rows_ << kShift,
                   [&](int r, int c) { flags_[static_cast<std::size_t>(r * columns_ + c)] = 1; });
}

// Turns column x from the run in laid_ into the run in bars, writing only the rows that differ.
// Both runs are clipped to the image first, and a run whose top lies below its bottom is empty.
void DirtyTiles::UpdateColumn(const Bits &bits, const ColumnBars &bars, int x) {
    const int last = bits.height - 1;
    const int oldTop = std::max(laid_.Top(x), 0);
    const int oldBottom = std::min(laid_.Bottom(x), last);
    const int newTop = std::max(bars.Top(x), 0);
    const int newBottom = std::min(bars.Bottom(x), last);
    const qsizetype stride = bits.stride;
    const qsizetype offset = x * static_cast<qsizetype>(sizeof(QRgb));
    uchar *to = bits.to + offset;
    const uchar *from = bits.from + offset;
    // Points at the mask of the topmost tile above x; adding r * columns_ gives the tile in row r.
    const std::uint16_t *plain = plain_.data() + (x >> kShift);
    const auto column = static_cast<std::uint16_t>(1u << (x & ((1 << kShift) - 1)));
    const QRgb colour = bars.Colour();
    // Marked tiles were restored whole with the new runs and hold what the rows are set to here
    // already, so the rows are set without looking at the marks. Rows a .. b into the runs:
    auto enter = [&](int a, int b) {
        for (int y = a; y <= b; ++y)
            *reinterpret_cast<QRgb *>(to + y * stride) = colour;
    };
    // and out of them, back to the source: its background colour, and then the pixels of the
    // tiles where this column is not plain (the others' source is not read).
    auto leave = [&](int a, int b) {
        for (int y = a; y <= b; ++y)
            *reinterpret_cast<QRgb *>(to + y * stride) = plainColour_;
        for (int r = a >> kShift; r <= b >> kShift; ++r) {
            if (plain[static_cast<std::size_t>(r * columns_)] & column)
                continue;
            const int end = std::min(b, (r << kShift) + (1 << kShift) - 1);
            for (int y = std::max(a, r << kShift); y <= end; ++y)
                *reinterpret_cast<QRgb *>(to + y * stride) =
                    *reinterpret_cast<const QRgb *>(from + y * stride);
        }
    };
    auto rows = [&](int a, int b, bool run) { run ? enter(a, b) : leave(a, b); };
    const bool hadRun = oldTop <= oldBottom;
    const bool hasRun = newTop <= newBottom;
    // With one run missing or the two apart, no row is shared, so the old run is taken out whole
    // and the new one put in whole.
    if (!hadRun || !hasRun || newBottom < oldTop || oldBottom < newTop) {
        if (hadRun)
            rows(oldTop, oldBottom, false);
        if (hasRun)
            rows(newTop, newBottom, true);
        return;
    }
    // Overlapping runs: only their ends move.
    if (newTop < oldTop)
        rows(newTop, oldTop - 1, true);
    else
        rows(oldTop, newTop - 1, false);
    // For an old run 40..60 and a new one 35..55, the top step sets rows 35..39 to the bar colour
    // and this one returns rows 56..60 to the source. An end that did not move gives an empty
    // range and writes nothing.
    if (newBottom > oldBottom)
        rows(oldBottom + 1, newBottom, true);
    else
        rows(newBottom + 1, oldBottom, false);
}

// Finish must have been called on bars, because the choice made per tile rests on the group
// summaries. The runs are also compared for every x of the target, so bars must have been begun
// with the target's width.
void DirtyTiles::Restore(const QImage &source, QImage &target, const ColumnBars &bars) {
    // The last runs count only while this tile grid and their colour are the same; otherwise
    // their tiles are restored as drawn ones.
    if (laid_.Taken() && (!bars.Taken() || laid_.Width() != bars.Width() || laid_.Width() != target.width() ||
                          laid_.Colour() != bars.Colour())) {
        // Marking has to come before Release, and both before the plain restore below, which looks
        // at the marks alone and would leave the old runs standing.
        MarkRuns(laid_);
        laid_.Release();
    }
    if (!bars.Taken()) {
        Restore(source, target);
        return;
    }
    if (!laid_.Taken())
        laid_.Begin(bars.Width(), bars.Colour()); // no runs: the unmarked tiles hold the source
    constexpr int tile = 1 << kShift;
    const int width = target.width();
    const int height = target.height();
    const qsizetype stride = target.bytesPerLine();
    uchar *to = target.bits();
    // The tiles drawn on: restored, with the runs' pixels set while they are in the cache.
    for (int r = 0; r < rows_; ++r) {
        const std::uint8_t *flags = flags_.data() + static_cast<std::size_t>(r * columns_);
        const int y0 = r * tile;
        const int y1 = std::min(y0 + tile, height);
        for (int c = 0; c < columns_; ++c) {
            if (!flags[c])
                continue;
            const ColumnBars::Group &g = bars.GroupOf(c);
            const int x0 = c * tile;
            const int x1 = std::min(x0 + tile, width);
            // No run of this group reaches the tile's rows, so the backdrop alone is enough.
            if (g.top > g.bottom || g.top >= y1 || g.bottom < y0) {
                RestoreTile(source, target, r, c);
            } else if (g.fullTop <= y0 && g.fullBottom >= y1 - 1) {
                // Every column's run crosses the whole tile: nothing of the source shows.
                for (int y = y0; y < y1; ++y) {
                    QRgb *row = reinterpret_cast<QRgb *>(to + y * stride);
                    std::fill(row + x0, row + x1, bars.Colour());
                }
            } else {
                // The runs cover the tile in part, so the backdrop goes down first and the run
                // pixels over it.
                RestoreTile(source, target, r, c);
                bars.SetPixels(target, x0, x1, y0, y1);
            }
        }
    }
    // The others hold the source and the last runs: only the rows where the runs moved change.
    const Bits bits{source.constBits(), to, stride, height};
    for (int x = 0; x < width; ++x)
        if (laid_.Top(x) != bars.Top(x) || laid_.Bottom(x) != bars.Bottom(x))
            UpdateColumn(bits, bars, x);
    // Remembers what now lies on the target for the next call. The marks are dropped because every
    // marked tile has been brought up to date.
    Clear();
    laid_ = bars;
}

// Meant for after the other drawing that follows Restore: a tile marked by then may have had its
// bars painted over, so their pixels are set again there. Unmarked tiles still show the bars
// untouched. The marks stay set, since the other pixels drawn in those tiles must still be undone
// by the next restore.
void DirtyTiles::CoverWithBars(const ColumnBars &bars, QImage &target) {
    if (!bars.Taken())
        return;
    constexpr int tile = 1 << kShift;
    const int width = target.width();
    const int height = target.height();
    ForEachRunTile(bars, height, [&](int r, int c) {
        if (flags_[static_cast<std::size_t>(r * columns_ + c)])
            bars.SetPixels(target, c * tile, std::min((c + 1) * tile, width), r * tile,
                           std::min((r + 1) * tile, height));
    });
}

// Keeps a raw pointer to the pixels, so the image must outlive the Raster and must not be replaced
// or resized meanwhile. Without tiles the drawing goes unrecorded.
Raster::Raster(QImage &image, DirtyTiles *tiles)
    : bits_(image.bits()), stride_(image.bytesPerLine()), width_(image.width()), height_(image.height()),
      tiles_(tiles) {}

void Raster::Fill(QRgb colour) {
    // Rows without padding form one block that a single fill covers. Otherwise each row is filled
    // separately, so that bytes between the rows are not overwritten.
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
    const int x1 = std::min(x + w, width_);
    const int y0 = std::max(y, 0);
    const int y1 = std::min(y + h, height_);
    // std::fill needs an ordered range, hence the test for the width. An empty height needs none,
    // as the loop below then does not run.
    if (x1 <= x0)
        return;
    for (int r = y0; r < y1; ++r) {
        std::fill(Row(r) + x0, Row(r) + x1, colour);
        if (tiles_)
            tiles_->MarkRow(r, x0, x1 - 1);
    }
}

// Both ends are inclusive, and a run with y1 above y0 draws nothing rather than being swapped. The
// unsigned comparison catches both sides at once: x = -1 becomes a huge value and fails like an x
// past the right edge.
void Raster::VerticalRun(int x, int y0, int y1, QRgb colour) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_))
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height_ - 1);
    if (y1 < y0)
        return;
    for (int y = y0; y <= y1; ++y)
        Row(y)[x] = colour;
    if (tiles_)
        tiles_->MarkColumn(x, y0, y1);
}

// Both ends are inclusive, unlike the right edge of FillRect, so callers with an exclusive end
// pass x1 - 1. A reversed range draws nothing, which Polygon relies on when no pixel centre lies
// between two crossings.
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

// Steps from the start to the end and leaves the end pixel unset, so joined lines do not set a
// shared point twice. From (0,0) to (4,2), err starts at 4 - 2 = 2 and the pixels set are (0,0),
// (1,1), (2,1) and (3,2). ColumnPieces must give the same pixels for the cases it takes over.
template <bool Dotted> void Raster::Bresenham(int x0, int y0, int x1, int y1, QRgb colour, const QRgb *gap) {
    const int dx = std::abs(x1 - x0);
    const int sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0);
    const int sy = y0 < y1 ? 1 : -1;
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
        // Counted in pixels rather than bytes, because p is a QRgb pointer; it is negative for a
        // line going up.
        const qsizetype rowStep = sy * (stride_ / static_cast<qsizetype>(sizeof(QRgb)));
        while (x0 != x1 || y0 != y1) {
            *p = colour;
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
    // Runs 0, 1, 2 and back to 0: one pixel in the line's colour, then two gap pixels, which are
    // either painted in *gap or left as they are. It counts pixels outside the image too, so
    // clipping does not shift the pattern.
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

// Splits a line into vertical runs with inclusive ends when it stays in one column or goes to a
// neighbouring one. It returns false, without having called run, for anything wider, and the
// caller must then draw the line another way. The end pixel is left out, so a line whose two ends
// coincide gives no run but still returns true.
template <class Run> bool Raster::ColumnPieces(int x0, int y0, int x1, int y1, Run &&run) {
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
    // Example: from row 10 to row 15, D is 5 and first is 2, so the first column gets rows 10..12
    // and the second 13..14, with row 15 left to the next line. For D = 1 the second column gets
    // nothing, hence the tests before the second run.
    const int first = (d - 1) / 2;
    if (y1 > y0) {
        run(x0, y0, y0 + first);
        if (y0 + first + 1 <= y1 - 1)
            run(x1, y0 + first + 1, y1 - 1);
    } else {
        run(x0, y0 - first, y0);
        if (y1 + 1 <= y0 - first - 1)
            run(x1, y1 + 1, y0 - first - 1);
    }
    return true;
}

// Tries the cheap forms first: column runs, then a row fill, and Bresenham only for the rest. Each
// leaves out (x1, y1), so the form chosen does not change the picture.
void Raster::Line(int x0, int y0, int x1, int y1, QRgb colour) {
    if (ColumnPieces(x0, y0, x1, y1, [&](int x, int ya, int yb) { VerticalRun(x, ya, yb, colour); }))
        return;
    // Going left, the end to leave out is the smaller x, so the run starts at x1 + 1.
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

// Paints the gaps too, so the line hides what lies beneath it; the overload without a background
// leaves the gap pixels alone.
void Raster::DottedLine(int x0, int y0, int x1, int y1, QRgb colour, QRgb background) {
    Bresenham<true>(x0, y0, x1, y1, colour, &background);
}

// Each line leaves its end to the next one's start, so the last point of the path is not set, and
// a single point draws nothing. The test i + 1 < size also holds for an empty span, where size - 1
// would wrap around.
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
    // Clipped before the scan, so a polygon reaching far outside costs no time for rows that
    // cannot be seen.
    top = std::max(top, 0);
    bottom = std::min(bottom, height_ - 1);
    // Interior: pixel centres between pairs of edge crossings (each edge owns its upper end only,
    // so a vertex is counted once).
    std::array<double, 16> xs{};
    // Fills each row between the first and second crossing, the third and fourth, and so on. For
    // the triangle (0,0), (8,0), (4,4) the level edge is skipped, row 2 is crossed at x = 6 and x
    // = 2, and after sorting pixels 2..6 are set. Row 4 has no crossing; its vertex comes from the
    // outline.
    for (int y = top; y <= bottom; ++y) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < points.size() && n < xs.size(); ++i) {
            const QPoint a = points[i];
            const QPoint b = points[(i + 1) % points.size()];
            if (a.y() == b.y())
                continue;
            const int ylo = std::min(a.y(), b.y());
            const int yhi = std::max(a.y(), b.y());
            if (y < ylo || y >= yhi)
                continue;
            xs[n++] = a.x() + static_cast<double>(y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
        }
        std::sort(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(n));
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

// x1 and y1 are exclusive, so the right and bottom lines lie at x1 - 1 and y1 - 1. The corners are
// set twice in the same colour.
void Raster::FrameRect(int x0, int y0, int x1, int y1, QRgb colour) {
    const int r = x1 - 1;
    const int b = y1 - 1;
    HorizontalRun(y0, x0, r, colour);
    HorizontalRun(b, x0, r, colour);
    VerticalRun(x0, y0, b, colour);
    VerticalRun(r, y0, b, colour);
}

void Raster::Glyph(const GlyphMask &glyph, int x, int y, QRgb colour) {
    for (const QPoint &p : glyph.pixels)
        Plot(x + p.x(), y + p.y(), colour);
}

void ColumnRuns::Line(int x0, int y0, int x1, int y1) {
    if (Raster::ColumnPieces(x0, y0, x1, y1, [&](int x, int ya, int yb) { Add(x, ya, yb); }))
        return;
    // Drawn at once, ahead of a run still pending. The order does not matter because both have the
    // same colour.
    raster_.Line(x0, y0, x1, y1, colour_);
}

// Extends the pending run if the piece is in the same column and overlaps or directly adjoins it:
// 10..12 and 13..15 become 10..15, while a piece starting at 14 would leave a gap and so flushes
// 10..12 first. The newest run stays undrawn until the next such piece or a call of Flush.
void ColumnRuns::Add(int x, int y0, int y1) {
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

void ColumnRuns::Flush() {
    if (pending_)
        raster_.VerticalRun(x_, top_, bottom_, colour_);
    pending_ = false;
}

// Top 0 with bottom -1 stands for a column without a run. The bars count as taken from here on,
// even if no line is added.
void ColumnBars::Begin(int width, QRgb colour) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    top_.assign(w, 0);
    bottom_.assign(w, -1);
    groups_.assign((w + (1u << kGroupShift) - 1) >> kGroupShift, Group{});
    lines_.clear();
    lines_.reserve(2 * w + 16);
    width_ = width;
    colour_ = colour;
    taken_ = true;
}

// The runs themselves stay in top_ and bottom_ until the next Begin, so Taken must be asked before
// they are relied on.
void ColumnBars::Release() {
    lines_.clear();
    taken_ = false;
}

// Lines spanning more than two columns cannot be runs; they are kept for DrawLines.
void ColumnBars::Line(int x0, int y0, int x1, int y1) {
    if (!Raster::ColumnPieces(x0, y0, x1, y1, [&](int x, int ya, int yb) { Add(x, ya, yb); }))
        lines_.push_back({x0, y0, x1, y1});
}

// A column holds a single run. With 10..20 present, a piece 21..25 extends it, but 30..35 is kept
// apart as a segment from row 30 to row 36, because Raster::Line leaves out its end.
void ColumnBars::Add(int x, int y0, int y1) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_))
        return; // outside the image: Raster::Line sets nothing there either
    const auto i = static_cast<std::size_t>(x);
    if (top_[i] > bottom_[i]) {
        top_[i] = y0;
        bottom_[i] = y1;
    } else if (!JoinRun(i, y0, y1)) {
        lines_.push_back({x, y0, x, y1 + 1}); // the rows y0 .. y1 of a line that ends below them
    }
}

// Pieces that merely adjoin the run are accepted as well, since no row is left between them. A
// column without a run is refused, and nothing is changed on refusal.
bool ColumnBars::JoinRun(std::size_t i, int y0, int y1) {
    if (top_[i] > bottom_[i] || y0 > bottom_[i] + 1 || y1 < top_[i] - 1)
        return false;
    top_[i] = std::min(top_[i], y0);
    bottom_[i] = std::max(bottom_[i], y1);
    return true;
}

// Call it after the last Line: it settles the pieces kept apart and then fills the group summaries
// that the restore goes by.
void ColumnBars::Finish() {
    // A piece kept apart because it did not touch its column's run when it came may touch the run
    // the column ended with: it joins the run (the pixels are the same), so that it is laid down
    // with the runs rather than drawn over them, which would leave its tiles to be restored.
    for (bool merged = true; merged;) {
        // A joined piece can bring the run up to one refused earlier in the same pass. With a run
        // 10..29 and the pieces 36..45 and 30..35 in that order, the first pass joins only the
        // second piece and the next pass the other, so passes repeat until one joins nothing.
        merged = false;
        std::erase_if(lines_, [&](const Segment &l) {
            // A line across columns is not a piece.
            const bool joined = l.x0 == l.x1 && JoinRun(static_cast<std::size_t>(l.x0), l.y0, l.y1 - 1);
            merged = merged || joined;
            return joined;
        });
    }
    constexpr int group = 1 << kGroupShift;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        // top..bottom spans all runs of the group, and fullTop..fullBottom is the part that every
        // column covers. Runs 5..30 and 10..40 give 5..40 and 10..30. The starting values are the
        // extremes, so the first run replaces them.
        Group s;
        s.top = std::numeric_limits<int>::max();
        s.bottom = std::numeric_limits<int>::min();
        s.fullTop = std::numeric_limits<int>::min();
        s.fullBottom = std::numeric_limits<int>::max();
        bool all = true;
        const int x0 = static_cast<int>(g) * group;
        for (int x = x0; x < std::min(x0 + group, width_); ++x) {
            if (!HasRun(x)) {
                all = false;
                continue;
            }
            s.top = std::min(s.top, Top(x));
            s.bottom = std::max(s.bottom, Bottom(x));
            s.fullTop = std::max(s.fullTop, Top(x));
            s.fullBottom = std::min(s.fullBottom, Bottom(x));
        }
        if (s.top > s.bottom) {
            s.top = 0;
            s.bottom = -1;
        }
        // One column without a run, or runs with no row in common, means that no row is fully
        // covered. The empty range 0..-1 then fails the whole-tile test in Restore for every tile.
        if (!all || s.fullTop > s.fullBottom) {
            s.fullTop = 0;
            s.fullBottom = -1;
        }
        groups_[g] = s;
    }
}

// Goes through Raster, so the tiles of these lines are marked and restored next time, unlike the
// runs, which laid_ keeps track of.
void ColumnBars::DrawLines(Raster &raster) const {
    for (const Segment &l : lines_)
        raster.Line(l.x0, l.y0, l.x1, l.y1, colour_);
}

// Sets the part of the runs inside the box, with x1 and y1 exclusive and the runs' own ends
// inclusive. Rows are limited only by the box, so the caller must keep it within the image. No
// tiles are marked here.
void ColumnBars::SetPixels(QImage &target, int x0, int x1, int y0, int y1) const {
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
        const auto i = static_cast<std::size_t>(x);
        const int a = std::max(top_[i], y0);
        const int b = std::min(bottom_[i], y1 - 1);
        if (a > b)
            continue;
        QRgb *p = reinterpret_cast<QRgb *>(bits + a * stride) + x;
        for (int y = a; y <= b; ++y, p = reinterpret_cast<QRgb *>(reinterpret_cast<uchar *>(p) + stride))
            *p = colour_;
    }
}

} // namespace lumetrace::display
