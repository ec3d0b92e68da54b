/*
 * Checks how a screen picture is built and saved, in three stages that follow the data. Settings
 * and window texts go into BuildScreenImageLines, the resulting lines and four painted surfaces go
 * into ComposeScreenImage, and the picture goes to disk through WriteBmp, WriteJpeg or
 * SaveScreenImage. The surfaces use position-coded colours, so a shifted, swapped or wrongly
 * cropped copy shows up as counted wrong pixels. Expected coordinates and sizes are literal
 * numbers, so a change to the picture's layout has to be carried through the tests by hand. The
 * file tests work in a temporary folder and read the bytes back.
 */
#include "files/ScreenImage.h"
#include "tests/TestFolders.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace lumetrace::files {
namespace {

using acquisition::SettingsValues;

// Compared with what SaveScreenImage returns on failure, so it must match that message byte for
// byte.
const std::string kWriteError = "ファイル書き込み中にエラーが発生しました。";
// These carry alpha 0xFF because QImage::pixel returns opaque values for Format_RGB32, so they can
// be compared with a pixel directly, without masking.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kMagenta = 0xFFFF00FF;

// ---- The lines ---------------------------------------------------------------------------------

// A line as one text, so a whole picture's lines compare at once and a difference shows.
std::string Show(const ScreenImageLine &line) {
    // The margin is part of the text, so a line with the right words but the wrong margin still
    // differs: an empty right side and margin 5 end in " |  | +5".
    return line.left + " | " + line.right + " | +" + std::to_string(line.widenMargin);
}

// Leaves out lines.dateTime, which is why the line tests check that member separately.
std::vector<std::string> Show(const ScreenImageLines &lines) {
    std::vector<std::string> out;
    for (const ScreenImageLine &line : lines.lines)
        out.push_back(Show(line));
    return out;
}

// Expected lines pass through the same Show as the built ones, so the separators cancel out and
// only the three members can cause a difference.
std::string Line(const std::string &left, const std::string &right = "", int margin = 0) {
    return Show(ScreenImageLine{left, right, margin});
}

// The window's texts of a panel with both channels shown and every other text told apart.
ScreenImageTexts PanelTexts() {
    ScreenImageTexts t;
    t.tdText = "200us";
    t.memSizeText = "10k";
    t.numberText = "16";
    t.vdText = {"1V", "500mV"};
    t.probeText = {"x10", "x1"};
    t.cupText = {"DC", "AC"};
    t.trigSrcText = "CH1";
    t.trigCupText = "HF-Rej";
    t.trigSlopeText = "Rise";
    t.mathScaleText = "2V";
    t.fftVScaleText = "10dB";
    t.fftHScaleText = "2.5kHz";
    // The two trigger labels have leading blanks that must be gone in the trigger line ("Level :
    // 500mV"), while the Δ texts keep theirs, which become the gap after the bracketed name:
    // "[Time]" + "  Δ: 4.000000ms".
    t.trigLevelLabel = "    500mV";
    t.trigPosLabel = "    50.0%";
    t.dtText = "  Δ: 4.000000ms";
    t.dvText = {"  Δ: 1.00V", "  Δ: 2.00V"};
    t.mathDvText = "  Δ: 3.00V";
    t.fftDvText = "  Δ: 4.00dBV";
    t.dateTime = "2024/05/01 12:34:56";
    return t;
}

SettingsValues PanelValues() {
    SettingsValues v;
    v.showCh = {true, true};
    // The two channels differ here so that both bandwidth texts appear: 0 reads FULL in CH1's text
    // and 1 reads 20MHz in CH2's.
    v.bandwidth = {0, 1};
    v.sampleIntervalText = "200ns";
    return v;
}

// These strings are built from one another at start-up, in the order they are defined. kCh1, kCh2
// and kTriggerHead must therefore stay above the constants that use them, or those would read
// strings not yet constructed.
const std::string kSampling = Line("Real Sampling", "Time/div : 200us (SamplingTime : 200ns)");
const std::string kWaveForm = Line("WaveForm : Sample          XY Plot : OFF", "MemorySize : 10k");
const std::string kCh1 = "CH1 : 1V (x10)  DC  FULL";
const std::string kCh2 = "CH2 : 500mV (x1)  AC  20MHz";
const std::string kChannels = Line(kCh1 + "       " + kCh2);
// Ends just before the level value, so cases that change the level, delay or pulse can add their
// own ending.
const std::string kTriggerHead = "Trigger : CH1  HF-Rej  Rise     Level : ";
const std::string kTrigger =
    Line(kTriggerHead + "500mV     Pos : 50.0%     Delay : OFF     Pulse : OFF", "", 5);

// Each case changes a fresh copy of the panel's values and texts and gives the complete list of
// lines, so a line that is missing, extra or out of order fails as well as one with wrong words.
TEST(ScreenImageLines, LinesFollowTheSettings) {
    struct Case {
        const char *name;
        // Receives both structs because some texts come from the settings and others from the
        // window. The cases' generic lambdas convert to this type.
        std::function<void(SettingsValues &, ScreenImageTexts &)> set;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"both channels", [](auto &, auto &) {}, {kSampling, kWaveForm, kChannels, kTrigger}},
        {"all traces hidden: the trigger follows the waveform line",
         [](auto &v, auto &) {
             // With no channel, MATH or FFT shown, the third line disappears altogether instead of
             // staying empty, and the trigger line moves up.
             v.showCh = {false, false};
         },
         {kSampling, kWaveForm, kTrigger}},
        {"roll: no trigger line",
         [](auto &v, auto &) { v.rollActive = true; },
         {Line("Roll Sampling", "Time/div : 200us (SamplingTime : 200ns)"), kWaveForm, kChannels}},
        {"equivalent time",
         [](auto &v, auto &) { v.equActive = true; },
         {Line("Equiv Sampling", "Time/div : 200us (SamplingTime : 100ps)"), kWaveForm, kChannels, kTrigger}},
        {"equivalent time showing a real-time record",
         [](auto &v, auto &) {
             // The second flag overrides the first: the line reads Real with the 200ns of
             // sampleIntervalText, not Equiv with 100ps as in the case before.
             v.equActive = true;
             v.equShowsRealTime = true;
         },
         {kSampling, kWaveForm, kChannels, kTrigger}},
        {"average, XY plot",
         [](auto &v, auto &t) {
             // Average is followed by the count from numberText, here 16. The other modes leave
             // that text out although PanelTexts always fills it.
             v.waveFormMode = acquisition::kWaveFormAverage;
             t.xyPlot = true;
         },
         {kSampling, Line("WaveForm : Average 16          XY Plot : ON", "MemorySize : 10k"), kChannels,
          kTrigger}},
        {"envelope keeps its blank",
         [](auto &v, auto &) { v.waveFormMode = acquisition::kWaveFormEnvelope; },
         {kSampling, Line("WaveForm : Envelope           XY Plot : OFF", "MemorySize : 10k"), kChannels,
          kTrigger}},
        {"FFT shown with MATH: the FFT's texts and readouts",
         [](auto &v, auto &t) {
             // With both flags set the FFT wins, and MATH appears neither among the traces nor in
             // the delta-V line. Source 1 reads as CH2, window 2 as Hann., and the time readout's
             // label changes to "[Time (FFT)]".
             v.showFft = true;
             v.showMath = true;
             v.fftSource = 1;
             v.fftWindow = 2;
             t.showDt = true;
             t.showDv = true;
         },
         {kSampling, kWaveForm, Line(kCh1 + "       " + kCh2 + "       FFT : 10dB  2.5kHz  CH2  Hann."),
          kTrigger, Line("[Time (FFT)]  Δ: 4.000000ms"),
          Line("[CH1]  Δ: 1.00V     [CH2]  Δ: 2.00V     [FFT]  Δ: 4.00dBV", "", 10)}},
        {"MATH shown: the MATH's texts and readouts",
         [](auto &v, auto &t) {
             // Operands are channel indexes counted from 0, so 1 and 0 give CH2－CH1. Their order
             // matters for subtraction, and swapping them must show in the text.
             v.showMath = true;
             v.mathOperand1 = 1;
             v.mathOperand2 = 0;
             v.mathOperator = acquisition::kMathSub;
             t.showDt = true;
             t.showDv = true;
         },
         {kSampling, kWaveForm, Line(kCh1 + "       " + kCh2 + "       MATH : 2V  CH2－CH1"), kTrigger,
          Line("[Time]  Δ: 4.000000ms"),
          Line("[CH1]  Δ: 1.00V     [CH2]  Δ: 2.00V     [MATH]  Δ: 3.00V", "", 10)}},
        {"MATH alone",
         [](auto &v, auto &t) {
             // The trace line is still written when MATH is its only entry, and it then starts
             // without the gap that separates entries.
             v.showCh = {false, false};
             v.showMath = true;
             v.mathOperator = acquisition::kMathMul;
             t.showDv = true;
         },
         {kSampling, kWaveForm, Line("MATH : 2V  CH1×CH2"), kTrigger, Line("[MATH]  Δ: 3.00V", "", 10)}},
        {"CH2 and FFT, Blackman-Harris window",
         [](auto &v, auto &t) {
             // The FFT's source is left unset and reads CH1, although CH1 itself is hidden: the
             // source does not depend on which channels are shown.
             v.showCh = {false, true};
             v.showFft = true;
             v.fftWindow = 3;
             t.showDv = true;
         },
         {kSampling, kWaveForm, Line(kCh2 + "       FFT : 10dB  2.5kHz  CH1  Black."), kTrigger,
          Line("[CH2]  Δ: 2.00V     [FFT]  Δ: 4.00dBV", "", 10)}},
        {"CH1 alone: nothing behind it",
         [](auto &v, auto &t) {
             v.showCh = {true, false};
             t.showDv = true;
         },
         {kSampling, kWaveForm, Line(kCh1), kTrigger, Line("[CH1]  Δ: 1.00V", "", 10)}},
        {"CH1 and MATH",
         [](auto &v, auto &t) {
             v.showCh = {true, false};
             v.showMath = true;
             t.showDv = true;
         },
         {kSampling, kWaveForm, Line(kCh1 + "       MATH : 2V  CH1＋CH2"), kTrigger,
          Line("[CH1]  Δ: 1.00V     [MATH]  Δ: 3.00V", "", 10)}},
        {"delta-V cursors with no trace shown: no delta-V line",
         [](auto &v, auto &t) {
             // The delta-V line needs at least one visible trace to have an entry, while the time
             // readout depends on showDt alone and stays.
             v.showCh = {false, false};
             t.showDt = true;
             t.showDv = true;
         },
         {kSampling, kWaveForm, kTrigger, Line("[Time]  Δ: 4.000000ms")}},
        {"readout labels of two lines",
         [](auto &, auto &t) {
             // The value stands on the second line of each label. The title before it, the blanks
             // around it and the trailing line break must not reach the trigger line, so "
             // TrigLevel\n-1.50V  " becomes "-1.50V".
             t.trigLevelLabel = "  TrigLevel\n-1.50V  ";
             t.trigPosLabel = "Pos\n50.0%\n";
         },
         {kSampling, kWaveForm, kChannels,
          Line(kTriggerHead + "-1.50V     Pos : 50.0%     Delay : OFF     Pulse : OFF", "", 5)}},
        {"delay and pulse on, pulse under",
         [](auto &v, auto &) {
             // Number and unit are joined without a blank, and the pulse condition is added as a
             // suffix: 未満 for under, 以上 for above.
             v.delayOn = true;
             v.delayText = "1.5";
             v.delayUnit = "us";
             v.pulseOn = true;
             v.pulseCond = acquisition::kPulseUnder;
             v.pulseText = "20";
             v.pulseUnit = "ns";
         },
         {kSampling, kWaveForm, kChannels,
          Line(kTriggerHead + "500mV     Pos : 50.0%     Delay : 1.5us     Pulse : 20ns未満", "", 5)}},
        {"delay of zero, pulse above",
         [](auto &v, auto &) {
             // A delay of "0" reads OFF even though its box is on. The case sets no pulse text or
             // unit, so 10ns has to appear without them.
             v.delayOn = true;
             v.delayText = "0";
             v.pulseOn = true;
             v.pulseCond = acquisition::kPulseAbove;
         },
         {kSampling, kWaveForm, kChannels,
          Line(kTriggerHead + "500mV     Pos : 50.0%     Delay : OFF     Pulse : 10ns以上", "", 5)}},
        {"delay and pulse values while their boxes are off",
         [](auto &v, auto &) {
             // The texts may keep old values while delayOn and pulseOn are off; the flags decide,
             // so the trigger line is the unchanged one.
             v.delayText = "1.5";
             v.pulseText = "20";
         },
         {kSampling, kWaveForm, kChannels, kTrigger}},
    };
    for (const Case &c : cases) {
        // Fresh copies for each case, so a setting changed by one case cannot leak into the next.
        SettingsValues v = PanelValues();
        ScreenImageTexts t = PanelTexts();
        c.set(v, t);
        const ScreenImageLines lines = BuildScreenImageLines(v, t);
        EXPECT_EQ(Show(lines), c.lines) << c.name;
        EXPECT_EQ(lines.dateTime, "2024/05/01 12:34:56") << c.name;
    }
}

