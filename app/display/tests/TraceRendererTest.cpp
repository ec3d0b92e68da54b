#include "display/TraceRenderer.h"

#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace lumetrace::display {
namespace {

using test::CountColour;
using test::Is;
using test::MakeRecord;

ScreenGeometry GeometryFor(int w, int h, int recordLength) {
    return ComputeGeometry(LayOutWavePanel({w + kBevelAllowance, h + kBevelAllowance}), recordLength, 0);
}

const DisplayPalette kPalette;
const QRgb kCh1 = kPalette.Rgb(SlotCh1);
const QRgb kCh2 = kPalette.Rgb(SlotCh2);
const QRgb kTrigPos = kPalette.Rgb(SlotTrigPosition);
const QRgb kGrid = kPalette.Rgb(SlotGrid);
const QRgb kBackground = kPalette.Rgb(SlotBackground);

// ---- The drawing rule, written out literally -------------------------------------------------

// DrawChannelTrace as the rule states it, sample by sample with MoveTo/LineTo, on a copy of the
// graticule; the renderer's faster walk must leave exactly the same pixels.
class LiteralRenderer {
public:
    LiteralRenderer(const DisplayState &s, const ScreenGeometry &g, HorzViewState view)
        : s_(s), g_(g), v_(view) {}

    QImage Draw(const QImage &graticule) {
        QImage img = graticule.copy();
        Raster wave(img);
        v_.traceShiftDone = false;
        for (const int trace : SelectLayers(s_))
            if (trace == TraceCh1 || trace == TraceCh2)
                Channel(wave, trace);
        if (!s_.showCh1 && !s_.showCh2 && !s_.showMath && !s_.showFft)
            Channel(wave, TraceExt);
        wave.FrameRect(0, 0, g_.waveAreaWidth + 1, g_.waveAreaHeight + 1, ToRgb(kPalette.buttonShadow));
        return img;
    }
    const HorzViewState &View() const { return v_; }

private:
    static int Round(long double v) { return static_cast<int>(std::nearbyint(v)); }

    void Channel(Raster &wave, int trace) {
        const int W = g_.waveAreaWidth;
        const long long N = s_.screenPoints, L = s_.recordLength, T = s_.trigPosition, S = s_.viewStart;
        const long double Z = s_.horzZoom;
        const QRgb colour = trace == TraceCh2 ? kCh2 : kCh1;
        const int offset = trace == TraceCh2 ? 16 : 0;
        const bool ext = trace == TraceExt;
        const bool envelope = s_.waveFormMode == kWaveFormEnvelope;
        const CodeMapping mapping = MappingFor(trace == TraceCh2 ? 1 : 0, s_, g_);
        auto codeToY = [&](int code) { return CodeToY(code, mapping); };

        long double s = static_cast<long double>(W) / N;
        const long long viewCount = N < L ? N : N - 1;
        const long long E = S + viewCount;
        long long first = S, last = E;
        int x0 = 1;
        long double f = s_.rollPixelCarry;
        v_.drawnFirstX = 1;
        v_.drawnLastX = W;
        if (N < L) {
            if (!v_.traceShiftDone) {
                if (v_.trigFrac != -1 && W * v_.trigFrac != (T - S) * s && S > 0 && E < L - 1 &&
                    !s_.keepShift)
                    v_.traceShiftX = Round(W * v_.trigFrac) - Round((T - S) * s);
                else if (W * v_.trigFrac == (T - S) * s || S == 0 || E == L - 1)
                    v_.traceShiftX = 0;
                else if (!s_.running && v_.trigFrac == -1 && s_.heldTimebaseChange)
                    v_.traceShiftX =
                        Round(static_cast<long double>(s_.prevScreenPoints) / N * v_.traceShiftX);
                v_.traceShiftDone = true;
            }
            if (v_.traceShiftX > 0) {
                first = S - 1;
                x0 = -v_.traceShiftX;
            }
            if (v_.traceShiftX < 0) {
                last = E + 1;
                x0 = v_.traceShiftX;
            }
        } else {
            v_.traceShiftX = Round(T * s) - Round(T * s * Z);
            s = s * Z;
            if (v_.traceShiftX > 0)
                x0 = v_.traceShiftX;
        }
        v_.trigFrac = -1;
        v_.trigX = Round((T - S) * s) + v_.traceShiftX;
        if (x0 > 0)
            v_.drawnFirstX = x0;

        bool started = false;
        long long x = x0;
        int penX = 0, penY = 0, highest = 0, lowest = 0;
        for (long long i = first; i <= last; ++i) {
            if (i == T) {
                v_.trigX = Round((i - S) * s) + v_.traceShiftX;
                v_.trigFrac = static_cast<long double>(v_.trigX) / W;
                if (!s_.SpectrumOnTop() && !s_.RollRunning())
                    DrawTrigPosMarker(wave, v_.trigX, kTrigPos, s_.trigPositionMoving, g_.waveAreaHeight);
            }
            const std::uint32_t w = s_.record[static_cast<std::size_t>(i)];
            if (w == test::kEmptyWord) {
                f = f + s;
                continue;
            }
            const int code = static_cast<int>((w >> offset) & 0x3FF);
            if (!started) {
                x = x0 + static_cast<long long>(std::trunc(f));
                penX = static_cast<int>(x);
                penY = codeToY(code);
                highest = lowest = code;
                if (x != 1)
                    f = 0;
                started = true;
                continue;
            }
            const long double t = s + f;
            const long long n = static_cast<long long>(std::trunc(t));
            f = t - static_cast<long double>(n);
            if (n != 0) {
                const int y = codeToY(code);
                if (envelope) {
                    wave.Line(static_cast<int>(x), codeToY(highest), static_cast<int>(x), codeToY(lowest),
                              colour);
                    penX = static_cast<int>(x);
                    penY = codeToY(lowest);
                    highest = lowest = code;
                }
                x += n;
                if (!ext && !s_.xy)
                    wave.Line(penX, penY, static_cast<int>(x), y, colour);
                penX = static_cast<int>(x);
                penY = y;
            } else if (envelope && !s_.equivalentTimeRecord && !ext && !s_.xy) {
                highest = std::max(highest, code);
                lowest = std::min(lowest, code);
            }
        }
        const long double xEnd = x + std::ceil(f);
        if (Z != 1 && xEnd < W)
            v_.drawnLastX = static_cast<int>(xEnd);
    }

