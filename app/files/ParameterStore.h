// The parameter file: what the program remembers from one run to the next (the display colours,
// the marker positions, the main window's placement, the view options, the model values that no
// control shows, and the states of the 44 front-panel controls). It is written once at close and
// read once at start-up.
//
// The file is a 184-byte record followed by the control states. The record's layout is fixed,
// little-endian, with its floats in the 80-bit extended format; the control states follow in an
// encoding of our own that names every control and the kind of its state, so that a reader can
// refuse anything that does not fit the control it is meant for. Nothing here touches a widget:
// the window side (TFormPrm) collects and applies the states.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumetrace::files {

inline constexpr std::size_t kParameterRecordSize = 184;
inline constexpr int kColorKindCount = 10;
inline constexpr std::size_t kExtendedSize = 10;

// The window states of the record.
inline constexpr std::uint8_t kWindowNormal = 0;
inline constexpr std::uint8_t kWindowMinimised = 1;
inline constexpr std::uint8_t kWindowMaximised = 2;

// The fixed record at the head of the parameter file.
struct ParameterRecord {
    long double formatTag = 1.0L;     // written as 1.0; not compared on reading
    std::int32_t workAreaProduct = 0; // work-area width x height when the file was written
    std::array<std::uint32_t, kColorKindCount> colours{};  // colour kinds 0..9, 0x00BBGGRR
    std::array<std::int32_t, kColorKindCount> positions{}; // position values of kinds 0..9
    std::uint8_t windowState = kWindowNormal;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The check states: A_Scale, A_Grid, A_XY, M_Hint, CheckBoxDelay, CheckBoxPulse, CheckBoxEqu,
    // CheckBoxRoll.
    bool scale = false;
    bool grid = false;
    bool xy = false;
    bool hint = false;
    bool delay = false;
    bool pulse = false;
    bool equ = false;
    bool roll = false;
    long double trigLevelOffset = 0.0L;
    std::array<std::int32_t, 2> trigCouplingSel{}; // for source CH1, CH2
    std::int32_t delayCount = 0;
    std::int32_t pulseWidthNs = 0;
    std::int32_t numberIndex = 0;
    std::int32_t numberExtra = 0;
    std::array<std::int32_t, 2> fftVScaleByType{};   // linear RMS, dBV RMS
    std::array<std::int32_t, 2> fftPositionByType{}; // linear RMS, dBV RMS

    bool operator==(const ParameterRecord &) const = default;
};

// The 80-bit extended format, byte for byte as the file holds it (64-bit mantissa with its
// explicit leading bit, then sign and 15-bit exponent), independent of the compiler's long double.
std::array<std::uint8_t, kExtendedSize> EncodeExtended(long double value);
long double DecodeExtended(std::span<const std::uint8_t, kExtendedSize> bytes);

std::array<std::uint8_t, kParameterRecordSize> EncodeParameterRecord(const ParameterRecord &record);
ParameterRecord DecodeParameterRecord(std::span<const std::uint8_t, kParameterRecordSize> bytes);

// The record of a first start: the factory colours and positions, TrigLevelOffset 500, scale,
// grid, hints, equivalence and roll on, pulse width 10 ns, the FFT scales 8 / 7 and positions
// 400 / 100. The window fields are left at 0: a first start takes the default placement.
ParameterRecord DefaultParameterRecord();

// ---- Control states -------------------------------------------------------------------------

enum class ControlKind : std::uint8_t { ComboBox = 1, SpeedButton = 2, RadioButton = 3 };

// What the user set on one front-panel control: a combo box's item list and selected index, a
// speed button's down state and caption colour (0x00BBGGRR), a radio button's checked state. Only
// the fields of the state's kind count.
struct ControlState {
    std::string name; // the control's object name
    ControlKind kind = ControlKind::RadioButton;
    std::vector<std::string> items; // UTF-8
    int index = 0;
    bool down = false;
    std::uint32_t captionColour = 0;
    bool checked = false;

    static ControlState Combo(std::string name, std::vector<std::string> items, int index);
    static ControlState Speed(std::string name, bool down, std::uint32_t captionColour);
    static ControlState Radio(std::string name, bool checked);

    bool operator==(const ControlState &) const = default;
};

struct ParameterControl {
    std::string_view name;
    ControlKind kind;
};

inline constexpr std::size_t kParameterControlCount = 44;