// Goes through the four operators and four windows one at a time, with the other settings
// unchanged, so a wrong symbol or abbreviation points to a single choice.
TEST(ScreenImageLines, MathOperatorsAndFftWindows) {
    struct Case {
        bool fft;
        int choice; // the operator, or the window
        std::string item;
    };
    const std::vector<Case> cases = {
        {false, acquisition::kMathAdd, "MATH : 2V  CH1＋CH2"},
        {false, acquisition::kMathSub, "MATH : 2V  CH1－CH2"},
        {false, acquisition::kMathMul, "MATH : 2V  CH1×CH2"},
        {false, acquisition::kMathDiv, "MATH : 2V  CH1÷CH2"},
        {true, 0, "FFT : 10dB  2.5kHz  CH1  Rect."},
        {true, 1, "FFT : 10dB  2.5kHz  CH1  Hamm."},
        {true, 2, "FFT : 10dB  2.5kHz  CH1  Hann."},
        {true, 3, "FFT : 10dB  2.5kHz  CH1  Black."},
    };
    for (const Case &c : cases) {
        SettingsValues v = PanelValues();
        // With both channels hidden, the third line holds the MATH or FFT text and nothing else,
        // so it can be compared whole. The two assignments that follow pick their target through a
        // conditional expression, which works because both of its branches are lvalues of the same
        // type.
        v.showCh = {false, false};
        (c.fft ? v.showFft : v.showMath) = true;
        (c.fft ? v.fftWindow : v.mathOperator) = c.choice;
        const ScreenImageLines lines = BuildScreenImageLines(v, PanelTexts());
        // Stops the test before index 2 is read if the trace line was not produced.
        ASSERT_GE(lines.lines.size(), 3u);
        EXPECT_EQ(lines.lines[2].left, c.item);
    }
}

