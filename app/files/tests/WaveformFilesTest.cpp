/*
 * Tests how a captured record is saved as an index file plus a folder of CSV chunks of 10,000
 * samples, and how it is loaded back. The data block writer and reader are checked first on single
 * lines and chunks; save and load then run on real files in a temporary folder of their own. A
 * sample is one 32-bit word, CH1 in the low half and CH2 in the high half, with 0xFFFF for a
 * missing sample. Failure tests also fix what stays on disk and in the record buffer afterwards,
 * along with the exact messages.
 */
#include "files/WaveformFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "acquisition/RecordBuffers.h"
#include "acquisition/ScaleTables.h"
#include "files/SettingsBlock.h"

// Code page 932 bytes of the characters in the index file's first line and of a name.
#define CP932_LEFT "\x81\xE1"  // ≪
#define CP932_RIGHT "\x81\xE2" // ≫
#define CP932_HYO "\x95\x5C"   // 表: its second byte is the byte of "\"

namespace lumetrace::files {
namespace {

namespace acq = acquisition;
namespace fs = std::filesystem;
using acq::MakeSampleWord;
using acq::ScopeSettings;
using acq::SettingsValues;
using Record = std::vector<std::uint32_t>;

constexpr std::uint32_t kEmpty = acq::kEmptyWord;
const std::string kIndexHead = CP932_LEFT " VR-T4700 CSV Files " CP932_RIGHT "  ";

// Texts that begin with a line end are put behind the path of the file concerned. kWriteFailed and
// kWrongExtension are complete messages and are shown without a path.
const std::string kCannotCreate = "\r\nファイルを作成できません。";
const std::string kWriteFailed = "ファイル書き込み中にエラーが発生しました。";
const std::string kIndexMalformed =
    "\r\nファイル形式が合いません。\r\n指定したファイルの内容を確認してください。";
const std::string kChunkMissing =
    "\r\nファイルを開けません。\r\nCSVファイルが削除されていないか確認してください。";
const std::string kChunkMalformed = "\r\nファイル形式が合いません。\r\nCSVファイルの内容を確認してください。";
const std::string kWrongExtension = "拡張子がVRのファイルを指定してください。";

// ---- Helpers -------------------------------------------------------------------------------------

// A private folder for one test, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "wfiles-XXXXXX").string();
        // mkdtemp replaces the six X in place and creates the folder, readable by its owner only.
        // It needs a writable buffer, so the path is kept from `pattern` after the call, not
        // before.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor: an exception leaving it would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would hold the same path, and the first of the two to go would delete the folder
    // under the other.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const fs::path &Path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadFile(const fs::path &path) {
    // Binary, so that CR LF reaches the tests untouched. A file that cannot be opened gives an
    // empty string, which then shows up as a wrong content or line count.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path &path, std::string_view bytes) {
    // Replaces an existing file. The folder must already be there, because a failed open is not
    // reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The lines of a text in which every line must end in CR LF.
std::vector<std::string> SplitCrLf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            // Cut to 40 characters, as the rest of a broken chunk could run to thousands of lines.
            ADD_FAILURE() << "text after the last CR LF: " << text.substr(pos, 40);
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::string JoinCrLf(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// Lists one level only, subfolders included by name. A set makes the comparison independent of the
// order in which the directory is walked.
std::set<std::string> FolderNames(const fs::path &folder) {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

Record EmptyRecord() {
    // Sized to the full buffer rather than to the samples in use, because the loader clears the
    // whole buffer with its first chunk.
    return Record(acq::kRecordBufferWords, kEmpty);
}

// A record with every line form: both samples, either one missing, both missing; codes over the
// whole range.
Record MixedRecord(int length) {
    Record record = EmptyRecord();
    for (int i = 0; i < length; ++i) {
        // 37 and 101 are odd, hence without a common factor with 1024, so each channel runs
        // through all 1024 codes in 1024 samples. Sample 0 holds the codes 11 and 500.
        const int ch1 = (i * 37 + 11) % 1024;
        const int ch2 = (i * 101 + 500) % 1024;
        std::uint32_t word = MakeSampleWord(ch1, ch2);
        // OR with a half of all ones wipes out the code whatever it was. The two periods, 7 and
        // 11, first meet at sample 38 and then every 77 samples, which gives the lines with both
        // samples missing.
        if (i % 7 == 3)
            word |= acq::kNoSampleHalf; // no CH1 sample
        if (i % 11 == 5)
            word |= acq::kNoSampleHalf << 16; // no CH2 sample
        record[static_cast<std::size_t>(i)] = word;
    }
    return record;
}

ScopeSettings Settings(bool ch1, bool ch2) {
    ScopeSettings settings;
    settings.Stored().showCh = {ch1, ch2};
    return settings;
}

std::string SettingsBlockOf(const ScopeSettings &settings) {
    return WriteSettingsBlock(settings, CursorBlockState{});
}

// The loader's block reader as the window gives it: the settings block read into a model.
std::array<bool, 2> ReadBlockShown(LineCursor &lines) {
    SettingsValues values;
    CursorBlockState cursors;
    ReadSettingsBlock(lines, values, cursors);
    // The two flags tell the loader which columns the data block behind the settings has. The
    // other settings are read for checking and then dropped.
    return {values.showCh[0], values.showCh[1]};
}

SaveResult Save(const fs::path &indexPath, const Record &record, int length, const ScopeSettings &settings,
                Progress *progress = nullptr) {
    SaveRequest request;
    request.indexPath = indexPath;
    // Block and values come from the same settings. They must agree: the block announces the
    // channels shown, and the values decide which columns are written.
    request.settingsBlock = SettingsBlockOf(settings);
    request.values = settings.Values();
    // A bare pointer into the caller's record, which therefore has to live until SaveWaveformFiles
    // returns.
    request.record = record.data();
    request.recordLength = length;
    return SaveWaveformFiles(request, progress);
}

SaveResult Save(const fs::path &indexPath, const Record &record, int length) {
    return Save(indexPath, record, length, ScopeSettings{});
}

// `record` must already have kRecordBufferWords words, since the loader writes through the pointer
// and cannot make the vector longer.
LoadResult Load(const fs::path &indexPath, Record &record, Progress *progress = nullptr) {
    return LoadWaveformFiles(indexPath, ReadBlockShown, record.data(), progress);
}

// The first position where two records differ, for a readable failure.
std::optional<std::size_t> FirstDifference(const Record &a, const Record &b) {
    // Both records must have the same length; the tests here use the full buffer for both.
    // Returning a position keeps gtest from printing whole records when they differ.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return i;
    return std::nullopt;
}

std::string DataBlock(const Record &record, int first, const SettingsValues &values) {
    std::string out;
    WriteDataBlock(out, record.data(), first, values);
    return out;
}

// ---- Writing the data block ------------------------------------------------------------------------

// CH1 at 1 V/div (x1, centre): code 512 is 0.00 V. CH2 at 500 mV/div: code 1023 is 2495.12 mV.
SettingsValues FormValues(bool ch1, bool ch2) {
    SettingsValues v;
    v.showCh = {ch1, ch2};
    // Volts follow from ((code - 512) * 10 / 1024 + (position - 250) / 50) times volts per
    // division and probe factor. At position 250 the second part is zero, so code 1023 on CH2
    // gives 4.990 * 500 = 2495.12.
    v.voltPerDivMv[0] = 1000;
    v.voltPerDivMv[1] = 500;
    v.probeFactor[0] = 1;
    v.probeFactor[1] = 1;
    v.position[0] = 250;
    v.position[1] = 250;
    return v;
}

struct LineFormCase {
    const char *name;
    bool ch1;
    bool ch2;
    // CH1 in the low half, CH2 in the high half: 0x03FFFFFF is CH2 code 1023 without a CH1 sample.
    std::uint32_t word;
    const char *line;
};

class DataBlockLineForm : public testing::TestWithParam<LineFormCase> {};

// Every line of the block for a record that holds one word throughout: the titles of the shown
// channels, then the word's line 10,000 times.
TEST_P(DataBlockLineForm, TitlesAndSampleLines) {
    const LineFormCase &c = GetParam();
    // The same word everywhere, so the chunk's start does not matter for the lines expected;
    // LinesFollowTheRecordFromFirst covers the start.
    const Record record(acq::kRecordBufferWords, c.word);
    const std::string block = DataBlock(record, 30000, FormValues(c.ch1, c.ch2));

    // With two channels the first title line has two commas in a row, because the codes take two
    // columns and the volts title belongs above the third.
    std::string titles;
    if (c.ch1 && c.ch2)
        titles =
            "\r\n\"** A/D Data **\",,\"** Volt Value **\"\r\n\"<CH1>\",\"<CH2>\",\"<CH1>\",\"<CH2>\"\r\n";
    else if (c.ch1)
        titles = "\r\n\"** A/D Data **\",\"** Volt Value **\"\r\n\"<CH1>\",\"<CH1>\"\r\n";
    else
        titles = "\r\n\"** A/D Data **\",\"** Volt Value **\"\r\n\"<CH2>\",\"<CH2>\"\r\n";
    ASSERT_EQ(block.substr(0, titles.size()), titles);

    const std::vector<std::string> lines = SplitCrLf(block.substr(titles.size()));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kChunkSamples));
    // ASSERT stops at the first wrong line instead of reporting up to 10,000 of them.
    for (std::size_t k = 0; k < lines.size(); ++k)
        ASSERT_EQ(lines[k], c.line) << "sample line " << k;
}

// Codes are four wide and volts eight. A channel shown alone without a sample is a bare NULL. With
// both shown, one missing sample keeps the commas: CH1's volts become eight blanks, CH2's an empty
// end. With both missing the volts columns go altogether. Ch1Absent and Ch2Absent carry a code, or
// a gap, in the half that is not shown, which must not leak into the line.
INSTANTIATE_TEST_SUITE_P(
    Forms, DataBlockLineForm,
    testing::Values(
        LineFormCase{"Ch1Present", true, false, MakeSampleWord(512, 1023), " 512,    0.00"},
        LineFormCase{"Ch1Absent", true, false, 0x0123FFFFu, "NULL"},
        LineFormCase{"Ch2Present", false, true, MakeSampleWord(512, 1023), "1023, 2495.12"},
        LineFormCase{"Ch2Absent", false, true, 0xFFFF0200u, "NULL"},
        LineFormCase{"BothPresent", true, true, MakeSampleWord(512, 1023), " 512,1023,    0.00, 2495.12"},
        LineFormCase{"Ch2Missing", true, true, 0xFFFF0200u, " 512,NULL,    0.00,"},
        LineFormCase{"Ch1Missing", true, true, 0x03FFFFFFu, "NULL,1023,        , 2495.12"},
        LineFormCase{"BothMissing", true, true, kEmpty, "NULL,NULL"},
        LineFormCase{"SmallCodes", true, true, MakeSampleWord(0, 7), "   0,   7,   -5.00,-2465.82"}),
    [](const testing::TestParamInfo<LineFormCase> &info) { return std::string(info.param.name); });

TEST(DataBlockWrite, NothingWhenNoChannelIsShownAndAppendsBehindTheText) {
    const Record record = MixedRecord(kChunkSamples);
    std::string out = "settings\r\n";
    // With no channel shown not even the empty line and the titles are written, so a chunk then
    // ends with its settings block.
    WriteDataBlock(out, record.data(), 0, FormValues(false, false));
    EXPECT_EQ(out, "settings\r\n");
    WriteDataBlock(out, record.data(), 0, FormValues(true, false));
    // "settings" and its line end make 10 bytes, and the data block's own empty line adds two
    // more.
    EXPECT_EQ(out.substr(0, 12), "settings\r\n\r\n");
}

// The lines follow the record from `first` on, in order.
TEST(DataBlockWrite, LinesFollowTheRecordFromFirst) {
    const Record record = MixedRecord(40000);
    // Neither zero nor near the end of the samples, so a writer that ignored `first` would produce
    // other codes.
    const int first = 20000;
    const std::vector<std::string> lines = SplitCrLf(DataBlock(record, first, FormValues(true, true)));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 + kChunkSamples));
    for (int k = 0; k < kChunkSamples; ++k) {
        const std::uint32_t word = record[static_cast<std::size_t>(first + k)];
        const auto field = [](std::uint32_t half) {
            std::array<char, 8> text{};
            if (half == acq::kNoSampleHalf)
                return std::string("NULL");
            std::snprintf(text.data(), text.size(), "%4u", half);
            return std::string(text.data());
        };
        // Only the code columns are compared, by prefix. The volts depend on scale and position
        // and have their own cases below.
        const std::string codes = field(word & 0xFFFFu) + "," + field(word >> 16);
        ASSERT_EQ(lines[static_cast<std::size_t>(3 + k)].substr(0, codes.size()), codes)
            << "sample " << first + k;
    }
}

