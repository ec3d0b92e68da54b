// The screen picture: its text lines from the settings and the window's texts, the sheet composed
// from the display's surfaces, and the choice of the file format.
#include "files/ScreenImage.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <new>

namespace lumetrace::files {

namespace {

using acquisition::SettingsValues;

constexpr const char *kWriteError = "ファイル書き込み中にエラーが発生しました。";

// The background of the display's side strips; on the white sheet it becomes white.
constexpr QRgb kStripGrey = 0x808080;

// Text layout of the sheet: the title's y, the gap below the waveform area to the first line, the
// distance between lines and the room left below the last one.
constexpr int kTitleY = 12;
constexpr int kFirstLineGap = 10;
constexpr int kLineStep = 15;
constexpr int kBottomMargin = 25;

// The sheet keeps 96 dots per inch, the resolution its 8-point text is measured at.
constexpr int kDotsPerMetre = 3780;
constexpr int kTextPixels = 11; // 8 points at 96 dpi

std::string Blanks(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

const char *ChannelName(int channel) {
    return channel == 0 ? "CH1" : "CH2";
}

// A readout label as the picture states it: without surrounding blanks and, for a label of two
// lines, only what follows its first line feed.
std::string ReadoutValue(const std::string &label) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(label.begin(), label.end(), blank);
    const auto last = std::find_if_not(label.rbegin(), label.rend(), blank).base();
    std::string value = first < last ? std::string(first, last) : std::string();
    const auto feed = value.find('\n');
    return feed == std::string::npos ? value : value.substr(feed + 1);
}

std::string SamplingLine(const SettingsValues &v) {
    if (v.rollActive)
        return "Roll Sampling";
    return v.equActive && !v.equShowsRealTime ? "Equiv Sampling" : "Real Sampling";
}

std::string TimeDivText(const SettingsValues &v, const ScreenImageTexts &t) {
    const bool equivalentRecord = v.equActive && !v.equShowsRealTime;
    return "Time/div : " + t.tdText +
           " (SamplingTime : " + (equivalentRecord ? "100ps" : v.sampleIntervalText) + ")";
}

std::string WaveFormLine(const SettingsValues &v, const ScreenImageTexts &t) {
    std::string mode;
    if (v.waveFormMode == acquisition::kWaveFormAverage)
        mode = "Average " + t.numberText;
    else if (v.waveFormMode == acquisition::kWaveFormEnvelope)
        mode = "Envelope ";
    else
        mode = "Sample";
    return "WaveForm : " + mode + Blanks(10) + (t.xyPlot ? "XY Plot : ON" : "XY Plot : OFF");
}

std::string ChannelItem(const SettingsValues &v, const ScreenImageTexts &t, int ch) {
    return std::string(ChannelName(ch)) + " : " + t.vdText[ch] + " (" + t.probeText[ch] + ")  " +
           t.cupText[ch] + "  " + (v.bandwidth[ch] == 1 ? "20MHz" : "FULL");
}

std::string FftItem(const SettingsValues &v, const ScreenImageTexts &t) {
    static constexpr const char *kWindows[] = {"Rect.", "Hamm.", "Hann."};
    const char *window = v.fftWindow >= 0 && v.fftWindow < 3 ? kWindows[v.fftWindow] : "Black.";
    return "FFT : " + t.fftVScaleText + "  " + t.fftHScaleText + "  " + ChannelName(v.fftSource) + "  " +
           window;
}

std::string MathItem(const SettingsValues &v, const ScreenImageTexts &t) {
    const char *op = v.mathOperator == acquisition::kMathAdd   ? "＋"
                     : v.mathOperator == acquisition::kMathSub ? "－"
                     : v.mathOperator == acquisition::kMathMul ? "×"
                                                               : "÷";
    return "MATH : " + t.mathScaleText + "  " + ChannelName(v.mathOperand1) + op +
           ChannelName(v.mathOperand2);
}

// The shown traces, each followed by seven blanks when another one comes after it; the spectrum
// takes the place of the math trace when both are shown.
std::string ChannelLine(const SettingsValues &v, const ScreenImageTexts &t) {
    const bool derived = v.showMath || v.showFft;
    std::string line;
    if (v.showCh[0]) {
        line += ChannelItem(v, t, 0);
        if (v.showCh[1] || derived)
            line += Blanks(7);
    }
    if (v.showCh[1]) {
        line += ChannelItem(v, t, 1);
        if (derived)
            line += Blanks(7);
    }
    if (v.showFft)
        line += FftItem(v, t);
    else if (v.showMath)
        line += MathItem(v, t);
    return line;
}

std::string TriggerLine(const SettingsValues &v, const ScreenImageTexts &t) {
    const std::string delay = v.delayOn && v.delayText != "0" ? v.delayText + v.delayUnit : "OFF";
    const std::string pulse =
        v.pulseOn ? v.pulseText + v.pulseUnit + (v.pulseCond == acquisition::kPulseUnder ? "未満" : "以上")
                  : "OFF";
    return "Trigger : " + t.trigSrcText + "  " + t.trigCupText + "  " + t.trigSlopeText + Blanks(5) +
           "Level : " + ReadoutValue(t.trigLevelLabel) + "     Pos : " + ReadoutValue(t.trigPosLabel) +
           Blanks(5) + "Delay : " + delay + "     Pulse : " + pulse;
}

std::string DeltaVLine(const SettingsValues &v, const ScreenImageTexts &t) {
    if (!t.showDv)
        return {};
    const bool derived = v.showMath || v.showFft;
    std::string line;
    if (v.showCh[0]) {
        line += "[CH1]" + t.dvText[0];
        if (v.showCh[1] || derived)
            line += Blanks(5);
    }
    if (v.showCh[1]) {
        line += "[CH2]" + t.dvText[1];
        if (derived)
            line += Blanks(5);
    }
    if (v.showFft)
        line += "[FFT]" + t.fftDvText;
    else if (v.showMath)
        line += "[MATH]" + t.mathDvText;
    return line;
}

QFont SheetFont(bool bold) {
    QFont font(QStringLiteral("IPAexGothic"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kTextPixels);
    font.setBold(bold);
    return font;
}

// A strip as the sheet shows it: its grey background turned white.
QImage WhitenedStrip(const QImage &strip) {
    QImage out = strip.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] & 0xFFFFFF) == kStripGrey)
                row[x] = 0xFFFFFFFF;
    }
    return out;
}