// ---- The picture -------------------------------------------------------------------------------

// The display's surfaces of the documented example: a 450 x 360 waveform area, side strips 20
// pixels wide and a trigger position strip 28 pixels high. Every waveform pixel differs from
// every other, so any shift shows; a grey band in it must survive the copy.
struct Surfaces {
    QImage wave, voltStrip, trigPosStrip, trigLevelStrip;
};

// One column more than the 455 that the picture shows (x 37..491); the extra one is painted
// magenta to reveal a copy that is too wide.
constexpr int kPosStripWidth = 456;

// Red and green hold the low bytes of x and y, and blue holds the bits above them. Pixel (300,
// 260) gives red 44, green 4 and blue 64 + 16 + 7 = 87, while (44, 4) has the same red and green
// but blue 7. Blue stays within 7..87, so outside the band no pixel equals one of the named
// colours.
QRgb WavePixel(int x, int y) {
    if (y >= 100 && y < 110)
        return kGrey;
    return qRgb(x & 0xFF, y & 0xFF, 64 * (x >> 8) + 16 * (y >> 8) + 7);
}

// The trigger position strip's columns; every tenth is grey, which is copied unchanged.
QRgb PosStripColumn(int x) {
    // Column 5 gives green 5 and blue 200, column 261 gives green 5 and blue 201. Red is 0 outside
    // the grey columns, so magenta cannot come from here. The row plays no part in the colour.
    return x % 10 == 0 ? kGrey : qRgb(0, x & 0xFF, 200 + (x >> 8));
}

