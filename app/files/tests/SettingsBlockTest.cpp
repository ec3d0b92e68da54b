/*
 * Pins down the text form of the settings block: 36 lines in code page 932, each ended by CR LF,
 * with a label for people before the first comma and the numbers for the program behind it. The
 * writer is compared with a block typed by hand; the reader is fed that block whole, in older
 * layouts, edited and damaged. Reader tests start from a state unlike the sample and compare the
 * whole SettingsValues afterwards, so a field read wrongly and a field touched by mistake both
 * show. Tables for the small text conversions come last.
 */
#include "files/SettingsBlock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "files/LineCursor.h"

// Code page 932 bytes of the block's characters.
#define CP932_LEFT "\x81\xE1"          // ≪
// The characters are literals of their own, joined to their neighbours by the compiler. A hex
// escape takes in every hex digit that follows it, so the C of "CH1" typed straight behind the
// bytes of CP932_LEFT would become part of the escape.
#define CP932_RIGHT "\x81\xE2"         // ≫
#define CP932_DELTA "\x83\xA2"         // Δ
#define CP932_DOWN "\x81\xAB"          // ↓
#define CP932_ABOVE "\x88\xC8\x8F\xE3" // 以上

namespace lumetrace::acquisition {

// Failure output: the fields the settings block carries and the ones it must leave alone.
void PrintTo(const SettingsValues &v, std::ostream *os) {
    *os << "{showCh " << v.showCh[0] << v.showCh[1] << " vdiv " << v.vdivIndex[0] << "," << v.vdivIndex[1]
        << " mv " << v.voltPerDivMv[0] << "," << v.voltPerDivMv[1] << " probe " << v.probeIndex[0] << ","
        << v.probeIndex[1] << " cup " << v.couplingSel[0] << "," << v.couplingSel[1] << " pos "
        << v.position[0] << "," << v.position[1] << " trigMode " << v.trigMode << " src " << v.trigSource
        << " trigCup " << v.trigCupIndex << " sel " << v.trigCouplingSel[0] << "," << v.trigCouplingSel[1]
        << " slope " << v.trigSlope << " level " << v.trigLevel << " offset "
        << static_cast<double>(v.trigLevelOffset) << " trigPos " << v.trigPosition << " delay " << v.delayOn
        << "," << v.delayCount << " pulse " << v.pulseOn << "," << v.pulseCond << "," << v.pulseWidthNs
        << " tb " << v.timebaseIndex << " mem " << v.memSizeIndex << " bw " << v.bandwidth[0]
        << v.bandwidth[1] << " equ " << v.equChecked << v.equShowsRealTime << v.equActive << " roll "
        << v.rollChecked << v.rollActive << " wave " << v.waveFormMode << " number " << v.numberIndex << ","
        << v.numberExtra << " texts " << v.delayText << "," << v.pulseText << "," << v.sampleIntervalText
        << "}";
}

} // namespace lumetrace::acquisition

