// Texts of the information column beside the waveform panel: the trigger level and position, the
// delta-t readout of the time and spectrum views, the delta-v readouts of the traces, and the way
// their numbers get a unit prefix and a number of decimals. Pure functions of the settings, the
// cursor positions and the screen geometry; the window writes the results into its labels.
//
// All arithmetic is 80-bit. Numbers are printed like printf's "%.Nf" in the C locale ('.' as the
// decimal separator, halves to even on the exact binary value) whatever the process locale is.
#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace lumetrace::display {

// The value through its decimal text with 15 significant digits and back, so that a value that
// misses a unit threshold such as 1000 by less than the 15th digit counts as the threshold.
long double Normalise(long double value);

struct UnitScale {
    QString unit;
    long double divisor;
};

// Time unit of a value in ns: "s", "ms", "us" or "ns". The thresholds and the divisor are divided
// by step (1 for every readout).
UnitScale TimeUnit(long double ns, long double step = 1);

// Frequency unit of a value in Hz: "GHz", "MHz", "KHz", "Hz", "mHz" or "uHz"; 0 reads in "Hz".
UnitScale FreqUnit(long double hz);

struct TrigLevelInput {
    int trigLevel;      // TrigLevel, 1..500
    int sourcePosition; // Position of the trigger source
    long double trigLevelOffset;
    int voltPerDivMv;   // of the trigger source
    int probeFactor;    // of the trigger source
    int waveAreaHeight; // H
    long double posScaleY;
};

// "    500mV", "    -1.50V": the level in volts after four blanks. At a clamp (1 or 500) the level
// comes from the clamped TrigLevel itself, elsewhere from TrigLevelOffset.
QString TrigLevelText(const TrigLevelInput &in);

// "    50.0%": the trigger position in percent of the record, with one decimal at 10 kPoint, two at
// 100 kPoint and three at 1 MPoint.
QString TrigPositionText(int trigPosition, int recordLength);

struct DeltaTimeInput {
    long double timePerDivNs;
    std::array<int, 2> dt; // the two delta-t cursors, in 1/50 division from the left edge
    bool dtSelect;         // true: cursor 1 is selected
    int trigX;             // waveform-area x of the trigger point at the last repaint
    long double posScaleX; // pixels per cursor unit
    int recordLength;      // 10000, 100000 or 1000000 chooses the decimals
};

// "  Δ: 4.000000ms (250.0000Hz)  ＠: -2.000000ms": the cursor distance, its frequency and the
// selected cursor's time from the trigger point.
QString DeltaTimeText(const DeltaTimeInput &in);

struct DeltaFreqInput {
    long double fftHzPerDiv;
    std::array<int, 2> dt;
    bool dtSelect;
    long double fftOriginX; // waveform-area x of spectrum bin 0
    long double posScaleX;
    int recordLength;
};

// "  Δ: 20.0000KHz  ＠: 5.00000KHz": the cursor distance and the selected cursor's frequency.
QString DeltaFreqText(const DeltaFreqInput &in);

struct DeltaVoltInput {
    long double voltPerDivMv; // of the trace; mdB per division for the spectrum in dB scale
    int probeFactor;          // 1 for MATH and FFT
    std::array<int, 2> dv;    // the two delta-v cursors, in position units from the top grid line
    bool dvSelect;            // true: cursor 1 is selected
    int position;             // the trace's position line
    bool dBV;                 // spectrum in dB scale: the base unit is "dBV" instead of "V"
};

// "  Δ: 2.000V  ＠: 1.000V": the cursor distance and the selected cursor's level against the
// trace's position line (positive above it).
QString DeltaVoltText(const DeltaVoltInput &in);

// The two lines of a value label from a "Δ: a  ＠: b" text: " a  " + "\r\n" + " b". The first line
// is the trimmed text before "＠" from its first blank on, the second starts two characters after
// "＠".
QString SplitDeltaAt(const QString &text);

// The three lines of the time view's value label from a DeltaTimeText: the distance, the
// parenthesised frequency, and the selected cursor's time.
QString SplitDeltaTimeLines(const QString &text);

// Captions beside the value labels: two lines for SplitDeltaAt, three for SplitDeltaTimeLines.
inline constexpr QStringView kDeltaAtCaptions = u"\u0394 :\r\n\uFF20:";
inline constexpr QStringView kDeltaTimeCaptions = u"\u0394 :\r\n\r\n\uFF20:";
inline QString DeltaAtCaptions() {
    return kDeltaAtCaptions.toString();
}
inline QString DeltaTimeCaptions() {
    return kDeltaTimeCaptions.toString();
}

} // namespace lumetrace::display