// Grey strip with a 10 x 10 marker at columns 5..14. The strip must be at least 15 wide and
// markerTop + 10 high, or setPixel would fall outside the image.
QImage Strip(int width, int height, QRgb marker, int markerTop) {
    QImage strip(width, height, QImage::Format_RGB32);
    strip.fill(kGrey);
    for (int y = markerTop; y < markerTop + 10; ++y)
        for (int x = 5; x < 15; ++x)
            strip.setPixel(x, y, marker);
    return strip;
}

Surfaces ExampleSurfaces() {
    Surfaces s;
    s.wave = QImage(450, 360, QImage::Format_RGB32);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 450; ++x)
            s.wave.setPixel(x, y, WavePixel(x, y));
    // The side strips differ in marker colour and marker row, so swapping the two or shifting
    // either one shows in the geometry test.
    s.voltStrip = Strip(20, 360, kRed, 100);
    s.trigLevelStrip = Strip(20, 360, kGreen, 200);
    // Its last column and last row are not part of the picture.
    s.trigPosStrip = QImage(kPosStripWidth, 28, QImage::Format_RGB32);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < kPosStripWidth; ++x)
            s.trigPosStrip.setPixel(x, y, x == kPosStripWidth - 1 || y == 27 ? kMagenta : PosStripColumn(x));
    return s;
}

QImage Compose(const Surfaces &s, const ScreenImageLines &lines) {
    return ComposeScreenImage(s.wave, s.voltStrip, s.trigPosStrip, s.trigLevelStrip, lines);
}

// The threshold drops the palest pixels of antialiased glyph edges. Mid grey (128) still counts as
// dark, so this suits rows that hold text rather than the strips.
bool Dark(QRgb pixel) {
    return qGray(pixel) < 160;
}

// The leftmost and rightmost columns with a dark pixel in rows top..bottom; {-1, -1} when none.
std::pair<int, int> InkColumns(const QImage &picture, int top, int bottom) {
    // Rows are scanned one after another, so a later row may begin further left or end further
    // right than the earlier ones; both ends are updated until the last row.
    std::pair<int, int> ink{-1, -1};
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (Dark(picture.pixel(x, y))) {
                if (ink.first < 0 || x < ink.first)
                    ink.first = x;
                ink.second = std::max(ink.second, x);
            }
    return ink;
}

// Pixels of the rectangle (left, top)..(right, bottom), both inclusive, that are not white.
int NonWhite(const QImage &picture, int left, int top, int right, int bottom) {
    // Compares exactly, so even the faintest antialiased pixel counts. The bounds must lie within
    // the picture, and reversed bounds count nothing and give 0.
    int count = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            count += picture.pixel(x, y) != kWhite;
    return count;
}

// Returns -1 for different sizes, so a check against 0 also fails when a file could not be decoded
// and gave a null image. Alpha is masked out, because only the colours matter here.
int DifferentPixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return count;
}

ScreenImageLines ExampleLines() {
    return BuildScreenImageLines(PanelValues(), PanelTexts());
}