namespace lumetrace::files {

// gtest finds PrintTo by argument-dependent lookup, which does not see into an unnamed namespace,
// so this stands in front of the one below. Flags print as 1 or 0: kSampleCursors comes out as {dt
// 1 120,380 dv 0 90,310}.
void PrintTo(const CursorBlockState &c, std::ostream *os) {
    *os << "{dt " << c.showDt << " " << c.dt[0] << "," << c.dt[1] << " dv " << c.showDv << " " << c.dv[0]
        << "," << c.dv[1] << "}";
}

namespace {

namespace acq = acquisition;
using acq::ScopeSettings;
using acq::SettingsValues;
using Lines = std::vector<std::string>;

// Every line gets its CR LF, the last one too, so Join undoes SplitCrLf exactly. An empty list
// gives an empty text, which the malformed-block test uses as a block with no lines at all.
std::string Join(const Lines &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// The lines of a block that must end every line in CR LF.
Lines SplitCrLf(const std::string &text) {
    Lines lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Only the pair counts as a line end. A single CR or LF stays inside the line, where the
        // tests can still find it.
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            // A non-fatal failure: the test is marked failed here, but the lines found so far are
            // still returned, so callers must check the count before they index.
            ADD_FAILURE() << "text after the last CR LF: " << text.substr(pos);
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        // Steps over both bytes of the line end. For "a\r\nb\r\n" pos goes 0, 3, 6, and 6 is the
        // size, so the final CR LF does not produce an extra empty line.
        pos = end + 2;
    }
    return lines;
}

// What follows the block in a chunk file: the data block's empty line and its column titles.
const std::string kAdTitle = "\"** A/D Data **\",,\"** Volt Value **\"";
// Needs kAdTitle defined above it: strings at namespace scope in one file are initialised in the
// order they are written.
const std::string kDataHead = "\r\n" + kAdTitle + "\r\n";

// A non-default state of the front panel and the block written from it, by hand.
ScopeSettings SampleModel() {
    ScopeSettings settings;
    // A reference into the model, so everything set through v is what the writer later sees in
    // `settings`.
    SettingsValues &v = settings.Stored();
    v.showCh = {true, false};
    v.probeIndex = {1, 0};
    v.vdivIndex = {3, 5};
    // Millivolts per division without the probe. With probeIndex 1, the x10 probe, 100 mV gives
    // the label "1V", while the number written in the block stays 100.
    v.voltPerDivMv[0] = 100;
    v.voltPerDivMv[1] = 500;
    v.couplingSel = {acq::kCouplingAc, acq::kCouplingGnd};
    // The block counts positions from the other end of a range of 500: 200 is written as 500 - 200
    // = 300, and 320 as 180. The trigger level below is turned the same way, 270 to 230.
    v.position[0] = 200;
    v.position[1] = 320;
    v.trigMode = acq::kTrigModeAuto;
    v.trigSource = 1;
    v.trigCupIndex = 2;
    v.trigCouplingSel = {1, 2};
    v.trigSlope = 1;
    v.trigLevel = 270;
    v.trigLevelOffset = -37.5L;
    v.trigPosition = 2500;
    v.delayOn = true;
    v.delayCount = 150;
    // Text and unit show up in the label only, as "(30us)". The number a reader gets back is
    // delayCount, so delayText and delayUnit do not survive a round trip. pulseText and pulseUnit
    // behave alike.
    v.delayText = "30";
    v.delayUnit = "us";
    v.pulseOn = true;
    v.pulseCond = acq::kPulseAbove;
    v.pulseWidthNs = 1500;
    v.pulseText = "1.5";
    v.pulseUnit = "us";
    v.memSizeIndex = 1;
    v.timebaseIndex = 20;
    v.sampleIntervalText = "500ns";
    v.bandwidth = {acq::kBandwidth20MHz, acq::kBandwidthFull};
    v.equChecked = false;
    v.equActive = false;
    v.equShowsRealTime = true;
    v.rollChecked = true;
    v.rollActive = true;
    v.waveFormMode = acq::kWaveFormAverage;
    // The Number line carries the index twice and then the extra number, hence "4,4,3" behind the
    // label "32".
    v.numberIndex = 4;
    v.numberExtra = 3;
    return settings;
}

// Order: delta-T flag and its two places, then delta-V flag and its two. One cursor pair is on and
// the other off, so swapped lines would show, and the places of the pair that is off are written
// all the same.
const CursorBlockState kSampleCursors{true, {120, 380}, false, {90, 310}};

// Tests address these lines by index from 0: 0 identifies the block, 1 to 6 are CH1, 7 to 12 CH2,
// 13 to 21 the trigger, 22 to 24 the time base, 25 to 27 the bandwidths, 28 to 32 acquisition, 33
// to 35 the cursors. A line added or removed here shifts the indexes used in WithLine, `without`
// and the writer tests.
const Lines kBlock100 = {
    "\"VR-T4700\",$5320,1.00",
    "\"" CP932_LEFT "CH1" CP932_RIGHT "\"",
    "\"Use = True\",1",
    "\"Volt/div = 1V\",3,100",
    "\"Probe = x10\",1",
    "\"Coupling = AC\",1",
    "\"VoltPos = 300\",300",
    "\"" CP932_LEFT "CH2" CP932_RIGHT "\"",
    "\"Use = False\",0",
    "\"Volt/div = 500mV\",5,500",
    "\"Probe = x1\",0",
    "\"Coupling = GND\",2",
    "\"VoltPos = 180\",180",
    "\"" CP932_LEFT "TRIGGER" CP932_RIGHT "\"",
    "\"TrigMode = AUTO\",0",
    "\"Source = CH2\",1",
    "\"Coupling = HFrej\",2,1,2",
    "\"Slope = " CP932_DOWN "\",1",
    "\"Level = 230\",230,-37.50",
    "\"Pos = 2500\",2500",
    "\"Delay = ON (30us)\",1,150",
    "\"Pulse = ON (1.5us" CP932_ABOVE ")\",1,2,1500",
    "\"" CP932_LEFT "HORIZONTAL" CP932_RIGHT "\"",
    "\"Time/div = 5ms (SamplingTime : 500ns)\",20",
    "\"MemorySize = 100kPoint\",1",
    "\"" CP932_LEFT "BAND WIDTH" CP932_RIGHT "\"",
    "\"CH1 = 20MHz\",1",
    "\"CH2 = FULL\",0",
    "\"" CP932_LEFT "ACQUIRE" CP932_RIGHT "\"",
    "\"Equivalence = OFF\",0,1",
    "\"Roll = ON\",1",
    "\"WaveForm = Average\",1",
    "\"Number = 32\",4,4,3",
    "\"" CP932_LEFT "CURSOR" CP932_RIGHT "\"",
    "\"" CP932_DELTA "T = ON\",1,120,380",
    "\"" CP932_DELTA "V = OFF\",0,90,310",
};

// The same settings in the layout of version 0.02: one trigger-coupling number, an unused number
// in second place on the Delay and Pulse lines, no Number line.
const Lines kBlock002 = {
    "\"VR-T4700\",$5320,0.02",
    "\"" CP932_LEFT "CH1" CP932_RIGHT "\"",
    "\"Use = True\",1",
    "\"Volt/div = 1V\",3,100",
    "\"Probe = x10\",1",
    "\"Coupling = AC\",1",
    "\"VoltPos = 300\",300",
    "\"" CP932_LEFT "CH2" CP932_RIGHT "\"",
    "\"Use = False\",0",
    "\"Volt/div = 500mV\",5,500",
    "\"Probe = x1\",0",
    "\"Coupling = GND\",2",
    "\"VoltPos = 180\",180",
    "\"" CP932_LEFT "TRIGGER" CP932_RIGHT "\"",
    "\"TrigMode = AUTO\",0",
    "\"Source = CH2\",1",
    "\"Coupling = HFrej\",2",
    "\"Slope = " CP932_DOWN "\",1",
    "\"Level = 230\",230,-37.50",
    "\"Pos = 2500\",2500",
    "\"Delay = ON (30us)\",1,7,150",
    "\"Pulse = ON (1.5us" CP932_ABOVE ")\",1,9,2,1500",
    "\"" CP932_LEFT "HORIZONTAL" CP932_RIGHT "\"",
    "\"Time/div = 5ms (SamplingTime : 500ns)\",20",
    "\"MemorySize = 100kPoint\",1",
    "\"" CP932_LEFT "BAND WIDTH" CP932_RIGHT "\"",
    "\"CH1 = 20MHz\",1",
    "\"CH2 = FULL\",0",
    "\"" CP932_LEFT "ACQUIRE" CP932_RIGHT "\"",
    "\"Equivalence = OFF\",0,1",
    "\"Roll = ON\",1",
    "\"WaveForm = Average\",1",
    "\"" CP932_LEFT "CURSOR" CP932_RIGHT "\"",
    "\"" CP932_DELTA "T = ON\",1,120,380",
    "\"" CP932_DELTA "V = OFF\",0,90,310",
};

// Version 0.01: the 0.02 layout without the ACQUIRE and CURSOR section lines.
Lines Block001() {
    Lines lines;
    for (const std::string &line : kBlock002)
        if (line.find("ACQUIRE") == std::string::npos && line.find("CURSOR") == std::string::npos)
            lines.push_back(line);
    // Index 0 is still the identifying line, because the filter above drops only section lines
    // further down. Without the new version number the shortened block would be read as 0.02 and
    // its lines would no longer match.
    lines[0] = "\"VR-T4700\",$5320,0.01";
    return lines;
}

// Takes the list by value, so the constant blocks stay as they are and each case edits its own
// copy. The index is not checked and must lie inside the list.
Lines WithLine(Lines lines, std::size_t index, std::string line) {
    lines[index] = std::move(line);
    return lines;
}

// The state a block is read into: every field the block carries differs from kBlock100, and the
// fields it does not carry hold values a wrong reader could overwrite.
SettingsValues Before() {
    SettingsValues v;
    v.showCh = {false, true};
    v.probeIndex = {2, 1};
    v.bandwidth = {0, 1};
    v.rollChecked = false;
    v.pulseCond = acq::kPulseUnder;
    v.trigCouplingSel = {2, 1};
    v.numberIndex = 6;
    v.numberExtra = 5;
    // equActive, rollActive, delayText and devCoupling have no number in the block. Expected
    // states are built from Before() too, so a reader that changes one of these fails the
    // comparison of the whole struct.
    v.equActive = true;
    v.rollActive = false;
    v.delayText = "7";
    v.devCoupling = {1, 1};
    return v;
}

// Both flags are the reverse of kSampleCursors and all four places differ, so a cursor line that
// was skipped cannot pass for one that was read.
const CursorBlockState kBeforeCursors{false, {11, 22}, true, {33, 44}};

// The fields every layout carries, set as the sample block holds them.
void ApplySampleFields(SettingsValues &v) {
    v.showCh = {true, false};
    v.vdivIndex = {3, 5};
    v.voltPerDivMv[0] = 100;
    v.voltPerDivMv[1] = 500;
    v.probeIndex = {1, 0};
    // Written as the plain numbers that stand in the block. SampleModel sets the same state
    // through the named constants, so text, constants and reader have to agree on the numbering.
    v.couplingSel = {1, 2};
    // Turned back from the block's numbers: 500 - 300 = 200 for CH1, 500 - 180 = 320 for CH2, and
    // 500 - 230 = 270 for the trigger level.
    v.position[0] = 200;
    v.position[1] = 320;
    v.trigMode = 0;
    v.trigSource = 1;
    v.trigCupIndex = 2;
    v.trigSlope = 1;
    v.trigLevel = 270;
    v.trigLevelOffset = -37.5L;
    v.trigPosition = 2500;
    v.delayOn = true;
    v.delayCount = 150;
    v.pulseOn = true;
    v.pulseCond = acq::kPulseAbove;
    v.pulseWidthNs = 1500;
    v.timebaseIndex = 20;
    v.memSizeIndex = 1;
    v.bandwidth = {1, 0};
    v.equChecked = false;
    v.equShowsRealTime = true;
    v.rollChecked = true;
    v.waveFormMode = 1;
}

// The fields only blocks of version 0.03 and later carry.
void ApplySampleCurrentFields(SettingsValues &v) {
    // For the older layouts this step is left out, and the expected state keeps what Before() put
    // there: couplings {2, 1}, number index 6 and extra 5.
    v.trigCouplingSel = {1, 2};
    v.numberIndex = 4;
    v.numberExtra = 3;
}

// Reads `block` followed by the head of a data block into `values` and `cursors`, and checks that
// the reader stopped right behind the block.
void ReadAndCheckPosition(const Lines &block, SettingsValues &values, CursorBlockState &cursors) {
    // The text behind the block makes an overrun visible: a reader that takes one line too many
    // leaves the title line, not the empty one, as the next line.
    const std::string text = Join(block) + kDataHead;
    LineCursor lines(text);
    ReadSettingsBlock(lines, values, cursors);
    std::string_view next;
    // ASSERT leaves only this helper, not the test that called it, so the caller goes on to
    // compare the values even when the position was wrong.
    ASSERT_TRUE(lines.Next(next));
    EXPECT_EQ(next, "");
    ASSERT_TRUE(lines.Next(next));
    EXPECT_EQ(next, kAdTitle);
}

// Reads without checking where the reader stops. For texts that end with the block, or that are
// expected to throw before its end.
void ReadText(const std::string &text, SettingsValues &values, CursorBlockState &cursors) {
    LineCursor lines(text);
    ReadSettingsBlock(lines, values, cursors);
}

// ---- Writing ----------------------------------------------------------------------------------

TEST(SettingsBlockWrite, DefaultModelBlock) {
    const ScopeSettings settings;
    const std::string block = WriteSettingsBlock(settings, CursorBlockState{});
    const std::string head = "\"VR-T4700\",$5320,1.00\r\n"
                             "\"" CP932_LEFT "CH1" CP932_RIGHT "\"\r\n"
                             "\"Use = True\",1\r\n"
                             "\"Volt/div = 500mV\",2,50\r\n";
    EXPECT_EQ(block.substr(0, head.size()), head);
    const Lines lines = SplitCrLf(block);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSettingsBlockLines));
    // SplitCrLf cuts at CR LF pairs only, so this is what finds a single CR or LF written inside a
    // line.
    for (const std::string &line : lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    // When off, the label drops the time in brackets but the numbers stay: the pulse line still
    // carries condition 1 and width 10.
    EXPECT_EQ(lines[20], "\"Delay = OFF\",0,0");
    EXPECT_EQ(lines[21], "\"Pulse = OFF\",0,1,10");
    EXPECT_EQ(lines[34], "\"" CP932_DELTA "T = OFF\",0,150,350");
    EXPECT_EQ(lines[35], "\"" CP932_DELTA "V = OFF\",0,100,300");
}

TEST(SettingsBlockWrite, MatchesHandWrittenBlock) {
    const std::string written = WriteSettingsBlock(SampleModel(), kSampleCursors);
    const Lines lines = SplitCrLf(written);
    ASSERT_EQ(lines.size(), kBlock100.size());
    // Line by line first, so that a failure names the line at fault. The comparison of the whole
    // text after the loop covers the line ends as well.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], kBlock100[i]) << "line " << i + 1;
    EXPECT_EQ(written, Join(kBlock100));
}

TEST(SettingsBlockWrite, TimeDivLabelForms) {
    struct Case {
        bool equActive;
        bool equShowsRealTime;
        std::string line;
    };
    // All four combinations of the two flags. The fixed 100ps appears only while equivalent
    // sampling is active and the real-time interval is not asked for; the other three show
    // sampleIntervalText.
    const std::vector<Case> cases = {
        {true, false, "\"Time/div = 200us (SamplingTime : 100ps)\",16"},
        {true, true, "\"Time/div = 200us (SamplingTime : 20ns)\",16"},
        {false, false, "\"Time/div = 200us (SamplingTime : 20ns)\",16"},
        {false, true, "\"Time/div = 200us (SamplingTime : 20ns)\",16"},
    };
    for (const Case &c : cases) {
        // A new model for each case, so the flags of one cannot reach the next.
        ScopeSettings settings;
        settings.Stored().sampleIntervalText = "20ns";
        settings.Stored().equActive = c.equActive;
        settings.Stored().equShowsRealTime = c.equShowsRealTime;
        const Lines lines = SplitCrLf(WriteSettingsBlock(settings, {}));
        ASSERT_EQ(lines.size(), 36u);
        EXPECT_EQ(lines[23], c.line) << "EquActive " << c.equActive << " EquShowsRealTime "
                                     << c.equShowsRealTime;
    }
}

TEST(SettingsBlockWrite, IndexesOutsideTheirListsGiveEmptyLabels) {
    ScopeSettings settings;
    SettingsValues &v = settings.Stored();
    // Only the index leaves its list. voltPerDivMv is a field of its own and keeps its default,
    // which is why the expected line still ends in 50.
    v.vdivIndex[0] = 99;
    v.probeIndex[1] = 5;
    v.couplingSel[0] = -1;
    v.trigMode = 7;
    v.trigSource = 3;
    v.trigCupIndex = 1; // a source outside TrigSrcItems still counts as a channel: three couplings
    v.trigSlope = 2;
    v.timebaseIndex = 37; // one behind the longest time/div list
    v.memSizeIndex = 3;
    v.waveFormMode = -1;
    v.numberIndex = 9;
    const Lines lines = SplitCrLf(WriteSettingsBlock(settings, {}));
    ASSERT_EQ(lines.size(), 36u);
    struct Case {
        std::size_t line;
        std::string text;
    };
    // The label loses its text but the number is written as it stands, even -1. On the Time/div
    // line the missing text leaves two blanks in a row, and on the Number line the 9 appears
    // twice.
    const std::vector<Case> cases = {
        {3, "\"Volt/div = \",99,50"}, {10, "\"Probe = \",5"},
        {5, "\"Coupling = \",-1"},    {14, "\"TrigMode = \",7"},
        {15, "\"Source = \",3"},      {16, "\"Coupling = LFrej\",1,0,0"},
        {17, "\"Slope = \",2"},       {23, "\"Time/div =  (SamplingTime : 200ns)\",37"},
        {24, "\"MemorySize = \",3"},  {31, "\"WaveForm = \",-1"},
        {32, "\"Number = \",9,9,0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lines[c.line], c.text) << "line " << c.line + 1;
}

// Sets LC_NUMERIC for the scope of a test and puts the previous setting back.
class NumericLocale {
public:
    // Called with a null pointer, setlocale only reports the current setting. The result is copied
    // because a later setlocale call may overwrite the string it points to.
    NumericLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {}
    ~NumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    NumericLocale(const NumericLocale &) = delete;
    NumericLocale &operator=(const NumericLocale &) = delete;

    // Switches to an installed locale whose decimal separator is a comma; false when there is none.
    bool UseDecimalComma() {
        for (const char *name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"}) {
            // A null result means that the locale is not installed and the setting has not
            // changed, so the next name can be tried at once.
            if (std::setlocale(LC_NUMERIC, name) == nullptr)
                continue;
            char probe[8];
            // Looks at what printf really makes of 0.5: with "0,5" the separator stands at index
            // 1. A locale of the right name may still use a point.
            std::snprintf(probe, sizeof probe, "%.1f", 0.5);
            if (probe[1] == ',')
                return true;
        }
        // Needed when a locale could be set but turned out to use a point: it would otherwise stay
        // in force after this returned false.
        std::setlocale(LC_NUMERIC, saved_.c_str());
        return false;
    }

private:
    std::string saved_;
};

TEST(SettingsBlock, DecimalsIgnoreTheProcessLocale) {
    // Declared before anything that can leave the test, so the destructor puts the setting back on
    // a skip and on a failure alike.
    NumericLocale locale;
    if (!locale.UseDecimalComma())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string written = WriteSettingsBlock(SampleModel(), kSampleCursors);
    // With the locale's comma the offset would come out as "-37,50", which the reader would also
    // take for two values, since commas separate the numbers.
    EXPECT_EQ(written, Join(kBlock100));
    SettingsValues values = Before();
    CursorBlockState cursors = kBeforeCursors;
    ReadText(written, values, cursors);
    EXPECT_EQ(values.trigLevelOffset, -37.5L);
    EXPECT_EQ(ToFraction("0.25"), 0.25L);
}

// ---- Reading ----------------------------------------------------------------------------------

TEST(SettingsBlock, LevelLineCarriesTheOffsetWithTwoDecimals) {
    ScopeSettings settings;
    settings.Stored().trigLevel = 250;
    settings.Stored().trigLevelOffset = 0.0L;
    const Lines lines = SplitCrLf(WriteSettingsBlock(settings, {}));
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[18], "\"Level = 250\",250,0.00");

    SettingsValues values;
    values.trigLevel = 100;
    // Starts away from zero, so that the 0.00 on the line is seen to overwrite the old offset.
    values.trigLevelOffset = 12.0L;
    CursorBlockState cursors;
    ReadText(Join(lines), values, cursors);
    EXPECT_EQ(values.trigLevel, 250);
    EXPECT_EQ(values.trigLevelOffset, 0.0L);
}

TEST(SettingsBlockRead, LayoutsByVersion) {
    struct Case {
        const char *name;
        Lines block;
        bool currentLayout; // trigger couplings per source and the Number line are read
    };
    const std::vector<Case> cases = {
        {"version 1.00", kBlock100, true},
        {"version 0.03, the first of the current layout", WithLine(kBlock100, 0, "\"VR-T4700\",$5320,0.03"),
         true},
        {"version 1.00 with a pulse condition other than 1, which means above",
         WithLine(kBlock100, 21, "\"Pulse = ON (1.5us" CP932_ABOVE ")\",1,0,1500"), true},
        {"version 0.02", kBlock002, false},
        {"version 0.01", Block001(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsValues values = Before();
        CursorBlockState cursors = kBeforeCursors;
        ReadAndCheckPosition(c.block, values, cursors);

        // Built from the same start as `values`, so whatever a layout does not carry is expected
        // to keep its old value. The old layouts must therefore leave trigCouplingSel, numberIndex
        // and numberExtra alone.
        SettingsValues expected = Before();
        ApplySampleFields(expected);
        if (c.currentLayout)
            ApplySampleCurrentFields(expected);
        EXPECT_EQ(values, expected);
        EXPECT_EQ(cursors, kSampleCursors);
    }
}

// Only the numbers behind the first comma count: labels, section titles and trailing commas do not.
TEST(SettingsBlockRead, EditedLabelsAndTrailingCommasReadTheSame) {
    const auto edit = [](const std::function<std::string(std::size_t, const std::string &)> &change) {
        Lines lines = kBlock100;
        for (std::size_t i = 0; i < lines.size(); ++i)
            lines[i] = change(i, lines[i]);
        return lines;
    };
    struct Case {
        const char *name;
        Lines block;
    };
    const std::vector<Case> cases = {
        {"Probe label edited by hand", WithLine(kBlock100, 4, "\"Probe = ten times (edited)\",1")},
        {"Probe line with three more commas", WithLine(kBlock100, 4, "\"Probe = x10\",1,,,")},
        {"a comma behind every line", edit([](std::size_t, const std::string &line) { return line + ","; })},
        {"every label emptied, every section retitled", edit([](std::size_t i, const std::string &line) {
             const std::size_t comma = line.find(',');
             if (comma == std::string::npos)
                 return std::string("\"section ") + std::to_string(i) + "\"";
             return "\"\"" + line.substr(comma);
         })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsValues values = Before();
        CursorBlockState cursors = kBeforeCursors;
        ReadAndCheckPosition(c.block, values, cursors);
        SettingsValues expected = Before();
        ApplySampleFields(expected);
        ApplySampleCurrentFields(expected);
        EXPECT_EQ(values, expected);
        EXPECT_EQ(cursors, kSampleCursors);
    }
}

TEST(SettingsBlockRead, FirstLineIdentifiesTheBlock) {
    struct Case {
        std::string line;
        bool accepted;
    };
    // "$" marks a hexadecimal number: $5320 is 5*4096 + 3*256 + 2*16 = 21280. The bare 5320 is
    // decimal, hence another number and refused. The name in the label does not matter, but a
    // readable version does.
    const std::vector<Case> cases = {
        {"\"VR-T4700\",$5320,1.00", true},
        {"\"VR-T4700\",21280,1.00", true}, // the same number in decimal
        {"\"another name\",$5320,1.00", true},
        {"\"VR-T4700\",$5321,1.00", false},
        {"\"VR-T4700\",5320,1.00", false},
        {"\"VR-T4700\",$5320,one", false},
        {"\"VR-T4700\",$5320", false},
        {"\"VR-T4700\"", false},
    };
    for (const Case &c : cases) {
        SettingsValues values = Before();
        CursorBlockState cursors = kBeforeCursors;
        // All lines behind the first are good, so acceptance or refusal rests on the first line
        // alone.
        const std::string text = Join(WithLine(kBlock100, 0, c.line));
        if (c.accepted)
            EXPECT_NO_THROW(ReadText(text, values, cursors)) << c.line;
        else
            EXPECT_THROW(ReadText(text, values, cursors), SettingsBlockError) << c.line;
    }
}

TEST(SettingsBlockRead, MalformedBlocksAreRefused) {
    // Drops `count` lines starting at `from`. With 20 and 16 the range ends at 36, the end of the
    // block, which cuts the trigger section after its Pos line.
    const auto without = [](Lines lines, std::size_t from, std::size_t count) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                    lines.begin() + static_cast<std::ptrdiff_t>(from + count));
        return lines;
    };
    struct Case {
        const char *name;
        Lines block;
    };
    // The VoltPos case parses as an int but cannot be turned: 500 + 2147483648 = 2147484148 is
    // beyond 2147483647. In the last case the CURSOR title comes up where the numbers of the
    // Number line are due.
    const std::vector<Case> cases = {
        {"no lines at all", {}},
        {"ends before the delta-V line", without(kBlock100, 35, 1)},
        {"ends inside the trigger section", without(kBlock100, 20, 16)},
        {"CH2 section line missing", without(kBlock100, 7, 1)},
        {"Pos is not a number", WithLine(kBlock100, 19, "\"Pos = 2500\",25x0")},
        {"Volt/div without VoltPerDivMv", WithLine(kBlock100, 3, "\"Volt/div = 1V\",3")},
        {"Level offset with two points", WithLine(kBlock100, 18, "\"Level = 230\",230,-37.5.0")},
        {"Level offset missing", WithLine(kBlock100, 18, "\"Level = 230\",230")},
        {"NumberIndex empty", WithLine(kBlock100, 32, "\"Number = 32\",4,,3")},
        {"delta-T flag is a word", WithLine(kBlock100, 34, "\"" CP932_DELTA "T = ON\",on,120,380")},
        {"Use beyond int", WithLine(kBlock100, 2, "\"Use = True\",99999999999")},
        {"VoltPos turned beyond int", WithLine(kBlock100, 6, "\"VoltPos = 300\",-2147483648")},
        {"version 1.00 block without its Number line", without(kBlock100, 32, 1)},
    };
    for (const Case &c : cases) {
        SettingsValues values = Before();
        CursorBlockState cursors = kBeforeCursors;
        EXPECT_THROW(ReadText(Join(c.block), values, cursors), SettingsBlockError) << c.name;
    }
}

TEST(SettingsBlockRead, FailureKeepsWhatWasAppliedBefore) {
    SettingsValues values = Before();
    CursorBlockState cursors = kBeforeCursors;
    EXPECT_THROW(ReadText(Join(WithLine(kBlock100, 19, "\"Pos = 2500\",x")), values, cursors),
                 SettingsBlockError);
    SettingsValues expected = Before();
    ApplySampleFields(expected);
    ApplySampleCurrentFields(expected);
    // Everything from the Pos line on keeps its old value.
    const SettingsValues before = Before();
    expected.trigPosition = before.trigPosition;
    expected.delayOn = before.delayOn;
    expected.delayCount = before.delayCount;
    expected.pulseOn = before.pulseOn;
    expected.pulseCond = before.pulseCond;
    expected.pulseWidthNs = before.pulseWidthNs;
    expected.timebaseIndex = before.timebaseIndex;
    expected.memSizeIndex = before.memSizeIndex;
    expected.bandwidth = before.bandwidth;
    expected.equChecked = before.equChecked;
    expected.equShowsRealTime = before.equShowsRealTime;
    expected.rollChecked = before.rollChecked;
    expected.waveFormMode = before.waveFormMode;
    expected.numberIndex = before.numberIndex;
    expected.numberExtra = before.numberExtra;
    EXPECT_EQ(values, expected);
    // The cursor lines come last in the block, so a failure in the trigger section leaves them as
    // they were.
    EXPECT_EQ(cursors, kBeforeCursors);
}

// Every field the block carries survives writing and reading back, on a state far from the
// defaults and from the sample block.
TEST(SettingsBlock, RoundTripKeepsEveryCarriedField) {
    ScopeSettings settings;
    SettingsValues &v = settings.Stored();
    v.showCh = {false, true};
    v.probeIndex = {2, 1};
    v.vdivIndex = {7, 0};
    v.voltPerDivMv[0] = 2000;
    v.voltPerDivMv[1] = 10;
    v.couplingSel = {2, 0};
    v.position[0] = 1;
    // Ends of the range: 500 is written as 0 and comes back as 500, and 1 is written as 499. The
    // trigger level of 0 is written as 500.
    v.position[1] = 500;
    v.trigMode = acq::kTrigModeRoll;
    v.trigSource = acq::kTrigSourceExt;
    v.trigCupIndex = 0;
    v.trigCouplingSel = {2, 1};
    v.trigSlope = 0;
    v.trigLevel = 0;
    // A quarter is exact in binary and fits in two decimals, so the value that comes back can be
    // compared for equality.
    v.trigLevelOffset = 123.25L;
    v.trigPosition = 999900;
    v.delayCount = 12345;
    v.pulseCond = acq::kPulseUnder;
    v.pulseWidthNs = 20;
    v.memSizeIndex = 2;
    v.timebaseIndex = 36;
    v.bandwidth = {0, 1};
    v.equChecked = true;
    v.equShowsRealTime = false;
    v.rollChecked = false;
    v.waveFormMode = acq::kWaveFormEnvelope;
    v.numberIndex = 6;
    v.numberExtra = 7;
    const CursorBlockState cursors{true, {1, 499}, true, {399, 1}};

    SettingsValues read;
    CursorBlockState readCursors;
    ReadAndCheckPosition(SplitCrLf(WriteSettingsBlock(settings, cursors)), read, readCursors);

    // Leaves out fields the block has no number for, such as delayText, which would differ after
    // the round trip. A new field in the block has to be added here, or the test does not cover
    // it.
    const auto carried = [](const SettingsValues &s) {
        return std::make_tuple(s.showCh, s.vdivIndex, s.voltPerDivMv[0], s.voltPerDivMv[1], s.probeIndex,
                               s.couplingSel, s.position[0], s.position[1], s.trigMode, s.trigSource,
                               s.trigCupIndex, s.trigCouplingSel, s.trigSlope, s.trigLevel,
                               static_cast<double>(s.trigLevelOffset), s.trigPosition, s.delayOn,
                               s.delayCount, s.pulseOn, s.pulseCond, s.pulseWidthNs, s.timebaseIndex,
                               s.memSizeIndex, s.bandwidth, s.equChecked, s.equShowsRealTime, s.rollChecked,
                               s.waveFormMode, s.numberIndex, s.numberExtra);
    };
    EXPECT_EQ(carried(read), carried(v));
    EXPECT_EQ(read.trigLevelOffset, v.trigLevelOffset);
    EXPECT_EQ(readCursors, cursors);
}

// ---- Lines and values -------------------------------------------------------------------------

TEST(SettingsValueText, ReadValueLine) {
    // Trailing commas are cut before the value part is looked for. So `"title",` becomes a line
    // without a comma, and such a line is returned whole. Blanks are kept, as in " 1", and are
    // left to the conversions.
    struct Case {
        std::string line;
        std::string values;
    };
    const std::vector<Case> cases = {
        {"\"Probe = x10\",1", "1"},
        {"\"Probe = x10\",1,,,", "1"},
        {"\"Level = 250\",250,0.00", "250,0.00"},
        {"\"Use = True\", 1", " 1"},
        {"\"" CP932_LEFT "CH1" CP932_RIGHT "\"", "\"" CP932_LEFT "CH1" CP932_RIGHT "\""},
        {"\"title\",", "\"title\""}, // only trailing commas: no value part is left
        {",,,", ""},
        {"", ""},
    };
    // All cases share one text, so each call also shows that the one before took exactly one line.
    std::string text;
    for (const Case &c : cases)
        text += c.line + "\r\n";
    LineCursor lines(text);
    for (const Case &c : cases)
        EXPECT_EQ(ReadValueLine(lines), c.values) << c.line;
    // The text is used up by now: a missing line is an error, not an empty value.
    EXPECT_THROW(ReadValueLine(lines), SettingsBlockError);
}

TEST(SettingsValueText, ValueField) {
    struct Case {
        std::string values;
        int n;
        std::string field;
    };
    // Fields count from 1. Asking for field 0, or for one behind the last, gives an empty text
    // just like an empty field, so the two cannot be told apart here; the conversions refuse an
    // empty text.
    const std::vector<Case> cases = {
        {"1,2,3", 1, "1"}, {"1,2,3", 2, "2"}, {"1,2,3", 3, "3"}, {"1,2,3", 4, ""}, {"1,2,3", 0, ""},
        {",5", 1, ""},     {",5", 2, "5"},    {"7", 1, "7"},     {"7", 2, ""},     {"", 1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValueField(c.values, c.n), c.field) << c.values << " value " << c.n;
}

// A table of texts and what a conversion makes of them (none: refused with SettingsBlockError).
template <class T> struct TextCase {
    std::string text;
    std::optional<T> value;
};

// T has to be named in the call, since it cannot be deduced from a braced list of cases.
template <class T, class Convert>
void ExpectConversions(const std::vector<TextCase<T>> &cases, Convert convert) {
    for (const TextCase<T> &c : cases) {
        // Asks whether a value is present, not what it is. For TextCase<bool> this matters: {"0",
        // false} holds a value and must convert to false, while nullopt must throw.
        if (c.value)
            EXPECT_EQ(convert(c.text), *c.value) << "\"" << c.text << "\"";
        else
            EXPECT_THROW(convert(c.text), SettingsBlockError) << "\"" << c.text << "\"";
    }
}

// Blanks are accepted in front but not behind, and a sign may precede "$", so "-$10" is -16. The
// lowest int is spelled -2147483647 - 1 because 2147483648 itself does not fit an int literal.
// "$80000000" is that same number and is refused as too large.
TEST(SettingsValueText, ToInt) {
    ExpectConversions<int>(
        {
            {"12", 12},
            {"  -7", -7},
            {"+5", 5},
            {"$1F", 31},
            {"$5320", 21280},
            {"$ff", 255},
            {"-$10", -16},
            {"2147483647", 2147483647},
            {"-2147483648", -2147483647 - 1},
            {"2147483648", std::nullopt},
            {"-2147483649", std::nullopt},
            {"99999999999999999999999", std::nullopt},
            {"$80000000", std::nullopt},
            {"", std::nullopt},
            {"  ", std::nullopt},
            {"12 ", std::nullopt},
            {"1.5", std::nullopt},
            {"abc", std::nullopt},
            {"$", std::nullopt},
            {"$G", std::nullopt},
            {"0x10", std::nullopt},
            {"--1", std::nullopt},
            {"-", std::nullopt},
            {"True", std::nullopt},
        },
        [](const std::string &text) { return ToInt(text); });
}

// A number is true unless it is zero, so -1 and 2 count as true. The words True and False work in
// either case, but only as the whole text, and "1.0" is neither word nor whole number.
TEST(SettingsValueText, ToFlag) {
    ExpectConversions<bool>(
        {
            {"1", true},
            {"0", false},
            {"-1", true},
            {"2", true},
            {" 0", false},
            {"$0", false},
            {"True", true},
            {"False", false},
            {"TRUE", true},
            {"false", false},
            {"", std::nullopt},
            {"yes", std::nullopt},
            {"1.0", std::nullopt},
            {"Truee", std::nullopt},
            {"on", std::nullopt},
        },
        [](const std::string &text) { return ToFlag(text); });
}

// Unlike ToInt this accepts blanks on both sides, and it takes an exponent. Words for infinity,
// hexadecimal floats, a second sign and values too large for the type are refused, as is a decimal
// comma, whatever the locale.
TEST(SettingsValueText, ToFraction) {
    ExpectConversions<long double>(
        {
            {"0.00", 0.0L},
            {"-37.50", -37.5L},
            {" 1.25 ", 1.25L},
            {"+2.5", 2.5L},
            {"7", 7.0L},
            {"1e2", 100.0L},
            {"0.02", 0.02L},
            {"", std::nullopt},
            {" ", std::nullopt},
            {"0,50", std::nullopt},
            {"1.2.3", std::nullopt},
            {"1.5x", std::nullopt},
            {"nan", std::nullopt},
            {"inf", std::nullopt},
            {"-infinity", std::nullopt},
            {"1e99999", std::nullopt},
            {"+", std::nullopt},
            {"+-1", std::nullopt},
            {"--1", std::nullopt},
            {"0x1p3", std::nullopt},
        },
        [](const std::string &text) { return ToFraction(text); });
}

// 0.125 and 0.375 are exact in binary, so they are true ties and show the rounding: to the even
// digit, down to 0.12 in one case and up to 0.38 in the other.
TEST(SettingsValueText, FormatFixed2) {
    struct Case {
        long double value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0.0L, "0.00"},   {1.0L, "1.00"},   {-37.5L, "-37.50"},           {500.0L, "500.00"},
        {0.125L, "0.12"}, {0.375L, "0.38"}, {1234567.891L, "1234567.89"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFixed2(c.value), c.text) << static_cast<double>(c.value);
}

} // namespace
} // namespace lumetrace::files