    const DisplayState &s_;
    const ScreenGeometry &g_;
    HorzViewState v_;
};

std::string FirstDifference(const QImage &a, const QImage &b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "same";
}

enum class Gaps { None, RollFilling, Scattered, All };
enum class Signal { SineSquare, Noise, NearTop };

struct Scenario {
    const char *name;
    int areaW = 450, areaH = 360;
    int length = 10000;
    int points = 10000;
    int viewStart = 0;
    int trigPosition = 5000;
    long double zoom = 1;
    long double carry = 0;
    long double trigFrac = 0;
    int traceShiftX = 0;
    int mode = kWaveFormSample;
    bool equRecord = false;
    bool running = false;
    bool newRecord = true;
    bool roll = false;
    bool keepShift = false;
    bool heldTimebaseChange = false;
    int prevPoints = 0;
    Gaps gaps = Gaps::None;
    Signal signal = Signal::SineSquare;
    std::array<std::uint8_t, 5> layers{1, 2, 0, 3, 3};
    bool ch1 = true, ch2 = true;
    int pos1 = 250, vdiv1 = 50;
    bool trigMoving = false;
};

std::vector<std::uint32_t> RecordFor(const Scenario &sc) {
    std::mt19937 rng(11);
    std::vector<std::uint32_t> rec;
    if (sc.signal == Signal::Noise)
        rec = MakeRecord(
            sc.length, [&](int) { return static_cast<int>(rng() % 1024); },
            [&](int i) { return test::SineCode(i, 3000) + static_cast<int>(rng() % 41) - 20; });
    else if (sc.signal == Signal::NearTop) // through the trigger marker at the top edge
        rec = MakeRecord(
            sc.length, [&](int i) { return 912 + i % 7; }, [&](int i) { return 905 + i % 13; });
    else
        rec = MakeRecord(
            sc.length, [&](int i) { return test::SineCode(i, sc.length / 7 + 3); },
            [&](int i) { return test::SquareCode(i, sc.length / 5 + 2); });
    for (int i = 0; i < sc.length; ++i) {
        const bool empty = sc.gaps == Gaps::All || (sc.gaps == Gaps::RollFilling && i < sc.length * 3 / 5) ||
                           (sc.gaps == Gaps::Scattered && (i % 89 == 3 || (i / 500) % 9 == 4));
        if (empty)
            rec[static_cast<std::size_t>(i)] = test::kEmptyWord;
    }
    return rec;
}

DisplayState StateFor(const Scenario &sc, const std::vector<std::uint32_t> &rec) {
    DisplayState s;
    s.record = rec;
    s.recordLength = sc.length;
    s.hasRecord = true;
    s.screenPoints = sc.points;
    s.viewStart = sc.viewStart;
    s.trigPosition = sc.trigPosition;
    s.horzZoom = sc.zoom;
    s.rollPixelCarry = sc.carry;
    s.waveFormMode = sc.mode;
    s.equivalentTimeRecord = sc.equRecord;
    s.running = sc.running;
    s.newRecord = sc.newRecord;
    s.rollActive = sc.roll;
    s.keepShift = sc.keepShift;
    s.heldTimebaseChange = sc.heldTimebaseChange;
    s.prevScreenPoints = sc.prevPoints;
    s.traceLayer = sc.layers;
    s.showCh1 = sc.ch1;
    s.showCh2 = sc.ch2;
    s.position[TraceCh1] = sc.pos1;
    s.voltPerDivMv[TraceCh1] = sc.vdiv1;
    s.trigPositionMoving = sc.trigMoving;
    return s;
}

// The renderer's picture of the waveform area, and the horizontal view state it leaves for the
// readouts and the next repaint, equal those of the rule done sample by sample: for both walks
// and every way the trace shift is settled, zoom, roll carry and gaps, envelope, held records
// and the layer order.
TEST(TraceRenderer, TracesEqualTheSampleBySampleRule) {
    const Scenario scenarios[] = {
        {.name = "whole 10k record on screen"},
        {.name = "envelope, whole record", .mode = kWaveFormEnvelope},
        {.name = "1M record, 100k on screen",
         .length = 1000000,
         .points = 100000,
         .viewStart = 450000,
         .trigPosition = 500000,
         .trigFrac = 0.5L},
        {.name = "1M envelope of noise",
         .length = 1000000,
         .points = 1000000,
         .trigPosition = 500000,
         .mode = kWaveFormEnvelope,
         .signal = Signal::Noise},
        {.name = "shift from the last trigger fraction, left",
         .points = 5000,
         .viewStart = 2000,
         .trigFrac = 0.3L},
        {.name = "shift from the last trigger fraction, right",
         .points = 5000,
         .viewStart = 2000,
         .trigFrac = 0.9L,
         .mode = kWaveFormEnvelope},
        {.name = "shift re-scaled on a held time/div change",
         .points = 5000,
         .viewStart = 2000,
         .trigFrac = -1,
         .traceShiftX = 50,
         .heldTimebaseChange = true,
         .prevPoints = 2000},
        {.name = "shift kept",
         .points = 5000,
         .viewStart = 2000,
         .trigFrac = 0.3L,
         .traceShiftX = 7,
         .running = true,
         .keepShift = true},
        {.name = "view at the start", .points = 5000, .viewStart = 0, .trigFrac = 0.3L},
        {.name = "view at the end",
         .points = 5000,
         .viewStart = 4999,
         .trigPosition = 8000,
         .trigFrac = 0.3L,
         .traceShiftX = 30},
        {.name = "horizontal zoom about the trigger", .zoom = 0.4L, .mode = kWaveFormEnvelope},
        {.name = "fewer points than pixels",
         .points = 100,
         .viewStart = 4950,
         .trigFrac = 0.5L,
         .mode = kWaveFormEnvelope},
        {.name = "traces through the trigger marker",
         .points = 100,
         .viewStart = 4950,
         .trigFrac = 0.5L,
         .signal = Signal::NearTop},
        {.name = "roll filling with a carry",
         .length = 100000,
         .points = 100000,
         .trigPosition = 50000,
         .carry = 0.37L,
         .running = true,
         .roll = true,
         .gaps = Gaps::RollFilling},
        {.name = "gaps, envelope",
         .points = 5000,
         .viewStart = 2500,
         .trigFrac = 0.5L,
         .mode = kWaveFormEnvelope,
         .gaps = Gaps::Scattered},
        {.name = "equivalent-time record: no envelope within a column",
         .mode = kWaveFormEnvelope,
         .equRecord = true},
        {.name = "held record moved and scaled", .pos1 = 290, .vdiv1 = 20},
        {.name = "fresh record while running: no correction", .running = true, .pos1 = 290, .vdiv1 = 20},
        {.name = "CH2 on top", .layers = {2, 1, 0, 3, 3}},
        {.name = "all traces off: trigger marker only", .ch1 = false, .ch2 = false, .trigMoving = true},
        {.name = "large area",
         .areaW = 1250,
         .areaH = 1000,
         .length = 1000000,
         .points = 100000,
         .viewStart = 450000,
         .trigPosition = 500000,
         .trigFrac = 0.5L,
         .mode = kWaveFormEnvelope,
         .signal = Signal::Noise},
    };
    TraceRenderer renderer;
    for (const Scenario &sc : scenarios) {
        const ScreenGeometry g = GeometryFor(sc.areaW, sc.areaH, sc.length);
        renderer.Layout(g);
        const std::vector<std::uint32_t> rec = RecordFor(sc);
        const DisplayState s = StateFor(sc, rec);
        renderer.ViewState().trigFrac = sc.trigFrac;
        renderer.ViewState().traceShiftX = sc.traceShiftX;
        // Two frames: the second settles its shift from what the first drew.
        for (int frame = 0; frame < 2; ++frame) {
            LiteralRenderer literal(s, g, renderer.ViewState());
            ASSERT_TRUE(renderer.RepaintDisplay(s));
            const QImage expected = literal.Draw(renderer.GraticuleBitmap());
            ASSERT_TRUE(renderer.WaveBitmap() == expected)
                << sc.name << " frame " << frame << ": " << FirstDifference(renderer.WaveBitmap(), expected);
            const HorzViewState &v = renderer.ViewState();
            const HorzViewState &e = literal.View();
            EXPECT_EQ(v.traceShiftX, e.traceShiftX) << sc.name;
            EXPECT_EQ(v.trigX, e.trigX) << sc.name;
            EXPECT_EQ(v.trigFrac, e.trigFrac) << sc.name;
            EXPECT_EQ(v.drawnFirstX, e.drawnFirstX) << sc.name;
            EXPECT_EQ(v.drawnLastX, e.drawnLastX) << sc.name;
        }
    }
}

// ---- Pixel rules -----------------------------------------------------------------------------

// The line rule stepped pixel by pixel: every pixel from a to b but b.
void SteppedLine(Raster &r, int x0, int y0, int x1, int y1, QRgb colour) {
    const int ax = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int ay = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = ax + ay;
    while (x0 != x1 || y0 != y1) {
        r.Plot(x0, y0, colour);
        const int e2 = 2 * err;
        if (e2 >= ay) {
            err += ay;
            x0 += sx;
        }
        if (e2 <= ax) {
            err += ax;
            y0 += sy;
        }
    }
}

// Joins between neighbouring columns are drawn as two vertical runs, and lines inside the image
// without a test per pixel; both must set the pixels of the stepped line, also where the line
// leaves the image.
TEST(Raster, FastLinesSetThePixelsOfTheSteppedLine) {
    QImage fast(40, 120, QImage::Format_RGB32);
    QImage stepped(40, 120, QImage::Format_RGB32);
    for (const int y0 : {60, 3, 116})
        for (const int dx : {1, -1, 2, -7, 30})
            for (int dy = -70; dy <= 70; ++dy) {
                fast.fill(0);
                stepped.fill(0);
                Raster(fast).Line(8, y0, 8 + dx, y0 + dy, 0xFFFFFF);
                Raster r(stepped);
                SteppedLine(r, 8, y0, 8 + dx, y0 + dy, 0xFFFFFF);
                ASSERT_TRUE(fast == stepped) << "from y " << y0 << " by " << dx << ", " << dy << ": "
                                             << FirstDifference(fast, stepped);
            }
}

// Lines gathered column by column set the pixels and mark the tiles that the same lines drawn
// one by one do, and kept as bars and laid down with the background they set the same pixels:
// traces of bars joined column to column (the spectrum's shape), with columns repeated or skipped
// and rows beyond the image, and lines at random that join, repeat or leave their column.
TEST(Raster, ColumnRunsDrawWhatTheirLinesDraw) {
    struct Case {
        const char *what;
        int minStep, maxStep; // pixels from one column to the next
        int lowRow, highRow;  // the bars' rows
        bool bars;            // bars and joins, or lines at random
    };
    const Case cases[] = {
        {"bars in neighbouring columns", 1, 1, 2, 110, true},
        {"bars beyond the top and bottom", 1, 1, -60, 180, true},
        {"columns repeated or skipped", 0, 2, 0, 119, true},
        {"columns far apart", 3, 9, -10, 130, true},
        {"lines at random", -1, 1, -20, 140, false},
    };
    std::uint32_t noise = 77;
    auto next = [&noise](int lo, int hi) {
        noise = noise * 1103515245u + 12345u;
        return lo + static_cast<int>((noise >> 16) % static_cast<std::uint32_t>(hi - lo + 1));
    };
    QImage background(70, 120, QImage::Format_RGB32);
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x)
            background.setPixel(x, y, (x % 9 == 0 || y % 13 == 0) ? 0x808080 : 0xFFFFFF);
    for (const Case &c : cases) {
        for (int trial = 0; trial < 40; ++trial) {
            SCOPED_TRACE(testing::Message() << c.what << ", trial " << trial);
            QImage one = background.copy();
            QImage gathered = background.copy();
            DirtyTiles oneTiles;
            DirtyTiles gatheredTiles;
            for (DirtyTiles *t : {&oneTiles, &gatheredTiles}) {
                t->Resize(background.width(), background.height());
                t->Clear();
                t->NotePlainTiles(background, 0xFFFFFF);
            }
            Raster r(one, &oneTiles);
            Raster g(gathered, &gatheredTiles);
            ColumnBars bars;
            bars.Begin(background.width(), 0xFF0000);
            {
                ColumnRuns runs(g, 0xFF0000);
                auto line = [&](int x0, int y0, int x1, int y1) {
                    r.Line(x0, y0, x1, y1, 0xFF0000);
                    runs.Line(x0, y0, x1, y1);
                    bars.Line(x0, y0, x1, y1);
                };
                int x = next(-2, 3);
                int penX = 0;
                int penY = 0;
                for (int k = 0; k < 60; ++k) {
                    const int a = next(c.lowRow, c.highRow);
                    const int b = next(c.lowRow, c.highRow);
                    if (c.bars) {
                        const int top = std::min(a, b);
                        const int bottom = std::max(a, b);
                        if (k > 0)
                            line(penX, penY, x, next(top, bottom));
                        line(x, top, x, bottom);
                        penX = x;
                        penY = bottom;
                        x += next(c.minStep, c.maxStep);
                    } else {
                        const int dx = next(c.minStep, c.maxStep);
                        line(x, a, x + dx, b);
                        x = std::clamp(x + next(-1, 1), -2, background.width() + 1);
                    }
                }
            } // the gathered runs are drawn when runs goes
            ASSERT_TRUE(one == gathered) << FirstDifference(one, gathered);
            QImage laid(background.size(), QImage::Format_RGB32);
            laid.fill(0x123456);
            DirtyTiles laidTiles; // all marked
            laidTiles.Resize(background.width(), background.height());
            laidTiles.NotePlainTiles(background, 0xFFFFFF);
            bars.Finish();
            laidTiles.Restore(background, laid, bars);
            Raster l(laid, &laidTiles);
            bars.DrawLines(l);
            ASSERT_TRUE(one == laid) << FirstDifference(one, laid);
            // The marks cover every pixel drawn: restoring brings the background back.
            oneTiles.Restore(background, one);
            gatheredTiles.Restore(background, gathered);
            ASSERT_TRUE(gathered == background) << FirstDifference(gathered, background);
            ASSERT_TRUE(one == background) << FirstDifference(one, background);
        }
    }
}

