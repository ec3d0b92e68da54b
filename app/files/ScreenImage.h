// The screen picture: the waveform area with its position, trigger-level and trigger-position
// strips, framed on a white sheet, with a title, the date and time and lines of text that state
// the settings and the cursor measurements. It is composed from the display's own surfaces, so
// the waveform area matches the screen pixel for pixel. ".jpg" writes a baseline JPEG at quality
// 90; any other extension a 24-bit BMP.
#pragma once

#include <QImage>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/ScopeSettings.h"

namespace lumetrace::files {

// What the picture's lines take from the window: the selected texts of the combo boxes, the
// readout labels and texts, the cursor pairs shown, and the date and time of the title. UTF-8.
struct ScreenImageTexts {
    std::string tdText;                   // ComboBoxTd
    std::string memSizeText;              // ComboBoxMemSize
    std::string numberText;               // ComboBoxNumber
    std::array<std::string, 2> vdText;    // ComboBoxVd1 / Vd2
    std::array<std::string, 2> probeText; // ComboBoxPb1 / Pb2
    std::array<std::string, 2> cupText;   // ComboBoxCup1 / Cup2 item at CouplingSel
    std::string trigSrcText;              // ComboBoxTrigSrc
    std::string trigCupText;              // ComboBoxTrigCup
    std::string trigSlopeText;            // ComboBoxTrigSp
    std::string mathScaleText;            // ComboBoxMath
    std::string fftVScaleText;            // ComboBoxFftVScale
    std::string fftHScaleText;            // ComboBoxFftHScale
    std::string trigLevelLabel;           // LabelSITrigL caption
    std::string trigPosLabel;             // LabelSITrigP caption
    bool xyPlot = false;                  // A_XY checked
    bool showDt = false;                  // delta-t cursors shown
    bool showDv = false;                  // delta-v cursors shown
    std::string dtText;
    std::array<std::string, 2> dvText;
    std::string mathDvText;
    std::string fftDvText;
    std::string dateTime; // of the title, right-aligned
};

// One text line below the waveform area: the text at the left margin, an optional text that ends
// at the right margin, and how much room the picture keeps behind a left text that is wider than
// the picture (0: the line does not widen it).
struct ScreenImageLine {
    std::string left;
    std::string right;
    int widenMargin = 0;
};

struct ScreenImageLines {
    std::string dateTime;               // the title's right-aligned text
    std::vector<ScreenImageLine> lines; // top to bottom, 15 pixels apart
};

// The lines of the picture for these settings and texts, in their order: sampling, waveform,
// channels (when a trace is shown), trigger (not in roll mode), delta-t and delta-v (when the
// cursor pairs are shown).
ScreenImageLines BuildScreenImageLines(const acquisition::SettingsValues &values,
                                       const ScreenImageTexts &texts);

// The picture (RGB32): strips with their grey background turned white, the waveform area copied,
// the frame, the title and the lines. Needs a QGuiApplication for the text.
QImage ComposeScreenImage(const QImage &wave, const QImage &voltStrip, const QImage &trigPosStrip,
                          const QImage &trigLevelStrip, const ScreenImageLines &lines);

// Writers of a picture; both return false when the file cannot be created or written completely.
bool WriteBmp(const QImage &picture, const std::filesystem::path &path);
bool WriteJpeg(const QImage &picture, const std::filesystem::path &path, int quality = 90);

// Composes and writes the picture; `extension` is the one the save dialog produced (".jpg" selects
// JPEG). Returns the message to show on failure ("ファイル書き込み中にエラーが発生しました。").
std::optional<std::string> SaveScreenImage(const std::filesystem::path &path, const std::string &extension,
                                           const QImage &wave, const QImage &voltStrip,
                                           const QImage &trigPosStrip, const QImage &trigLevelStrip,
                                           const ScreenImageLines &lines);

} // namespace lumetrace::files
