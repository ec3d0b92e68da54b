// Vocabulary lists and scale tables of the front panel and the settings model.
//
// The lists are created once and a combo box is switched between them by assigning a list as
// its items; here they are constant data, and the front panel copies the texts it shows. All
// texts are UTF-8 and must stay byte for byte as they are: files and the parameter store carry
// them, and the Japanese texts are shown as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace lumetrace::acquisition {

using TextList = std::span<const std::string_view>;

// Index of every per-trace array (VoltPerDivMv, Position, ProbeFactor, display state).
// EXT has no trace of its own: its position is the reference of the external trigger level.
enum TraceId : int { TraceCh1 = 0, TraceCh2 = 1, TraceExt = 2, TraceMath = 3, TraceFft = 4 };
inline constexpr int kTraceCount = 5;
inline constexpr int kChannelCount = 2;

// Position units: 1..500 downwards from the top of the 10-division A/D span, 50 per division.
inline constexpr int kPositionMin = 1;
inline constexpr int kPositionMax = 500;
inline constexpr int kPositionCentre = 250;
inline constexpr int kPositionsPerDiv = 50;

// ---- Vertical -------------------------------------------------------------------------------

namespace detail {
inline constexpr std::array<std::string_view, 8> kVdivX1{"10mV",  "20mV",  "50mV", "100mV",
                                                         "200mV", "500mV", "1V",   "2V"};
inline constexpr std::array<std::string_view, 8> kVdivX10{"100mV", "200mV", "500mV", "1V",
                                                          "2V",    "5V",    "10V",   "20V"};
inline constexpr std::array<std::string_view, 8> kVdivX100{"1V",  "2V",  "5V",   "10V",
                                                           "20V", "50V", "100V", "200V"};
} // namespace detail

// Volts/div texts by probe (index 0 x1, 1 x10, 2 x100); the unit only ever receives the index.
inline constexpr std::array<TextList, 3> VdivLists{TextList(detail::kVdivX1), TextList(detail::kVdivX10),
                                                   TextList(detail::kVdivX100)};
inline constexpr int kVdivSteps = 8;
// Volts/div at the unit input, by volts/div index, whatever the probe.
inline constexpr std::array<int, kVdivSteps> kVoltPerDivMvByIndex{10, 20, 50, 100, 200, 500, 1000, 2000};

inline constexpr std::array<std::string_view, 3> ProbeItems{"x1", "x10", "x100"};
inline constexpr std::array<int, 3> kProbeFactors{1, 10, 100};

inline constexpr std::array<std::string_view, 3> CouplingItems{"DC", "AC", "GND"};
inline constexpr int kCouplingDc = 0;
inline constexpr int kCouplingAc = 1;
inline constexpr int kCouplingGnd = 2;

inline constexpr int kBandwidthFull = 0;
inline constexpr int kBandwidth20MHz = 1;
// Bandwidth info label texts, by bandwidth setting.
inline constexpr std::array<std::string_view, 2> BandwidthInfoTexts{" FULL", " 20MHz"};

// ---- Trigger --------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 3> TrigSrcItems{"CH1", "CH2", "EXT"};
inline constexpr int kTrigSourceExt = 2;

namespace detail {
inline constexpr std::array<std::string_view, 3> kTrigCupCh{"DC", "LFrej", "HFrej"};
inline constexpr std::array<std::string_view, 1> kTrigCupExt{"DC"};
} // namespace detail

// Trigger coupling: [0] for a channel source, [1] for the external input (DC only).
inline constexpr std::array<TextList, 2> TrigCupLists{TextList(detail::kTrigCupCh),
                                                      TextList(detail::kTrigCupExt)};

inline constexpr std::array<std::string_view, 2> TrigSlopeItems{"↑", "↓"};

// Pulse-width condition: PulseCond 1 "未満" (RdBtnUnder), 2 "以上" (RdBtnAbove).
inline constexpr int kPulseUnder = 1;
inline constexpr int kPulseAbove = 2;
inline constexpr std::array<std::string_view, 2> PulseCondTexts{"未満", "以上"};

// ---- Horizontal -----------------------------------------------------------------------------

namespace detail {
inline constexpr std::array<std::string_view, 37> kTdivAll{
    "1ns", "2ns",  "5ns",  "10ns", "20ns",  "50ns",  "100ns", "200ns", "500ns", "1us",
    "2us", "5us",  "10us", "20us", "50us",  "100us", "200us", "500us", "1ms",   "2ms",
    "5ms", "10ms", "20ms", "50ms", "100ms", "200ms", "500ms", "1s",    "2s",    "5s",
    "10s", "20s",  "50s",  "100s", "200s",  "500s",  "1000s"};
} // namespace detail

// Time/div texts by memory size: the longer records reach slower time bases.
inline constexpr std::array<TextList, 3> TdivLists{
    TextList(detail::kTdivAll).first(31), TextList(detail::kTdivAll).first(34), TextList(detail::kTdivAll)};

namespace detail {
inline constexpr std::array<std::string_view, 2> kMemSizeUpTo100k{"10kPoint", "100kPoint"};
inline constexpr std::array<std::string_view, 3> kMemSizeUpTo1M{"10kPoint", "100kPoint", "1MPoint"};
} // namespace detail

// Memory sizes: [0] when the unit reports MemoryType 0, [1] for MemoryType 1 or without a unit.
inline constexpr std::array<TextList, 2> MemSizeLists{TextList(detail::kMemSizeUpTo100k),
                                                      TextList(detail::kMemSizeUpTo1M)};
inline constexpr std::array<int, 3> kRecordLengths{10000, 100000, 1000000};
inline constexpr int kMemSize1M = 2;

