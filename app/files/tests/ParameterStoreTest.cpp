/*
 * Pins down the parameter file byte by byte and checks which damaged or ill-fitting input is
 * refused. Fixture() and FixtureBytes() state the same record twice, once as fields and once as
 * hand-placed bytes, so a field that is added or moved has to change in both. The tests build up
 * from the 80-bit number conversion to the record, then the list of control states, then the file
 * that holds the record followed by the states, and end with the window placement taken from a
 * stored record. Tests that touch the disk use ParameterFileTest, which gives each its own folder;
 * the rest work in memory.
 */
#include "files/ParameterStore.h"

#include "acquisition/ScopeSettings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace lumetrace::files {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh private folder for each test, with XDG_CONFIG_HOME pointing into it.
class ParameterFileTest : public ::testing::Test {
protected:
    // Only the root folder is created here. The "config" folder below it and the program's folders
    // stay absent, so the first write of a test has to create them, and Store() works only after
    // such a write. The environment variable stays set for the process until the next SetUp()
    // replaces it.
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the name of the new folder.
        std::string pattern = (fs::temp_directory_path() / "prm-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        // With a null home folder the path can come only from XDG_CONFIG_HOME, so the test stays
        // out of the user's own configuration.
        path_ = ParameterFilePath(ParameterFolder(std::getenv("XDG_CONFIG_HOME"), nullptr));
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // A file that cannot be opened yields an empty vector, the same as an empty file. Binary mode
    // keeps the bytes unchanged.
    static Bytes Contents(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Replaces the whole content; truncation matters when the new bytes are fewer than the old
    // ones. The parent folder must already exist, as a stream does not create it.
    static void Store(const std::string &path, const Bytes &bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path folder_;
    std::string path_;
};

// A record whose every field differs from its neighbours, so a field in the wrong place shows.
ParameterRecord Fixture() {
    ParameterRecord r;
    r.workAreaProduct = 1920 * 1040;
    // The loop gives colours C0, C1, C2 and so on in their lowest byte and positions -3, 97, 197
    // and so on. The negative first position also checks that the sign survives.
    for (int k = 0; k < kColorKindCount; ++k) {
        r.colours[static_cast<std::size_t>(k)] = 0x00A0B0C0U + static_cast<std::uint32_t>(k);
        r.positions[static_cast<std::size_t>(k)] = 100 * k - 3;
    }
    r.windowState = kWindowMaximised;
    r.left = -8;
    r.top = 12;
    r.width = 1010;
    r.height = 720;
    r.scale = true;
    r.grid = false;
    r.xy = true;
    r.hint = false;
    r.delay = true;
    r.pulse = true;
    r.equ = false;
    r.roll = true;
    r.trigLevelOffset = -37.5L;
    r.trigCouplingSel = {2, 1};
    r.delayCount = 123456;
    r.pulseWidthNs = 990;
    r.numberIndex = 6;
    r.numberExtra = -1;
    r.fftVScaleByType = {9, 4};
    r.fftPositionByType = {401, 99};
    return r;
}

// The fixture's bytes, placed by offset as the file layout gives them.
Bytes FixtureBytes() {
    // Starting from zeros fixes the gaps too: bytes 10, 11, 97 to 99, 124 to 127, 138 and 139 are
    // never placed below, so the comparison demands that the encoder writes zero there.
    Bytes b(kParameterRecordSize, 0);
    const auto put = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t v : bytes)
            b[at++] = v;
    };
    // Writes the low byte first. Going through the unsigned type gives negative values their two's
    // complement bytes: -3 becomes FD FF FF FF.
    const auto i32 = [&](std::size_t at, std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        put(at, {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                 static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)});
    };
    // The ten bytes of 1.0, the record's format tag.
    put(0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
    put(12, {0x00, 0x78, 0x1E, 0x00}); // 1996800
    // The count of 10 has to match kColorKindCount in Fixture(). Ten colours of four bytes fill 16
    // to 55 and ten positions fill 56 to 95, which puts the window state at 96.
    for (int k = 0; k < 10; ++k) {
        put(16 + 4 * static_cast<std::size_t>(k), {static_cast<std::uint8_t>(0xC0 + k), 0xB0, 0xA0, 0x00});
        i32(56 + 4 * static_cast<std::size_t>(k), 100 * k - 3);
    }
    put(96, {2});
    put(100, {0xF8, 0xFF, 0xFF, 0xFF});
    i32(104, 12);
    i32(108, 1010);
    i32(112, 720);
    // One byte per flag, in the order scale, grid, xy, hint, delay, pulse, equ, roll.
    put(116, {1, 0, 1, 0, 1, 1, 0, 1});
    // 37.5 is 1.171875 * 2^5. The top mantissa byte is 1.171875 * 128 = 150 = 0x96, and the
    // exponent is 16383 + 5 = 0x4004, which the sign bit turns into 0xC004, stored low byte first.
    put(128, {0, 0, 0, 0, 0, 0, 0, 0x96, 0x04, 0xC0}); // -37.5
    i32(140, 2);
    i32(144, 1);
    i32(148, 123456);
    i32(152, 990);
    i32(156, 6);
    i32(160, -1);
    i32(164, 9);
    i32(168, 4);
    i32(172, 401);
    i32(176, 99);
    return b;
}

// ---- 80-bit extended floats -----------------------------------------------------------------

TEST(Extended, KnownValuesAreWrittenByteForByte) {
    struct Case {
        long double value;
        std::array<std::uint8_t, 10> bytes;
    };
    // The format stores the leading 1 of the mantissa explicitly, which is why 1.0 has 0x80 in its
    // eighth byte. 500 is 1.953125 * 2^8, giving 0xFA and the exponent 16383 + 8 = 0x4007. Zero
    // has no leading 1 and is all zero bits.
    const Case cases[] = {
        {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {500.0L, {0, 0, 0, 0, 0, 0, 0, 0xFA, 0x07, 0x40}},
        {-37.5L, {0, 0, 0, 0, 0, 0, 0, 0x96, 0x04, 0xC0}},
        {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(EncodeExtended(c.value), c.bytes);
        EXPECT_EQ(DecodeExtended(c.bytes), c.value);
    }
}

// On x86-64 long double is the extended format itself: the conversion must agree with its bytes.
TEST(Extended, AgreesWithTheNativeFormatForRandomValues) {
    static_assert(sizeof(long double) >= 10);
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 random(4700);
    // The value lies in 2^e up to 2^(e+1). Normal numbers end at 2^-16382, so the low end of the
    // range also produces denormal numbers, while 16380 stays below the overflow to infinity.
    std::uniform_int_distribution<int> exponent(-16440, 16380);
    for (int i = 0; i < 20000; ++i) {
        // Setting the top bit makes the mantissa a full 64 bits wide, so the conversion to long
        // double is exact and the exponent alone decides the size of the value.
        const long double mantissa = static_cast<long double>(random() | 0x8000000000000000ULL);
        long double value = std::ldexp(mantissa, exponent(random) - 63);
        if (i % 2)
            value = -value;
        std::array<std::uint8_t, 10> native{};
        // Only the first ten bytes of a long double carry the value; what follows is padding with
        // no defined content and must stay out of the comparison.
        std::memcpy(native.data(), &value, native.size());
        ASSERT_EQ(EncodeExtended(value), native) << static_cast<double>(value);
        ASSERT_EQ(DecodeExtended(native), value);
    }
}

// ---- The record -----------------------------------------------------------------------------

TEST(ParameterRecord, FixtureIsLaidOutAsTheFileHoldsIt) {
    const auto bytes = EncodeParameterRecord(Fixture());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), FixtureBytes());
    EXPECT_EQ(DecodeParameterRecord(bytes), Fixture());
}

TEST(ParameterRecord, FormatTagIsNotCompared) {
    // Overwrites the tag's ten bytes with a pattern that is no valid extended number. After
    // decoding, the tag is put back to 1.0, so the final comparison shows that the bad tag
    // disturbed no other field.
    auto bytes = EncodeParameterRecord(Fixture());
    std::fill_n(bytes.begin(), 10, 0x55);
    ParameterRecord read = DecodeParameterRecord(bytes);
    read.formatTag = 1.0L;
    EXPECT_EQ(read, Fixture());
}

// The record's defaults are the settings model's first-start values where both hold them.
TEST(ParameterRecord, DefaultsAgreeWithTheSettingsModel) {
    // Ties positions 0 to 5 to their meaning: CH1, CH2, math, FFT, trigger level and trigger
    // position. A default changed in only one of the two places fails here.
    const ParameterRecord r = DefaultParameterRecord();
    const acquisition::SettingsValues v;
    EXPECT_EQ(r.positions[0], v.position[acquisition::TraceCh1]);
    EXPECT_EQ(r.positions[1], v.position[acquisition::TraceCh2]);
    EXPECT_EQ(r.positions[2], v.position[acquisition::TraceMath]);
    EXPECT_EQ(r.positions[3], v.position[acquisition::TraceFft]);
    EXPECT_EQ(r.positions[4], v.trigLevel);
    EXPECT_EQ(r.positions[5], v.trigPosition);
    EXPECT_EQ(r.trigLevelOffset, v.trigLevelOffset);
    EXPECT_EQ(r.fftVScaleByType, v.fftVScaleByType);
    EXPECT_EQ(r.fftPositionByType, v.fftPositionByType);
    EXPECT_EQ(r.pulseWidthNs, v.pulseWidthNs);
    EXPECT_EQ(r.delay, v.delayOn);
    EXPECT_EQ(r.pulse, v.pulseOn);
    EXPECT_EQ(r.equ, v.equChecked);
    EXPECT_EQ(r.roll, v.rollChecked);
    EXPECT_EQ(r.trigCouplingSel, v.trigCouplingSel);
}

// ---- Control states -------------------------------------------------------------------------

TEST(ControlStates, DefaultsFitTheControlsAndShowTheFactorySelections) {
    const std::vector<ControlState> states = DefaultControlStates();
    const ControlStatesRead read = DecodeControlStates(EncodeControlStates(states));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.states, states);
    // Returns a reference, so an unknown name needs an object that outlives the call: the static
    // empty state. For a combo box its empty item list then fails the size check below before the
    // index is used.
    const auto find = [&](std::string_view name) -> const ControlState & {
        for (const ControlState &s : states)
            if (s.name == name)
                return s;
        static const ControlState none;
        ADD_FAILURE() << name;
        return none;
    };
    struct Selection {
        const char *name;
        std::size_t items;
        const char *selected;
    };
    const Selection selections[] = {
        {"ComboBoxVd1", 8, "50mV"},          {"ComboBoxPb2", 3, "x10"},
        {"ComboBoxTrigCup", 3, "DC"},        {"ComboBoxTd", 37, "200us"},
        {"ComboBoxMemSize", 3, "10kPoint"},  {"ComboBoxNumber", 9, "2"},
        {"ComboBoxMath", 17, "500mV"},       {"ComboBoxFftVScale", 17, "500mV"},
        {"ComboBoxFftHScale", 11, "250KHz"}, {"ComboBoxTrigSp", 2, "↑"},
    };
    for (const Selection &s : selections) {
        const ControlState &state = find(s.name);
        ASSERT_EQ(state.items.size(), s.items) << s.name;
        EXPECT_EQ(state.items[static_cast<std::size_t>(state.index)], s.selected) << s.name;
    }
    EXPECT_TRUE(find("SpeedButtonCh1").down);
    EXPECT_EQ(find("SpeedButtonCh1").captionColour, 0x0000FFU);
    EXPECT_FALSE(find("SpeedButtonFft").down);
    EXPECT_EQ(find("SpeedButtonFft").captionColour, 0x800080U);
    EXPECT_TRUE(find("RdBtnMath22").checked);
    EXPECT_FALSE(find("RdBtnMath21").checked);
}

