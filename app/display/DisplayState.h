// What a repaint draws from: the view record and the settings, acquisition and pointer state that
// the drawing reads, gathered by the window into one plain struct (not the settings object, so a
// test builds it directly). Names follow the settings model and run control.
#pragma once

#include "acquisition/ScaleTables.h"

#include <array>
#include <cstdint>
#include <span>

namespace lumetrace::display {

using acquisition::kTraceCount;
using acquisition::TraceCh1;
using acquisition::TraceCh2;
using acquisition::TraceExt;
using acquisition::TraceFft;
using acquisition::TraceId;
using acquisition::TraceMath;

inline constexpr int kWaveFormSample = acquisition::kWaveFormSample;
inline constexpr int kWaveFormAverage = acquisition::kWaveFormAverage;
inline constexpr int kWaveFormEnvelope = acquisition::kWaveFormEnvelope;

// The cursor model, as far as the drawing needs it.
struct CursorState {
    bool showDt = false;             // ShowDtCursors
    bool showDv = false;             // ShowDvCursors
    std::array<int, 2> dt{150, 350}; // DtCursor, 1/50 division from the left edge
    std::array<int, 2> dv{100, 300}; // DvCursor, 1/50 division from the top grid line
    bool dtSelect = true;            // cursor 1 of the pair is the selected one
    bool dvSelect = true;
    bool dtOnTop = false; // the delta-t pair was used last and lies on top
};

// The math settings the MATH trace is drawn from. Its volts/div and position are
// VoltPerDivMv[MATH] and Position[MATH]; the channel values come from the acquisition snapshot.
struct MathState {
    int operand1 = 0; // first operand: 0 CH1, 1 CH2
    int operand2 = 1; // second operand: 0 CH1, 1 CH2
    int op = 0;       // 0 plus, 1 minus, 2 times, 3 divided by (anything else counts as divided by)
    std::array<int, 2> probeFactor{10, 10}; // current ProbeFactor of CH1, CH2
    std::array<bool, 2> ground{};           // CH1, CH2 coupling is GND: the operand is 0
    bool operator==(const MathState &) const = default;
};

struct DisplayState {
    // Readiness: a repaint is dropped while the window is not ready or a file is being opened;
    // the traces need the first layout, the XY plot a record.
    bool formReady = true;
    bool fileLoading = false;
    bool layoutReady = true;
    bool hasRecord = false;

    // The view record: positions 0 .. recordLength - 1 are meaningful; the buffer may be longer
    // (the record buffers hold 1,000,001 words, which the walk's one extra sample may reach).
    std::span<const std::uint32_t> record;
    int recordLength = 10000;
    // Changes whenever the record's words may have changed (the record store's view generation).
    // While it and everything else the column walk depends on stay the same, a repaint reuses the
    // last walk without reading the record again. 0: not tracked, the record is read every time.
    std::uint64_t recordGeneration = 0;

    // Acquisition.
    bool running = false;              // RunMode != 0
    bool rollActive = false;           // roll in force
    bool newRecord = true;             // the record was taken with the settings now in force
    bool equivalentTimeRecord = false; // the record lies on the 100 ps grid (no envelope within a column)
    int waveFormMode = kWaveFormSample;
    std::array<int, 2> posAcq{250, 250}; // CH1/CH2 Position at the last snapshot
    std::array<int, 2> vdivAcq{50, 50};  // CH1/CH2 VoltPerDivMv at the last snapshot

    // Vertical settings, per trace (CH1, CH2, EXT, MATH, FFT).
    std::array<int, kTraceCount> position{250, 250, 250, 250, 100};
    std::array<int, kTraceCount> voltPerDivMv{50, 50, 500, 10, 10};
    int trigLevel = 250;

    // Horizontal view.
    int screenPoints = 10000;       // ScreenPoints
    int viewStart = 0;              // ViewStart
    int trigPosition = 5000;        // TrigPosition
    long double horzZoom = 1.0L;    // HorzZoom
    long double rollPixelCarry = 0; // RollPixelCarry
    bool keepShift = false;         // KeepShift
    // A time/div change is being applied to the held record, which had prevScreenPoints on
    // screen before it.
    bool heldTimebaseChange = false;
    int prevScreenPoints = 0;

    // Traces shown and their stacking ranks (1 on top .. 3 at the bottom, by TraceId; the EXT
    // entry is unused).
    bool showCh1 = true;
    bool showCh2 = true;
    bool showMath = false;
    bool showFft = false;
    std::array<std::uint8_t, kTraceCount> traceLayer{1, 2, 0, 3, 3};
    MathState math; // operands, operator, probes and GND couplings of the MATH trace

    // View options: A_XY, A_Grid, A_Scale.
    bool xy = false;
    bool showGrid = true;
    bool showScale = true;

    // Markers being stepped or dragged: their guide lines are drawn across the waveform area.
    std::array<bool, kTraceCount> positionMoving{};
    bool trigLevelMoving = false;
    bool trigPositionMoving = false;

    CursorState cursors;

    // The unit is sampling in roll mode: no trigger markers.
    bool RollRunning() const { return running && rollActive; }
    // The spectrum is shown and on top.
    bool SpectrumOnTop() const { return traceLayer[TraceFft] == 1; }
};

} // namespace lumetrace::display
