// Trace rendering benchmark: RepaintDisplay with CH1 and CH2 on a 1 MPoint record, 100,000
// points per screen and the whole record on screen, on the default 450 x 360 area and on a
// 1250 x 1000 area. Each time per frame is printed with its ratio to one sequential read of the
// record (a sum over 1,000,000 words) measured in the same run.
//
// "steady" repaints the same view again (as while a record is held or the same time base runs);
// "new walk" changes the roll carry every frame, so the column walk is worked out anew each time.
// Allocations are counted over all timed frames (malloc is interposed for the whole process).
//
//   render_bench [--png FILE]   also writes a composed frame of the waveform panel to FILE

#include "RenderBench.h"
#include "acquisition/RecordBuffers.h"
#include "display/TraceRenderer.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace bench;

std::vector<std::uint32_t> SineSquareRecord() {
    std::vector<std::uint32_t> words(kRecordBufferWords, lumetrace::acquisition::kEmptyWord);
    std::uint32_t noise = 12345;
    for (int i = 0; i < kRecordLength; ++i) {
        noise = noise * 1103515245u + 12345u;
        const int jitter = static_cast<int>((noise >> 16) % 9) - 4;
        const int sine =
            460 + static_cast<int>(std::lround(250 * std::sin(6.283185307179586 * i / 40000.0))) + jitter;
        const int square = ((i / 12500) % 2 ? 330 : 180) + jitter;
        words[static_cast<std::size_t>(i)] = MakeSampleWord(sine, square);
    }
    return words;
}

DisplayState StateFor(const std::vector<std::uint32_t> &words, int points, int mode) {
    DisplayState s;
    s.record = words;
    s.recordLength = kRecordLength;
    s.hasRecord = true;
    s.running = true;
    s.newRecord = true;
    s.screenPoints = points;
    s.trigPosition = 500000;
    s.viewStart = points < kRecordLength ? s.trigPosition - points / 2 : 0;
    s.waveFormMode = mode;
    s.trigLevel = 200;
    s.position[TraceCh2] = 350;
    return s;
}

// The waveform panel as the window lays it out: top band, the two side strips, the waveform area
// inside its bevel, and the scroll-bar band.
QImage ComposePanel(const TraceRenderer &r) {
    const ScreenGeometry &g = r.Geometry();
    const int bandTop = kTrigPosBandMinHeight;
    const int panelW = g.waveAreaWidth + 1 + kBevelAllowance - 1;
    const int panelH = g.waveAreaHeight + 1 + kBevelAllowance - 1;
    QImage panel(kSideStripWidth * 2 + panelW, bandTop + panelH + kScrollBandMinHeight, QImage::Format_RGB32);
    panel.fill(ToRgb(r.Palette().panelFace));
    QPainter p(&panel);
    p.fillRect(kSideStripWidth, bandTop, panelW, panelH, Qt::white);
    p.drawImage(kSideStripWidth + kPaintBoxWaveLeft, bandTop + kPaintBoxWaveTop, r.WaveBitmap());
    p.drawImage(0, bandTop, r.VoltStripBitmap());
    p.drawImage(kSideStripWidth + panelW, bandTop, r.TrigLevelStripBitmap());
    p.drawImage(kTrigPosPanelLeft + kTrigPosBevel, bandTop - kTrigPosPanelHeight - 1 + kTrigPosBevel,
                r.TrigPosStripBitmap());
    return panel;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char *png = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--png") == 0)
            png = argv[i + 1];

    const std::vector<std::uint32_t> words = SineSquareRecord();
    TraceRenderer renderer;

    std::printf("%-11s %-10s %-9s | %-8s | %-19s | %-19s | %s\n", "area", "on screen", "mode", "read ms",
                "steady ms  (reads)", "new walk ms (reads)", "allocations");

    struct Area {
        int w, h;
    };
    double worst = 0;
    double readBest = 1e9;
    for (const Area area : {Area{450, 360}, Area{1250, 1000}}) {
        renderer.Layout(GeometryFor(area.w, area.h));
        for (const int points : {100000, kRecordLength}) {
            for (const int mode : {kWaveFormSample, kWaveFormEnvelope}) {
                DisplayState s = StateFor(words, points, mode);
                renderer.ViewState().trigFrac = 0.5L;
                renderer.RepaintDisplay(s);
                const double readBefore = ReadTime(words);
                const long before = gAllocations.load();
                int frames = 0;
                const double steady = TimePerCall([&](int) {
                    renderer.RepaintDisplay(s);
                    ++frames;
                });
                const double fresh = TimePerCall([&](int i) {
                    s.rollPixelCarry = (i % 997) / 1000.0L;
                    renderer.RepaintDisplay(s);
                    ++frames;
                });
                const long allocations = gAllocations.load() - before;
                const double read = std::min(readBefore, ReadTime(words));
                readBest = std::min(readBest, read);
                worst = std::max({worst, steady / read, fresh / read});
                std::printf("%4d x %-4d %-10s %-9s | %8.3f | %8.3f  (%5.2f)   | %8.3f  (%5.2f)   | %ld in %d "
                            "frames\n",
                            area.w, area.h, points == kRecordLength ? "1M (all)" : "100k",
                            mode == kWaveFormSample ? "sample" : "envelope", read * 1e3, steady * 1e3,
                            steady / read, fresh * 1e3, fresh / read, allocations, frames);
            }
        }
    }
    std::printf(
        "\nfastest read of the record (sum over 1,000,000 words): %.3f ms; largest ratio %.2f reads per "
        "frame\n",
        readBest * 1e3, worst);

    if (png) {
        renderer.Layout(GeometryFor(450, 360));
        DisplayState s = StateFor(words, 100000, kWaveFormSample);
        renderer.ViewState().trigFrac = 0.5L;
        renderer.RepaintDisplay(s);
        renderer.RepaintDisplay(s);
        if (!ComposePanel(renderer).save(QString::fromLocal8Bit(png), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", png);
            return 1;
        }
        std::printf("frame written to %s\n", png);
    }
    return 0;
}