// The decoder accepts the limits themselves: the greatest number of items, each of the greatest
// length, with the last one selected. The state replaces entry 13 because states are matched to
// the controls by order and name.
TEST(ControlStates, ListsAtTheLimitsAreRead) {
    std::vector<ControlState> states = DefaultControlStates();
    std::vector<std::string> longList(kMaxControlItems, std::string(kMaxItemBytes, 'x'));
    states[13] = ControlState::Combo("ComboBoxTd", longList, static_cast<int>(kMaxControlItems) - 1);
    const ControlStatesRead read = DecodeControlStates(EncodeControlStates(states));
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.states, states);
}

// Every way the states can fail to fit their controls is a read failure.
TEST(ControlStates, AnythingThatDoesNotFitIsRefused) {
    // Changes the states before encoding, so the bytes are well formed and only their content is
    // wrong. This needs an encoder that writes unsuitable states without refusing them.
    const auto encoded = [](const std::function<void(std::vector<ControlState> &)> &change) {
        std::vector<ControlState> states = DefaultControlStates();
        change(states);
        return EncodeControlStates(states);
    };
    // Changes the bytes after encoding, for damage that no list of states can express. The tag is
    // at 0, the version at 4, the count at 6 and the kind of the first state at 8.
    const auto patched = [](const std::function<void(Bytes &)> &change) {
        Bytes bytes = EncodeControlStates(DefaultControlStates());
        change(bytes);
        return bytes;
    };
    struct Case {
        const char *what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty input", {}},
        {"truncated by one byte", patched([](Bytes &b) { b.pop_back(); })},
        {"truncated in the middle", patched([](Bytes &b) { b.resize(b.size() / 2); })},
        {"trailing garbage", patched([](Bytes &b) { b.push_back(0); })},
        {"another tag", patched([](Bytes &b) { b[0] = 'X'; })},
        {"another version", patched([](Bytes &b) { b[4] = 2; })},
        {"one state missing", encoded([](auto &s) { s.pop_back(); })},
        {"one state too many", encoded([](auto &s) { s.push_back(ControlState::Radio("RdBtnDiv", false)); })},
        {"two controls swapped", encoded([](auto &s) { std::swap(s[0], s[1]); })},
        {"a state of another kind",
         encoded([](auto &s) { s[11] = ControlState::Speed("RdBtnUnder", true, 0); })},
        {"a combo box stored as a radio button",
         encoded([](auto &s) { s[2] = ControlState::Radio("ComboBoxVd1", true); })},
        {"an unknown kind", patched([](Bytes &b) { b[8] = 9; })},
        {"an empty list", encoded([](auto &s) { s[2].items.clear(), s[2].index = 0; })},
        {"a list too long", encoded([](auto &s) { s[2].items.assign(kMaxControlItems + 1, "1V"); })},
        {"an item too long", encoded([](auto &s) { s[2].items[0] = std::string(kMaxItemBytes + 1, 'V'); })},
        {"an index past the list",
         encoded([](auto &s) { s[2].index = static_cast<int>(s[2].items.size()); })},
        {"a negative index", encoded([](auto &s) { s[2].index = -1; })},
        {"a colour above 24 bits", encoded([](auto &s) { s[0].captionColour = 0x01000000; })},
        {"a down flag of 2", encoded([](auto &s) { s[0].down = true; })},
    };
    for (const Case &c : cases) {
        Bytes bytes = c.bytes;
        // A bool cannot hold 2, so this case sets the flag to 1 above and has its byte patched
        // here. The offset is 10 + 14 = 24; the check for 1 fails if the layout ahead of the flag
        // has moved.
        if (std::string_view(c.what) == "a down flag of 2") {
            // SpeedButtonCh1 is the first state: tag, version, count, kind, name, then its flag.
            const std::size_t flagAt = 4 + 2 + 2 + 1 + 1 + std::strlen("SpeedButtonCh1");
            ASSERT_EQ(bytes[flagAt], 1);
            bytes[flagAt] = 2;
        }
        const ControlStatesRead read = DecodeControlStates(bytes);
        EXPECT_NE(read.error, "") << c.what;
        // A refusal hands back no states at all, so a caller cannot apply the part that was read
        // before the error.
        EXPECT_TRUE(read.states.empty()) << c.what;
    }
}

