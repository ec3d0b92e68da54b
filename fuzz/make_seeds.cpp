// Makes the seed corpus of every fuzz target from what the program and its units really write:
// chunk files and an index written by the program's own writers, the parameter file of the
// defaults, the answers of the simulated unit to the device target's series of library calls and
// the frames the device library sent for them. Run it with the driver interface directory and
// $XDG_RUNTIME_DIR pointing at private folders (tools/fuzz.sh --seeds does so):
//   fuzz_seeds <corpus folder>
#include "targets/device_answers.h"
#include "targets/private_folder.h"

#include "unit_model.h"
#include "vrt4700_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "acquisition/RecordBuffers.h"
#include "acquisition/ScopeSettings.h"
#include "files/ParameterStore.h"
#include "files/SettingsBlock.h"
#include "files/WaveformFiles.h"

namespace {

namespace fs = std::filesystem;
namespace acq = lumetrace::acquisition;
namespace files = lumetrace::files;
using namespace vrt4700::proto;

fs::path g_corpus;

void Put(const std::string &target, const std::string &name, const std::string &bytes) {
    fs::create_directories(g_corpus / target);
    std::ofstream(g_corpus / target / name, std::ios::binary) << bytes;
    std::cout << target << "/" << name << ": " << bytes.size() << " bytes\n";
}

std::string Read(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The first `lines` lines of a text.
std::string Head(const std::string &text, int lines) {
    std::size_t end = 0;
    for (int i = 0; i < lines && end != std::string::npos; ++i)
        end = text.find('\n', end == 0 ? 0 : end + 1);
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

// A record of two sines, with a few samples missing on either channel.
std::vector<std::uint32_t> Record() {
    std::vector<std::uint32_t> record(acq::kRecordBufferWords, acq::kEmptyWord);
    for (int i = 0; i < files::kChunkSamples; ++i) {
        const auto ch1 = static_cast<std::uint32_t>(512 + 300 * std::sin(i * 0.01));
        const auto ch2 = static_cast<std::uint32_t>(512 + 200 * std::cos(i * 0.003));
        record[i] = (i % 997 == 5 ? 0xFFFFu : ch2) << 16 | (i % 1009 == 7 ? 0xFFFFu : ch1);
    }
    return record;
}

acq::ScopeSettings Settings(bool ch1, bool ch2) {
    acq::ScopeSettings settings;
    settings.Stored().showCh = {ch1, ch2};
    return settings;
}

void FileSeeds() {
    const std::vector<std::uint32_t> record = Record();
    files::CursorBlockState cursors;
    Put("settings_block", "default.txt", files::WriteSettingsBlock(acq::ScopeSettings{}, cursors));
    cursors.showDt = cursors.showDv = true;
    acq::ScopeSettings other = Settings(true, false);
    other.Stored().trigSource = 1;
    other.Stored().delayOn = true;
    other.Stored().delayCount = 120;
    Put("settings_block", "ch1_cursors.txt", files::WriteSettingsBlock(other, cursors));

    const auto dataBlock = [&record](bool ch1, bool ch2) {
        std::string text;
        files::WriteDataBlock(text, record.data(), 0, Settings(ch1, ch2).Values());
        return text;
    };
    Put("data_block", "both_head.txt", std::string(1, '\x03') + Head(dataBlock(true, true), 200));
    Put("data_block", "ch1_whole.txt", std::string(1, '\x01') + dataBlock(true, false));
    Put("data_block", "ch2_last_head.txt", std::string(1, '\x06') + Head(dataBlock(false, true), 60));

    // Saved by the program: the index file, a NUL, the chunk file.
    const fs::path folder = lumetrace::fuzz::PrivateFolder() / "save";
    fs::create_directories(folder);
    for (const auto &[name, ch1, ch2] : {std::tuple{"ch2", false, true}, std::tuple{"none", false, false}}) {
        files::SaveRequest request;
        request.indexPath = folder / (std::string(name) + ".vr");
        request.settingsBlock = files::WriteSettingsBlock(Settings(ch1, ch2), files::CursorBlockState{});
        request.values = Settings(ch1, ch2).Values();
        request.record = record.data();
        request.recordLength = files::kChunkSamples;
        if (files::SaveWaveformFiles(request).chunksCompleted != 1)
            throw std::runtime_error("saving the waveform files failed");
        std::string index = Read(request.indexPath);
        // The loader's target reads its chunk as "vr_f\f_0.csv".
        const std::string listed = "vr_" + std::string(name) + "\\" + name + "_0.csv";
        index.replace(index.find(listed), listed.size(), "vr_f\\f_0.csv");
        Put("waveform_index", std::string(name) + ".txt",
            index + '\0' + Read(folder / ("vr_" + std::string(name)) / (std::string(name) + "_0.csv")));
    }

    const fs::path parameters = lumetrace::fuzz::PrivateFolder() / "Vrt4700.prm";
    if (!files::WriteParameterFile(parameters.string(), files::DefaultParameterRecord(),
                                   files::DefaultControlStates()))
        throw std::runtime_error("writing the parameter file failed");
    const std::string defaults = Read(parameters);
    Put("parameter_file", "defaults.prm", defaults);
    Put("parameter_file", "states_only.bin", defaults.substr(files::kParameterRecordSize));
}

// The device library's series of calls against the simulated unit: its answers are the device
// target's seed, the frames the library sent the simulated unit's.
void UnitSeeds() {
    std::uint64_t now = 0;
    vrt4700::sim::UnitModel unit(vrt4700::sim::UnitOptions{}, [&now] { return now += 1000000; });
    std::string answers, frames;
    int answered = 0;
    int settleFrom = -1;
    lumetrace::fuzz::RunDeviceCalls(
        lumetrace::fuzz::DeviceDirectory() + "/unit00",
        [&](const vrt4700::test::FakeCommand &command) {
            std::uint8_t wrapper[kCommandWrapperSize] = {};
            std::memcpy(wrapper + kCwSignature, kCommandSignature, 4);
            PutLe32(wrapper + kCwTag, command.tag);
            PutLe32(wrapper + kCwDataLength, command.dataLength);
            wrapper[kCwFlags] = command.fromUnit ? kFlagDataIn : 0;
            wrapper[kCwBlockLength] = static_cast<std::uint8_t>(command.block.size());
            std::copy(command.block.begin(), command.block.end(), wrapper + kCwBlock);
            frames.append(reinterpret_cast<const char *>(wrapper), sizeof wrapper);
            frames.append(command.dataIn.begin(), command.dataIn.end());

            const vrt4700::sim::CommandFrame frame = vrt4700::sim::ParseCommandWrapper(wrapper);
            vrt4700::sim::CommandFrame withData = frame;
            withData.dataOut = command.dataIn;
            const vrt4700::sim::Reply reply = unit.Execute(withData);
            vrt4700::test::FakeReply fake;
            fake.data = reply.data;
            fake.data.resize(reply.data.size() + reply.zeroBytes, 0);
            std::vector<std::uint32_t> words(reply.streamWords);
            unit.TakeWords(words.data(), words.size());
            for (const std::uint32_t word : words)
                for (int i = 0; i < 4; ++i)
                    fake.data.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
            const auto status = unit.StatusWrapper(frame.tag, reply);
            fake.unitWords = GetLe32(status.data() + kSwUnitWords);
            fake.unitStatus = GetLe16(status.data() + kSwUnitStatus);
            fake.errorStatus = status[kSwErrorStatus];
            fake.phase = GetLe16(status.data() + kSwPhase);
            lumetrace::fuzz::AppendAnswer(answers, fake);
            ++answered;
            return fake;
        },
        [&] {
            // Four commands of the poll worker once sampling has started.
            if (settleFrom < 0)
                settleFrom = answered;
            return answered >= settleFrom + 4;
        });
    Put("device_answers", "sim_unit.bin", answers);
    // The same answers from a unit of memory type 0 (the inquiry page, the first answer, says so):
    // the library's ring is then a tenth of the size, so each input runs faster.
    std::string small = answers;
    small[lumetrace::fuzz::kAnswerHead + kInqMemoryType] = 0;
    Put("device_answers", "sim_unit_memory_type_0.bin", small);
    Put("sim_frames", "device_library.bin", frames);
    // The opening alone: the library's first commands and the unit's answers to them.
    Put("sim_frames", "opening.bin", frames.substr(0, 2 * kCommandWrapperSize));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds <corpus folder>\n";
        return 2;
    }
    g_corpus = argv[1];
    try {
        FileSeeds();
        UnitSeeds();
    } catch (const std::exception &e) {
        std::cerr << "fuzz_seeds: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