// Checks the example picture part by part: size, waveform area, frame, side strips, trigger
// position strip, then the white between them. The wrong pixels are counted first and checked
// once, which keeps a shifted copy from reporting thousands of failures.
TEST(ScreenImagePicture, ExampleGeometry) {
    const Surfaces s = ExampleSurfaces();
    const QImage picture = Compose(s, ExampleLines()); // four lines: sampling .. trigger
    // The width adds up as 20 margin + 20 strip + 450 area + 20 strip + 20 margin = 530. In the
    // height, 428 is the top of the first text line, three steps of 15 lead to the fourth at 473,
    // and 25 more rows give 498.
    ASSERT_EQ(picture.width(), 530);
    ASSERT_EQ(picture.height(), 428 + 3 * 15 + 25);
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    // 3780 dots per metre is 96 dpi: 96 / 0.0254 = 3779.5, rounded up.
    EXPECT_EQ(picture.dotsPerMeterX(), 3780);
    EXPECT_EQ(picture.dotsPerMeterY(), 3780);

    // The waveform area occupies x 40..489, y 58..417; its outermost pixels are the frame.
    int wrong = 0;
    // Starts at 1 and stops one short of each edge, because the frame replaces the area's
    // outermost pixels; the two loops after this one check those.
    for (int y = 1; y < 359; ++y)
        for (int x = 1; x < 449; ++x)
            wrong += picture.pixel(40 + x, 58 + y) != WavePixel(x, y);
    EXPECT_EQ(wrong, 0) << "waveform pixels not copied at (40, 58)";
    for (int x = 40; x <= 489; ++x) {
        EXPECT_EQ(picture.pixel(x, 58), kBlack) << x;
        EXPECT_EQ(picture.pixel(x, 417), kBlack) << x;
    }
    for (int y = 58; y <= 417; ++y) {
        EXPECT_EQ(picture.pixel(40, y), kBlack) << y;
        EXPECT_EQ(picture.pixel(489, y), kBlack) << y;
    }

    // The side strips from y 53, grey turned white; the trigger position strip, drawn later,
    // covers their top right and top left corners (rows 53..59).
    const auto sideStrip = [&](const QImage &strip, int left, int coveredLeft, int coveredRight) {
        // Counts the strip's wrong pixels. Grey is expected as white here, unlike in the waveform
        // area and the trigger position strip, where it stays grey.
        int wrongStrip = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 20; ++x) {
                const int px = left + x, py = 53 + y;
                // Skips the corner that lies under the trigger position strip. That strip spans x
                // 37..491 down to row 59, so it covers columns 37..39 of the left strip and
                // 490..491 of the right one.
                if (py <= 59 && px >= coveredLeft && px <= coveredRight)
                    continue;
                const QRgb source = strip.pixel(x, y);
                wrongStrip += picture.pixel(px, py) != (source == kGrey ? kWhite : source);
            }
        return wrongStrip;
    };
    EXPECT_EQ(sideStrip(s.voltStrip, 20, 37, 39), 0) << "position strip";
    EXPECT_EQ(sideStrip(s.trigLevelStrip, 490, 490, 491), 0) << "trigger level strip";
    // The markers' top left corners, worked out by hand: 20 + 5 and 53 + 100 for the left strip,
    // 490 + 5 and 53 + 200 for the right one.
    EXPECT_EQ(picture.pixel(25, 153), kRed);
    EXPECT_EQ(picture.pixel(495, 253), kGreen);

    // The trigger position strip: x 37..491, y 32..59, grey kept, its last column and row left out.
    wrong = 0;
    // In rows 58 and 59 the waveform area lies on top of the strip between x 40 and 489, so there
    // only the columns to its left and right are compared.
    for (int y = 32; y <= 59; ++y)
        for (int x = 37; x <= 491; ++x)
            if (y < 58 || x < 40 || x > 489)
                wrong += picture.pixel(x, y) != PosStripColumn(x - 37);
    EXPECT_EQ(wrong, 0) << "trigger position strip";
    // The whole picture can be searched because no other surface contains magenta; a single such
    // pixel means that the strip's last column or row got in.
    int magenta = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            magenta += picture.pixel(x, y) == kMagenta;
    EXPECT_EQ(magenta, 0) << "the strip's last column or row was copied";

    // White around the parts, and between the area and the first line.
    EXPECT_EQ(NonWhite(picture, 0, 27, 529, 31), 0);
    EXPECT_EQ(NonWhite(picture, 0, 32, 36, 52), 0);
    EXPECT_EQ(NonWhite(picture, 492, 32, 529, 52), 0);
    EXPECT_EQ(NonWhite(picture, 0, 53, 19, 427), 0);
    EXPECT_EQ(NonWhite(picture, 510, 53, 529, 427), 0);
    EXPECT_EQ(NonWhite(picture, 0, 413, 39, 427), 0);
    EXPECT_EQ(NonWhite(picture, 490, 413, 529, 427), 0);
    EXPECT_EQ(NonWhite(picture, 0, 418, 529, 427), 0) << "text above y 428";
}