// ---- The file -------------------------------------------------------------------------------

TEST(ParameterFolder, FollowsTheConfigurationHome) {
    // An empty XDG_CONFIG_HOME counts as unset. The folder keeps its closing slash, to which
    // ParameterFilePath adds the file name.
    EXPECT_EQ(ParameterFolder("/x/cfg", "/home/u"), "/x/cfg/Brenx/VR-T4700/");
    EXPECT_EQ(ParameterFolder("", "/home/u"), "/home/u/.config/Brenx/VR-T4700/");
    EXPECT_EQ(ParameterFolder(nullptr, "/home/u"), "/home/u/.config/Brenx/VR-T4700/");
    EXPECT_EQ(ParameterFilePath("/x/"), "/x/Vrt4700.prm");
}

TEST_F(ParameterFileTest, WrittenFileIsReadBackWithItsMissingFoldersCreated) {
    std::vector<ControlState> states = DefaultControlStates();
    states[13] = ControlState::Combo("ComboBoxTd", {"1ns", "2ns", "100s"}, 2);
    // Makes sure that the write below really has folders to create.
    ASSERT_FALSE(fs::exists(fs::path(path_).parent_path()));
    ASSERT_TRUE(WriteParameterFile(path_, Fixture(), states));
    EXPECT_FALSE(fs::exists(ParameterTempPath(path_)));
    const ParameterFileRead read = ReadParameterFile(path_);
    ASSERT_EQ(read.status, ParameterFileRead::Status::Ok) << read.error;
    EXPECT_EQ(read.record, Fixture());
    EXPECT_EQ(read.states, states);
    const Bytes bytes = Contents(path_);
    // The record occupies the start of the file in exactly its encoded form.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + kParameterRecordSize), FixtureBytes());
}

