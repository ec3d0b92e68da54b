// The scroll bar under the waveform: a bar position turned into a new view start that moves the
// picture by whole pixels, with the fraction of a pixel carried to the next scroll, so that the
// sample-to-column assignment stays stable while scrolling. Pure computations; the window applies
// the result (bar position, repaint, readouts) and holds KeepShift for the duration.
#pragma once

#include <cstdint>

namespace lumetrace::cursors {

// ---- Time view -------------------------------------------------------------------------------

struct TimeScrollInput {
    int barPosition;
    int scrollUnit; // bar units per sample: 1,000,000 / RecordLength
    int recordLength;
    int screenPoints;
    int waveAreaWidth; // W
    int viewStart;
    long double carry; // RollPixelCarry
};

struct TimeScrollResult {
    enum class Kind : std::uint8_t {
        Ignored, // at the start already, or less than a pixel of movement: nothing changes
        PutBack, // past the end: the bar goes back to putBackPosition and nothing else changes
        Moved,   // the view moves to viewStart, with the new carry
    } kind = Kind::Ignored;
    int putBackPosition = 0;
    int viewStart = 0;
    long double carry = 0;
};

TimeScrollResult TimeScroll(const TimeScrollInput &in);

// ---- Spectrum view ---------------------------------------------------------------------------

// The bar position stands for the bin at the centre of the view.
struct SpectrumScrollInput {
    int barPosition;
    long double fftScrollUnit; // 1,000,000 / (FftBins + FftScreenBins)
    int fftBins;
    int fftScreenBins;
    int fftHalfSpan;
    int waveAreaWidth; // W
    int fftViewStart;
    int fftLeftPad;
    long double fftCarry;
};

struct SpectrumScrollResult {
    enum class Kind : std::uint8_t {
        AtStart, // bar at 0: fftViewStart 0, fftLeftPad = FftHalfSpan, the carry kept; no repaint
        PutBack, // past the end: the bar goes back to putBackPosition and nothing else changes
        Moved,   // the view moves to fftViewStart with fftLeftPad and the new carry
    } kind = Kind::Moved;
    int putBackPosition = 0;
    int fftViewStart = 0;
    int fftLeftPad = 0; // blank bins on the left of the first one
    long double fftCarry = 0;
};

// The scroll runs with KeepShift set, so the view start does not touch the left pad computed here.
SpectrumScrollResult SpectrumScroll(const SpectrumScrollInput &in);

// FftViewStart for a wanted first bin: a bin d > 0 is used unless d + FftHalfSpan >= FftBins, which
// gives FftBins - FftHalfSpan - 1; d <= 0 gives 0.
int SetFftViewStart(int bin, int fftHalfSpan, int fftBins);

} // namespace lumetrace::cursors