TEST(TraceRenderer, CodesMapToRowsWithTruncationAtTheGraticuleEdges) {
    CodeMapping m; // H = 360, no correction
    struct Case {
        int code, y;
    };
    const Case cases[] = {{512, 180}, {101, 360}, {102, 360}, {103, 359}, {922, 0},
                          {923, 0},   {100, 361}, {924, -1},  {0, 405},   {1023, -44}};
    for (const Case &c : cases)
        EXPECT_EQ(CodeToY(c.code, m), c.y) << c.code;
}

// One fixture with a flat CH1 and CH2 on the default area; the tests change what they need.
class FlatTraces : public ::testing::Test {
protected:
    void SetUp() override {
        renderer.Layout(DefaultGeometry(10000));
        renderer.ViewState().trigFrac = 0.5L;
        SetCodes(512, 512);
        state.screenPoints = 10000;
        state.hasRecord = true;
    }
    void SetCodes(int ch1, int ch2) {
        record = MakeRecord(
            10000, [=](int) { return ch1; }, [=](int) { return ch2; });
        state.record = record;
    }
    // Rows of column x that carry the colour.
    std::vector<int> RowsOf(int x, QRgb colour) const {
        std::vector<int> rows;
        for (int y = 1; y < 360; ++y)
            if (Is(renderer.WaveBitmap(), x, y, colour))
                rows.push_back(y);
        return rows;
    }
    TraceRenderer renderer;
    DisplayState state;
    std::vector<std::uint32_t> record;
};