// Neither the file nor its folder exists here. Missing is kept apart from Failed, so a first start
// can be told from a damaged file.
TEST_F(ParameterFileTest, MissingFileIsNoFailure) {
    EXPECT_EQ(ReadParameterFile(path_).status, ParameterFileRead::Status::Missing);
}

TEST_F(ParameterFileTest, DamagedOrUnreadableFilesFail) {
    ASSERT_TRUE(WriteParameterFile(path_, Fixture(), DefaultControlStates()));
    const Bytes whole = Contents(path_);
    struct Case {
        const char *what;
        Bytes bytes;
    };
    // The cuts fall inside the record, at its end, inside the control states and at zero length. A
    // whole record without its states is refused too.
    const Case cases[] = {
        {"truncated to 100 bytes", Bytes(whole.begin(), whole.begin() + 100)},
        {"the record alone", Bytes(whole.begin(), whole.begin() + kParameterRecordSize)},
        {"one byte short", Bytes(whole.begin(), whole.end() - 1)},
        {"empty", {}},
    };
    for (const Case &c : cases) {
        Store(path_, c.bytes);
        EXPECT_EQ(ReadParameterFile(path_).status, ParameterFileRead::Status::Failed) << c.what;
    }
    // A file that exists but cannot be opened as one.
    fs::remove(path_);
    fs::create_directory(path_);
    EXPECT_EQ(ReadParameterFile(path_).status, ParameterFileRead::Status::Failed);
}