struct VoltsCase {
    const char *name;
    int voltPerDivMv;
    int probeFactor;
    int position;
    int coupling;
    int code;
    // The column exactly as written, leading blanks included, since the width is part of the form.
    const char *volts;
};

class DataBlockVolts : public testing::TestWithParam<VoltsCase> {};

// The volts column of each channel alone, from that channel's settings (the other channel's are
// set apart so that a mix-up shows).
TEST_P(DataBlockVolts, ColumnOfEachChannel) {
    const VoltsCase &c = GetParam();
    for (const int channel : {0, 1}) {
        SettingsValues v;
        v.showCh = {channel == 0, channel == 1};
        // Odd values in all five entries, then the channel under test gets its real ones. A writer
        // that took scale, probe or position from the wrong entry would give a different voltage.
        v.voltPerDivMv = {7, 7, 7, 7, 7};
        v.probeFactor = {3, 3, 3, 3, 3};
        v.position = {77, 77, 77, 77, 77};
        v.couplingSel = {0, 0};
        v.voltPerDivMv[channel] = c.voltPerDivMv;
        v.probeFactor[channel] = c.probeFactor;
        v.position[channel] = c.position;
        v.couplingSel[channel] = c.coupling;
        // The same code in both halves, so only the settings can tell the channels apart.
        const Record record(acq::kRecordBufferWords, MakeSampleWord(c.code, c.code));
        const std::vector<std::string> lines = SplitCrLf(DataBlock(record, 0, v));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 + kChunkSamples));
        std::array<char, 8> code{};
        std::snprintf(code.data(), code.size(), "%4d,", c.code);
        EXPECT_EQ(lines[3], std::string(code.data()) + c.volts) << "channel " << channel + 1;
    }
}