// One text band of the sheet as Qt lays it out on its own: the left text with its top left corner
// at (20, 0), the right text ending at x 510, both in IPAexGothic at 11 pixels.
QImage ReferenceBand(int width, const std::string &left, const std::string &right, bool bold) {
    // Draws the text with Qt at run time instead of comparing with a stored picture, so the
    // expected pixels come from the fonts of the machine running the test.
    QImage band(width, 15, QImage::Format_RGB32);
    // Set before the painter opens the band, so that text is laid out at the same resolution as in
    // the picture.
    band.setDotsPerMeterX(3780);
    band.setDotsPerMeterY(3780);
    band.fill(Qt::white);
    QFont font(QStringLiteral("IPAexGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setBold(bold);
    QPainter painter(&band);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(20, 0, width - 20, 15), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(left));
    // The right text starts its advance width before the margin, in whole pixels.
    const QString rightText = QString::fromStdString(right);
    // The 510 is fixed and does not follow the width: in a widened picture the right text keeps
    // its place. An empty right text has no advance and draws nothing.
    const int rightStart = 510 - painter.fontMetrics().horizontalAdvance(rightText);
    painter.drawText(QRect(rightStart, 0, width - rightStart, 15), Qt::AlignLeft | Qt::AlignTop, rightText);
    return band;
}

TEST(ScreenImagePicture, TextLinesSitAtTheirPlaces) {
    const ScreenImageLines lines = ExampleLines();
    const QImage picture = Compose(ExampleSurfaces(), lines);
    // The band positions used from here on hold for four lines, so a different height ends the
    // test at once.
    ASSERT_EQ(picture.height(), 498);

    // The title at y 12 (bold), then four lines 15 pixels apart from y 428; nothing above the
    // title and nothing below the last line.
    struct Band {
        int top;
        std::string left, right;
        bool bold;
    };
    std::vector<Band> bands = {{12, "≪ VR-T4700 Image ≫", lines.dateTime, true}};
    // Gives the tops 428, 443, 458 and 473 for the four lines, each with the full 15 rows up to
    // the next one.
    for (std::size_t i = 0; i < lines.lines.size(); ++i)
        bands.push_back({428 + 15 * static_cast<int>(i), lines.lines[i].left, lines.lines[i].right, false});
    ASSERT_EQ(bands.size(), 5u);
    for (const Band &band : bands) {
        const QImage expected = ReferenceBand(picture.width(), band.left, band.right, band.bold);
        EXPECT_EQ(DifferentPixels(picture.copy(0, band.top, picture.width(), 15), expected), 0)
            << "the line of y " << band.top << ": " << band.left;
    }
    EXPECT_EQ(NonWhite(picture, 0, 0, 529, 11), 0);
    // The last band ends at row 487, so the bottom ten rows, 488..497, must be empty.
    EXPECT_EQ(NonWhite(picture, 0, 428 + 60, 529, 497), 0) << "a fifth line";
}

// Checks the rule for widening: a line with a margin that runs past the picture's right edge sets
// the width to 20 + text width + margin, and the lines are applied in order. Text widths are taken
// from the pictures themselves, so the test does not depend on the font's exact metrics.
TEST(ScreenImagePicture, LinesWidenThePictureInTheirOrder) {
    const Surfaces s = ExampleSurfaces();
    const std::string sampling = "Real Sampling";
    const std::string time = "Time/div : 200us (SamplingTime : 200ns)";
    const std::string trigger = "Trigger : " + std::string(120, 'W');
    const std::string slightlyLonger = trigger + ".";
    const std::string muchLonger = trigger + std::string(20, 'W');
    // Puts the sampling line in front, so that the lines under test come after it as they do in a
    // real picture, and returns the resulting width. The vector is passed by value, so the
    // insertion stays local.
    const auto widthWith = [&](std::vector<ScreenImageLine> lines) {
        lines.insert(lines.begin(), ScreenImageLine{sampling, time, 0});
        return Compose(s, ScreenImageLines{"", lines}).width();
    };

    // Without a margin a line never widens the picture.
    EXPECT_EQ(widthWith({{trigger, "", 0}}), 530);

    const QImage widened = Compose(s, ScreenImageLines{"", {{sampling, time, 0}, {trigger, "", 5}}});
    // Solves the width rule for the text: if the text took 1200 pixels, the picture would be 20 +
    // 1200 + 5 = 1225 wide. A picture left at 530 would give 505 here and fail the next check.
    const int triggerWidth = widened.width() - 20 - 5;
    ASSERT_GT(triggerWidth, 510);
    // The text runs to its width behind the left margin; the room behind it stays white, and the
    // right-aligned text stays at the right margin.
    const auto ink = InkColumns(widened, 443, 457);
    // The last dark column may lie up to three pixels inside the text's advance width, since a
    // glyph need not fill its advance to the edge.
    EXPECT_GE(ink.second, 20 + triggerWidth - 3);
    EXPECT_LE(ink.second, 20 + triggerWidth - 1);
    // Rows 0..442 end just above the trigger line, the second one, whose text is allowed to run
    // into the added columns.
    EXPECT_EQ(NonWhite(widened, 530, 0, widened.width() - 1, 442), 0) << "widened area";
    EXPECT_EQ(NonWhite(widened, ink.second + 1, 443, widened.width() - 1, widened.height() - 1), 0)
        << "widened area";
    const auto first = InkColumns(widened, 428, 442);
    EXPECT_LE(first.second, 509);

    // Measures both longer texts on their own first; the three checks that follow make sure the
    // order cases really test what they claim.
    const int slightlyWidth = widthWith({{slightlyLonger, "", 10}}) - 20 - 10;
    const int muchWidth = widthWith({{muchLonger, "", 10}}) - 20 - 10;
    ASSERT_GT(slightlyWidth, triggerWidth);
    ASSERT_LE(slightlyWidth, triggerWidth + 5) << "the case needs a line that fits the widened picture";
    ASSERT_GT(muchWidth, triggerWidth + 5);
    // The delta-V line is measured against the picture as the trigger line left it.
    EXPECT_EQ(widthWith({{trigger, "", 5}, {slightlyLonger, "", 10}}), 20 + triggerWidth + 5);
    // A text that does run past the widened edge brings its own margin with it: at 1400 pixels it
    // ends at 1420, beyond 1225, and the width becomes 1430.
    EXPECT_EQ(widthWith({{trigger, "", 5}, {muchLonger, "", 10}}), 20 + muchWidth + 10);
}

// ---- The files ---------------------------------------------------------------------------------

std::string ReadBytes(const std::filesystem::path &path) {
    // A file that cannot be opened gives an empty string, so the callers' size and signature
    // checks fail rather than the read itself.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le(const std::string &bytes, std::size_t at, int size) {
    // Reads a little-endian number of up to 4 bytes, starting with the highest: 38 06 gives 0x0638
    // = 1592. The unsigned cast stops bytes from 0x80 up from being sign-extended into the result,
    // and at() throws on a file that is too short.
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

// The channel formulas leave 0..255 on larger images, and qRgb keeps the low byte: at x = 20 green
// is 255 - 260 = -5, stored as 251. The colours vary with x and y, so swapped channels or rows
// read back differently.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(37 * x + 11 * y, 255 - 13 * x, 29 * y + 5 * x));
    return image;
}

// Sets a file size limit for the process while it lives: a write past it fails (EFBIG) as on a
// full disk, without touching anything outside the test's folder.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process when a write passes the limit. It must be ignored
        // before the limit takes effect, so that the write returns an error instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Lowers the soft limit alone. The hard limit keeps its value, so the destructor may raise
        // the soft one again without privileges.
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        // Undoes the constructor in reverse: the limit goes first, so at no moment is it in force
        // with the signal's earlier handling back in place.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit a second time, possibly while another object still relies on
    // its own.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool Ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};

class ScreenImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<lumetrace::testing::TemporaryFolder>("lumetrace-picture");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so Folder() is not used
        // without a usable folder.
        ASSERT_TRUE(folder_->Ok());
    }
    void TearDown() override { folder_.reset(); }
    std::filesystem::path Folder() const { return folder_->Path(); }

    // Returns nothing on success and the message on failure. The extension is passed apart from
    // the path, because it is what selects the file format.
    std::optional<std::string> Save(const std::filesystem::path &path, const std::string &extension) {
        return SaveScreenImage(path, extension, surfaces_.wave, surfaces_.voltStrip, surfaces_.trigPosStrip,
                               surfaces_.trigLevelStrip, ExampleLines());
    }

    Surfaces surfaces_ = ExampleSurfaces();

