// Waveform files at 1 MPoint with both channels: the save (index, 100 chunk files of settings
// block and data block) and the load back, each against plain buffered writes and plain reads of
// the same bytes in 100 files, measured in the same run in the same folder. Best of several runs;
// build in Release or RelWithDebInfo.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "acquisition/RecordBuffers.h"
#include "files/SettingsBlock.h"
#include "files/WaveformFiles.h"

namespace {

namespace acq = lumetrace::acquisition;
namespace files = lumetrace::files;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLength = acq::kMaxRecordLength;
// Also the number of files the loops below expect, numbered from 0 to kChunks - 1.
constexpr int kChunks = kLength / files::kChunkSamples;
constexpr int kRuns = 5;

// Best time in milliseconds of `runs` calls of `work`, each after `prepare` (not timed).
double BestMs(const std::function<void()> &prepare, const std::function<void()> &work) {
    // Starts above any real time, so the first run replaces it.
    double best = 1e300;
    for (int r = 0; r < kRuns; ++r) {
        // Kept outside the two clock readings, so clearing folders or resetting a counter does not
        // count as work.
        prepare();
        const auto start = Clock::now();
        work();
        const auto end = Clock::now();
        // The minimum drops runs slowed by other load on the machine, which an average would mix
        // in.
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// A sine on CH1 and a square wave on CH2 with a few codes of noise; now and then a sample of one
// channel is missing, as in an equivalent-time record.
std::vector<std::uint32_t> MakeRecord() {
    // Every word starts as kEmptyWord, so a part of the buffer beyond kLength, if there is one,
    // stays marked empty.
    std::vector<std::uint32_t> record(acq::kRecordBufferWords, acq::kEmptyWord);
    // The fixed seed gives the same record on every start, so results of separate starts compare
    // the same data.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int i = 0; i < kLength; ++i) {
        // Samples are 10 ns apart: the 3.1 MHz sine takes about 32 samples per period and the
        // whole record spans 10 ms.
        const double t = i * 10e-9;
        const int ch1 =
            512 + static_cast<int>(std::lround(380.0 * std::sin(2.0 * M_PI * 3.1e6 * t))) + noise(random);
        // The square wave has a period of 1 us, or 100 samples: 50 near code 300, then 50 near
        // 700.
        const int ch2 = (std::fmod(t * 1e6, 1.0) < 0.5 ? 300 : 700) + noise(random);
        // With the present amplitudes the clamp changes nothing (CH1 stays within 129..895, CH2
        // within 297..703); it holds the codes to 10 bits if they are raised.
        std::uint32_t word = acq::MakeSampleWord(std::clamp(ch1, 0, 1023), std::clamp(ch2, 0, 1023));
        // About one word in 50 loses a sample, some 20,000 in the record. The second draw picks
        // the low or the high half, so one word never loses both.
        if (random() % 50 == 0)
            word |= acq::kNoSampleHalf << (random() % 2 == 0 ? 0 : 16);
        record[static_cast<std::size_t>(i)] = word;
    }
    return record;
}

// Callback for LoadWaveformFiles: parses the settings block at the cursor and hands back only
// which of the two channels are shown. The other settings and the cursor state are dropped.
std::array<bool, 2> ReadBlock(files::LineCursor &lines) {
    acq::SettingsValues values;
    files::CursorBlockState cursors;
    files::ReadSettingsBlock(lines, values, cursors);
    return {values.showCh[0], values.showCh[1]};
}

// Ends the process with status 1, so code after a check can rely on it having passed, even inside
// the timed lambdas.
void Fail(const char *what) {
    std::fprintf(stderr, "files_bench: %s\n", what);
    std::exit(1);
}

} // namespace

int main() {
    // mkdtemp replaces the XXXXXX in place, so the name has to be in a writable string, and dir is
    // taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "files-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        Fail("no temporary folder");
    const fs::path dir = pattern;
    const fs::path saveDir = dir / "save";
    const fs::path plainDir = dir / "plain";

    const std::vector<std::uint32_t> record = MakeRecord();
    acq::ScopeSettings settings;
    files::SaveRequest request;
    request.indexPath = saveDir / "w.vr";
    // Built once before timing, so the save time leaves out the formatting of this block. Block
    // and values come from the same settings and have to agree.
    request.settingsBlock = files::WriteSettingsBlock(settings, files::CursorBlockState{});
    request.values = settings.Values();
    // The request only points into record, which must stay alive and unresized through all the
    // save runs.
    request.record = record.data();
    request.recordLength = kLength;

    // Gives every run an empty folder, so none overwrites older files. On the first run there is
    // nothing to remove, which remove_all accepts.
    const auto fresh = [](const fs::path &folder) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    };