// The unit follows from volts per division times probe: 100 mV at x10 reaches 1 V and gives volts,
// 999 mV stays in millivolts. "Offset" works out as 188 * 10 / 1024 = 1.836 divisions, plus (300 -
// 250) / 50 = 1, times 200 mV = 567.19. In "FifteenCharacters" the product of scale and probe, 2 *
// 10^14 mV, no longer fits in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Scales, DataBlockVolts,
    testing::Values(
        // 1 V/div and up: the column is in volts.
        VoltsCase{"OneVoltCentre", 1000, 1, 250, 0, 512, "    0.00"},
        VoltsCase{"OneVoltBottom", 1000, 1, 250, 0, 0, "   -5.00"},
        VoltsCase{"OneVoltTopPosition", 1000, 1, 1, 0, 0, "   -9.98"},
        VoltsCase{"ProbeMakesVolts", 100, 10, 250, 0, 1023, "    4.99"},
        // Below 1 V/div: millivolts.
        VoltsCase{"HalfVoltCentre", 500, 1, 250, 0, 512, "    0.00"},
        VoltsCase{"HalfVoltTop", 500, 1, 250, 0, 1023, " 2495.12"},
        VoltsCase{"ProbeTimesVoltsPerDiv", 50, 10, 250, 0, 1023, " 2495.12"},
        VoltsCase{"JustBelowOneVolt", 999, 1, 250, 0, 1023, " 4985.24"},
        VoltsCase{"Offset", 200, 1, 300, 0, 700, "  567.19"},
        VoltsCase{"LargeNegative", 5000, 10, 100, 0, 3, " -398.54"},
        // Wider than eight characters: written whole.
        VoltsCase{"WiderThanTheField", 100000, 100, 1, 0, 0, "-99800.00"},
        VoltsCase{"EightCharacters", 100000, 100, 250, 0, 1023, "49902.34"},
        VoltsCase{"FifteenCharacters", 2000000000, 100000, 250, 0, 1023, "998046875000.00"},
        // GND coupling: 0.00 whatever the code and position.
        VoltsCase{"GroundCode", 500, 1, 250, acq::kCouplingGnd, 1023, "    0.00"},
        VoltsCase{"GroundPosition", 1000, 1, 1, acq::kCouplingGnd, 0, "    0.00"}),
    [](const testing::TestParamInfo<VoltsCase> &info) { return std::string(info.param.name); });

// ---- Reading the data block ------------------------------------------------------------------------

// The settings block is left out: ReadDataBlock starts behind it.
std::string DataText(const std::vector<std::string> &samples) {
    // The titles are stand-alone words on purpose: the reader passes over the two lines without
    // comparing them.
    std::vector<std::string> lines = {"", "title", "title"};
    lines.insert(lines.end(), samples.begin(), samples.end());
    return JoinCrLf(lines);
}

struct ReadLineCase {
    const char *name;
    bool ch1;
    bool ch2;
    const char *line;
    std::optional<std::uint32_t> word; // nullopt: the line is refused
};

class DataBlockReadLine : public testing::TestWithParam<ReadLineCase> {};

// One sample line among ordinary ones, at sample 7 of a chunk at 10000.
TEST_P(DataBlockReadLine, HalvesOrRefusal) {
    const ReadLineCase &c = GetParam();
    std::vector<std::string> samples(kChunkSamples, c.ch1 && c.ch2 ? "1,1,0.00,0.00" : "1,0.00");
    // Sample 7 of a chunk that starts at 10000 belongs in word 10007.
    samples[7] = c.line;
    const std::string text = DataText(samples);
    Record record = EmptyRecord();
    LineCursor lines(text);
    if (!c.word) {
        // Only the refusal is checked here; what the record holds after a throw is not part of
        // this test.
        EXPECT_THROW(ReadDataBlock(lines, record.data(), 10000, c.ch1, c.ch2), WaveformFormatError);
        return;
    }
    ReadDataBlock(lines, record.data(), 10000, c.ch1, c.ch2);
    // The half of a channel that is not shown is set to 0xFFFF, the mark for no sample, and not
    // left as it was.
    const std::uint32_t ordinary = (c.ch1 ? 1u : 0xFFFFu) | (c.ch2 ? 1u : 0xFFFFu) << 16;
    EXPECT_EQ(record[10007], *c.word);
    EXPECT_EQ(record[10006], ordinary);
    EXPECT_EQ(record[10008], ordinary);
    // The words directly before and behind the chunk must stay as they were.
    EXPECT_EQ(record[9999], kEmpty);
    EXPECT_EQ(record[20000], kEmpty);
}

// Codes keep their low 16 bits: 70000 - 65536 = 4464 = 0x1170, and 65536 becomes 0. A number
// beyond int is refused instead of cut. Volts and further fields are ignored, so "3,4" alone is
// enough, but every shown channel needs its own code or an exact NULL. Blanks and tabs may
// surround a number but not split it, and signs are refused except for "-0".
INSTANTIATE_TEST_SUITE_P(
    Lines, DataBlockReadLine,
    testing::Values(ReadLineCase{"Ch1Code", true, false, " 512,    0.00", 0xFFFF0200u},
                    ReadLineCase{"Ch1Null", true, false, "NULL", kEmpty},
                    ReadLineCase{"Ch2Code", false, true, "1023, 2495.12", 0x03FFFFFFu},
                    ReadLineCase{"Ch2Null", false, true, "NULL", kEmpty},
                    ReadLineCase{"BothCodes", true, true, " 512,1023,    0.00, 2495.12", 0x03FF0200u},
                    ReadLineCase{"Ch2Missing", true, true, " 512,NULL,    0.00,", 0xFFFF0200u},
                    ReadLineCase{"Ch1Missing", true, true, "NULL,1023,        , 2495.12", 0x03FFFFFFu},
                    ReadLineCase{"BothNull", true, true, "NULL,NULL", kEmpty},
                    ReadLineCase{"NoVolts", true, true, "3,4", 0x00040003u},
                    ReadLineCase{"TrailingCommas", true, true, "3,4,0.00,0.00,,,,", 0x00040003u},
                    ReadLineCase{"OneChannelExtraFields", true, false, "3,4,5,,", 0xFFFF0003u},
                    ReadLineCase{"BlanksAndTabs", true, true, " \t3 , \t4\t,x", 0x00040003u},
                    ReadLineCase{"LowSixteenBits", true, true, "70000,65536", 0x00001170u},
                    ReadLineCase{"NegativeZero", true, false, "-0,0.00", 0xFFFF0000u},
                    ReadLineCase{"Negative", true, true, "-1,4", std::nullopt},
                    ReadLineCase{"NegativeSecond", true, true, "3,-4", std::nullopt},
                    ReadLineCase{"NotANumber", true, true, "abc,4", std::nullopt},
                    ReadLineCase{"TrailingGarbage", true, true, "3x,4", std::nullopt},
                    ReadLineCase{"Fraction", true, false, "3.5,0.00", std::nullopt},
                    ReadLineCase{"Empty", true, false, "", std::nullopt},
                    ReadLineCase{"EmptySecond", true, true, "3,,0.00", std::nullopt},
                    ReadLineCase{"NoSecondField", true, true, "3", std::nullopt},
                    ReadLineCase{"NullAloneForBoth", true, true, "NULL", std::nullopt},
                    ReadLineCase{"LowerCaseNull", true, false, "null", std::nullopt},
                    ReadLineCase{"Overflow", true, false, "99999999999,0.00", std::nullopt},
                    ReadLineCase{"Hexadecimal", true, false, "$10,0.00", std::nullopt},
                    // Fields as the writer makes them ("%4d") and near misses of that form.
                    ReadLineCase{"FourDigits", true, true, "1023,1000,", 0x03E803FFu},
                    ReadLineCase{"LeadingZeros", true, true, "0007,0010", 0x000A0007u},
                    ReadLineCase{"OneDigitEach", true, true, "   0,   9", 0x00090000u},
                    ReadLineCase{"FourWideOneChannel", false, true, "   5", 0x0005FFFFu},
                    ReadLineCase{"TabsInFourWide", true, true, "\t123,\t  4", 0x0004007Bu},
                    ReadLineCase{"BlankBehindDigits", true, true, " 12 ,4", 0x0004000Cu},
                    ReadLineCase{"WiderThanFour", true, true, "  70000,1", 0x00011170u},
                    ReadLineCase{"FirstWiderThanFour", true, true, "123456789,0", 0x0000CD15u},
                    ReadLineCase{"SecondWiderThanFour", true, true, "   1,12345,0.00", 0x30390001u},
                    ReadLineCase{"SecondTrailingGarbage", true, true, "   1,   2x,0.00", std::nullopt},
                    ReadLineCase{"BlankInsideField", true, true, "12 3,4", std::nullopt},
                    ReadLineCase{"BlankInsideSecond", true, true, "  12,1 23", std::nullopt},
                    ReadLineCase{"FourBlanks", true, true, "    ,4", std::nullopt},
                    ReadLineCase{"FourBlanksSecond", true, true, "   4,    ", std::nullopt},
                    ReadLineCase{"ColonAfterDigits", true, true, " 12:,4", std::nullopt},
                    ReadLineCase{"SlashBeforeDigits", true, true, "  /1,4", std::nullopt},
                    ReadLineCase{"HighByte", true, true,
                                 "\xB0"
                                 "123,4",
                                 std::nullopt},
                    ReadLineCase{"PlusSign", true, true, " +12,4", std::nullopt}),
    [](const testing::TestParamInfo<ReadLineCase> &info) { return std::string(info.param.name); });