// The stored controls in the order of the file.
inline constexpr std::array<ParameterControl, kParameterControlCount> kParameterControls{{
    {"SpeedButtonCh1", ControlKind::SpeedButton}, {"SpeedButtonCh2", ControlKind::SpeedButton},
    {"ComboBoxVd1", ControlKind::ComboBox},       {"ComboBoxVd2", ControlKind::ComboBox},
    {"ComboBoxPb1", ControlKind::ComboBox},       {"ComboBoxPb2", ControlKind::ComboBox},
    {"ComboBoxCup1", ControlKind::ComboBox},      {"ComboBoxCup2", ControlKind::ComboBox},
    {"ComboBoxTrigSrc", ControlKind::ComboBox},   {"ComboBoxTrigCup", ControlKind::ComboBox},
    {"ComboBoxTrigSp", ControlKind::ComboBox},    {"RdBtnUnder", ControlKind::RadioButton},
    {"RdBtnAbove", ControlKind::RadioButton},     {"ComboBoxTd", ControlKind::ComboBox},
    {"ComboBoxMemSize", ControlKind::ComboBox},   {"SpeedButtonDt", ControlKind::SpeedButton},
    {"SpeedButtonDv", ControlKind::SpeedButton},  {"RdBtnFull1", ControlKind::RadioButton},
    {"RdBtn20MHz1", ControlKind::RadioButton},    {"RdBtnFull2", ControlKind::RadioButton},
    {"RdBtn20MHz2", ControlKind::RadioButton},    {"ComboBoxWaveForm", ControlKind::ComboBox},
    {"ComboBoxNumber", ControlKind::ComboBox},    {"SpeedButtonMath", ControlKind::SpeedButton},
    {"ComboBoxMath", ControlKind::ComboBox},      {"RdBtnMath11", ControlKind::RadioButton},
    {"RdBtnMath12", ControlKind::RadioButton},    {"RdBtnMath21", ControlKind::RadioButton},
    {"RdBtnMath22", ControlKind::RadioButton},    {"RdBtnAdd", ControlKind::RadioButton},
    {"RdBtnSub", ControlKind::RadioButton},       {"RdBtnMul", ControlKind::RadioButton},
    {"RdBtnDiv", ControlKind::RadioButton},       {"SpeedButtonFft", ControlKind::SpeedButton},
    {"ComboBoxFftVScale", ControlKind::ComboBox}, {"ComboBoxFftHScale", ControlKind::ComboBox},
    {"RdBtnFftSrc1", ControlKind::RadioButton},   {"RdBtnFftSrc2", ControlKind::RadioButton},
    {"RdBtnFftVstV", ControlKind::RadioButton},   {"RdBtnFftVstdBV", ControlKind::RadioButton},
    {"RdBtnFftWndRc", ControlKind::RadioButton},  {"RdBtnFftWndHm", ControlKind::RadioButton},
    {"RdBtnFftWndHn", ControlKind::RadioButton},  {"RdBtnFftWndBh", ControlKind::RadioButton},
}};

// Limits of a readable state: no list of the front panel comes near them.
inline constexpr std::size_t kMaxControlItems = 64;
inline constexpr std::size_t kMaxItemBytes = 64;

// The factory states of the 44 controls, in file order (the default list of the parameter store).
std::vector<ControlState> DefaultControlStates();

// The states of the 44 controls in the file's encoding.
std::vector<std::uint8_t> EncodeControlStates(const std::vector<ControlState> &states);

struct ControlStatesRead {
    std::vector<ControlState> states; // all 44 when error is empty
    std::string error;                // what did not fit, for the log; empty on success
};
// Reads exactly the 44 states of kParameterControls from `bytes`, which must hold nothing else.
// Anything that does not fit is an error: a short or long input, another tag or version, a state
// of another control or kind, an empty or oversized list, an index outside its list, a flag other
// than 0 or 1, a colour with bits above 0x00FFFFFF.
ControlStatesRead DecodeControlStates(std::span<const std::uint8_t> bytes);

// ---- The file -------------------------------------------------------------------------------

// The parameter file below a configuration folder ("$XDG_CONFIG_HOME", or "~/.config" when that
// is unset or empty): Brenx/VR-T4700/Vrt4700.prm.
std::string ParameterFolder(const char *configHome, const char *home);
std::string ParameterFilePath(const std::string &folder);

struct ParameterFileRead {
    enum class Status { Missing, Ok, Failed };
    Status status = Status::Missing;
    ParameterRecord record;
    std::vector<ControlState> states;
    std::string error; // why reading failed
};
// Missing when there is no file; Failed when it cannot be opened or read, or anything in it does
// not fit. The caller deletes a failed file and takes the defaults.
ParameterFileRead ReadParameterFile(const std::string &path);

// Writes the file so that the previous one is never lost: the folder (with its missing parents) is
// created, the whole content goes to a temporary file beside it, which is flushed to the disk and
// only then renamed over the old file. On failure the temporary file is removed, the previous file
// stays as it was, and false is returned.
bool WriteParameterFile(const std::string &path, const ParameterRecord &record,
                        const std::vector<ControlState> &states);
// The name of the temporary file a write goes through.
std::string ParameterTempPath(const std::string &path);

// ---- Window placement -----------------------------------------------------------------------

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect &) const = default;
};

struct WindowPlacement {
    WindowRect rect;    // the normal (restored) geometry of the window
    std::uint8_t state; // kWindowNormal, kWindowMinimised, kWindowMaximised
    bool operator==(const WindowPlacement &) const = default;
};

// The default size centred in the work area (integer division), normal state.
WindowPlacement DefaultWindowPlacement(const WindowRect &workArea, int defaultWidth, int defaultHeight);

// Where the window opens for a stored record. On the screen the file was written on (same work-
// area product): a minimised or maximised window gets the default placement under its stored
// state (restoring it gives the default size centred); a normal one smaller than the default in
// either direction keeps its left and top at the default size; otherwise the stored geometry. On
// another screen: the default placement, normal.
WindowPlacement ChooseWindowPlacement(const ParameterRecord &stored, const WindowRect &workArea,
                                      int defaultWidth, int defaultHeight);

} // namespace lumetrace::files
