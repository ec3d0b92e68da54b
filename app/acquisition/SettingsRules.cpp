/*
 * Turns list texts, typed entries and raw settings into the numbers an acquisition works with, and
 * formats some of them back for display. Typed times run through ReadEntryNs, which yields an
 * exact fraction, and CeilStepsWithin, which limits it and rounds it up to whole steps; the delay
 * and pulse-width functions then apply their own ranges. List texts take the simpler
 * floating-point path through ReadLeadingNumber. The functions keep no state, so they can be
 * called in any order.
 */
#include "acquisition/SettingsRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "acquisition/ScaleTables.h"

namespace lumetrace::acquisition {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leading decimal number of a list text, and where its unit begins.
struct LeadingNumber {
    long double value = 0.0L;
    std::size_t end = 0;
};

// A scale of zero means that no decimal point has been read yet; after it, scale is the weight of
// the next digit. "2.5us" gives 2 + 5 x 0.1 = 2.5 with end at 3, where the unit starts. A second
// point ends the number, and a text without a leading number gives 0.
LeadingNumber ReadLeadingNumber(std::string_view text) {
    LeadingNumber n;
    long double scale = 0.0L;
    for (; n.end < text.size(); ++n.end) {
        const char c = text[n.end];
        if (c == '.' && scale == 0.0L) {
            scale = 0.1L;
        } else if (IsDigit(c)) {
            if (scale == 0.0L) {
                n.value = n.value * 10.0L + (c - '0');
            } else {
                n.value += (c - '0') * scale;
                scale /= 10.0L;
            }
        } else {
            break;
        }
    }
    return n;
}

// A typed entry held as an exact fraction of nanoseconds. Decimal fractions such as 0.1 us have
// no exact binary form; reading them exactly keeps "0.1u" at exactly 100 ns, so rounding up to
// whole sample intervals never adds an interval that nobody typed.
__extension__ using Wide = unsigned __int128;

struct ExactNs {
    Wide numer = 0;
    Wide denom = 1;
    bool huge = false; // more integer digits than any limit can need
};

// Zero marks a character that is no unit letter; IsEntryChar and ReadEntryNs both rely on that.
std::int64_t UnitLetterNs(char c) {
    switch (c) {
    case 'n':
    case 'N':
        return 1;
    case 'u':
    case 'U':
        return 1'000;
    case 'm':
    case 'M':
        return 1'000'000;
    case 's':
    case 'S':
        return 1'000'000'000;
    default:
        return 0;
    }
}

ExactNs ReadEntryNs(std::string_view text, std::string_view unitLabel) {
    constexpr Wide kMantissaCap = static_cast<Wide>(100'000'000'000'000'000ULL) * 1000U; // 1e20
    ExactNs v;
    Wide mantissa = 0;
    bool seenDot = false;
    bool cut = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // Everything from a second decimal point on is dropped (up to the unit letter).
            cut = cut || seenDot;
            seenDot = true;
            continue;
        }
        if (!IsDigit(c))
            break;
        if (cut)
            continue;
        if (mantissa >= kMantissaCap) {
            // Fraction digits beyond this precision cannot move the result; integer digits
            // beyond it put the value far above every limit.
            v.huge = v.huge || !seenDot;
            continue;
        }
        mantissa = mantissa * 10U + static_cast<unsigned>(c - '0');
        if (seenDot)
            v.denom *= 10U;
    }
    // Only the first character after the number counts, so "5ms" and "5m" read alike. With no
    // character left, or one that is no unit letter, the label beside the edit decides.
    std::int64_t unitNs = i < text.size() ? UnitLetterNs(text[i]) : 0;
    if (unitNs == 0)
        unitNs = UnitLabelNs(unitLabel);
    // "0.1u" arrives here as mantissa 1 over denom 10 and becomes 1000/10, exactly 100 ns. The
    // mantissa stays below 1e21, so the product with at most 1e9 fits in 128 bits.
    v.numer = mantissa * static_cast<Wide>(unitNs);
    return v;
}

// ceil(min(value, limitNs) / stepNs)
std::int64_t CeilStepsWithin(const ExactNs &v, std::int64_t limitNs, std::int64_t stepNs) {
    // Compares by cross-multiplication, which keeps the fraction exact. A huge entry must take
    // this branch, since its mantissa has lost digits.
    if (v.huge || v.numer >= static_cast<Wide>(limitNs) * v.denom)
        return (limitNs + stepNs - 1) / stepNs;
    // For "0.101u" and a step of 10 ns, numer is 101000 and d is 1000 x 10 = 10000, so (101000 +
    // 9999) / 10000 gives 11 steps, or 110 ns.
    const Wide d = v.denom * static_cast<Wide>(stepNs);
    return static_cast<std::int64_t>((v.numer + d - 1U) / d);
}