// The first chunk clears the whole record buffer, a later one leaves the rest alone; a block
// with no lines (no channel shown) reads nothing.
TEST(DataBlockRead, FirstChunkClearsTheWholeBuffer) {
    const std::string text = DataText(std::vector<std::string>(kChunkSamples, "5,0.00"));
    struct Case {
        int first;
        bool emptyBlock;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{10000, false}, Case{10000, true}}) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " empty " << c.emptyBlock);
        // Filled with a pattern that is neither a sample of the text nor the empty word, so
        // cleared, read and untouched words can be told apart.
        Record record(acq::kRecordBufferWords, 0x12345678u);
        LineCursor lines(c.emptyBlock ? std::string_view() : std::string_view(text));
        ReadDataBlock(lines, record.data(), c.first, true, false);
        // Clearing depends on the start sample alone: a chunk at 0 clears the buffer even when its
        // block is empty, one at 10000 does not.
        const std::uint32_t untouched = c.first == 0 ? kEmpty : 0x12345678u;
        const std::uint32_t read = c.emptyBlock ? untouched : 0xFFFF0005u;
        EXPECT_EQ(record[0], c.first == 0 && !c.emptyBlock ? read : untouched);
        EXPECT_EQ(record[static_cast<std::size_t>(c.first)], read);
        EXPECT_EQ(record[static_cast<std::size_t>(c.first + kChunkSamples - 1)], read);
        EXPECT_EQ(record[static_cast<std::size_t>(c.first + kChunkSamples)], untouched);
        // The last word of the buffer lies far behind the first chunk, so it shows that the whole
        // buffer is cleared and not just the chunk's part.
        EXPECT_EQ(record[acq::kRecordBufferWords - 1], untouched);
    }
}

// Exactly 10,000 sample lines are read: one fewer (or missing titles) is an error, more are left
// in the text.
TEST(DataBlockRead, SampleLineCount) {
    Record record = EmptyRecord();
    {
        const std::string text = DataText(std::vector<std::string>(kChunkSamples - 1, "5,0.00"));
        LineCursor lines(text);
        EXPECT_THROW(ReadDataBlock(lines, record.data(), 0, true, false), WaveformFormatError);
    }
    {
        // The empty line and only one of the two titles: the text runs out before the first
        // sample.
        LineCursor lines("\r\ntitle\r\n");
        EXPECT_THROW(ReadDataBlock(lines, record.data(), 0, true, false), WaveformFormatError);
    }
    {
        std::vector<std::string> samples(kChunkSamples, "5,0.00");
        samples.push_back("after");
        const std::string text = DataText(samples);
        LineCursor lines(text);
        ReadDataBlock(lines, record.data(), 0, true, false);
        std::string_view rest;
        // The cursor must stand on the 10,001st line, untouched, so that a caller could go on from
        // there.
        ASSERT_TRUE(lines.Next(rest));
        EXPECT_EQ(rest, "after");
    }
}

// What the writer writes, the reader reads back, for every choice of channels.
TEST(DataBlockRead, WriterOutputReadsBack) {
    const Record source = MixedRecord(30000);
    for (const auto &[ch1, ch2] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(testing::Message() << "ch1 " << ch1 << " ch2 " << ch2);
        // Written from and read back to the same start, so the samples can be compared under their
        // own index.
        const std::string text = DataBlock(source, 10000, FormValues(ch1, ch2));
        Record record = EmptyRecord();
        LineCursor lines(text);
        ReadDataBlock(lines, record.data(), 10000, ch1, ch2);
        // The reader has used up exactly what the writer wrote, with no line left over.
        EXPECT_TRUE(lines.AtEnd());
        for (int i = 10000; i < 20000; ++i) {
            const std::uint32_t word = source[static_cast<std::size_t>(i)];
            // A hidden channel is not in the text, so its half comes back as 0xFFFF even where the
            // source had a code.
            const std::uint32_t expected = (ch1 ? word & 0xFFFFu : 0xFFFFu) | (ch2 ? word >> 16 : 0xFFFFu)
                                                                                  << 16;
            ASSERT_EQ(record[static_cast<std::size_t>(i)], expected) << "sample " << i;
        }
    }
}

// ---- Save --------------------------------------------------------------------------------------------

class WaveformFilesTest : public testing::Test {
protected:
    fs::path Dir() const { return temp_.Path(); }

    // gtest builds a new fixture object for each test, so each one starts with an empty folder and
    // removes it at its end.
    TempDir temp_;
};

using WaveformSave = WaveformFilesTest;

// Index line 1: the head, then the date and time in one fixed form.
void ExpectIndexHead(const std::string &line) {
    ASSERT_EQ(line.substr(0, kIndexHead.size()), kIndexHead);
    // Only the shape of date and time is checked, since the moment of saving is not known in
    // advance.
    EXPECT_TRUE(std::regex_match(line.substr(kIndexHead.size()),
                                 std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})")))
        << line.substr(kIndexHead.size());
}

TEST_F(WaveformSave, TenKPointGivesOneChunk) {
    const Record record = MixedRecord(10000);
    Progress progress;
    const SaveResult result = Save(Dir() / "w.vr", record, 10000, ScopeSettings{}, &progress);
    EXPECT_FALSE(result.error) << result.error->text;
    EXPECT_EQ(result.chunksCompleted, 1);
    EXPECT_EQ(progress.done, 1);
    EXPECT_EQ(progress.total, 1);

    EXPECT_EQ(FolderNames(Dir()), (std::set<std::string>{"w.vr", "vr_w"}));
    EXPECT_EQ(FolderNames(Dir() / "vr_w"), (std::set<std::string>{"w_0.csv"}));
    const std::vector<std::string> index = SplitCrLf(ReadFile(Dir() / "w.vr"));
    ASSERT_EQ(index.size(), 3u);
    ExpectIndexHead(index[0]);
    EXPECT_EQ(index[1], "");
    // The listed path uses a backslash whatever the platform's separator, followed by the index of
    // the chunk's first sample.
    EXPECT_EQ(index[2], "vr_w\\w_0.csv,0");

    const std::string chunk = ReadFile(Dir() / "vr_w" / "w_0.csv");
    // EXPECT_TRUE around the comparison instead of EXPECT_EQ: on failure gtest would print two
    // texts of more than 10,000 lines.
    EXPECT_TRUE(chunk == SettingsBlockOf(ScopeSettings{}) + DataBlock(record, 0, ScopeSettings{}.Values()));
}