// ---- Acquire --------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 3> WaveFormItems{"Sample", "Average", "Envelope"};
inline constexpr int kWaveFormSample = 0;
inline constexpr int kWaveFormAverage = 1;
inline constexpr int kWaveFormEnvelope = 2;

namespace detail {
inline constexpr std::array<std::string_view, 9> kNumberUpTo512{"2",  "4",   "8",   "16", "32",
                                                                "64", "128", "256", "512"};
inline constexpr std::array<std::string_view, 7> kNumberUpTo128{"2", "4", "8", "16", "32", "64", "128"};
inline constexpr std::array<std::string_view, 11> kNumberAll{"1",  "2",   "4",   "8",   "16", "32",
                                                             "64", "128", "256", "512", "∞"};
} // namespace detail

// Number of records to average: [0] at 10k and 100k, [1] at 1 MPoint; [2] exists but no
// combo box ever shows it.
inline constexpr std::array<TextList, 3> NumberLists{
    TextList(detail::kNumberUpTo512), TextList(detail::kNumberUpTo128), TextList(detail::kNumberAll)};
inline constexpr std::string_view kNumberInfinite = "∞";

// Info panel texts of the Equivalence and Roll check boxes, by checked state.
inline constexpr std::array<std::string_view, 2> OnOffInfoTexts{"    OFF", "    ON"};
// SamplingTime info panel while equivalent-time records are shown.
inline constexpr std::string_view kEquSamplingTimeText = "    100ps";

// ---- Math and FFT vertical scales -----------------------------------------------------------

namespace detail {
inline constexpr std::array<std::string_view, 17> kScaleVolts{
    "1mV", "2mV", "5mV", "10mV", "20mV", "50mV", "100mV", "200mV", "500mV",
    "1V",  "2V",  "5V",  "10V",  "20V",  "50V",  "100V",  "200V"};
inline constexpr std::array<std::string_view, 15> kScaleDb{"100mdB", "200mdB", "500mdB", "1dB",  "2dB",
                                                           "5dB",    "10dB",   "20dB",   "50dB", "100dB",
                                                           "200dB",  "500dB",  "1KdB",   "2KdB", "5KdB"};
} // namespace detail

// FFT vertical scale: [0] linear RMS, [1] dBV RMS.
inline constexpr std::array<TextList, 2> FftVScaleLists{TextList(detail::kScaleVolts),
                                                        TextList(detail::kScaleDb)};
// Math scale items (added to ComboBoxMath directly): the same texts as the linear FFT scale.
inline constexpr TextList MathScaleItems{detail::kScaleVolts};

// ---- FFT frequency spans --------------------------------------------------------------------

// One descending sequence of spans per division; every span list is a window on it.
inline constexpr std::array<std::string_view, 51> FftSpanSequence{
    "500MHz", "250MHz", "200MHz", "100MHz", "50MHz",  "25MHz",  "20MHz",  "10MHz", "5MHz",
    "2.5MHz", "2MHz",   "1MHz",   "500KHz", "250KHz", "200KHz", "100KHz", "50KHz", "25KHz",
    "20KHz",  "10KHz",  "5KHz",   "2.5KHz", "2KHz",   "1KHz",   "500Hz",  "250Hz", "200Hz",
    "100Hz",  "50Hz",   "25Hz",   "20Hz",   "10Hz",   "5Hz",    "2.5Hz",  "2Hz",   "1Hz",
    "500mHz", "250mHz", "200mHz", "100mHz", "50mHz",  "25mHz",  "20mHz",  "10mHz", "5mHz",
    "2.5mHz", "2mHz",   "1mHz",   "500uHz", "250uHz", "200uHz"};

inline constexpr int kFftSpanListCount = 20;

namespace detail {
// Where list k starts in the sequence: list 0 at 500 MHz/div (100 ps equivalent time), list k
// (k >= 1) at 1 / (20 x interval) per division for the intervals 10 ns .. 10 ms, which puts
// the Nyquist frequency at the right edge of the ten divisions.
inline constexpr std::array<int, kFftSpanListCount> kFftSpanTop{0,  8,  9,  11, 12, 13, 15, 16, 17, 19,
                                                                20, 21, 23, 24, 25, 27, 28, 29, 31, 32};

// A list of set A reaches down to 1/250 of its top span, about 16 bins of the 8192-point
// transform; each larger set reaches one decade (four sequence steps) further. Within a decade
// the steps are 5, 2.5, 2, 1, so a list that starts on a 1 step holds one item fewer.
constexpr TextList FftSpanList(int set, int k) {
    const int top = kFftSpanTop[static_cast<std::size_t>(k)];
    const bool startsOnOne = top % 4 == 3;
    const int length = 11 + 4 * set - (startsOnOne ? 1 : 0);
    return TextList(FftSpanSequence).subspan(static_cast<std::size_t>(top), static_cast<std::size_t>(length));
}

constexpr std::array<TextList, kFftSpanListCount> MakeFftSpanSet(int set) {
    std::array<TextList, kFftSpanListCount> lists{};
    for (int k = 0; k < kFftSpanListCount; ++k)
        lists[static_cast<std::size_t>(k)] = FftSpanList(set, k);
    return lists;
}
} // namespace detail

// Span lists by memory size: A for 10 kPoint, B for 100 kPoint, C for 1 MPoint.
inline constexpr std::array<TextList, kFftSpanListCount> FftHScaleListsA = detail::MakeFftSpanSet(0);
inline constexpr std::array<TextList, kFftSpanListCount> FftHScaleListsB = detail::MakeFftSpanSet(1);
inline constexpr std::array<TextList, kFftSpanListCount> FftHScaleListsC = detail::MakeFftSpanSet(2);

} // namespace lumetrace::acquisition