private:
    std::unique_ptr<lumetrace::testing::TemporaryFolder> folder_;
};

// Checks the header fields one by one and then lets Qt decode the file, so the writer is held both
// to the format and to an independent reader.
TEST_F(ScreenImageFiles, BmpHeadersAndRowsReadBack) {
    struct Case {
        QImage image;
        int stride; // bytes per row with padding
    };
    // A row takes 3 bytes per pixel, rounded up to a multiple of 4: width 1 gives 3 -> 4, width 3
    // gives 9 -> 12, width 4 needs no padding and width 530 gives 1590 -> 1592. Widths 1 to 4
    // cover each possible amount of padding.
    const std::vector<Case> cases = {
        {Pattern(1, 1), 4},  {Pattern(2, 3), 8},  {Pattern(3, 2), 12},
        {Pattern(4, 1), 12}, {Pattern(5, 5), 16}, {Compose(surfaces_, ExampleLines()), 1592},
    };
    for (const Case &c : cases) {
        const int w = c.image.width(), h = c.image.height();
        const auto path = Folder() / ("p" + std::to_string(w) + "x" + std::to_string(h) + ".bmp");
        ASSERT_TRUE(WriteBmp(c.image, path)) << w << "x" << h;
        const std::string bytes = ReadBytes(path);
        // 54 is the 14-byte file header plus the 40-byte info header. A wrong size ends the test
        // here, before fields are read at fixed offsets.
        ASSERT_EQ(bytes.size(), 54u + static_cast<std::size_t>(c.stride) * h) << w << "x" << h;
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(Le(bytes, 2, 4), bytes.size()) << "file size";
        EXPECT_EQ(Le(bytes, 6, 4), 0u) << "reserved";
        EXPECT_EQ(Le(bytes, 10, 4), 54u) << "pixel offset";
        EXPECT_EQ(Le(bytes, 14, 4), 40u) << "info header size";
        EXPECT_EQ(Le(bytes, 18, 4), static_cast<std::uint32_t>(w));
        EXPECT_EQ(Le(bytes, 22, 4), static_cast<std::uint32_t>(h)) << "bottom-up";
        EXPECT_EQ(Le(bytes, 26, 2), 1u) << "planes";
        EXPECT_EQ(Le(bytes, 28, 2), 24u) << "bits per pixel";
        EXPECT_EQ(Le(bytes, 30, 4), 0u) << "uncompressed";
        EXPECT_EQ(Le(bytes, 34, 4), static_cast<std::uint32_t>(c.stride * h)) << "image size";
        EXPECT_EQ(Le(bytes, 38, 4), 3780u);
        EXPECT_EQ(Le(bytes, 42, 4), 3780u);
        // The first pixel in the file is the bottom left one, blue first.
        EXPECT_EQ(Le(bytes, 54, 3), c.image.pixel(0, h - 1) & 0xFFFFFF);
        // Wrong padding or a wrong row order would slant or flip the decoded image, which the
        // header checks alone would not notice.
        EXPECT_EQ(DifferentPixels(QImage(QString::fromStdString(path.string())), c.image), 0)
            << w << "x" << h;
    }
}

TEST_F(ScreenImageFiles, JpegIsBaselineQuality90AndReadsBack) {
    const QImage picture = Compose(surfaces_, ExampleLines());
    const auto path = Folder() / "picture.jpg";
    ASSERT_TRUE(WriteJpeg(picture, path));
    const std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 4u);
    // A JPEG file begins with the start-of-image marker FF D8 and ends with the end-of-image
    // marker FF D9, so a file cut short fails the second check.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");

    // Baseline frame (SOF0) of three components; the first quantisation table's first value is
    // 3 at quality 90 (16 scaled by 20 %).
    const auto sof0 = bytes.find("\xFF\xC0");
    // In the compressed scan data an FF byte is followed by 00 or a restart marker, so FF C0 or FF
    // C2 cannot turn up there by chance.
    ASSERT_NE(sof0, std::string::npos);
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos) << "progressive";
    // The component count follows 2 marker bytes, 2 of length, 1 of precision and 2 each for
    // height and width, hence offset 9.
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(sof0 + 9)), 3) << "components";
    const auto dqt = bytes.find("\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    // The first table value follows 2 marker bytes, 2 of length and 1 with precision and table
    // number. libjpeg computes it in integers: (16 * 20 + 50) / 100 = 3.
    EXPECT_EQ(static_cast<unsigned char>(bytes.at(dqt + 5)), 3) << "quality";

    const QImage decoded =
        QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), picture.size());
    double difference = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = picture.pixel(x, y), b = decoded.pixel(x, y);
            difference +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // JPEG is lossy, so the mean difference per channel is limited instead of demanding equal
    // pixels: below 3 of 255 steps over 530 * 498 * 3 = 791820 samples.
    EXPECT_LT(difference / (3.0 * picture.width() * picture.height()), 3.0);
}

