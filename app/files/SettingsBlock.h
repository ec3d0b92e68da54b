// The settings block at the head of every waveform chunk file: 36 text lines that record the
// front-panel settings of the record (scales, trigger, acquisition, cursors), so that a saved
// waveform is shown again with the settings it was taken with.
//
// Each value line is a quoted label for a human reader, a comma and comma-separated numbers;
// section lines are a quoted title alone. The reader never parses a label: only the numbers
// behind the first comma count, so a file whose labels were edited by hand reads the same.
//
// Format versions: the writer produces 1.00. Blocks below 0.03 carry one trigger-coupling
// number, an ignored extra number on the Delay and Pulse lines and no Number line; blocks
// below 0.02 also lack the ACQUIRE and CURSOR section lines.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "acquisition/ScopeSettings.h"
#include "files/LineCursor.h"

namespace lumetrace::files {

// The first number of the block's first line; anything else is not a settings block.
inline constexpr int kSettingsBlockMagic = 0x5320;
inline constexpr int kSettingsBlockLines = 36;

// A block that cannot be read: wrong magic number, a value that does not convert, a missing line.
// The loader reports the chunk file as malformed.
class SettingsBlockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The delta-t and delta-v cursor pairs as the block carries them: whether SpeedButtonDt /
// SpeedButtonDv is down, and the two positions of each pair (1/50 division). The defaults are
// the cursor model's start-up positions.
struct CursorBlockState {
    bool showDt = false;
    std::array<int, 2> dt{150, 350};
    bool showDv = false;
    std::array<int, 2> dv{100, 300};

    bool operator==(const CursorBlockState &) const = default;
};

// The whole block for the current settings and cursors: 36 lines, each ending in CR LF, encoded
// in code page 932. Label texts come from the lists the combo boxes show; an index outside its
// list gives an empty label text. Numbers are written without regard to the process locale.
// Throws TextCodecError when a label text has no code page 932 form.
std::string WriteSettingsBlock(const acquisition::ScopeSettings &settings, const CursorBlockState &cursors);

// Reads one block from `lines`, positioned at its first line, into `values` and `cursors`: control
// states and stored values are set directly, no handler runs (the loader replays the handlers once
// the whole file is read). Fields the block does not carry keep their values, and so do the
// derived states (EquActive, RollActive, the device couplings, the texts of the edits). Throws
// SettingsBlockError; the values applied before the failing line keep their new values. On
// success `lines` stands behind the last line of the block (the delta-V line).
void ReadSettingsBlock(LineCursor &lines, acquisition::SettingsValues &values, CursorBlockState &cursors);

// The next line with every trailing comma removed, then the text behind its first comma (the
// whole line when it has none). Throws SettingsBlockError when no line is left.
std::string ReadValueLine(LineCursor &lines);

// ---- Numbers of a value string ----------------------------------------------------------------

// Value n (1-based) of a comma-separated value string: value 1 up to the first comma, value 2 up
// to the next, and so on. Empty when the string has fewer values (or n < 1).
std::string_view ValueField(std::string_view values, int n);

// A whole number: decimal, or hexadecimal after a `$`; leading blanks and a sign allowed,
// nothing after the digits. Throws SettingsBlockError on anything else or outside int.
int ToInt(std::string_view text);

// A flag: a whole number as ToInt reads it (0 false, anything else true) or the words True and False (any
// case). Throws SettingsBlockError on anything else.
bool ToFlag(std::string_view text);

// A decimal fraction with a full stop (an exponent allowed), read without regard to the process
// locale; leading and trailing blanks allowed. Throws SettingsBlockError on anything else,
// including infinities, NaN and values outside long double.
long double ToFraction(std::string_view text);

// `value` as fixed-point with exactly two decimals and a full stop, whatever the process locale.
std::string FormatFixed2(long double value);

} // namespace lumetrace::files