TEST_F(FlatTraces, Code512LiesOnTheCentreLine) {
    state.showCh2 = false;
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    for (const int x : {1, 100, 224, 300, 448})
        EXPECT_EQ(RowsOf(x, kCh1), std::vector<int>{180}) << x;
}

TEST_F(FlatTraces, LayerOrderDecidesWhichTraceLiesOnTop) {
    struct Case {
        std::array<std::uint8_t, 5> layers;
        QRgb top;
        bool otherDrawn;
    };
    const Case cases[] = {
        {{1, 2, 0, 3, 3}, kCh1, true},
        {{2, 1, 0, 3, 3}, kCh2, true},
        {{1, 1, 0, 3, 3}, kCh1, false}, // equal ranks: CH1 wins and CH2 is not drawn
        {{3, 3, 0, 1, 1}, kCh1, false},
    };
    for (const Case &c : cases) {
        state.traceLayer = c.layers;
        SetCodes(512, 512);
        ASSERT_TRUE(renderer.RepaintDisplay(state));
        EXPECT_TRUE(Is(renderer.WaveBitmap(), 200, 180, c.top));
        // Moved apart, both are visible exactly when both were drawn.
        SetCodes(512, 614);
        ASSERT_TRUE(renderer.RepaintDisplay(state));
        EXPECT_EQ(CountColour(renderer.WaveBitmap(), kCh1) > 0 &&
                      CountColour(renderer.WaveBitmap(), kCh2) > 0,
                  c.otherDrawn);
    }
}

