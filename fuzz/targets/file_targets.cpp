// The entries of the targets that read the program's own files: the settings block, the data
// block, the index file with a chunk file, and the parameter file.
#include "fuzz_entries.h"
#include "private_folder.h"

#include <array>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "acquisition/RecordBuffers.h"
#include "acquisition/ScopeSettings.h"
#include "files/ParameterStore.h"
#include "files/SettingsBlock.h"
#include "files/WaveformFiles.h"

namespace lumetrace::fuzz {
namespace {

namespace acq = acquisition;

std::string_view Text(const std::uint8_t *data, std::size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}

// One record buffer for the whole process, of exactly the size the readers are given, so that a
// write behind its end is caught by the address checker.
std::uint32_t *Record() {
    static const std::unique_ptr<std::uint32_t[]> record(new std::uint32_t[acq::kRecordBufferWords]);
    return record.get();
}

void WriteFile(const std::filesystem::path &path, std::string_view bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        std::abort();
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(file);
}

} // namespace

int FuzzSettingsBlock(const std::uint8_t *data, std::size_t size) {
    files::LineCursor lines(Text(data, size));
    acq::SettingsValues values;
    files::CursorBlockState cursors;
    // The reader's one documented failure; any other exception is a fault.
    try {
        files::ReadSettingsBlock(lines, values, cursors);
    } catch (const files::SettingsBlockError &) {
    }
    return 0;
}

int FuzzDataBlock(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    // Bits 0 and 1: CH1 and CH2 shown; bit 2: the first chunk, or the last one an index may name.
    const std::uint8_t pick = data[0];
    const int first =
        (pick & 4) != 0 ? static_cast<int>(acq::kRecordBufferWords) - 1 - files::kChunkSamples : 0;
    files::LineCursor lines(Text(data + 1, size - 1));
    try {
        files::ReadDataBlock(lines, Record(), first, (pick & 1) != 0, (pick & 2) != 0);
    } catch (const files::WaveformFormatError &) {
    }
    return 0;
}

int FuzzWaveformIndex(const std::uint8_t *data, std::size_t size) {
    const std::string_view input = Text(data, size);
    const std::size_t split = input.find('\0');
    const std::filesystem::path &folder = PrivateFolder();
    static const bool made = std::filesystem::create_directory(folder / "vr_f") || true;
    (void)made;
    const std::filesystem::path index = folder / "f.vr";
    WriteFile(index, input.substr(0, split));
    WriteFile(folder / "vr_f" / "f_0.csv",
              split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    // The block reader as the window has it: the settings apply, the shown channels come back.
    acq::SettingsValues values;
    files::CursorBlockState cursors;
    const files::BlockReader reader = [&](files::LineCursor &lines) {
        files::ReadSettingsBlock(lines, values, cursors);
        return std::array<bool, 2>{values.showCh[0], values.showCh[1]};
    };
    files::Progress progress;
    const files::LoadResult result = files::LoadWaveformFiles(index, reader, Record(), &progress);
    if (result.ok != result.message.empty() || progress.done > progress.total)
        std::abort(); // a load either succeeds quietly or says why it failed
    return 0;
}

int FuzzParameterFile(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const files::ControlStatesRead states = files::DecodeControlStates(bytes);
    if (states.error.empty() && states.states.size() != files::kParameterControlCount)
        std::abort(); // a successful read has every state
    if (size >= files::kParameterRecordSize)
        (void)files::DecodeParameterRecord(bytes.first<files::kParameterRecordSize>());

    const std::filesystem::path path = PrivateFolder() / "Vrt4700.prm";
    WriteFile(path, Text(data, size));
    const files::ParameterFileRead read = files::ReadParameterFile(path.string());
    if (read.status == files::ParameterFileRead::Status::Ok &&
        read.states.size() != files::kParameterControlCount)
        std::abort();
    return 0;
}

} // namespace lumetrace::fuzz