// Zeros in place of the tag still give Ok for the whole file, as in the record test above.
TEST_F(ParameterFileTest, FormatTagOfTheFileIsNotCompared) {
    ASSERT_TRUE(WriteParameterFile(path_, Fixture(), DefaultControlStates()));
    Bytes bytes = Contents(path_);
    std::fill_n(bytes.begin(), 10, 0);
    Store(path_, bytes);
    EXPECT_EQ(ReadParameterFile(path_).status, ParameterFileRead::Status::Ok);
}

// A write that cannot finish leaves the previous file as it was.
TEST_F(ParameterFileTest, FailedWriteKeepsThePreviousFile) {
    ASSERT_TRUE(WriteParameterFile(path_, Fixture(), DefaultControlStates()));
    const Bytes previous = Contents(path_);
    ParameterRecord changed = Fixture();
    // The one changed field makes the new bytes differ from the old, so an overwrite could not go
    // unnoticed.
    changed.left = 77;

    // The temporary file cannot be created.
    fs::create_directory(ParameterTempPath(path_));
    EXPECT_FALSE(WriteParameterFile(path_, changed, DefaultControlStates()));
    EXPECT_EQ(Contents(path_), previous);
    // The folder has to go, or the second attempt would fail for the same reason and never reach
    // the size limit.
    fs::remove(ParameterTempPath(path_));

    // The disk fills up half way: writes beyond 200 bytes fail.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once ignored, a write beyond the limit returns an error
    // instead, which is what the writer has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    rlimit small = saved;
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit is lifted, because the limit applies to the
    // whole process, including test output sent to a file.
    const bool written = WriteParameterFile(path_, changed, DefaultControlStates());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(Contents(path_), previous);
    EXPECT_FALSE(fs::exists(ParameterTempPath(path_)));
}

