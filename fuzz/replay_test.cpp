// Replays every kept input of every fuzz target through the target's own entry: the regression
// inputs (each once made a reader fail) and the seed corpus. The file targets, the device library
// and the simulated unit run here as the ordinary build makes them, without libFuzzer.
#include "targets/fuzz_entries.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace lumetrace::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
    const char *name; // the folder below corpus/ and regressions/
    int (*entry)(const std::uint8_t *, std::size_t);
};

const Target kTargets[] = {
    {"settings_block", FuzzSettingsBlock}, {"data_block", FuzzDataBlock},
    {"waveform_index", FuzzWaveformIndex}, {"parameter_file", FuzzParameterFile},
    {"device_answers", FuzzDeviceAnswers}, {"sim_frames", FuzzSimFrames},
};

void PrintTo(const Target &target, std::ostream *out) {
    *out << target.name;
}

std::vector<fs::path> Inputs(const Target &target) {
    std::vector<fs::path> inputs;
    for (const char *kind : {"regressions", "corpus"}) {
        const fs::path folder = fs::path(LUMETRACE_FUZZ_INPUTS) / kind / target.name;
        if (!fs::is_directory(folder))
            continue;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The fuzz runs stop an input that makes a reader take more than 2 GiB (-rss_limit_mb=2048, which
// bounds a single allocation too). Here the address space is bounded instead, with room for the
// program's own mappings, so that such an input fails (std::bad_alloc) rather than pass slowly.
// A sanitizer build maps its shadow memory and is left unbounded.
constexpr rlim_t kAddressSpaceLimit = rlim_t{3} << 30;

class ReplayTest : public ::testing::TestWithParam<Target> {
protected:
    static void SetUpTestSuite() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit limit{kAddressSpaceLimit, kAddressSpaceLimit};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
#endif
    }
};

TEST_P(ReplayTest, EveryKeptInputReadsWithoutFault) {
    const std::vector<fs::path> inputs = Inputs(GetParam());
    // Every target has seeds; an empty list means the inputs were not found.
    ASSERT_FALSE(inputs.empty()) << "no inputs for " << GetParam().name;
    for (const fs::path &path : inputs) {
        SCOPED_TRACE(path.string());
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << "cannot read";
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        // A fault aborts the test program; the entry returns 0 otherwise.
        EXPECT_EQ(GetParam().entry(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ReplayTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace lumetrace::fuzz