    // The save, and the bytes it wrote, which the plain writes repeat.
    const double saveMs = BestMs([&] { fresh(saveDir); },
                                 [&] {
                                     if (files::SaveWaveformFiles(request).chunksCompleted != kChunks)
                                         Fail("the save failed");
                                 });
    std::vector<std::string> chunks;
    std::size_t bytes = 0;
    // Reads back what the last save run left. saveDir is not cleared again, because the load below
    // needs it.
    for (int i = 0; i < kChunks; ++i) {
        std::FILE *in = std::fopen((saveDir / "vr_w" / ("w_" + std::to_string(i) + ".csv")).c_str(), "rb");
        if (in == nullptr)
            Fail("a chunk is missing");
        std::string text(fs::file_size(saveDir / "vr_w" / ("w_" + std::to_string(i) + ".csv")), '\0');
        if (std::fread(text.data(), 1, text.size(), in) != text.size())
            Fail("a chunk does not read");
        std::fclose(in);
        bytes += text.size();
        chunks.push_back(std::move(text));
    }

    const double plainWriteMs = BestMs([&] { fresh(plainDir); },
                                       [&] {
                                           for (int i = 0; i < kChunks; ++i) {
                                               const fs::path path = plainDir / (std::to_string(i) + ".csv");
                                               std::FILE *out = std::fopen(path.c_str(), "wb");
                                               if (out == nullptr)
                                                   Fail("plain write");
                                               const std::string &text = chunks[static_cast<std::size_t>(i)];
                                               std::fwrite(text.data(), 1, text.size(), out);
                                               // fclose writes out what is still buffered, so it
                                               // belongs in the timed part, and its result shows an
                                               // error that appears only then.
                                               if (std::fclose(out) != 0)
                                                   Fail("plain write");
                                           }
                                       });

    std::vector<std::uint32_t> loaded(acq::kRecordBufferWords);
    const double loadMs =
        BestMs([] {},
               [&] {
                   if (!files::LoadWaveformFiles(saveDir / "w.vr", ReadBlock, loaded.data()).ok)
                       Fail("the load failed");
               });
    // Compares the whole buffer, so the halves marked as missing and any words past kLength must
    // come back too, not just the codes.
    if (!std::equal(record.begin(), record.end(), loaded.begin()))
        Fail("the load does not give the saved record");

    std::string buffer;
    std::size_t readBytes = 0;
    // The reset leaves readBytes with the last run's count alone; without it five runs would add
    // up to five times bytes.
    const double plainReadMs = BestMs([&] { readBytes = 0; },
                                      [&] {
                                          for (int i = 0; i < kChunks; ++i) {
                                              const fs::path path = plainDir / (std::to_string(i) + ".csv");
                                              std::FILE *in = std::fopen(path.c_str(), "rb");
                                              if (in == nullptr)
                                                  Fail("plain read");
                                              buffer.resize(chunks[static_cast<std::size_t>(i)].size());
                                              readBytes += std::fread(buffer.data(), 1, buffer.size(), in);
                                              std::fclose(in);
                                          }
                                      });
    if (readBytes != bytes)
        Fail("plain read short");

    // Only now are both folders finished with: the load read one and the plain reads the other.
    fs::remove_all(dir);

    // Counts the chunk files without the index, in units of 1,000,000 bytes.
    std::printf("1 MPoint, both channels: %d chunk files, %.1f MB\n", kChunks, bytes / 1e6);
    // A ratio of 2.00 means the save took twice as long as writing the same chunk bytes plainly.
    std::printf("save  %8.2f ms   plain buffered writes %8.2f ms   ratio %.2f\n", saveMs, plainWriteMs,
                saveMs / plainWriteMs);
    std::printf("load  %8.2f ms   plain reads           %8.2f ms   ratio %.2f\n", loadMs, plainReadMs,
                loadMs / plainReadMs);
    return 0;
}