TEST(TraceRenderer, LayerSelectionBreaksTiesAndHidesMathUnderTheSpectrum) {
    struct Case {
        std::array<std::uint8_t, 5> layers;
        bool ch1, ch2, math, fft;
        std::array<int, 3> chosen; // ranks 3, 2, 1
    };
    const int none = TraceExt;
    const Case cases[] = {
        {{1, 2, 0, 3, 3}, true, true, true, false, {TraceMath, TraceCh2, TraceCh1}},
        {{1, 2, 0, 3, 3}, true, true, true, true, {TraceFft, TraceCh2, TraceCh1}},
        {{2, 2, 0, 1, 1}, true, true, true, false, {none, TraceCh1, TraceMath}},
        {{2, 3, 0, 1, 1}, false, true, false, true, {TraceCh2, none, TraceFft}},
        {{1, 2, 0, 3, 3}, false, false, false, false, {none, none, none}},
    };
    for (const Case &c : cases) {
        DisplayState s;
        s.traceLayer = c.layers;
        s.showCh1 = c.ch1;
        s.showCh2 = c.ch2;
        s.showMath = c.math;
        s.showFft = c.fft;
        EXPECT_EQ(SelectLayers(s), c.chosen);
    }
}

TEST_F(FlatTraces, AHeldRecordFollowsPositionAndVoltsPerDivision) {
    state.showCh2 = false;
    state.running = false; // held
    state.posAcq = {250, 250};
    state.vdivAcq = {50, 50};
    state.position[TraceCh1] = 300; // one division down
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    EXPECT_EQ(RowsOf(200, kCh1), std::vector<int>{225});
    EXPECT_EQ(renderer.Markers().groundY[TraceCh1], 225);

    // One division above the position line; halving volts/div doubles the excursion.
    state.position[TraceCh1] = 250;
    SetCodes(614, 512);
    state.voltPerDivMv[TraceCh1] = 25;
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    const std::vector<int> rows = RowsOf(200, kCh1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], 180 - 2 * (180 - CodeToY(614, CodeMapping{})));

    // A fresh record while running is drawn as taken.
    state.running = true;
    state.newRecord = true;
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    EXPECT_EQ(RowsOf(200, kCh1), std::vector<int>{CodeToY(614, CodeMapping{})});
}

TEST_F(FlatTraces, EnvelopeDrawsEachColumnFromItsLowestToItsHighestCode) {
    // 5000 points on 450 pixels: about eleven samples per column, alternating between two codes.
    state.screenPoints = 5000;
    state.viewStart = 2500;
    state.showCh2 = false;
    record = MakeRecord(
        10000, [](int i) { return i % 2 ? 600 : 420; }, [](int) { return 512; });
    state.record = record;
    const int top = CodeToY(600, CodeMapping{});
    const int bottom = CodeToY(420, CodeMapping{});
    auto fullColumns = [&] {
        int n = 0;
        for (int x = 2; x < 448; ++x) {
            const std::vector<int> rows = RowsOf(x, kCh1);
            n += static_cast<int>(rows.size()) == bottom - top + 1;
        }
        return n;
    };
    state.waveFormMode = kWaveFormSample;
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    EXPECT_LT(fullColumns(), 10);
    state.waveFormMode = kWaveFormEnvelope;
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    EXPECT_EQ(fullColumns(), 446);
}

TEST_F(FlatTraces, AnEmptyRecordDrawsOnlyTheMarkersAndStrips) {
    record.assign(test::kRecordBufferWords, test::kEmptyWord);
    state.record = record;
    state.hasRecord = false;
    state.position[TraceCh2] = 350; // the two position markers apart
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    const QImage &wave = renderer.WaveBitmap();
    EXPECT_EQ(CountColour(wave, kCh1), 0);
    EXPECT_EQ(CountColour(wave, kCh2), 0);
    // The trigger-position marker where the walk passed the trigger sample: x = 225.
    EXPECT_EQ(renderer.ViewState().trigX, 225);
    for (int y = 1; y <= 5; ++y)
        EXPECT_TRUE(Is(wave, 225, y, kTrigPos)) << y;
    EXPECT_TRUE(Is(wave, 221, 1, kTrigPos));
    EXPECT_FALSE(Is(wave, 225, 6, kTrigPos));
    // Both position markers in the left strip, the level marker in the right one.
    EXPECT_GT(CountColour(renderer.VoltStripBitmap(), kCh1), 40);
    EXPECT_GT(CountColour(renderer.VoltStripBitmap(), kCh2), 40);
    EXPECT_GT(CountColour(renderer.TrigLevelStripBitmap(), kPalette.Rgb(SlotTrigLevel)), 40);
    // Overview: the trigger marker at 5000 x 448 / 10000 + 4 = 228, the brackets at 3 and 453.
    const QImage &top = renderer.TrigPosStripBitmap();
    EXPECT_TRUE(Is(top, 224, 3, kTrigPos));
    EXPECT_TRUE(Is(top, 228, 12, kTrigPos));
    EXPECT_TRUE(Is(top, 3, 20, kGrid));
    EXPECT_TRUE(Is(top, 452, 2, kGrid));
    EXPECT_TRUE(Is(top, 100, 1, kBackground));
}

