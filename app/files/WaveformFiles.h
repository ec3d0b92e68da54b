// Waveform files: a saved record is an index file "N.vr" and a chunk folder "vr_N" beside it that
// holds the record cut into chunk files "N_i.csv" of 10,000 samples each. Every chunk file is the
// settings block followed by a data block: A/D codes and volts as comma-separated text. All files
// are code page 932 text with CR LF line ends.
//
// Index file: line 1 "≪ VR-T4700 CSV Files ≫  " and the date and time of the save, line 2 empty,
// then one line per completed chunk: its path relative to the index file's folder in the
// backslash form "vr_N\N_i.csv", a comma and the chunk's first sample index.
//
// These functions touch no widget and run on any thread; the window hands them a snapshot of the
// settings and of the record.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "acquisition/ScopeSettings.h"
#include "files/LineCursor.h"

namespace lumetrace::files {

// Samples per chunk file.
inline constexpr int kChunkSamples = 10000;

// A data block that cannot be read: too few sample lines, a negative number or a non-number.
class WaveformFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends the data block of samples first .. first + 9999 of `record` (view record words: CH1 in
// bits 0..15, CH2 in bits 16..31, 0xFFFF for no sample) to `out`: the empty line, the two title
// lines and one line per sample, each ending in CR LF. Nothing when neither channel is shown.
// Volts follow each channel's volts/div, probe, position and coupling in `values`.
void WriteDataBlock(std::string &out, const std::uint32_t *record, int first,
                    const acquisition::SettingsValues &values);

// Reads one data block from `lines` (positioned behind the settings block) into record[first ..
// first + 9999] for the channels shown in the block's settings. When first is 0 the whole record
// buffer (kRecordBufferWords words) is cleared to "no sample" first. A block with no lines at all
// (a chunk saved with no channel shown) reads nothing. Throws WaveformFormatError.
void ReadDataBlock(LineCursor &lines, std::uint32_t *record, int first, bool ch1, bool ch2);

// Chunks done of the total, for a progress display on another thread.
struct Progress {
    std::atomic<int> done{0};
    std::atomic<int> total{0};
};

// A message for the window to show: text, caption and icon (error unless `warning`). UTF-8.
struct FileMessage {
    std::string text;
    std::string caption;
    bool warning = false;
};

struct SaveRequest {
    std::filesystem::path indexPath; // the chosen "D/N.vr"
    std::string settingsBlock;       // the settings block bytes every chunk starts with
    acquisition::SettingsValues values;
    const std::uint32_t *record = nullptr; // recordLength words at least
    int recordLength = 0;
};

struct SaveResult {
    int chunksCompleted = 0;
    std::optional<FileMessage> error; // the one message to show, if any
};

// Writes the index file, the chunk folder and the chunk files of the request. A chunk is listed
// in the index only once it is completely written; a failure stops the save and leaves an index
// that lists exactly the completed chunks (no index and no new folder when none was completed).
SaveResult SaveWaveformFiles(const SaveRequest &request, Progress *progress = nullptr);

// Reads a chunk's settings block from `lines` and applies it; returns whether CH1 and CH2 are
// shown in it. May throw any std::exception for a malformed block.
using BlockReader = std::function<std::array<bool, 2>(LineCursor &lines)>;

struct LoadResult {
    bool ok = false;
    std::string message; // UTF-8, to show with the caption "ファイルを開く" when !ok
    int chunksLoaded = 0;
};

// Reads the index file at `indexPath` and its chunks in the listed order into `record` (a buffer
// of kRecordBufferWords words), each chunk's settings block through `readBlock`. A failure ends
// the load; what was read before it stays. Index lines whose path is absolute or leaves the
// index file's folder, or whose number is not a whole number of a sample inside the record, are
// refused as a malformed index file.
LoadResult LoadWaveformFiles(const std::filesystem::path &indexPath, const BlockReader &readBlock,
                             std::uint32_t *record, Progress *progress = nullptr);

// The current local date and time in the one form the program's files and pictures show it:
// "yyyy/MM/dd HH:mm:ss" (index line 1, the picture's title).
std::string LocalDateTimeText();

} // namespace lumetrace::files