// Text at (x, y) as its top left corner, and optionally a text that ends at `right`.
void DrawLine(QPainter &painter, int x, int right, int y, const std::string &left,
              const std::string &rightText) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int baseline = y + metrics.ascent();
    if (!left.empty())
        painter.drawText(x, baseline, QString::fromStdString(left));
    if (!rightText.empty()) {
        const QString text = QString::fromStdString(rightText);
        painter.drawText(right - metrics.horizontalAdvance(text), baseline, text);
    }
}

} // namespace

ScreenImageLines BuildScreenImageLines(const SettingsValues &values, const ScreenImageTexts &texts) {
    ScreenImageLines out;
    out.dateTime = texts.dateTime;
    out.lines.push_back({SamplingLine(values), TimeDivText(values, texts), 0});
    out.lines.push_back({WaveFormLine(values, texts), "MemorySize : " + texts.memSizeText, 0});
    if (values.showCh[0] || values.showCh[1] || values.showMath || values.showFft)
        out.lines.push_back({ChannelLine(values, texts), {}, 0});
    if (!values.rollActive)
        out.lines.push_back({TriggerLine(values, texts), {}, 5});
    if (texts.showDt)
        out.lines.push_back({(values.showFft ? "[Time (FFT)]" : "[Time]") + texts.dtText, {}, 0});
    if (std::string deltaV = DeltaVLine(values, texts); !deltaV.empty())
        out.lines.push_back({std::move(deltaV), {}, 10});
    return out;
}