TEST_F(FlatTraces, GraticuleHasDottedGridSolidAxesAndTicksEveryNinePixels) {
    state.showCh1 = state.showCh2 = false;
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    const QImage &g = renderer.GraticuleBitmap();
    EXPECT_TRUE(Is(g, 45, 3, kGrid)); // dotted: one set, two clear
    EXPECT_TRUE(Is(g, 45, 4, kBackground));
    EXPECT_TRUE(Is(g, 45, 6, kGrid));
    EXPECT_EQ(CountColour(g, kGrid, 225, 0, 225, 359), 360); // centre axis, end pixel not set
    EXPECT_TRUE(Is(g, 9, 178, kGrid));
    EXPECT_TRUE(Is(g, 9, 182, kGrid));
    EXPECT_FALSE(Is(g, 9, 183, kGrid));
    EXPECT_FALSE(Is(g, 10, 178, kGrid));
    EXPECT_TRUE(Is(g, 227, 9, kGrid)); // tick on the vertical axis

    state.showGrid = false;
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    EXPECT_TRUE(Is(renderer.GraticuleBitmap(), 45, 3, kBackground));

    // A colour change rebuilds the graticule at the next repaint.
    renderer.SetDisplayColor(5, 0x123456);
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    EXPECT_TRUE(Is(renderer.GraticuleBitmap(), 225, 100, ToRgb(0x123456)));
}

// Only what the last frame drew is restored from the graticule, and its plain background tiles
// are filled rather than copied. Every change of the graticule (grid and scale toggles, the
// background colour, a new area) must reach the restore: each frame equals the first frame of a
// new renderer in the same state, while the traces move so that the last frame's tiles are
// restored too.
TEST_F(FlatTraces, RestoringTheGraticuleFollowsEveryChangeOfIt) {
    struct Step {
        const char *what;
        bool grid, scale;
        ColorRef background;
        int areaW, areaH;
    };
    const Step steps[] = {
        {"grid and scale", true, true, 0xFFFFFF, 450, 360},
        {"grid off", false, true, 0xFFFFFF, 450, 360},
        {"scale off too: all background", false, false, 0xFFFFFF, 450, 360},
        {"grid back on", true, false, 0xFFFFFF, 450, 360},
        {"background colour", true, true, 0x204060, 450, 360},
        {"background back to white", true, true, 0xFFFFFF, 450, 360},
        {"larger area", true, true, 0xFFFFFF, 1250, 1000},
        {"default area again", true, true, 0xFFFFFF, 450, 360},
    };
    int code = 300;
    for (const Step &step : steps) {
        const ScreenGeometry g = GeometryFor(step.areaW, step.areaH, 10000);
        if (renderer.Geometry().waveAreaWidth != g.waveAreaWidth)
            renderer.Layout(g);
        renderer.SetDisplayColor(4, step.background);
        state.showGrid = step.grid;
        state.showScale = step.scale;
        for (int frame = 0; frame < 2; ++frame) {
            SetCodes(code, 1023 - code);
            code = code == 300 ? 700 : 300;
            ASSERT_TRUE(renderer.RepaintDisplay(state));
            TraceRenderer fresh;
            fresh.Layout(g);
            fresh.SetDisplayColor(4, step.background);
            ASSERT_TRUE(fresh.RepaintDisplay(state));
            ASSERT_TRUE(renderer.WaveBitmap() == fresh.WaveBitmap())
                << step.what << " frame " << frame << ": "
                << FirstDifference(renderer.WaveBitmap(), fresh.WaveBitmap());
        }
    }
}

TEST(TraceRenderer, ColourKindsAddressTheirSlots) {
    TraceRenderer r;
    const int colors[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int kind = 0; kind < 10; ++kind) {
        r.SetDisplayColor(kind, 0x010000u * static_cast<unsigned>(kind + 1));
        EXPECT_EQ(r.Palette().colors[static_cast<std::size_t>(colors[kind])],
                  0x010000u * static_cast<unsigned>(kind + 1));
        EXPECT_EQ(r.GetDisplayColor(kind), 0x010000u * static_cast<unsigned>(kind + 1));
    }
    EXPECT_EQ(r.Palette().colors[SlotExt], 0u);
    EXPECT_EQ(r.GetDisplayColor(10), 0u);
    EXPECT_EQ(r.GetDisplayColor(-1), 0u);
}

TEST_F(FlatTraces, XyPlotSetsEveryCodePairOnEveryRepaint) {
    record = MakeRecord(
        10000, [](int i) { return i % 3 == 0 ? 1023 : 0; }, [](int) { return 512; });
    state.record = record;
    state.xy = true;
    const QRgb math = kPalette.Rgb(SlotMath);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(renderer.RepaintDisplay(state));
        EXPECT_TRUE(Is(renderer.WaveBitmap(), 449, 180, math)) << frame;
        EXPECT_EQ(CountColour(renderer.WaveBitmap(), kCh1), 0); // the channel walks draw no lines
    }
}

// ---- Cursor lines ----------------------------------------------------------------------------

const QRgb kDtCursor = kPalette.Rgb(SlotDtCursor);
const QRgb kDvCursor = kPalette.Rgb(SlotDvCursor);

// The colours along a cursor line inside the frame: '#' the line's colour, '.' background, '?'
// anything else.
std::string LineStyle(const QImage &img, bool vertical, int at, int length, QRgb colour) {
    std::string style;
    for (int i = 1; i < length; ++i) {
        const int x = vertical ? at : i;
        const int y = vertical ? i : at;
        style += Is(img, x, y, colour) ? '#' : Is(img, x, y, kBackground) ? '.' : '?';
    }
    return style;
}

std::string Solid(int length) {
    return std::string(static_cast<std::size_t>(length - 1), '#');
}