// The comparison is exact and case-sensitive: ".JPG" and ".jpeg" get BMP contents like any other
// extension, and so does an empty one.
TEST_F(ScreenImageFiles, OnlyJpgWritesJpeg) {
    const struct {
        const char *extension;
        const char *magic;
    } cases[] = {{".jpg", "\xFF\xD8"}, {".JPG", "BM"}, {".bmp", "BM"},
                 {".png", "BM"},       {"", "BM"},     {".jpeg", "BM"}};
    for (const auto &c : cases) {
        const auto path = Folder() / (std::string("picture") + c.extension);
        EXPECT_EQ(Save(path, c.extension), std::nullopt) << c.extension;
        EXPECT_EQ(ReadBytes(path).substr(0, 2), c.magic) << c.extension;
        // Qt recognises the format from the contents when the suffix does not fit, so BMP data
        // named .png or .jpeg still loads.
        EXPECT_EQ(QImage(QString::fromStdString(path.string())).size(), QSize(530, 498)) << c.extension;
    }
}

// Failures must come back as a message or as false. libjpeg's stock error handler calls exit(), so
// an error it raises has to be intercepted by the writer for the test to get past it at all.
TEST_F(ScreenImageFiles, FilesThatCannotBeWritten) {
    for (const char *extension : {".bmp", ".jpg"}) {
        EXPECT_EQ(Save(Folder() / "missing" / (std::string("p") + extension), extension), kWriteError)
            << "a folder that does not exist, " << extension;
        // Saving must not create the missing folder as a side effect.
        EXPECT_FALSE(std::filesystem::exists(Folder() / "missing"));
        EXPECT_EQ(Save(Folder(), extension), kWriteError) << "a folder as the file, " << extension;
    }
    // A null image has no pixels to write and is refused by both writers.
    EXPECT_FALSE(WriteBmp(QImage(), Folder() / "null.bmp"));
    EXPECT_FALSE(WriteJpeg(QImage(), Folder() / "null.jpg"));
    // Wider than a JPEG frame can be: libjpeg's error comes back as a failed write.
    EXPECT_FALSE(WriteJpeg(QImage(65536, 1, QImage::Format_RGB32), Folder() / "wide.jpg"));
}

// A write that fails part of the way: a picture small enough to wait in the output buffer until
// the file is closed, and one that fills the buffer many times over.
TEST_F(ScreenImageFiles, WritesThatFailPartWay) {
    using Writer = bool (*)(const QImage &, const std::filesystem::path &);
    const struct {
        const char *name;
        Writer write;
        QImage image;
        // Each limit lies below the size of the finished file: small.bmp needs 54 + 24 * 8 = 246
        // bytes against 20, large.bmp 54 + 1800 * 400 = 720054 against 100000.
        rlim_t limit;
    } cases[] = {
        {"small.bmp", WriteBmp, Pattern(8, 8), 20},
        {"large.bmp", WriteBmp, Pattern(600, 400), 100000},
        {"small.jpg", [](const QImage &i, const std::filesystem::path &p) { return WriteJpeg(i, p); },
         Pattern(8, 8), 20},
        {"large.jpg", [](const QImage &i, const std::filesystem::path &p) { return WriteJpeg(i, p); },
         Pattern(600, 400), 1000},
    };
    for (const auto &c : cases) {
        const auto path = Folder() / c.name;
        bool written = true;
        {
            // The limit applies to the whole process, including test output redirected to a file,
            // so it lives in its own block and has ended before the results are reported.
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.Ok());
            written = c.write(c.image, path);
        }
        EXPECT_FALSE(written) << c.name;
        // The counterpart without a limit: the same image must succeed, which shows that the limit
        // caused the failure and that the destructor has lifted it.
        EXPECT_TRUE(c.write(c.image, Folder() / (std::string("unlimited-") + c.name))) << c.name;
    }

    // The message, and the part written stays.
    std::optional<std::string> result;
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Ok());
        result = Save(Folder() / "partial.bmp", ".bmp");
    }
    EXPECT_EQ(result, kWriteError);
    ASSERT_TRUE(std::filesystem::exists(Folder() / "partial.bmp"));
    // The complete file would be 54 + 1592 * 498 = 792870 bytes. The system accepts data up to the
    // limit and then refuses more, so exactly 1000 bytes remain and nothing deletes them
    // afterwards.
    EXPECT_EQ(std::filesystem::file_size(Folder() / "partial.bmp"), 1000u);
}

} // namespace
} // namespace lumetrace::files
