// Vertical mapping of the time traces: A/D codes and positions to pixel rows.
#pragma once

#include "display/DisplayState.h"
#include "display/ScreenGeometry.h"

#include <array>

namespace lumetrace::display {

// Everything CodeToY depends on for one channel.
struct CodeMapping {
    int waveAreaHeight = kDefaultWaveAreaHeight;
    int voltPerDivMv = 50; // current volts/div
    // A held record follows position and volts/div changes made since it was taken.
    bool heldCorrection = false;
    int position = 250;
    int posAcq = 250;
    int vdivAcq = 50;
    int groundY = 180; // waveform-area y of the trace's position line
    long double posScaleY = 0.9L;
    bool operator==(const CodeMapping &) const = default;
};

// Waveform-area y of a 10-bit code. The A/D span covers 10 divisions of which the graticule shows
// the middle 8: code 512 lies on the centre line, one division is 102.4 codes. A held record is
// moved by the position change and scaled by the volts/div change about its position line. The
// result is truncated towards zero.
int CodeToY(int code, const CodeMapping &mapping);

// The correction applies while stopped, or once the settings were sent again after the record
// was taken (except in roll mode, where every tick brings a fresh snapshot).
bool HeldCorrectionApplies(const DisplayState &state);

// Position-space y of a position value: round(p x PosScaleY), halves to even.
int PositionY(int position, const ScreenGeometry &geometry);

// The mapping of CH1 or CH2 in the current state.
CodeMapping MappingFor(int channel, const DisplayState &state, const ScreenGeometry &geometry);

// CodeToY for all 1024 codes.
using CodeRowTable = std::array<int, 1024>;
void FillCodeRows(const CodeMapping &mapping, CodeRowTable &rows);

} // namespace lumetrace::display