// ---- Window placement -----------------------------------------------------------------------

TEST(WindowPlacement, StoredPlacementIsUsedOnlyWhereItFits) {
    // The origin is not zero and the size is odd, so the expected values show both the added
    // origin and the rounding: (1921 - 1000) / 2 gives 460 and (1041 - 700) / 2 gives 170.
    const WindowRect workArea{10, 20, 1921, 1041};
    constexpr int kWidth = 1000;
    constexpr int kHeight = 700;
    // A stored placement belongs to the same screen when the products of width and height agree;
    // here 1999761.
    const std::int32_t sameScreen = 1921 * 1041;
    const WindowRect centred{10 + 460, 20 + 170, kWidth, kHeight};
    const auto stored = [&](std::int32_t product, std::uint8_t state, WindowRect rect) {
        ParameterRecord r = DefaultParameterRecord();
        r.workAreaProduct = product;
        r.windowState = state;
        r.left = rect.left;
        r.top = rect.top;
        r.width = rect.width;
        r.height = rect.height;
        return r;
    };
    struct Case {
        const char *what;
        ParameterRecord record;
        WindowPlacement expected;
    };
    // Another product discards state and rectangle alike. On the same screen, maximised and
    // minimised keep the state but take the centred default rectangle. A normal window keeps its
    // position, and its size only if both sides reach the default: 300 x 800 becomes 1000 x 700,
    // while 1000 x 800 stays. An unknown state counts as normal.
    const Case cases[] = {
        {"first start", DefaultParameterRecord(), {centred, kWindowNormal}},
        {"maximised on the same screen",
         stored(sameScreen, kWindowMaximised, {0, 0, 1921, 1041}),
         {centred, kWindowMaximised}},
        {"minimised on the same screen",
         stored(sameScreen, kWindowMinimised, {5, 6, 1200, 800}),
         {centred, kWindowMinimised}},
        {"maximised on another screen",
         stored(1280 * 1024, kWindowMaximised, {0, 0, 1280, 1024}),
         {centred, kWindowNormal}},
        {"normal on another screen",
         stored(1280 * 1024, kWindowNormal, {30, 40, 1100, 800}),
         {centred, kWindowNormal}},
        {"stored width of 300",
         stored(sameScreen, kWindowNormal, {50, 60, 300, 800}),
         {{50, 60, kWidth, kHeight}, kWindowNormal}},
        {"stored height below the default",
         stored(sameScreen, kWindowNormal, {50, 60, 1200, 699}),
         {{50, 60, kWidth, kHeight}, kWindowNormal}},
        {"stored size at least the default",
         stored(sameScreen, kWindowNormal, {50, 60, 1000, 800}),
         {{50, 60, 1000, 800}, kWindowNormal}},
        {"an unknown state",
         stored(sameScreen, 7, {50, 60, 1000, 800}),
         {{50, 60, 1000, 800}, kWindowNormal}},
    };
    EXPECT_EQ(DefaultWindowPlacement(workArea, kWidth, kHeight), (WindowPlacement{centred, kWindowNormal}));
    for (const Case &c : cases)
        EXPECT_EQ(ChooseWindowPlacement(c.record, workArea, kWidth, kHeight), c.expected) << c.what;
}

} // namespace
} // namespace lumetrace::files
