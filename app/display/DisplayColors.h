// The display's colours: eleven slots in the system's colour values (0x00BBGGRR), addressed by
// the colour setup dialog and the parameter file through a colour kind 0..9, plus the fixed grey
// of the side strips and the shadow colour of the frames.
#pragma once

#include <QtGui/qrgb.h>

#include <array>
#include <cstdint>

namespace lumetrace::display {

using ColorRef = std::uint32_t; // 0x00BBGGRR

enum ColorSlot : int {
    SlotCh1 = 0,
    SlotCh2 = 1,
    SlotExt = 2, // never written, never drawn: EXT has no trace
    SlotMath = 3,
    SlotFft = 4,
    SlotBackground = 5, // waveform area, top strip, marker labels
    SlotGrid = 6,       // grid, scale, record-overview brackets
    SlotTrigLevel = 7,
    SlotTrigPosition = 8, // also the drawn-extent line of the top strip
    SlotDtCursor = 9,
    SlotDvCursor = 10,
};
inline constexpr int kColorSlotCount = 11;
inline constexpr int kColorKindCount = 10;

// Slot of a colour kind (0..9 -> 0, 1, 3, 4, 5, ..., 10); -1 for a kind outside 0..9.
constexpr int SlotForColorKind(int kind) {
    if (kind < 0 || kind >= kColorKindCount)
        return -1;
    return kind < 2 ? kind : kind + 1;
}

// The colours of the setup dialog's reset button.
inline constexpr std::array<ColorRef, kColorSlotCount> kDefaultDisplayColors{
    0x0000FF, // CH1 red
    0xFF0000, // CH2 blue
    0x000000, // EXT
    0x008000, // MATH green
    0x800080, // FFT purple
    0xFFFFFF, // background white
    0xC0C0C0, // grid and scale silver
    0x00FF00, // trigger level lime
    0x808000, // trigger position teal
    0xFF00FF, // delta-t cursors fuchsia
    0xFFFF00, // delta-v cursors aqua
};

constexpr QRgb ToRgb(ColorRef c) {
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

constexpr ColorRef FromRgb(QRgb c) {
    return static_cast<ColorRef>(qRed(c)) | static_cast<ColorRef>(qGreen(c)) << 8 |
           static_cast<ColorRef>(qBlue(c)) << 16;
}

struct DisplayPalette {
    std::array<ColorRef, kColorSlotCount> colors = kDefaultDisplayColors;
    ColorRef panelFace = 0xF0F0F0;    // side strips: the grey of PanelMain
    ColorRef buttonShadow = 0xA0A0A0; // frame of the waveform area and the top strip's edges

    QRgb Rgb(int slot) const { return ToRgb(colors[static_cast<std::size_t>(slot)]); }
};

} // namespace lumetrace::display