// One pixel set, two in the background colour, from the line's start at 0.
std::string Dotted(int length) {
    std::string style;
    for (int i = 1; i < length; ++i)
        style += i % 3 == 0 ? '#' : '.';
    return style;
}

// Cursor units are 1/50 division: 0.9 pixels on the 450 x 360 area, rounded to the nearest pixel.
// Cursor 1 is solid and cursor 2 dotted whichever of them is selected; the positions are kept
// whether the pairs are shown or not.
TEST_F(FlatTraces, CursorLinesLieAtTheirRoundedPositionsCursorOneSolidCursorTwoDotted) {
    state.showCh1 = state.showCh2 = false;
    state.showGrid = state.showScale = false;
    state.cursors.dt = {151, 349}; // x 135.9 and 314.1
    state.cursors.dv = {101, 299}; // y 90.9 and 269.1
    const CursorPixels expected{{136, 314}, {91, 269}};
    for (const bool shown : {false, true}) {
        for (const bool select : {true, false}) {
            SCOPED_TRACE(testing::Message() << "shown " << shown << " select " << select);
            state.cursors.showDt = state.cursors.showDv = shown;
            state.cursors.dtSelect = state.cursors.dvSelect = select;
            ASSERT_TRUE(renderer.RepaintDisplay(state));
            EXPECT_EQ(renderer.CursorLines().dtX, expected.dtX);
            EXPECT_EQ(renderer.CursorLines().dvY, expected.dvY);
            const QImage &wave = renderer.WaveBitmap();
            if (!shown) {
                EXPECT_EQ(CountColour(wave, kDtCursor) + CountColour(wave, kDvCursor), 0);
                continue;
            }
            // Away from the crossings: the delta-t lines between the delta-v lines and the other way.
            EXPECT_EQ(LineStyle(wave, true, 136, 360, kDtCursor).substr(100, 160),
                      Solid(360).substr(100, 160));
            EXPECT_EQ(LineStyle(wave, true, 314, 360, kDtCursor).substr(100, 160),
                      Dotted(360).substr(100, 160));
            EXPECT_EQ(LineStyle(wave, false, 91, 450, kDvCursor).substr(140, 170),
                      Solid(450).substr(140, 170));
            EXPECT_EQ(LineStyle(wave, false, 269, 450, kDvCursor).substr(140, 170),
                      Dotted(450).substr(140, 170));
            // Over the full height and width (the frame closes the area at y = H and x = W); the
            // delta-v pair, drawn over it, takes y 91 and, with a gap of its dotted line, y 269.
            EXPECT_EQ(CountColour(wave, kDtCursor, 136, 1, 136, 359), 357);
            EXPECT_TRUE(Is(wave, 136, 359, kDtCursor));
            EXPECT_TRUE(Is(wave, 449, 91, kDvCursor));
        }
    }
}

// Where the two lines of a pair lie on each other, the one drawn second shows: the selected one
// (cursor 2's gaps cover cursor 1 when cursor 2 is drawn over it). Where a delta-t line crosses a
// delta-v line, the pair used last lies on top.
TEST_F(FlatTraces, TheSelectedCursorAndThePairUsedLastLieOnTop) {
    state.showCh1 = state.showCh2 = false;
    state.showGrid = state.showScale = false;
    state.cursors.showDt = state.cursors.showDv = true;
    state.cursors.dt = {200, 200}; // both at x 180
    state.cursors.dv = {200, 200}; // both at y 180
    struct Case {
        bool select;
        bool dtOnTop;
        std::string dtStyle, dvStyle; // away from the crossing
        QRgb crossing;
    };
    const Case cases[] = {
        {true, true, Solid(360), Solid(450), kDtCursor},
        {true, false, Solid(360), Solid(450), kDvCursor},
        {false, true, Dotted(360), Dotted(450), kDtCursor},
        {false, false, Dotted(360), Dotted(450), kDvCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "select " << c.select << " dtOnTop " << c.dtOnTop);
        state.cursors.dtSelect = state.cursors.dvSelect = c.select;
        state.cursors.dtOnTop = c.dtOnTop;
        ASSERT_TRUE(renderer.RepaintDisplay(state));
        const QImage &wave = renderer.WaveBitmap();
        EXPECT_EQ(LineStyle(wave, true, 180, 360, kDtCursor).substr(0, 170), c.dtStyle.substr(0, 170));
        EXPECT_EQ(LineStyle(wave, false, 180, 450, kDvCursor).substr(0, 170), c.dvStyle.substr(0, 170));
        EXPECT_TRUE(Is(wave, 180, 180, c.crossing));
    }
}

// ---- Keeping the walk ------------------------------------------------------------------------

