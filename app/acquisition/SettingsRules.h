// Pure rules of the settings model: reading the list texts, the sample interval and points per
// screen, codes to millivolts, the trigger level, and the typed delay and pulse-width entries.
// They work on plain values, so the model, the readouts and the files share one definition.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetrace::acquisition {

// ---- List texts -----------------------------------------------------------------------------

// Volts/div text to millivolts: the leading integer, times 1000 when a "V" follows the digits
// directly ("2V"), as millivolts otherwise ("500mV"). Not divided by the probe.
int ParseVoltDivMv(std::string_view text);

// Time/div text to nanoseconds: the number times 1, 1000, 1e6 or 1e9 for "ns", "us", "ms", "s".
long double ParseTimeDivNs(std::string_view text);

// ---- Time base ------------------------------------------------------------------------------

inline constexpr int kMinSampleIntervalNs = 10; // 100 MS/s, the unit's fastest real-time rate

// Real-time sample interval: the record spans exactly ten divisions unless that would need an
// interval below 10 ns; faster time bases sample at 10 ns.
int SampleIntervalNsFor(long double timePerDivNs, int recordLength);

// Interval as shown in the SamplingTime panel: "200ns", "2us", "10ms" (integer division).
std::string FormatSampleInterval(int intervalNs);

// Samples spanning ten divisions in real time: min(time/div in ns, record length), integer part.
int RealScreenPointsFor(long double timePerDivNs, int recordLength);

// Points spanning ten divisions on the 100 ps equivalent-time grid.
int EquScreenPointsFor(long double timePerDivNs);

// Equivalent time is in force when requested and the time base is 100 ns/div or faster.
bool EquivalenceInForce(bool requested, int timebaseIndex);

// Roll is in force when requested and the time base is slow enough: 200 ms/div and slower below
// 1 MPoint, 1 s/div and slower at 1 MPoint.
bool RollInForce(bool requested, int memSizeIndex, int timebaseIndex);

// ---- Volts ----------------------------------------------------------------------------------

// A/D code of a channel to millivolts at the probe tip: full scale FS = volts/div x probe x 10
// over the 1024-code span, zero volts at the trace position.
long double CodeToMv(int code, int voltPerDivMv, int probeFactor, int position);

// Zero-volt code of a trace at the given position: what a grounded channel shows.
int GroundCode(int position);

// Trigger level in millivolts: the distance of the level from the source trace in divisions
// times the source's volts/div and probe.
long double TrigLevelMv(int sourcePosition, int trigLevel, int voltPerDivMv, int probeFactor);

// Trigger level that keeps its offset to the source trace: round(position - offset) (halves to
// even), limited to 1..500.
int TrigLevelFromOffset(int sourcePosition, long double trigLevelOffset);

// ---- Typed delay and pulse-width entries ----------------------------------------------------

inline constexpr long long kMaxDelayNs = 100'000'000'000LL; // 100 s
inline constexpr int kMaxDelayCount = 3'999'999;
inline constexpr int kMaxPulseWidthNs = 655'350;
inline constexpr int kMaxPulseWidthAboveNs = 655'340;
inline constexpr int kPulseWidthStepNs = 10;
inline constexpr std::size_t kDelayEditMaxChars = 12;
inline constexpr std::size_t kPulseEditMaxChars = 8;

// Characters the delay and pulse edits accept besides Backspace: digits, "." and the unit
// letters m, n, s, u in either case.
bool IsEntryChar(char c);

// Step of the up-down buttons by modifiers: 1, 10 (Ctrl), 100 (Shift), 1000 (Shift+Ctrl); in
// sample intervals for the delay, in units of 10 ns for the pulse width.
int EntryStepUnits(bool shift, bool ctrl);

// Nanoseconds per unit of a unit label ("ns", "us", "ms", "s"); 1 for anything else.
std::int64_t UnitLabelNs(std::string_view unitLabel);

// Largest delay in sample intervals: min(100 s / interval, 3999999).
int DelayCountLimit(int intervalNs);

// A typed delay text to sample intervals. The text is a decimal number (anything from a second
// "." on is dropped) with an optional unit letter after it (n, u, m, s in either case); without
// a letter the unit label beside the edit decides. The time is limited to 100 s and rounded up
// to whole intervals, then limited to DelayCountLimit. An empty text gives 0.
int DelayCountFromText(std::string_view text, std::string_view unitLabel, int intervalNs);

// A typed pulse-width text to nanoseconds: read like the delay, limited to 655350 ns, rounded up
// to a multiple of 10 ns, then held within the range of the condition (10..655350 shorter than,
// 0..655340 at least). An empty text gives the lower limit.
int PulseWidthFromText(std::string_view text, std::string_view unitLabel, int pulseCond);

// The pulse-width range of a condition applied to a width.
int ClampPulseWidth(int widthNs, int pulseCond);

// What an entry edit shows: the number and the unit label beside it.
struct EntryDisplay {
    std::string text;
    std::string unit;
    bool operator==(const EntryDisplay &) const = default;
};

// count x interval in the unit its magnitude calls for, with as many decimals as the interval
// resolves in that unit; a zero count shows the interval's own unit.
EntryDisplay FormatDelay(int delayCount, int intervalNs);

// The pulse width in "ns", or in "us" with three decimals from 1000 ns on.
EntryDisplay FormatPulseWidth(int widthNs);

// ---- Number ---------------------------------------------------------------------------------

// Records to average for a Number text: its integer value, -1 for "∞"; 1 in Envelope mode.
int AcqCountFor(std::string_view numberText, int waveFormMode);

} // namespace lumetrace::acquisition
