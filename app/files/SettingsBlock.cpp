/*
 * Turns the oscilloscope settings and the cursor state into a text block of quoted labels and
 * comma-separated numbers, and reads such a block back. Writing collects the lines as UTF-8 and
 * encodes them to code page 932 in one step at the end. Reading takes the lines strictly by
 * position: labels and section titles are passed over, so the write and read functions of a
 * section must keep the same order of lines and numbers. The version in the header decides which
 * lines and fields are expected. Text that does not convert raises a SettingsBlockError, and the
 * values read before it are then already stored in the caller's objects.
 */
#include "files/SettingsBlock.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <system_error>

#include "acquisition/ScaleTables.h"
#include "files/TextCodec.h"

namespace lumetrace::files {

namespace acq = acquisition;

namespace {

// Written as the header's label only; a block is recognised by the magic number behind it.
constexpr std::string_view kModelName = "VR-T4700";
constexpr long double kFormatVersion = 1.0L;
// From this version on the block has the ACQUIRE and CURSOR section lines.
constexpr long double kVersionWithSections = 0.02L;
// From this version on: three trigger-coupling numbers, no ignored number on the Delay and Pulse
// lines, and the Number line.
constexpr long double kVersionWithNumberLine = 0.03L;

// Vertical positions and the trigger level are stored from the bottom of the 10-division span
// (250 = centre), the settings model counts them from the top.
constexpr long long kStoredFromBottom = acq::kPositionMax;

// Indexed by the trigger mode and used for the label alone; the number behind the label is what is
// read back.
constexpr std::array<std::string_view, 3> kTrigModeTexts{"AUTO", "NORMAL", "FREERUN"};
constexpr std::string_view kEquSamplingTime = "100ps";

// Space and tab alone count as blanks, so any other control character left in a field makes its
// conversion fail.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// ToInt uses this and not TrimBlanks, so " 12" is a number for it while "12 " is refused.
std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    text = SkipBlanks(text);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A line missing where the block needs one.
class MissingLine : public SettingsBlockError {
public:
    // A type of its own lets ReadSettingsBlock pass this error on unchanged, because its message
    // already states the line count.
    explicit MissingLine(int linesRead)
        : SettingsBlockError("settings block ends after line " + std::to_string(linesRead)) {}
};

// Quotes at most the first 40 bytes of the offending text, so that a long damaged line still gives
// a short message.
[[noreturn]] void Fail(std::string_view what, std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string message(what);
    message += ": \"";
    message += text.substr(0, kShown);
    if (text.size() > kShown)
        message += "...";
    message += '"';
    throw SettingsBlockError(message);
}

// The item of a list, or an empty text when the index lies outside it: the label is for a human
// reader and must not stop the save.
std::string_view ItemAt(acq::TextList list, int index) {
    // The sign is tested before the cast: -1 as std::size_t would be a huge index, and only the
    // order of the two tests keeps the comparison meaningful.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return {};
    return list[static_cast<std::size_t>(index)];
}

template <std::size_t N> std::string_view ItemAt(const std::array<std::string_view, N> &items, int index) {
    return ItemAt(acq::TextList(items), index);
}

// The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminating
// zero, so the length comes from the returned pointer.
std::string Decimal(long long value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// to_chars gives the digits above 9 in lower case, hence the loop. The result has no prefix; the
// caller adds the "$" by which ToInt recognises a hexadecimal number.
std::string UpperHex(int value) {
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
    std::string text(buffer.data(), result.ptr);
    for (char &c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Computed in long long, so no int position can overflow. The conversion is its own inverse:
// position 30 is stored as kPositionMax - 30, and subtracting that from kPositionMax gives 30
// again.
long long FromBottom(int position) {
    return kStoredFromBottom - position;
}

// Collects the block in UTF-8; it is encoded once at the end.
class BlockText {
public:
    void Section(std::string_view title) {
        text_ += "\"≪";
        text_ += title;
        text_ += "≫\"\r\n";
    }

    // Value("Roll = ON", {"1"}) gives "Roll = ON",1 with the quotes around the label only. The
    // reader cuts at the first comma without regard to quotes, so a label must not contain one, or
    // all numbers of its line shift.
    void Value(std::string_view label, std::initializer_list<std::string> numbers) {
        text_ += '"';
        text_ += label;
        text_ += '"';
        for (const std::string &number : numbers) {
            text_ += ',';
            text_ += number;
        }
        text_ += "\r\n";
    }

    const std::string &Text() const { return text_; }

private:
    std::string text_;
};

// The parts are views, so a temporary string passed in must last until the call returns, which it
// does when it is created in the call's own argument list.
std::string Concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts)
        text += part;
    return text;
}

std::string Label(std::string_view name, std::string_view text) {
    std::string label(name);
    label += " = ";
    label += text;
    return label;
}

std::string TrueFalse(bool on) {
    return on ? "True" : "False";
}
std::string OnOff(bool on) {
    return on ? "ON" : "OFF";
}
// ToFlag reads these back as numbers; it accepts the words "true" and "false" as well.
std::string Flag(bool on) {
    return on ? "1" : "0";
}

// ReadChannel relies on this order: title, Use, Volt/div, Probe, Coupling, VoltPos. A line added
// here without a version step would shift everything that follows it.
void WriteChannel(BlockText &block, const acq::ScopeSettings &settings, int ch) {
    const acq::SettingsValues &v = settings.Values();
    const auto c = static_cast<std::size_t>(ch);
    block.Section(ch == acq::TraceCh1 ? "CH1" : "CH2");
    block.Value(Label("Use", TrueFalse(v.showCh[c])), {Flag(v.showCh[c])});
    // Both the list index and the resulting volts per division in millivolts are stored, and the
    // reader takes each from its own field rather than deriving one from the other.
    block.Value(Label("Volt/div", ItemAt(settings.VdivList(ch), v.vdivIndex[c])),
                {Decimal(v.vdivIndex[c]), Decimal(v.voltPerDivMv[c])});
    block.Value(Label("Probe", ItemAt(acq::ProbeItems, v.probeIndex[c])), {Decimal(v.probeIndex[c])});
    block.Value(Label("Coupling", ItemAt(acq::CouplingItems, v.couplingSel[c])), {Decimal(v.couplingSel[c])});
    const std::string voltPos = Decimal(FromBottom(v.position[c]));
    block.Value(Label("VoltPos", voltPos), {voltPos});
}

void WriteTrigger(BlockText &block, const acq::ScopeSettings &settings) {
    const acq::SettingsValues &v = settings.Values();
    block.Section("TRIGGER");
    block.Value(Label("TrigMode", ItemAt(kTrigModeTexts, v.trigMode)), {Decimal(v.trigMode)});
    block.Value(Label("Source", ItemAt(acq::TrigSrcItems, v.trigSource)), {Decimal(v.trigSource)});
    // Three numbers, the form the reader expects from version 0.03 on; the header written with the
    // block states 1.00.
    block.Value(Label("Coupling", ItemAt(settings.TrigCupList(), v.trigCupIndex)),
                {Decimal(v.trigCupIndex), Decimal(v.trigCouplingSel[0]), Decimal(v.trigCouplingSel[1])});
    block.Value(Label("Slope", ItemAt(acq::TrigSlopeItems, v.trigSlope)), {Decimal(v.trigSlope)});
    const std::string level = Decimal(FromBottom(v.trigLevel));
    // The offset is rounded to two decimals: 1.234 is stored as 1.23, so a saved and reloaded
    // offset can differ from the one in use.
    block.Value(Label("Level", level), {level, FormatFixed2(v.trigLevelOffset)});
    block.Value(Label("Pos", Decimal(v.trigPosition)), {Decimal(v.trigPosition)});

    // The switch changes the label's wording only. The count is written in either case, so a delay
    // that is switched off keeps its setting through a save and load.
    const std::string delay = v.delayOn ? Concat({"ON (", v.delayText, v.delayUnit, ")"}) : "OFF";
    block.Value(Label("Delay", delay), {Flag(v.delayOn), Decimal(v.delayCount)});

    // The pulse condition is stored as the radio buttons show it: 2 when RdBtnAbove is checked,
    // 1 otherwise.
    const bool above = v.pulseCond == acq::kPulseAbove;
    const std::string pulse =
        v.pulseOn ? Concat({"ON (", v.pulseText, v.pulseUnit, acq::PulseCondTexts[above ? 1 : 0], ")"})
                  : "OFF";
    block.Value(Label("Pulse", pulse), {Flag(v.pulseOn), Decimal(above ? acq::kPulseAbove : acq::kPulseUnder),
                                        Decimal(v.pulseWidthNs)});
}

void WriteHorizontal(BlockText &block, const acq::ScopeSettings &settings) {
    const acq::SettingsValues &v = settings.Values();
    block.Section("HORIZONTAL");
    // An equivalent-time record was sampled on the 100 ps grid; an untriggered record in
    // equivalent-time mode and every real-time record at the real sample interval.
    const bool equRecord = v.equActive && !v.equShowsRealTime;
    // The sampling time appears in the label for a human reader and is not restored; only the
    // timebase index behind the label is.
    std::string timeDiv(ItemAt(settings.TdivList(), v.timebaseIndex));
    timeDiv += " (SamplingTime : ";
    timeDiv += equRecord ? std::string(kEquSamplingTime) : v.sampleIntervalText;
    timeDiv += ")";
    block.Value(Label("Time/div", timeDiv), {Decimal(v.timebaseIndex)});
    block.Value(Label("MemorySize", ItemAt(settings.MemSizeList(), v.memSizeIndex)),
                {Decimal(v.memSizeIndex)});

    block.Section("BAND WIDTH");
    for (int ch = 0; ch < acq::kChannelCount; ++ch) {
        const int bandwidth = v.bandwidth[static_cast<std::size_t>(ch)];
        block.Value(
            Label(ch == acq::TraceCh1 ? "CH1" : "CH2", bandwidth == acq::kBandwidthFull ? "FULL" : "20MHz"),
            {Decimal(bandwidth)});
    }
}

void WriteAcquire(BlockText &block, const acq::ScopeSettings &settings) {
    const acq::SettingsValues &v = settings.Values();
    block.Section("ACQUIRE");
    // The label tells whether the mode is active, the number whether its button is checked. The
    // two are separate fields and may differ; loading restores the checked state. The Roll line
    // works the same way.
    block.Value(Label("Equivalence", OnOff(v.equActive)), {Flag(v.equChecked), Flag(v.equShowsRealTime)});
    block.Value(Label("Roll", OnOff(v.rollActive)), {Flag(v.rollChecked)});
    block.Value(Label("WaveForm", ItemAt(acq::WaveFormItems, v.waveFormMode)), {Decimal(v.waveFormMode)});
    // The combo box's item index and NumberIndex are one field of the settings model.
    block.Value(Label("Number", ItemAt(settings.NumberList(), v.numberIndex)),
                {Decimal(v.numberIndex), Decimal(v.numberIndex), Decimal(v.numberExtra)});
}

// The cursors are no part of SettingsValues, so they come in as a separate state and are restored
// into one as well.
void WriteCursors(BlockText &block, const CursorBlockState &cursors) {
    block.Section("CURSOR");
    block.Value(Label("ΔT", OnOff(cursors.showDt)),
                {Flag(cursors.showDt), Decimal(cursors.dt[0]), Decimal(cursors.dt[1])});
    block.Value(Label("ΔV", OnOff(cursors.showDv)),
                {Flag(cursors.showDv), Decimal(cursors.dv[0]), Decimal(cursors.dv[1])});
}

// ---- Reading ----------------------------------------------------------------------------------

int Int(std::string_view values, int n) {
    // Fields count from 1. A field that is not there comes back empty, and ToInt refuses an empty
    // text, so a short line is an error and not a zero.
    return ToInt(ValueField(values, n));
}
bool FlagAt(std::string_view values, int n) {
    return ToFlag(ValueField(values, n));
}

// Only the upper end needs a test. A large negative stored number can push the difference above
// INT_MAX, while a positive span minus INT_MAX still fits in an int.
int PositionFromBottom(std::string_view values, int n) {
    const long long position = kStoredFromBottom - Int(values, n);
    if (position > INT_MAX)
        Fail("position out of range", ValueField(values, n));
    return static_cast<int>(position);
}

// Consumes the line without looking at its text, so a title is neither compared nor needed in a
// particular wording.
void SkipLine(LineCursor &lines) {
    std::string_view line;
    if (!lines.Next(line))
        throw MissingLine(lines.LinesRead());
}

void ReadChannel(LineCursor &lines, acq::SettingsValues &v, std::size_t c) {
    SkipLine(lines); // section
    v.showCh[c] = FlagAt(ReadValueLine(lines), 1);

    // Kept in a named string because ValueField returns a view into it and two fields are read. In
    // the one-field lines the temporary lasts until the end of the statement, which is long
    // enough.
    const std::string vdiv = ReadValueLine(lines);
    v.vdivIndex[c] = Int(vdiv, 1);
    v.voltPerDivMv[c] = Int(vdiv, 2);

    v.probeIndex[c] = Int(ReadValueLine(lines), 1);
    v.couplingSel[c] = Int(ReadValueLine(lines), 1);
    v.position[c] = PositionFromBottom(ReadValueLine(lines), 1);
}

void ReadTrigger(LineCursor &lines, acq::SettingsValues &v, long double version) {
    const bool current = version >= kVersionWithNumberLine;
    SkipLine(lines); // section
    v.trigMode = Int(ReadValueLine(lines), 1);
    v.trigSource = Int(ReadValueLine(lines), 1);

    const std::string coupling = ReadValueLine(lines);
    v.trigCupIndex = Int(coupling, 1);
    // For an older block both selections keep the values the caller passed in.
    if (current) {
        v.trigCouplingSel[0] = Int(coupling, 2);
        v.trigCouplingSel[1] = Int(coupling, 3);
    }

    v.trigSlope = Int(ReadValueLine(lines), 1);

    const std::string level = ReadValueLine(lines);
    v.trigLevel = PositionFromBottom(level, 1);
    v.trigLevelOffset = ToFraction(ValueField(level, 2));

    v.trigPosition = Int(ReadValueLine(lines), 1);

    // Older blocks carry an extra number in second place on these two lines; it is not used.
    const int skipped = current ? 0 : 1;
    // With the count 5, a current line holds 1,5 and the count is field 2; an older line holds
    // 1,9,5, where 9 is passed over and the count is field 3.
    const std::string delay = ReadValueLine(lines);
    v.delayOn = FlagAt(delay, 1);
    v.delayCount = Int(delay, 2 + skipped);

    const std::string pulse = ReadValueLine(lines);
    v.pulseOn = FlagAt(pulse, 1);
    // Any number other than kPulseUnder selects "above", so the model receives one of the two
    // known conditions.
    v.pulseCond = Int(pulse, 2 + skipped) == acq::kPulseUnder ? acq::kPulseUnder : acq::kPulseAbove;
    v.pulseWidthNs = Int(pulse, 3 + skipped);
}

void ReadRest(LineCursor &lines, acq::SettingsValues &v, CursorBlockState &cursors, long double version) {
    SkipLine(lines); // HORIZONTAL
    // Only the stored index: ComboBoxTd is selected by the memory-size handler replayed after loading.
    v.timebaseIndex = Int(ReadValueLine(lines), 1);
    v.memSizeIndex = Int(ReadValueLine(lines), 1);

    SkipLine(lines); // BAND WIDTH
    // Zero means full bandwidth; every other number is taken as the 20 MHz limit.
    for (std::size_t c = 0; c < acq::kChannelCount; ++c)
        v.bandwidth[c] = Int(ReadValueLine(lines), 1) == 0 ? acq::kBandwidthFull : acq::kBandwidth20MHz;

    // Blocks before version 0.02 go on with the next value line directly. Skipping a title there
    // would swallow the Equivalence line, and later the ΔT line.
    const bool withSections = version >= kVersionWithSections;
    if (withSections)
        SkipLine(lines); // ACQUIRE
    const std::string equ = ReadValueLine(lines);
    v.equChecked = FlagAt(equ, 1);
    v.equShowsRealTime = FlagAt(equ, 2);
    v.rollChecked = FlagAt(ReadValueLine(lines), 1);
    v.waveFormMode = Int(ReadValueLine(lines), 1);

    // Without this line, numberIndex and numberExtra stay as the caller set them.
    if (version >= kVersionWithNumberLine) {
        // Item index and NumberIndex are one field here; the second must still be a number.
        const std::string number = ReadValueLine(lines);
        v.numberIndex = Int(number, 1);
        Int(number, 2);
        v.numberExtra = Int(number, 3);
    }

    if (withSections)
        SkipLine(lines); // CURSOR
    const std::string dt = ReadValueLine(lines);
    cursors.showDt = FlagAt(dt, 1);
    cursors.dt[0] = Int(dt, 2);
    cursors.dt[1] = Int(dt, 3);
    const std::string dv = ReadValueLine(lines);
    cursors.showDv = FlagAt(dv, 1);
    cursors.dv[0] = Int(dv, 2);
    cursors.dv[1] = Int(dv, 3);
}

} // namespace

// to_chars ignores the locale, so the decimal separator is a point everywhere. A decimal comma
// would split the number into two fields.
std::string FormatFixed2(long double value) {
    // Room for the largest long double written out in full.
    std::string buffer(std::numeric_limits<long double>::max_exponent10 + 16, '\0');
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}

std::string WriteSettingsBlock(const acq::ScopeSettings &settings, const CursorBlockState &cursors) {
    BlockText block;
    // The header comes first because the reader checks the magic number and needs the version
    // before it can interpret the lines after it.
    block.Value(kModelName, {Concat({"$", UpperHex(kSettingsBlockMagic)}), FormatFixed2(kFormatVersion)});
    WriteChannel(block, settings, acq::TraceCh1);
    WriteChannel(block, settings, acq::TraceCh2);
    WriteTrigger(block, settings);
    WriteHorizontal(block, settings);
    WriteAcquire(block, settings);
    WriteCursors(block, cursors);
    return EncodeCp932(block.Text());
}

// Nothing is stored in the caller's objects until the magic number and the version have been read
// successfully.
void ReadSettingsBlock(LineCursor &lines, acq::SettingsValues &values, CursorBlockState &cursors) {
    try {
        const std::string header = ReadValueLine(lines);
        if (Int(header, 1) != kSettingsBlockMagic)
            Fail("not a settings block", header);
        // Read as long double, the type of the version constants, so that a stored 0.03 meets the
        // test against 0.03L. Going through double could yield a neighbouring value just below it.
        const long double version = ToFraction(ValueField(header, 2));

        ReadChannel(lines, values, acq::TraceCh1);
        ReadChannel(lines, values, acq::TraceCh2);
        ReadTrigger(lines, values, version);
        ReadRest(lines, values, cursors, version);
    } catch (const MissingLine &) {
        // This handler must stand before the one for the base class, which would otherwise catch
        // the error too and add a second line number.
        throw;
    } catch (const SettingsBlockError &e) {
        // Each line's fields are converted before the next line is fetched, so the count of lines
        // read is the number of the line at fault.
        throw SettingsBlockError("settings block line " + std::to_string(lines.LinesRead()) + ": " +
                                 e.what());
    }
}

std::string ReadValueLine(LineCursor &lines) {
    std::string_view line;
    if (!lines.Next(line))
        throw MissingLine(lines.LinesRead());
    // Trailing commas are dropped first, so "Roll = ON",1,, is read like "Roll = ON",1. Empty
    // fields between two numbers stay and keep their place in the count.
    while (!line.empty() && line.back() == ',')
        line.remove_suffix(1);
    // Byte-wise search is safe in code page 932: the comma never occurs as the second byte of
    // a two-byte character.
    const std::size_t comma = line.find(',');
    // From "Volt/div = x",3,500 this returns 3,500. A line without a comma comes back whole, so a
    // bare number is accepted too.
    return std::string(comma == std::string_view::npos ? line : line.substr(comma + 1));
}

// For n = 2 and the text 3,500 the loop removes "3," and the result is 500. The result points into
// the caller's text and is valid only as long as that text.
std::string_view ValueField(std::string_view values, int n) {
    if (n < 1)
        return {};
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = values.find(',');
        if (comma == std::string_view::npos)
            return {};
        values.remove_prefix(comma + 1);
    }
    return values.substr(0, values.find(','));
}

// Accepts leading blanks, one sign, then decimal digits or "$" with hexadecimal ones: "-$1F" gives
// -31. Empty text, a lone sign and anything behind the digits are refused.
int ToInt(std::string_view text) {
    std::string_view rest = SkipBlanks(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (!rest.empty() && rest.front() == '$') {
        base = 16;
        rest.remove_prefix(1);
    }
    // An unsigned target: from_chars then takes digits only, no second sign.
    unsigned long long magnitude = 0;
    const char *end = rest.data() + rest.size();
    const auto [ptr, ec] = std::from_chars(rest.data(), end, magnitude, base);
    if (ec == std::errc::result_out_of_range)
        Fail("number out of range", text);
    if (ec != std::errc() || ptr != end)
        Fail("not a whole number", text);
    // The negative side reaches one further: with a 32-bit int, -2147483648 passes and 2147483648
    // is out of range.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(INT_MAX) + 1 : static_cast<unsigned long long>(INT_MAX);
    if (magnitude > limit)
        Fail("number out of range", text);
    // Negated as long long, because the magnitude of the smallest int does not fit in an int.
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<int>(value);
}

bool ToFlag(std::string_view text) {
    const std::string_view word = TrimBlanks(text);
    // Only the text from the file is folded to lower case, so the expected word must be given in
    // lower case. The folding covers ASCII letters and does not depend on the locale.
    const auto equalsIgnoringCase = [word](std::string_view expected) {
        if (word.size() != expected.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = word[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != expected[i])
                return false;
        }
        return true;
    };
    if (equalsIgnoringCase("true"))
        return true;
    if (equalsIgnoringCase("false"))
        return false;
    // Any non-zero number counts as set, so -1 is true. ToInt's own error is replaced so that the
    // message says a flag was expected.
    try {
        return ToInt(text) != 0;
    } catch (const SettingsBlockError &) {
        Fail("not a flag", text);
    }
}

long double ToFraction(std::string_view text) {
    // One plus sign is dropped, but not before a minus: "+1.5" reads as 1.5, while "+-1.5" keeps
    // its plus and is refused.
    std::string_view number = TrimBlanks(text);
    // from_chars takes a minus sign but no plus sign.
    if (!number.empty() && number.front() == '+' && number.size() > 1 && number[1] != '-')
        number.remove_prefix(1);
    long double value = 0.0L;
    const char *end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        Fail("number out of range", text);
    // from_chars also understands "inf" and "nan"; the finiteness test refuses them, since a
    // version or an offset must be an ordinary number.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        Fail("not a decimal fraction", text);
    return value;
}

} // namespace lumetrace::files