// The name is the file name without its last extension; the folder and the chunks carry it.
TEST_F(WaveformSave, NamesOfFolderAndChunks) {
    struct Case {
        const char *index;
        const char *chunk;
        const char *listed;
    };
    // ".vr" is all extension, so its name is empty and the folder is plain "vr_". In "a.b.vr" only
    // the last part goes, and without an extension the whole file name is used.
    for (const Case c : {Case{"w.vr", "vr_w/w_0.csv", "vr_w\\w_0.csv,0"},
                         Case{"a.b.vr", "vr_a.b/a.b_0.csv", "vr_a.b\\a.b_0.csv,0"},
                         Case{"plain", "vr_plain/plain_0.csv", "vr_plain\\plain_0.csv,0"},
                         Case{".vr", "vr_/_0.csv", "vr_\\_0.csv,0"}}) {
        SCOPED_TRACE(c.index);
        // A folder for each case, so files of one save cannot stand in for those of another.
        const fs::path dir = Dir() / (std::string("in ") + c.index);
        fs::create_directory(dir);
        ASSERT_FALSE(Save(dir / c.index, MixedRecord(10000), 10000).error);
        EXPECT_TRUE(fs::is_regular_file(dir / c.chunk));
        const std::vector<std::string> index = SplitCrLf(ReadFile(dir / c.index));
        ASSERT_EQ(index.size(), 3u);
        EXPECT_EQ(index[2], c.listed);
    }
}

TEST_F(WaveformSave, OneMPointGivesAHundredChunks) {
    const Record record = MixedRecord(1000000);
    Progress progress;
    const SaveResult result = Save(Dir() / "w.vr", record, 1000000, ScopeSettings{}, &progress);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.chunksCompleted, 100);
    EXPECT_EQ(progress.done, 100);
    EXPECT_EQ(progress.total, 100);

    EXPECT_EQ(FolderNames(Dir() / "vr_w").size(), 100u);
    const std::vector<std::string> index = SplitCrLf(ReadFile(Dir() / "w.vr"));
    // Two head lines and one line per chunk: 1,000,000 samples in chunks of 10,000 make 100, the
    // last one starting at 990000.
    ASSERT_EQ(index.size(), 102u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(index[static_cast<std::size_t>(2 + i)],
                  "vr_w\\w_" + std::to_string(i) + ".csv," + std::to_string(i * 10000));
    EXPECT_EQ(index.back(), "vr_w\\w_99.csv,990000");
    const std::string chunk = ReadFile(Dir() / "vr_w" / "w_57.csv");
    // One chunk from the middle is enough to show that number and start go together: 57 * 10000 =
    // 570000.
    EXPECT_TRUE(chunk ==
                SettingsBlockOf(ScopeSettings{}) + DataBlock(record, 570000, ScopeSettings{}.Values()));
}

// A second save under the same name rewrites the index and chunk 0; the older chunks stay
// unlisted and are never read.
TEST_F(WaveformSave, ShorterSaveOverAnOlderOne) {
    ASSERT_FALSE(Save(Dir() / "w.vr", MixedRecord(1000000), 1000000).error);
    // The word fills the whole buffer while only 10,000 samples are saved, so an empty word at
    // 10000 after loading shows that the length was respected.
    const Record shorter(acq::kRecordBufferWords, MakeSampleWord(1, 2));
    ASSERT_FALSE(Save(Dir() / "w.vr", shorter, 10000).error);

    // The 99 older chunks are still in the folder. Record word 990000 below would be filled if the
    // loader went by the files in the folder and not by the index.
    EXPECT_EQ(FolderNames(Dir() / "vr_w").size(), 100u);
    const std::vector<std::string> index = SplitCrLf(ReadFile(Dir() / "w.vr"));
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[2], "vr_w\\w_0.csv,0");

    Record record = EmptyRecord();
    const LoadResult load = Load(Dir() / "w.vr", record);
    EXPECT_TRUE(load.ok) << load.message;
    EXPECT_EQ(load.chunksLoaded, 1);
    EXPECT_EQ(record[0], MakeSampleWord(1, 2));
    EXPECT_EQ(record[9999], MakeSampleWord(1, 2));
    EXPECT_EQ(record[10000], kEmpty);
    EXPECT_EQ(record[990000], kEmpty);
}

// The name is listed in code page 932; its double-byte characters may end in the byte of "\",
// which the loader must not take for a separator.
TEST_F(WaveformSave, JapaneseNameRoundTrip) {
    const Record source = MixedRecord(20000);
    ASSERT_FALSE(Save(Dir() / "表.vr", source, 20000).error);
    EXPECT_TRUE(fs::is_regular_file(Dir() / "vr_表" / "表_1.csv"));
    const std::vector<std::string> index = SplitCrLf(ReadFile(Dir() / "表.vr"));
    ASSERT_EQ(index.size(), 4u);
    // The listed name holds the byte 0x5C twice as second half of 表 and once as the real
    // separator. Splitting before decoding would cut the name in pieces.
    EXPECT_EQ(index[2], "vr_" CP932_HYO "\\" CP932_HYO "_0.csv,0");
    EXPECT_EQ(index[3], "vr_" CP932_HYO "\\" CP932_HYO "_1.csv,10000");

    Record record = EmptyRecord();
    const LoadResult load = Load(Dir() / "表.vr", record);
    EXPECT_TRUE(load.ok) << load.message;
    EXPECT_EQ(FirstDifference(record, source), std::nullopt);
}

// With no channel shown a chunk is its settings block alone, and it loads as an empty record.
TEST_F(WaveformSave, NoChannelShown) {
    const ScopeSettings settings = Settings(false, false);
    ASSERT_FALSE(Save(Dir() / "w.vr", MixedRecord(10000), 10000, settings).error);
    EXPECT_EQ(ReadFile(Dir() / "vr_w" / "w_0.csv"), SettingsBlockOf(settings));
    // Starts as zeros, not as empty words, so the empty record expected below has to come from the
    // loader clearing the buffer.
    Record record(acq::kRecordBufferWords, 0);
    const LoadResult load = Load(Dir() / "w.vr", record);
    EXPECT_TRUE(load.ok) << load.message;
    EXPECT_EQ(FirstDifference(record, EmptyRecord()), std::nullopt);
}

// The index file cannot be made: nothing is made at all.
TEST_F(WaveformSave, IndexCannotBeCreated) {
    struct Case {
        const char *name;
        fs::path index;
    };
    // Made once ahead of the loop. It blocks the second case, and it is also the only name that
    // may be in the folder after each case.
    fs::create_directory(Dir() / "taken.vr");
    for (const Case &c :
         {Case{"missing folder", Dir() / "missing" / "w.vr"}, Case{"a folder in the way", Dir() / "taken.vr"},
          Case{"no code page 932 form", Dir() / "w\U0001F600.vr"}}) {
        // The index lists names in code page 932, so a name that has no form there fails like a
        // file that cannot be created, before a chunk folder is made.
        SCOPED_TRACE(c.name);
        const SaveResult result = Save(c.index, MixedRecord(10000), 10000);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->text, c.index.string() + kCannotCreate + "(Some error)");
        EXPECT_EQ(result.error->caption, "ファイル保存");
        EXPECT_FALSE(result.error->warning);
        EXPECT_EQ(result.chunksCompleted, 0);
        EXPECT_EQ(FolderNames(Dir()), std::set<std::string>{"taken.vr"});
    }
}