QImage ComposeScreenImage(const QImage &wave, const QImage &voltStrip, const QImage &trigPosStrip,
                          const QImage &trigLevelStrip, const ScreenImageLines &lines) {
    const int vw = voltStrip.width(), vh = voltStrip.height();
    const int ww = wave.width(), wh = wave.height();
    const int pw = trigPosStrip.width(), ph = trigPosStrip.height();
    const int lw = trigLevelStrip.width();
    const int x0 = vw + 20, y0 = ph + 30; // top left corner of the waveform area
    const int x1 = x0 + ww, y1 = y0 + wh; // its right and bottom edges
    const int left = vw, right = x1 + 20; // text margins
    const int stripTop = ph + 25;         // the side strips start 5 pixels above the area

    const QFont regular = SheetFont(false);
    const QFont bold = SheetFont(true);

    // A line wider than the sheet from the left margin widens it, lines taken from top to bottom;
    // widening never moves anything, so the final width is known before anything is drawn.
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(kDotsPerMetre);
    probe.setDotsPerMeterY(kDotsPerMetre);
    const QFontMetrics metrics(regular, &probe);
    int width = vw + ww + lw + 40;
    for (const ScreenImageLine &line : lines.lines) {
        if (line.widenMargin <= 0)
            continue;
        const int textWidth = metrics.horizontalAdvance(QString::fromStdString(line.left));
        if (textWidth > width - left)
            width = left + textWidth + line.widenMargin;
    }
    const int count = static_cast<int>(lines.lines.size());
    const int lastY = count == 0 ? kTitleY : y1 + kFirstLineGap + kLineStep * (count - 1);
    // The sheet is made at its final height: what lies below it is cut off, as the final height
    // cuts it off behind the text.
    const int height = lastY + kBottomMargin;

    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    picture.setDotsPerMeterX(kDotsPerMetre);
    picture.setDotsPerMeterY(kDotsPerMetre);
    picture.fill(Qt::white);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(20, stripTop, vw, vh), WhitenedStrip(voltStrip));
    painter.drawImage(QRect(x1, stripTop, lw, vh), WhitenedStrip(trigLevelStrip));
    // The rightmost column and the bottom row of the trigger position strip stay behind; the rest
    // is stretched to the strip's full height, as on the screen.
    if (pw > 1 && ph > 1)
        painter.drawImage(QRect(x0 - 3, 32, pw - 1, ph), trigPosStrip.convertToFormat(QImage::Format_RGB32),
                          QRect(0, 0, pw - 1, ph - 1));
    painter.drawImage(QPoint(x0, y0), wave.convertToFormat(QImage::Format_RGB32));

    painter.setPen(Qt::black);
    painter.setFont(bold);
    DrawLine(painter, left, right, kTitleY, "≪ VR-T4700 Image ≫", lines.dateTime);
    painter.setFont(regular);
    int y = y1 + kFirstLineGap;
    for (const ScreenImageLine &line : lines.lines) {
        DrawLine(painter, left, right, y, line.left, line.right);
        y += kLineStep;
    }

    // The frame lies on the outermost pixels of the waveform area.
    painter.fillRect(QRect(x0, y0, ww, 1), Qt::black);
    painter.fillRect(QRect(x0, y1 - 1, ww, 1), Qt::black);
    painter.fillRect(QRect(x0, y0, 1, wh), Qt::black);
    painter.fillRect(QRect(x1 - 1, y0, 1, wh), Qt::black);
    painter.end();
    return picture;
}

std::optional<std::string> SaveScreenImage(const std::filesystem::path &path, const std::string &extension,
                                           const QImage &wave, const QImage &voltStrip,
                                           const QImage &trigPosStrip, const QImage &trigLevelStrip,
                                           const ScreenImageLines &lines) {
    try {
        const QImage picture = ComposeScreenImage(wave, voltStrip, trigPosStrip, trigLevelStrip, lines);
        if (!picture.isNull()) {
            const bool written = extension == ".jpg" ? WriteJpeg(picture, path) : WriteBmp(picture, path);
            if (written)
                return std::nullopt;
        }
    } catch (const std::bad_alloc &) {
        // A sheet or a row buffer too large for the memory left: reported like a failed write.
    }
    return std::string(kWriteError);
}

} // namespace lumetrace::files