struct TimeUnit {
    std::string_view name;
    std::int64_t ns;
};
constexpr TimeUnit kNs{"ns", 1};
constexpr TimeUnit kUs{"us", 1'000};
constexpr TimeUnit kMs{"ms", 1'000'000};
constexpr TimeUnit kS{"s", 1'000'000'000};

// count x interval with the unit chosen by magnitude and the decimals the interval resolves.
EntryDisplay FormatEntryTime(std::int64_t count, std::int64_t intervalNs) {
    TimeUnit unit = kNs;
    if (count == 0)
        unit = intervalNs < 1'000 ? kNs : intervalNs < 1'000'000 ? kUs : kMs;
    else if (count >= 1'000'000'000 / intervalNs)
        unit = kS;
    else if (count >= 1'000'000 / intervalNs)
        unit = kMs;
    else if (count >= 1'000 / intervalNs)
        unit = kUs;

    int decimals = 0;
    // An interval below 1 us needs every nanosecond digit: three decimals in us, six in ms, nine
    // in s.
    if (intervalNs < 1'000)
        decimals = unit.ns == kS.ns ? 9 : unit.ns == kMs.ns ? 6 : unit.ns == kUs.ns ? 3 : 0;
    else if (intervalNs < 1'000'000)
        decimals = unit.ns == kS.ns ? 6 : unit.ns == kMs.ns ? 3 : 0;
    else if (intervalNs < 1'000'000'000)
        decimals = unit.ns == kS.ns ? 3 : 0;

    const long double value =
        static_cast<long double>(count * intervalNs) / static_cast<long double>(unit.ns);
    std::array<char, 64> buf{};
    // Always a "." as the decimal mark: the edit accepts nothing else when the text is typed.
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    return EntryDisplay{std::string(buf.data(), res.ptr), std::string(unit.name)};
}

} // namespace

int ParseVoltDivMv(std::string_view text) {
    int value = 0;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = value * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == 'V')
        value *= 1000;
    return value;
}

long double ParseTimeDivNs(std::string_view text) {
    const LeadingNumber n = ReadLeadingNumber(text);
    // The rest of the text must match a unit exactly; anything else, even a space before the unit,
    // leaves the number taken as nanoseconds.
    const std::string_view unit = text.substr(n.end);
    if (unit == "ns")
        return n.value;
    if (unit == "us")
        return n.value * 1.0e3L;
    if (unit == "ms")
        return n.value * 1.0e6L;
    if (unit == "s")
        return n.value * 1.0e9L;
    return n.value;
}

int SampleIntervalNsFor(long double timePerDivNs, int recordLength) {
    // 1 ms/div with 10000 points gives 1e6 x 10 / 10000 = 1000 ns. Fractions are cut off, and
    // recordLength must not be zero.
    const long double interval = timePerDivNs * 10.0L / static_cast<long double>(recordLength);
    if (interval < kMinSampleIntervalNs)
        return kMinSampleIntervalNs;
    return static_cast<int>(interval);
}

std::string FormatSampleInterval(int intervalNs) {
    if (intervalNs < 1'000)
        return std::to_string(intervalNs) + "ns";
    if (intervalNs < 1'000'000)
        return std::to_string(intervalNs / 1'000) + "us";
    return std::to_string(intervalNs / 1'000'000) + "ms";
}

// At the 10 ns minimum interval, ten divisions hold time/div x 10 / 10 samples, so the time/div in
// ns is itself the count: 500 ns/div shows 500 points. Once it exceeds the record length, the
// interval grows instead and the whole record fills the screen.
int RealScreenPointsFor(long double timePerDivNs, int recordLength) {
    if (timePerDivNs > static_cast<long double>(recordLength))
        return recordLength;
    return static_cast<int>(timePerDivNs);
}

// Ten divisions at ten points per ns make 100 points for each ns/div, so 100 ns/div gives 10000.
int EquScreenPointsFor(long double timePerDivNs) {
    // The 100 ps grid is used up to 100 ns/div, so the count stays far inside int; slower time
    // bases are limited instead of overflowing.
    const long double points = timePerDivNs * 100.0L;
    if (points >= 2'000'000'000.0L)
        return 2'000'000'000;
    return static_cast<int>(points);
}

bool EquivalenceInForce(bool requested, int timebaseIndex) {
    return requested && timebaseIndex <= 6;
}

bool RollInForce(bool requested, int memSizeIndex, int timebaseIndex) {
    if (!requested)
        return false;
    return memSizeIndex < kMemSize1M ? timebaseIndex > 24 : timebaseIndex > 26;
}

long double CodeToMv(int code, int voltPerDivMv, int probeFactor, int position) {
    // At 1000 mV/div, probe 1 and position 250, full scale is 10000 mV. Code 512 gives 5000 mV,
    // the position term takes off 5000 mV, and the result is 0.
    const long double fullScale = static_cast<long double>(voltPerDivMv) * probeFactor * 10.0L;
    return code * fullScale / 1024.0L - (kPositionMax - position) * fullScale / 500.0L;
}

// Solves CodeToMv for zero millivolts, which leaves 2.048 codes per position: position 250 gives
// 512.
int GroundCode(int position) {
    return static_cast<int>(std::nearbyint((kPositionMax - position) * 2048.0L / 1000.0L));
}

long double TrigLevelMv(int sourcePosition, int trigLevel, int voltPerDivMv, int probeFactor) {
    return static_cast<long double>(sourcePosition - trigLevel) / kPositionsPerDiv * voltPerDivMv *
           probeFactor;
}

int TrigLevelFromOffset(int sourcePosition, long double trigLevelOffset) {
    const long double level = static_cast<long double>(sourcePosition) - trigLevelOffset;
    if (!(level > kPositionMin)) // also catches a NaN offset
        return kPositionMin;
    // Both bounds are tested before the cast, because converting a value outside the range of int
    // is undefined.
    if (level >= kPositionMax)
        return kPositionMax;
    return std::clamp(static_cast<int>(std::nearbyint(level)), kPositionMin, kPositionMax);
}

bool IsEntryChar(char c) {
    return IsDigit(c) || c == '.' || UnitLetterNs(c) != 0;
}

int EntryStepUnits(bool shift, bool ctrl) {
    if (shift && ctrl)
        return 1000;
    if (shift)
        return 100;
    if (ctrl)
        return 10;
    return 1;
}

std::int64_t UnitLabelNs(std::string_view unitLabel) {
    if (unitLabel == "us")
        return kUs.ns;
    if (unitLabel == "ms")
        return kMs.ns;
    if (unitLabel == "s")
        return kS.ns;
    return kNs.ns;
}

int DelayCountLimit(int intervalNs) {
    // At 10 ns the time limit alone would allow 1e10 intervals, more than an int holds, so the
    // smaller value is picked in 64 bits before the cast.
    return static_cast<int>(std::min<std::int64_t>(kMaxDelayNs / intervalNs, kMaxDelayCount));
}

int DelayCountFromText(std::string_view text, std::string_view unitLabel, int intervalNs) {
    const std::int64_t count = CeilStepsWithin(ReadEntryNs(text, unitLabel), kMaxDelayNs, intervalNs);
    return static_cast<int>(std::min<std::int64_t>(count, DelayCountLimit(intervalNs)));
}

int ClampPulseWidth(int widthNs, int pulseCond) {
    if (pulseCond == kPulseAbove)
        return std::clamp(widthNs, 0, kMaxPulseWidthAboveNs);
    return std::clamp(widthNs, kPulseWidthStepNs, kMaxPulseWidthNs);
}

int PulseWidthFromText(std::string_view text, std::string_view unitLabel, int pulseCond) {
    const std::int64_t steps =
        CeilStepsWithin(ReadEntryNs(text, unitLabel), kMaxPulseWidthNs, kPulseWidthStepNs);
    // "12n" makes 2 steps and so 20 ns. The steps were limited for the wider range, so 655350
    // still drops to 655340 here under kPulseAbove.
    return ClampPulseWidth(static_cast<int>(steps * kPulseWidthStepNs), pulseCond);
}

EntryDisplay FormatDelay(int delayCount, int intervalNs) {
    return FormatEntryTime(delayCount, intervalNs);
}

EntryDisplay FormatPulseWidth(int widthNs) {
    // The width counts as intervals of 1 ns: 990 shows as "990" ns and 1500 as "1.500" us.
    return FormatEntryTime(widthNs, 1);
}

int AcqCountFor(std::string_view numberText, int waveFormMode) {
    // Tested before the text, so Envelope gives 1 even when the text is the infinite one.
    if (waveFormMode == kWaveFormEnvelope)
        return 1;
    if (numberText == kNumberInfinite)
        return -1;
    return static_cast<int>(ReadLeadingNumber(numberText).value);
}

} // namespace lumetrace::acquisition