// The error text of a save of a 10 kPoint record to `index`, made in a child process that first
// takes the user id `uid` (when >= 0): root writes into any folder, an ordinary user does not.
// Empty when the save succeeds; nullopt when the child cannot take the user id.
std::optional<std::string> SaveErrorAs(int uid, const fs::path &index) {
    const Record record = MixedRecord(10000);
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    // The user id is changed in a child because a process that has given up root cannot take it
    // back, and the parent needs its rights to clean up.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The group goes first: once the user id has been given up, the process may no longer
        // change its group.
        if (uid >= 0 && (setgid(static_cast<gid_t>(uid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
            _exit(2);
        const SaveResult result = Save(index, record, 10000);
        const std::string text = result.error ? result.error->text : std::string();
        // The text goes back through the pipe, the only link between the two processes; a failed
        // check in the child would not reach the parent's gtest.
        const bool written = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 3); // no destructors: the parent's temporary folder stays
    }
    // The parent has to close its own copy of the write end. Otherwise read would wait for ever,
    // as the pipe would still count as open for writing.
    close(fds[1]);
    std::string text;
    std::array<char, 512> buffer{};
    ssize_t n = 0;
    while ((n = read(fds[0], buffer.data(), buffer.size())) > 0)
        text.append(buffer.data(), static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Called after the pipe has been read to its end, so the child cannot be stuck on writing
    // while the parent waits for it.
    waitpid(child, &status, 0);
    // Exit code 2 stands for a user id that could not be taken and 3 for a text that was not
    // handed over. Neither says anything about the save, so both give nullopt.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// A folder the user may not write to: the index file cannot be made, and the message says that the
// place is write-protected.
TEST_F(WaveformSave, IndexInAWriteProtectedFolder) {
    using fs::perms;
    const fs::path folder = Dir() / "protected";
    fs::create_directory(folder);
    // The temporary folder is open to its owner only. Another user needs the right to pass through
    // it, or the save would fail there and not at the protected folder.
    fs::permissions(Dir(), perms::owner_all | perms::group_exec | perms::others_exec);
    fs::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                perms::others_read | perms::others_exec);
    const fs::path index = folder / "w.vr";
    // Root is not stopped by permission bits, so it saves under an unprivileged id; an ordinary
    // user saves as itself, which -1 stands for.
    const std::optional<std::string> text = SaveErrorAs(geteuid() == 0 ? 65534 : -1, index);
    // Write permission comes back before the checks, so the fixture can remove the folder however
    // the test ends.
    fs::permissions(folder, perms::owner_all);
    if (!text)
        GTEST_SKIP() << "no unprivileged user id to save as";
    EXPECT_EQ(*text, index.string() + kCannotCreate + "(ﾗｲﾄﾌﾟﾛﾃｸﾄ)");
    EXPECT_TRUE(fs::is_empty(folder));
}

// A file where the chunk folder belongs: the first chunk cannot be made, the index goes again and
// the file stays.
TEST_F(WaveformSave, ChunkCannotBeCreated) {
    WriteFile(Dir() / "vr_w", "not a folder");
    const SaveResult result = Save(Dir() / "w.vr", MixedRecord(10000), 10000);
    ASSERT_TRUE(result.error);
    // The message names the chunk, not the folder that is in the way, and in the platform's own
    // path form.
    EXPECT_EQ(result.error->text, (Dir() / "vr_w" / "w_0.csv").string() + kCannotCreate);
    EXPECT_EQ(result.error->caption, "ファイル保存");
    EXPECT_FALSE(result.error->warning);
    // The index was created before the first chunk, so its absence here shows that the save took
    // it away again.
    EXPECT_EQ(FolderNames(Dir()), std::set<std::string>{"vr_w"});
    EXPECT_EQ(ReadFile(Dir() / "vr_w"), "not a folder");
}

// Holds the process's file size limit at `bytes` (writes past it fail with EFBIG instead of a
// signal) and puts the limit and the signal back when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Passing the limit raises SIGXFSZ, which by default ends the process. It is ignored
        // before the limit is lowered, so there is no moment at which a write could kill the test.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays, as a process without privileges
        // could not raise it again and the destructor could then not restore the old state.
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // Reverse order of the constructor: the limit is lifted while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// A write that fails part way: the chunk being written goes, the index lists exactly the chunks
// completed before it (none: no index and no folder), and the completed ones load.
TEST_F(WaveformSave, WriteFailureKeepsTheCompletedChunks) {
    // Chunks 0 to 2 of empty words are short ("NULL,NULL"), chunk 3 of full words is long.
    Record source(acq::kRecordBufferWords, MakeSampleWord(100, 200));
    std::fill(source.begin(), source.begin() + 30000, kEmpty);
    // Sizes are measured, not typed in, so the limits below still fit when the wording of the
    // settings block changes.
    const std::size_t shortChunk = SettingsBlockOf(ScopeSettings{}).size() + DataBlock(source, 0, {}).size();
    const std::size_t longChunk =
        SettingsBlockOf(ScopeSettings{}).size() + DataBlock(source, 30000, {}).size();
    ASSERT_LT(shortChunk + 1000, longChunk);

    struct Case {
        const char *name;
        rlim_t limit;
        int completed;
        bool earlierSave; // a file of an earlier save in the chunk folder, which must stay
    };
    // The middle of the two sizes lets the short chunks 0 to 2 through and stops chunk 3. 1000
    // bytes are too few for even a short chunk, with its 10,000 sample lines, but leave room for
    // the small index file.
    for (const Case &c :
         {Case{"at chunk 3", (shortChunk + longChunk) / 2, 3, true}, Case{"at chunk 0", 1000, 0, false},
          Case{"at chunk 0 over a save", 1000, 0, true}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Dir() / c.name;
        fs::create_directory(dir);
        if (c.earlierSave) {
            fs::create_directory(dir / "vr_w");
            // w_9.csv is the name chunk 9 of this save would have, but the save fails long before
            // that, so the old content must survive.
            WriteFile(dir / "vr_w" / "w_9.csv", "older");
        }
        Progress progress;
        SaveResult result;
        {
            // Held in a scope of its own: the limit applies to every file the process writes, and
            // must be gone before results are checked and reported.
            const FileSizeLimit limit(c.limit);
            result = Save(dir / "w.vr", source, 100000, ScopeSettings{}, &progress);
        }
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->text, kWriteFailed);
        EXPECT_EQ(result.error->caption, "ファイル保存");
        EXPECT_FALSE(result.error->warning);
        EXPECT_EQ(result.chunksCompleted, c.completed);
        EXPECT_EQ(progress.done, c.completed);
        // The total stays at the 10 chunks planned, 100,000 samples, so done and total together
        // show where the save broke off.
        EXPECT_EQ(progress.total, 10);
        if (c.completed == 0) {
            // No index, and the chunk folder only if it holds the earlier save's file.
            if (!c.earlierSave) {
                // With nothing completed and no older file, even the chunk folder created by this
                // save has been removed.
                EXPECT_TRUE(fs::is_empty(dir));
                continue;
            }
            EXPECT_EQ(FolderNames(dir), std::set<std::string>{"vr_w"});
            EXPECT_EQ(FolderNames(dir / "vr_w"), std::set<std::string>{"w_9.csv"});
            EXPECT_EQ(ReadFile(dir / "vr_w" / "w_9.csv"), "older");
            continue;
        }
        EXPECT_EQ(FolderNames(dir / "vr_w"),
                  (std::set<std::string>{"w_0.csv", "w_1.csv", "w_2.csv", "w_9.csv"}));
        const std::vector<std::string> index = SplitCrLf(ReadFile(dir / "w.vr"));
        // Two head lines and the three completed chunks; the chunk that broke off is not listed,
        // so the index can be loaded.
        ASSERT_EQ(index.size(), 5u);
        EXPECT_EQ(index[4], "vr_w\\w_2.csv,20000");
        Record record(acq::kRecordBufferWords, 0);
        const LoadResult load = Load(dir / "w.vr", record);
        EXPECT_TRUE(load.ok) << load.message;
        EXPECT_EQ(load.chunksLoaded, 3);
        // The three chunks hold empty words only, so the loaded record equals an empty one, and
        // none of the full words of chunk 3 may appear.
        EXPECT_EQ(FirstDifference(record, EmptyRecord()), std::nullopt);
    }
}

// ---- Load --------------------------------------------------------------------------------------------

using WaveformLoad = WaveformFilesTest;

TEST_F(WaveformLoad, RoundTripGivesTheSameWords) {
    const Record source = MixedRecord(100000);
    struct Case {
        bool ch1;
        bool ch2;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "ch1 " << c.ch1 << " ch2 " << c.ch2);
        // Each round saves over the files of the one before, so old content that was not replaced
        // would show as well.
        ASSERT_FALSE(Save(Dir() / "w.vr", source, 100000, Settings(c.ch1, c.ch2)).error);
        Record record(acq::kRecordBufferWords, 0);
        Progress progress;
        const LoadResult load = Load(Dir() / "w.vr", record, &progress);
        EXPECT_TRUE(load.ok) << load.message;
        EXPECT_EQ(load.chunksLoaded, 10);
        EXPECT_EQ(progress.done, 10);
        EXPECT_EQ(progress.total, 10);
        Record expected = source;
        // Setting a hidden channel's half to 0xFFFF gives what the file can return. Words from
        // 100,000 on are empty in the source already.
        for (std::size_t i = 0; i < 100000; ++i)
            expected[i] |= (c.ch1 ? 0 : 0xFFFFu) | (c.ch2 ? 0 : 0xFFFFu << 16);
        EXPECT_EQ(FirstDifference(record, expected), std::nullopt);
    }
}

// A missing chunk ends the load with the message for that chunk; the chunks before it stay.
TEST_F(WaveformLoad, DeletedChunk) {
    const Record source = MixedRecord(100000);
    ASSERT_FALSE(Save(Dir() / "w.vr", source, 100000).error);
    fs::remove(Dir() / "vr_w" / "w_4.csv");
    Record record(acq::kRecordBufferWords, 0);
    const LoadResult load = Load(Dir() / "w.vr", record);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.message, (Dir() / "vr_w" / "w_4.csv").string() + kChunkMissing);
    // Chunks count from 0, so four are loaded before w_4.csv, and the record is filled up to
    // sample 40,000 and empty behind it.
    EXPECT_EQ(load.chunksLoaded, 4);
    Record expected = EmptyRecord();
    std::copy(source.begin(), source.begin() + 40000, expected.begin());
    EXPECT_EQ(FirstDifference(record, expected), std::nullopt);
}

// A chunk that does not read: its settings block, its data block or the block reader itself.
TEST_F(WaveformLoad, MalformedChunk) {
    struct Case {
        const char *name;
        std::function<std::string(const std::string &)> change;
        bool readerThrows = false;
    };
    const auto replaceFirst = [](std::string from, std::string to) {
        // Returns the actual change as a function, holding its own copies of both texts. `from`
        // must occur in the chunk, or replace throws for a position outside the string.
        return [from, to](const std::string &text) {
            std::string changed = text;
            changed.replace(changed.find(from), from.size(), to);
            return changed;
        };
    };
    // The line end in front of "  30," ties the match to the start of a sample line, and the
    // replacement has the same width. To drop the last sample line, the search starts at size - 3,
    // ahead of the final CR LF, and finds the one before it.
    const Case cases[] = {
        {"negative code", replaceFirst("\r\n  30,", "\r\n  -1,")},
        {"code not a number", replaceFirst("\r\n  30,", "\r\n  3a,")},
        {"last sample line missing",
         [](const std::string &text) { return text.substr(0, text.rfind("\r\n", text.size() - 3) + 2); }},
        {"wrong magic number", replaceFirst("$5320", "$5321")},
        {"settings block cut short", [](const std::string &text) { return text.substr(0, 200); }},
        {"block reader throws", [](const std::string &text) { return text; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Dir() / c.name;
        fs::create_directory(dir);
        Record source(acq::kRecordBufferWords, MakeSampleWord(30, 40));
        // 30,000 samples make three chunks, of which the middle one is damaged. That shows both
        // that chunk 0 stays loaded and that chunk 2 is not read after the failure.
        ASSERT_FALSE(Save(dir / "w.vr", source, 30000).error);
        const fs::path chunk = dir / "vr_w" / "w_1.csv";
        WriteFile(chunk, c.change(ReadFile(chunk)));

        Record record(acq::kRecordBufferWords, 0);
        int calls = 0;
        const BlockReader reader = [&](LineCursor &lines) {
            // The reader runs once per chunk, so its second call belongs to w_1.csv. The exception
            // is a plain runtime_error, and the loader must report it like a malformed chunk and
            // not let it out.
            if (c.readerThrows && ++calls == 2)
                throw std::runtime_error("the window refused the settings");
            return ReadBlockShown(lines);
        };
        const LoadResult load = LoadWaveformFiles(dir / "w.vr", reader, record.data());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.message, chunk.string() + kChunkMalformed);
        EXPECT_EQ(load.chunksLoaded, 1);
        EXPECT_EQ(record[9999], MakeSampleWord(30, 40));
        EXPECT_EQ(record[20000], kEmpty);
    }
}

// Extra commas behind every line of a chunk change nothing.
TEST_F(WaveformLoad, TrailingCommasInTheChunk) {
    const Record source = MixedRecord(10000);
    ASSERT_FALSE(Save(Dir() / "w.vr", source, 10000).error);
    const fs::path chunk = Dir() / "vr_w" / "w_0.csv";
    std::vector<std::string> lines = SplitCrLf(ReadFile(chunk));
    // The empty line and the titles get their commas too, so each kind of line in the chunk is
    // covered.
    for (std::string &line : lines)
        line += ",,,";
    WriteFile(chunk, JoinCrLf(lines));
    Record record = EmptyRecord();
    const LoadResult load = Load(Dir() / "w.vr", record);
    EXPECT_TRUE(load.ok) << load.message;
    EXPECT_EQ(FirstDifference(record, source), std::nullopt);
}

// The loader finds the data block's lines on its own; it must find the lines the line reader
// finds, whatever the line ends, and read the same record from them (or fail at the same line).
TEST_F(WaveformLoad, DataLinesAsTheLineReaderFindsThem) {
    const std::vector<std::string> lines = SplitCrLf(DataBlock(MixedRecord(10000), 0, SettingsValues{}));
    const std::size_t last = lines.size() - 1;
    struct Case {
        const char *name;
        std::function<std::string(std::size_t, const std::string &)> piece;
    };
    const Case cases[] = {
        {"CR LF", [](std::size_t, const std::string &line) { return line + "\r\n"; }},
        {"bare LF", [](std::size_t, const std::string &line) { return line + "\n"; }},
        {"mixed", [](std::size_t i, const std::string &line) { return line + (i % 3 == 0 ? "\n" : "\r\n"); }},
        {"last line without its end",
         [last](std::size_t i, const std::string &line) { return i == last ? line : line + "\r\n"; }},
        {"last line ends in CR",
         [last](std::size_t i, const std::string &line) { return line + (i == last ? "\r" : "\r\n"); }},
        {"lines longer than a block",
         [](std::size_t, const std::string &line) { return line + std::string(150, ',') + "\r\n"; }},
        {"lines ending on block edges",
         [](std::size_t, const std::string &line) {
             // Fills each line to 62 characters, which with CR LF makes 64 bytes. It relies on all
             // lines being shorter than that; the longest here, the first title line, has 36.
             return line + std::string(62 - line.size(), ',') + "\r\n";
         }},
        {"two CRs",
         [](std::size_t i, const std::string &line) { return line + (i % 5 == 0 ? "\r\r\n" : "\r\n"); }},
        {"CR inside a line",
         [](std::size_t i, const std::string &line) {
             return i == 500 ? std::string(" 1,\r2\r\n") : line + "\r\n";
         }},
        {"empty sample line",
         [](std::size_t i, const std::string &line) {
             return i == 700 ? std::string("\r\n") : line + "\r\n";
         }},
        {"last sample line missing",
         [last](std::size_t i, const std::string &line) {
             return i == last ? std::string() : line + "\r\n";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        for (std::size_t i = 0; i < lines.size(); ++i)
            data += c.piece(i, lines[i]);

        // The line-by-line reader supplies the expected result. Both records start as zeros, so
        // even after a refusal the words filled up to that point are compared.
        Record expected(acq::kRecordBufferWords, 0);
        bool expectedOk = true;
        LineCursor cursor(data);
        try {
            ReadDataBlock(cursor, expected.data(), 0, true, true);
        } catch (const WaveformFormatError &) {
            expectedOk = false;
        }

        const fs::path dir = Dir() / c.name;
        fs::create_directories(dir / "vr_w");
        // The settings block always has regular line ends; only the data behind it varies.
        WriteFile(dir / "vr_w" / "w_0.csv", SettingsBlockOf(ScopeSettings{}) + data);
        // Written by hand, which also shows that the first line needs no more than the name
        // VR-T4700.
        WriteFile(dir / "w.vr", "VR-T4700\r\n\r\nvr_w\\w_0.csv,0\r\n");
        Record record(acq::kRecordBufferWords, 0);
        const LoadResult load = Load(dir / "w.vr", record);
        EXPECT_EQ(load.ok, expectedOk) << load.message;
        EXPECT_EQ(FirstDifference(record, expected), std::nullopt);
    }
}

TEST_F(WaveformLoad, IndexCannotBeOpened) {
    Record record = EmptyRecord();
    for (const fs::path &index : {Dir() / "missing.vr", Dir() / "folder.vr"}) {
        // Runs in both rounds, which does no harm: create_directory does not fail when the folder
        // already exists. The folder stands for a path that is there but cannot be read as a file.
        fs::create_directory(Dir() / "folder.vr");
        const LoadResult load = Load(index, record);
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.message, index.string() + "\r\nファイルを開けません。");
    }
}

// Only ".vr" in any case opens; the files exist in every case, so a missing check shows.
TEST_F(WaveformLoad, Extension) {
    const Record source = MixedRecord(10000);
    ASSERT_FALSE(Save(Dir() / "w.vr", source, 10000).error);
    const std::string index = ReadFile(Dir() / "w.vr");
    struct Case {
        const char *name;
        bool opens;
    };
    for (const Case c :
         {Case{"w.txt", false}, Case{"w", false}, Case{"w.vrx", false}, Case{"w.vr.csv", false},
          Case{"w.VR", true}, Case{"w.Vr", true}, Case{"w.csv.vr", true}}) {
        SCOPED_TRACE(c.name);
        // Each copy has valid content and lies beside the chunk folder, so only its name can make
        // the load fail.
        WriteFile(Dir() / c.name, index);
        Record record = EmptyRecord();
        const LoadResult load = Load(Dir() / c.name, record);
        EXPECT_EQ(load.ok, c.opens);
        EXPECT_EQ(load.message, c.opens ? "" : kWrongExtension);
    }
}

// Index files written by hand. The chunk exists at every place a line could lead to, so a line
// that should be refused but is followed shows as a load.
TEST_F(WaveformLoad, IndexLines) {
    const Record source = MixedRecord(10000);
    ASSERT_FALSE(Save(Dir() / "w.vr", source, 10000).error);
    const fs::path sub = Dir() / "sub";
    fs::create_directories(sub / "vr_w");
    // The index under test lies in `sub`, so its good lines need a chunk there. The copy in the
    // outer folder remains as the target of the absolute path.
    fs::copy_file(Dir() / "vr_w" / "w_0.csv", sub / "vr_w" / "w_0.csv");
    const std::string head = kIndexHead + "2024/01/02 03:04:05\r\n\r\n";
    // Points to a file that exists and would load, so the refusal is due to the form of the path
    // and not to a missing chunk.
    const std::string absolute = (Dir() / "vr_w" / "w_0.csv").string();

    struct Case {
        const char *name;
        std::string text;
        bool loads;
        int first = 0;
    };
    // Both climbing paths lead back to the real chunk in `sub`, so following them would succeed.
    // 990000 is the last start that fits, with 990000 + 10000 = 1,000,000 samples; 990001 would
    // run one sample past the buffer. An empty line is refused behind the head, although the
    // second line of the head is itself empty.
    const Case cases[] = {
        {"backslashes", head + "vr_w\\w_0.csv,0\r\n", true},
        {"slashes", head + "vr_w/w_0.csv,0\r\n", true},
        {"blanks around the number", head + "vr_w\\w_0.csv, 20000 \r\n", true, 20000},
        {"last chunk of the buffer", head + "vr_w\\w_0.csv,990000\r\n", true, 990000},
        {"bare LF and no last line end", "VR-T4700\n\nvr_w\\w_0.csv,0", true},
        {"no lines after the head", head, true},
        {"no VR-T4700", CP932_LEFT " VR-T4701 CSV Files\r\n\r\nvr_w\\w_0.csv,0\r\n", false},
        {"empty file", "", false},
        {"climbs out", head + "..\\sub\\vr_w\\w_0.csv,0\r\n", false},
        {"climbs out inside", head + "vr_w\\..\\..\\sub\\vr_w\\w_0.csv,0\r\n", false},
        {"absolute", head + absolute + ",0\r\n", false},
        {"no comma", head + "vr_w\\w_0.csv\r\n", false},
        {"empty path", head + ",0\r\n", false},
        {"number missing", head + "vr_w\\w_0.csv,\r\n", false},
        {"number not a number", head + "vr_w\\w_0.csv,abc\r\n", false},
        {"number with a fraction", head + "vr_w\\w_0.csv,1.5\r\n", false},
        {"number then text", head + "vr_w\\w_0.csv,0,x\r\n", false},
        {"negative number", head + "vr_w\\w_0.csv,-10000\r\n", false},
        {"chunk past the buffer", head + "vr_w\\w_0.csv,990001\r\n", false},
        {"number overflows", head + "vr_w\\w_0.csv,99999999999999999999\r\n", false},
        {"bytes that do not decode", head + "vr_w\\w_0.csv\x81,0\r\n", false},
        {"empty line", head + "vr_w\\w_0.csv,0\r\n\r\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(sub / "w.vr", c.text);
        Record record(acq::kRecordBufferWords, 0);
        const LoadResult load = Load(sub / "w.vr", record);
        EXPECT_EQ(load.ok, c.loads);
        if (!c.loads) {
            // Each refusal names the index file, not the chunk, since the fault lies in the index.
            EXPECT_EQ(load.message, (sub / "w.vr").string() + kIndexMalformed);
            continue;
        }
        EXPECT_EQ(load.message, "");
        // An index that lists no chunks is valid: the load succeeds with nothing loaded.
        if (c.text == head) {
            EXPECT_EQ(load.chunksLoaded, 0);
            continue;
        }
        EXPECT_EQ(load.chunksLoaded, 1);
        // The chunk lands where the index says and not where it was saved from: with 20000 listed,
        // sample 1234 of the source is found at word 21234.
        EXPECT_EQ(record[static_cast<std::size_t>(c.first) + 1234], source[1234]);
        EXPECT_EQ(record[static_cast<std::size_t>(c.first) + 9999], source[9999]);
    }
}

} // namespace
} // namespace lumetrace::files