// A repaint keeps the last walk while the record's generation and the view stay the same. Words
// changed in place under a new generation are read again (new gaps, new envelope ranges, new XY
// pairs), and a cursor drag over the kept walk erases the old line: every frame equals the first
// frame of a new renderer in the same state.
TEST_F(FlatTraces, AKeptWalkNeverShowsAnOldRecord) {
    struct Case {
        const char *what;
        int mode;
        int points;
        bool gaps; // the new words have empty positions
        bool xy;
    };
    const Case cases[] = {
        {"sample, gaps appear", kWaveFormSample, 10000, true, false},
        {"envelope, codes change", kWaveFormEnvelope, 10000, false, false},
        {"envelope, gaps appear", kWaveFormEnvelope, 10000, true, false},
        {"envelope, part of the record on screen", kWaveFormEnvelope, 4000, false, false},
        {"xy plot", kWaveFormSample, 10000, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TraceRenderer r;
        r.Layout(renderer.Geometry());
        record = MakeRecord(
            10000, [](int i) { return test::SineCode(i, 2000); },
            [](int i) { return test::SquareCode(i, 3000); });
        state.record = record;
        state.recordGeneration = 1;
        state.waveFormMode = c.mode;
        state.screenPoints = c.points;
        state.viewStart = c.points < 10000 ? 3000 : 0;
        state.xy = c.xy;
        state.cursors.showDt = state.cursors.showDv = true;
        auto expectAsNew = [&](const char *step) {
            const HorzViewState before = r.ViewState();
            ASSERT_TRUE(r.RepaintDisplay(state));
            TraceRenderer fresh;
            fresh.Layout(r.Geometry());
            fresh.ViewState() = before;
            ASSERT_TRUE(fresh.RepaintDisplay(state));
            EXPECT_TRUE(r.WaveBitmap() == fresh.WaveBitmap())
                << step << ": " << FirstDifference(r.WaveBitmap(), fresh.WaveBitmap());
        };
        expectAsNew("first record");
        expectAsNew("same record again");

        for (int i = 0; i < 10000; ++i) {
            const bool empty = c.gaps && (i % 37 == 5 || (i / 700) % 5 == 2);
            record[static_cast<std::size_t>(i)] =
                empty ? test::kEmptyWord
                      : test::MakeSampleWord(test::SineCode(i, 900, 400), test::SineCode(i, 1300, 150));
        }
        state.recordGeneration = 2;
        expectAsNew("words changed in place");
        state.cursors.dt[0] += 40;
        state.cursors.dv[1] -= 40;
        expectAsNew("cursors moved");
    }
}

// Cursor lines that stay where they are are kept under the traces from frame to frame, and drawn
// in each frame while they move: every frame, through moves, stills, traces changing over still
// lines, style changes and a new graticule, equals the first frame of a new renderer in the same
// state. Each step is drawn twice, the second time with the lines still.
TEST_F(FlatTraces, CursorLinesEqualAFreshFrameWhetherMovingOrStill) {
    state.cursors.showDt = state.cursors.showDv = true;
    state.showGrid = true;
    int shift = 0;
    auto traces = [&](int step) {
        record = MakeRecord(
            10000, [=](int i) { return test::SineCode(i + step, 2000); },
            [=](int i) { return test::SquareCode(i + 3 * step, 3000); });
        state.record = record;
        state.recordGeneration = static_cast<std::uint64_t>(step) + 1;
    };
    struct Step {
        const char *what;
        void (*change)(DisplayState &, TraceRenderer &);
    };
    const Step steps[] = {
        {"first frame", [](DisplayState &, TraceRenderer &) {}},
        {"new traces over still lines", [](DisplayState &, TraceRenderer &) {}},
        {"delta-t cursor 1 moved", [](DisplayState &s, TraceRenderer &) { s.cursors.dt[0] += 30; }},
        {"delta-t cursor 1 moved within its tiles",
         [](DisplayState &s, TraceRenderer &) { s.cursors.dt[0] += 1; }},
        {"delta-v cursor 2 moved", [](DisplayState &s, TraceRenderer &) { s.cursors.dv[1] -= 45; }},
        {"cursor 2 selected",
         [](DisplayState &s, TraceRenderer &) { s.cursors.dtSelect = s.cursors.dvSelect = false; }},
        {"delta-t pair on top", [](DisplayState &s, TraceRenderer &) { s.cursors.dtOnTop = true; }},
        {"delta-v pair hidden", [](DisplayState &s, TraceRenderer &) { s.cursors.showDv = false; }},
        {"both hidden", [](DisplayState &s, TraceRenderer &) { s.cursors.showDt = false; }},
        {"both shown, crossing on one line",
         [](DisplayState &s, TraceRenderer &) {
             s.cursors.showDt = s.cursors.showDv = true;
             s.cursors.dt = {200, 200};
         }},
        {"a new cursor colour", [](DisplayState &, TraceRenderer &r) { r.SetDisplayColor(8, 0x3060F0); }},
        {"the grid hidden", [](DisplayState &s, TraceRenderer &) { s.showGrid = false; }},
        {"a line outside the area", [](DisplayState &s, TraceRenderer &) { s.cursors.dt[1] = 900; }},
    };
    for (const Step &step : steps) {
        for (int still = 0; still < 2; ++still) {
            SCOPED_TRACE(testing::Message() << step.what << (still ? ", still" : ""));
            if (!still)
                step.change(state, renderer);
            traces(++shift);
            const HorzViewState before = renderer.ViewState();
            ASSERT_TRUE(renderer.RepaintDisplay(state));
            TraceRenderer fresh;
            fresh.Layout(renderer.Geometry());
            for (int kind = 0; kind < 10; ++kind)
                fresh.SetDisplayColor(kind, renderer.GetDisplayColor(kind));
            fresh.ViewState() = before;
            ASSERT_TRUE(fresh.RepaintDisplay(state));
            ASSERT_TRUE(renderer.WaveBitmap() == fresh.WaveBitmap())
                << FirstDifference(renderer.WaveBitmap(), fresh.WaveBitmap());
        }
    }
}

TEST_F(FlatTraces, RepaintsReuseTheirBitmapsAndAreDroppedWhileNotReady) {
    ASSERT_TRUE(renderer.RepaintDisplay(state));
    const uchar *wave = renderer.WaveBitmap().constBits();
    const uchar *top = renderer.TrigPosStripBitmap().constBits();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(renderer.RepaintDisplay(state));
    EXPECT_EQ(renderer.WaveBitmap().constBits(), wave);
    EXPECT_EQ(renderer.TrigPosStripBitmap().constBits(), top);

    state.fileLoading = true;
    SetCodes(700, 700);
    EXPECT_FALSE(renderer.RepaintDisplay(state));
    EXPECT_TRUE(Is(renderer.WaveBitmap(), 200, 180, kCh1)); // the old frame stays
}

} // namespace
} // namespace lumetrace::display
